/*
 * Sorts the nodes of a catalog into lists by class and turns a node's place in its list into page
 * names and relative links. The holder's constructor walks the catalog once and then sorts the
 * lists; the links are worked out on demand from the places this leaves. The enum value of a kind
 * is the index into the name, description, class and list arrays, so all of them must keep the
 * enum's order. Links are relative to the page of the node asked about, so they depend on how deep
 * its kind's pages lie.
 */
#include "NodesHolder.h"

#include <catalog/MDTrees.h>
#include <catalog/QzActTree.h>
#include <catalog/QzContentNodes.h>
#include <catalog/QzContents.h>
#include <catalog/QzReportTree.h>
#include <variant/Exceptions.h>

#include <algorithm>

const std::array<QString, NodeTypeCount> cNodeFileNames{
    QStringLiteral("Table"),  QStringLiteral("View"),   QStringLiteral("ExtView"), QStringLiteral("Proc"),
    QStringLiteral("Module"), QStringLiteral("Macros"), QStringLiteral("Report"),  QStringLiteral("Unknown")};

const std::array<QString, NodeTypeCount> cNodeDesc{
    QStringLiteral("Формы"),  QStringLiteral("Запросы"),  QStringLiteral("Внешние запросы"), QStringLiteral("Процедуры"),
    QStringLiteral("Модули"), QStringLiteral("Сценарии"), QStringLiteral("Отчеты"),          QString()};

namespace {

// No entry for ntUnknown, which is what a failed search yields. A class put at the wrong position
// would send its nodes to another kind's list and file names.
const TClassInfo* const NodeClasses[ntUnknown] = {
    &TMDTableNode::StaticClass(),  &TMDViewNode::StaticClass(),        &TMDExternalViewNode::StaticClass(),
    &TMDInsertNode::StaticClass(), &TQzModuleNode::StaticClass(),      &TQzExecActionsNode::StaticClass(),
    &TQzReportNode::StaticClass()};

// Pages of these kinds lie one folder deeper: Tables/Table1/Index.html against Procs/Proc1.html.
// The links and GetFileNames must agree on this, so they all ask here.
bool InFolder(TNodeType type) {
    return type == ntTables || type == ntViews || type == ntMacross;
}

// The way from a page of a node of `type` to its kind's pages: "../" out of a node's folder.
QString Prefix(TNodeType type) {
    return InFolder(type) ? QStringLiteral("../") : QString();
}

} // namespace

bool HasPages(TNodeType type) {
    return type != ntExtViews && type != ntUnknown;
}

// Compares the addresses of class descriptors, so a node of a derived class is not taken for its
// base: it ends as ntUnknown, as null does.
TNodeType NodeTypeByClass(const TCustomQzContentNode* node) {
    if (!node) return ntUnknown;
    for (int type = 0; type < ntUnknown; ++type)
        if (&node->ClassType() == NodeClasses[type]) return TNodeType(type);
    return ntUnknown;
}

QString LevelDepthByNode(const TCustomQzContentNode* node) {
    return InFolder(NodeTypeByClass(node)) ? QStringLiteral("../../") : QStringLiteral("../");
}

int TContentNodesList::IndexOf(const TCustomQzContentNode* node) const {
    // The places answer only while there are as many of them as nodes. After an Add that follows
    // the last sort the counts differ, and the linear search below finds the node instead.
    if (m_places.size() == qsizetype(m_nodes.size())) return m_places.value(node, -1);
    const auto found = std::find(m_nodes.begin(), m_nodes.end(), node);
    return found == m_nodes.end() ? -1 : int(found - m_nodes.begin());
}

void TContentNodesList::SortByCaption() {
    // The lower-case captions are made once per node here, not again at each comparison.
    std::vector<std::pair<QString, TCustomQzContentNode*>> keyed;
    keyed.reserve(m_nodes.size());
    for (TCustomQzContentNode* node : m_nodes)
        keyed.emplace_back(node->GetText().toLower(), node);
    std::sort(keyed.begin(), keyed.end(),
              [](const auto& a, const auto& b) { return QString::localeAwareCompare(a.first, b.first) < 0; });
    // Refilled from nothing, so that no place of an earlier order survives.
    m_places.clear();
    for (size_t i = 0; i < keyed.size(); ++i) {
        m_nodes[i] = keyed[i].second;
        m_places.insert(keyed[i].second, int(i));
    }
}

QString TContentNodesList::GetFileNames(int index) const {
    if (index < 0 || index >= Count()) return QString();
    // Index 0 of ntTables gives "Table1/Index.html", index 2 of ntProcs gives "Proc3.html".
    const QString name = cNodeFileNames[size_t(m_type)] + QString::number(index + 1);
    return InFolder(m_type) ? name + QStringLiteral("/Index.html") : name + QStringLiteral(".html");
}

TNodesHolder::TNodesHolder(TCustomQzContents& catalog)
    : m_lists{TContentNodesList(ntTables),  TContentNodesList(ntViews),   TContentNodesList(ntExtViews),
              TContentNodesList(ntProcs),   TContentNodesList(ntModules), TContentNodesList(ntMacross),
              TContentNodesList(ntReports), TContentNodesList(ntUnknown)} {
    for (TCustomQzContentNode* node = catalog.GetFirst(); node; node = catalog.GetNext(node))
        m_lists[size_t(NodeTypeByClass(node))].Add(node);
    // Sorting waits until the walk is over: page numbers are places in the sorted lists, so a node
    // added later would not be in its order.
    for (TContentNodesList& list : m_lists)
        list.SortByCaption();
}

QString TNodesHolder::PrevTopic(const TCustomQzContentNode* node) const {
    const TNodeType type = NodeTypeByClass(node);
    const TContentNodesList& list = GetItems(type);
    const int index = list.IndexOf(node);
    // Index 0 and the -1 of an unlisted node both fall through to the list page.
    if (index > 0) return Prefix(type) + list.GetFileNames(index - 1);
    if (type == ntTables) return Prefix(type) + QStringLiteral("Index.html");
    // The first view gets "../../Views/Index.html", the first module "../Modules/Index.html".
    return LevelDepthByNode(node) + cNodeFileNames[size_t(type)] + QStringLiteral("s/Index.html");
}

QString TNodesHolder::IndexTopic(const TCustomQzContentNode* node) const {
    return InFolder(NodeTypeByClass(node)) ? QStringLiteral("../Index.html") : QStringLiteral("Index.html");
}

QString TNodesHolder::NextTopic(const TCustomQzContentNode* node) const {
    const TNodeType type = NodeTypeByClass(node);
    const TContentNodesList& list = GetItems(type);
    const int index = list.IndexOf(node);
    // Without this check the -1 of an unlisted node would become 0 below and link to the first
    // page of the kind.
    if (index < 0)
        throw Exception(QStringLiteral("Документ «%1» не найден среди документов своего вида").arg(node->GetText()));
    if (index + 1 < list.Count()) return Prefix(type) + list.GetFileNames(index + 1);
    if (type == ntUnknown) return Prefix(type) + QStringLiteral("Index.html");
    // Kinds without pages or nodes are stepped over: from the last view, with no procedures but
    // one module, the link is "../../Modules/Index.html".
    for (int next = type + 1; next < ntUnknown; ++next)
        if (HasPages(TNodeType(next)) && GetItems(TNodeType(next)).Count() > 0)
            return LevelDepthByNode(node) + cNodeFileNames[size_t(next)] + QStringLiteral("s/Index.html");
    return LevelDepthByNode(node) + QStringLiteral("Index.html");
}
