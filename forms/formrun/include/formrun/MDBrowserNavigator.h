#pragma once
// The browser window's navigator: a tree of sections whose chosen node selects the master's rows.
//
// The table node's navigator names the node that gives the tree (rows "ID", "PARENTID", "NAME",
// optionally "SORDER"); the master takes the chosen node's "ID" in its parameter "pTreeID". A
// navigator whose text names a provider of sections offers them in "Раздел". Pending changes are
// saved or dropped (the user chooses) before another node's rows are read.

#include <QString>
#include <memory>

class QComboBox;
class QModelIndex;
class QWidget;
class TDataSource;
class TfrmMDBrowser;
class TQzADOClientDataSet;
class TQzDBTreeList;

class TMDBrowserNavigator {
public:
    explicit TMDBrowserNavigator(TfrmMDBrowser& browser);
    ~TMDBrowserNavigator();
    TMDBrowserNavigator(const TMDBrowserNavigator&) = delete;
    TMDBrowserNavigator& operator=(const TMDBrowserNavigator&) = delete;

    // The tree's datasets, and its pane left of the rows when the table node has a navigator.
    void Setup();
    // The sections (or the tree) read, and with the chosen node the master's rows.
    void Open();

    bool NavPresent() const noexcept { return m_navPresent; }
    // The chosen section of the navigator (empty until one is chosen).
    const QString& NavKey() const noexcept { return m_navKey; }
    TQzADOClientDataSet& cdsNav() const noexcept { return *m_nav; }
    TQzADOClientDataSet& cdsTreeList() const noexcept { return *m_treeList; }
    TQzDBTreeList* trvNav() const noexcept { return m_navTree; }
    QComboBox* mbtTreeList() const noexcept { return m_navSections; }
    QWidget* NavBar() const noexcept { return m_navBar; }
    // A section chosen in "Раздел" (its key); a node of the tree chosen (its key).
    void mbtTreeListKeyValueChange(const QString& key);
    void trvNavChangeNode(const QString& key);
    // The picture of a node of the tree: 1 (open) for an expanded or the focused node, else 0;
    // -1 without a navigator.
    int trvNavGetImageIndex(const QModelIndex& node) const;

private:
    void OpenTree();
    void FocusedNode();
    bool AskSave();

    TfrmMDBrowser& m_browser;
    bool m_navPresent = false;
    bool m_navBusy = false;
    QString m_navKey;
    std::unique_ptr<TQzADOClientDataSet> m_nav;
    std::unique_ptr<TDataSource> m_navSource;
    std::unique_ptr<TQzADOClientDataSet> m_treeList;
    TQzDBTreeList* m_navTree = nullptr;
    QWidget* m_navPane = nullptr;
    QWidget* m_navBar = nullptr;
    QComboBox* m_navSections = nullptr;
};
