#pragma once
// The frame of the catalog editor's page: the console's catalog tree frame over the edited
// catalog, with these differences: running a node (double click, Enter) opens its editor instead
// of the document; hidden nodes show too, in grey; while no catalog is loaded the tree gives
// way to a label saying so, a double click on which opens a catalog; a line below the tree
// tells that the catalog was saved, until it changes again or another one is shown; and a line
// above it marks a catalog the editor may no longer save under its name (read-only).

#include <catalogui/fraTreeViewPageUnit.h>

#include <QLabel>
#include <QPointer>
#include <functional>

inline const QString CatalogEditEmptyText = QStringLiteral(
    "\n\n\n\nНет элементов для просмотра в данном представлении.\nДважды щелкните здесь для загрузки содержания.");

class TfraContentsPage : public TfraTreeViewPage {
    Q_OBJECT
public:
    explicit TfraContentsPage(QWidget* parent = nullptr);
    ~TfraContentsPage() override;

    // True: the tree hides behind the empty-state label; false: the label goes, the tree shows.
    void ShowEmpty(bool empty);
    bool IsEmpty() const { return m_emptyLabel != nullptr; }
    QLabel* EmptyLabel() const { return m_emptyLabel; }
    // The line below the tree: `text` shown, or hidden for an empty text.
    void ShowSaved(const QString& text);
    QLabel* SavedLabel() const { return m_savedLabel; }
    // The line above the tree: the read-only mark `text`, or hidden for an empty text.
    void ShowReadOnly(const QString& text);
    QLabel* ReadOnlyLabel() const { return m_readOnlyLabel; }

    // A node run on the tree (its editor opens).
    std::function<void(TCustomQzNode* node)> OnEditNode;
    // The empty-state label was double-clicked; called once the click is done with.
    std::function<void()> OnLoadRequest;

private:
    QPointer<QLabel> m_emptyLabel;
    QLabel* m_savedLabel;
    QLabel* m_readOnlyLabel;
};
