/*
 * Fills a tree of server modules and their providers from the application server.
 * LoadProvidersTree connects the shared session if needed, reads the serialized tree and passes
 * the loaded result to PruneProvidersTree, which drops what cannot be chosen as a data source.
 * False means there is no connection; an empty or unreadable answer still returns true, without
 * pruning.
 */
#include "viewdesign/ProvidersTreeLoad.h"

#include "ViewDesignLog.h"

#include <corelib/QzAppServerTree.h>
#include <coreui/WaitCursor.h>
#include <dataclient/QzDBClient.h>

#include <QBuffer>
#include <memory>
#include <vector>

namespace {

bool HasProvider(const TCustomQzNode* module) {
    // Looks at direct children only; a provider nested deeper does not count.
    for (TCustomQzNode* child = module->GetFirstChild(); child; child = child->GetNextSibling())
        if (auto* item = dynamic_cast<TQzAppServerBaseNode*>(child);
            item && item->NodeType() == TQzAppServerTreeNodeType::ntProvider)
            return true;
    return false;
}

} // namespace

void PruneProvidersTree(TQzAppServerModuleTree& tree) {
    // Nodes are collected first and deleted afterwards, because deleting inside the walk would
    // remove the node that GetNext continues from.
    std::vector<TCustomQzNode*> unknown;
    for (TCustomQzNode* node = tree.GetFirst(); node; node = tree.GetNext(node))
        if (auto* item = dynamic_cast<TQzAppServerModuleItemNode*>(node);
            item && item->ProviderType() == TQzAppServerProviderType::ptUnknown)
            unknown.push_back(node);
    for (TCustomQzNode* node : unknown)
        tree.DeleteNode(node);
    // This pass must follow the first: a module whose only two children were both ptUnknown has
    // just lost them, so HasProvider returns false and the module goes too.
    std::vector<TCustomQzNode*> empty;
    for (TCustomQzNode* top = tree.GetFirst(); top; top = top->GetNextSibling())
        if (!HasProvider(top)) empty.push_back(top);
    for (TCustomQzNode* node : empty)
        tree.DeleteNode(node);
}

bool LoadProvidersTree(TQzAppServerModuleTree& tree) {
    TIntrConnectionBroker* session = GetBrokerEntry();
    if (!session) return false;
    if (!session->GetConnected()) session->SetConnected(true);
    if (!session->GetConnected()) return false;
    const TWaitCursor wait;
    QStringList modules;
    session->GetBusinessModuleList(&modules);
    std::vector<std::unique_ptr<TQzConnectionBroker>> brokers;
    for (const QString& module : modules) {
        auto broker = std::make_unique<TQzConnectionBroker>();
        broker->SetBusinessModule(module);
        brokers.push_back(std::move(broker));
    }
    QByteArray data = session->GetBusinessTree().Bytes();
    brokers.clear();
    if (data.isEmpty()) return true;
    try {
        // Read once aside first: a damaged answer must leave the tree as it was.
        TQzAppServerModuleTree probe;
        QBuffer probeStream(&data);
        probeStream.open(QIODevice::ReadOnly);
        probe.LoadFromStream(probeStream);
        // A second buffer is needed to start at position 0 again, as the probe has read from the
        // first.
        QBuffer stream(&data);
        stream.open(QIODevice::ReadOnly);
        tree.LoadFromStream(stream);
    } catch (const std::exception& e) {
        qCWarning(lcViewDesign, "Список источников данных сервера не прочитан: %s", e.what());
        return true;
    }
    PruneProvidersTree(tree);
    return true;
}
