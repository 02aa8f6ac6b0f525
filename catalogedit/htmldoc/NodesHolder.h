#pragma once
// The nodes a catalog's HTML documentation describes, by kind, and the names and links of their
// pages. The kinds in their order (which drives the index page, the chain of "next" links and
// the folder names):
//
//   kind        node class (exactly)    file word  description         pages
//   ntTables    TMDTableNode            Table      "Формы"             a folder per node
//   ntViews     TMDViewNode             View       "Запросы"           a folder per node
//   ntExtViews  TMDExternalViewNode     ExtView    "Внешние запросы"   none
//   ntProcs     TMDInsertNode           Proc       "Процедуры"         a file per node
//   ntModules   TQzModuleNode           Module     "Модули"            a file per node
//   ntMacross   TQzExecActionsNode      Macros     "Сценарии"          a folder per node
//   ntReports   TQzReportNode           Report     "Отчеты"            a file per node
//   ntUnknown   any other               Unknown    (none)              none
//
// A kind's folder is its file word followed by "s" (Tables, Views, ... Unknowns). A node's page
// is "{word}{n}/Index.html" for the folder kinds and "{word}{n}.html" for the others, n being the
// node's 1-based place in its kind's list, the lists sorted by caption (ignoring case, as the
// locale compares). Every name is made here of fixed words and numbers: no name of the catalog
// ever becomes part of a path.

#include <QHash>
#include <QString>
#include <QStringList>
#include <array>
#include <vector>

class TCustomQzContentNode;
class TCustomQzContents;

enum TNodeType { ntTables, ntViews, ntExtViews, ntProcs, ntModules, ntMacross, ntReports, ntUnknown };
inline constexpr int NodeTypeCount = ntUnknown + 1;

extern const std::array<QString, NodeTypeCount> cNodeFileNames;
extern const std::array<QString, NodeTypeCount> cNodeDesc;

// Whether nodes of the kind get pages.
bool HasPages(TNodeType type);
// The kind of `node`: the first whose class the node's class is exactly; Unknown for any other.
TNodeType NodeTypeByClass(const TCustomQzContentNode* node);
// The way from a node's page up to the output folder: "../../" for the folder kinds, "../" else.
QString LevelDepthByNode(const TCustomQzContentNode* node);

// The nodes of one kind, in their order.
class TContentNodesList {
public:
    explicit TContentNodesList(TNodeType type = ntUnknown) : m_type(type) {}

    TNodeType Type() const noexcept { return m_type; }
    int Count() const { return int(m_nodes.size()); }
    TCustomQzContentNode* GetItems(int index) const { return m_nodes.at(size_t(index)); }
    int IndexOf(const TCustomQzContentNode* node) const;
    void Add(TCustomQzContentNode* node) { m_nodes.push_back(node); }
    // Sorted by caption; the order of equal captions is not fixed.
    void SortByCaption();
    // The page of the node at `index`, with "/" between folder and file; empty outside the list.
    QString GetFileNames(int index) const;
    QString FileNameByNode(const TCustomQzContentNode* node) const { return GetFileNames(IndexOf(node)); }

private:
    TNodeType m_type;
    std::vector<TCustomQzContentNode*> m_nodes;
    // Each node's place, made when the list is sorted.
    QHash<const TCustomQzContentNode*, int> m_places;
};

// One list per kind, filled from the whole catalog when the holder is made and never refreshed.
class TNodesHolder {
public:
    explicit TNodesHolder(TCustomQzContents& catalog);

    const TContentNodesList& GetItems(TNodeType type) const { return m_lists.at(size_t(type)); }
    // The links of a node's page: the page before it in its kind (its kind's list page for the
    // first), its kind's list page, and the page after it (for the last, the list page of the
    // next kind with pages and nodes, else the catalog's index page). NextTopic raises an
    // exception for a node that is not in its kind's list.
    QString PrevTopic(const TCustomQzContentNode* node) const;
    QString IndexTopic(const TCustomQzContentNode* node) const;
    QString NextTopic(const TCustomQzContentNode* node) const;

private:
    std::array<TContentNodesList, NodeTypeCount> m_lists;
};
