/*
 * Answers searches over a catalog with a separate TQzContents that holds copies of the nodes
 * found, so the catalog itself is not changed. ForEachModule walks the catalog and skips folders,
 * Matching keeps what a test accepts, and CopyInto places each copy. The caller owns the result,
 * and node pointers taken from it last only as long as it does.
 */
#include "CatalogSearches.h"

#include <catalog/MDTrees.h>
#include <catalog/QzActTree.h>
#include <catalog/QzContentNodes.h>
#include <catalog/QzContentsRoot.h>
#include <catalog/QzReportTree.h>
#include <corelib/GuidForms.h>
#include <corelib/QzParams.h>

#include <functional>
#include <map>

namespace {

using TNodeTest = std::function<bool(TCustomQzContentNode& node)>;

// A copy of `node` placed by `mode` relative to `target` in `result` (null target: its root).
TCustomQzContentNode* CopyInto(TQzContents& result, const TCustomQzContentNode& node, TCustomQzNode* target,
                               TQzNodeAttachMode mode) {
    // The copy is created with the class of its source before Assign fills it, so a dynamic_cast
    // on a copy, as in ProviderNamed, works as on the original.
    auto* copy = static_cast<TCustomQzContentNode*>(result.InsertNode(target, mode, &node.ClassType()));
    copy->Assign(node);
    return copy;
}

// Every node of the catalog that is not a folder and passes `test`, in tree order.
void ForEachModule(TCustomQzContents& catalog, const std::function<void(TCustomQzContentNode&)>& visit) {
    catalog.IterateSubtree(
        nullptr,
        [&visit](TCustomQzTree&, TCustomQzNode& node, bool&) {
            auto* content = dynamic_cast<TCustomQzContentNode*>(&node);
            if (content && !dynamic_cast<TQzFolderNode*>(content)) visit(*content);
        },
        false);
}

std::unique_ptr<TQzContents> Matching(TCustomQzContents& catalog, const TNodeTest& test) {
    auto result = std::make_unique<TQzContents>();
    ForEachModule(catalog, [&](TCustomQzContentNode& node) {
        if (test(node)) CopyInto(*result, node, nullptr, naAddChild);
    });
    return result;
}

bool Contains(const QString& text, const QString& part) {
    return text.toUpper().contains(part.toUpper());
}

} // namespace

std::unique_ptr<TQzContents> AllModulesByCaption(TCustomQzContents& catalog) {
    auto result = std::make_unique<TQzContents>();
    ForEachModule(catalog, [&result](TCustomQzContentNode& node) {
        const QString caption = node.GetText().toLower();
        TCustomQzNode* before = nullptr;
        // Insertion sort: the copy goes before the first entry whose caption is not smaller,
        // ignoring case. With "a" and "c" present, "b" goes before "c", while "d" finds no such
        // entry and is appended. Of equal captions the later node comes first.
        for (TCustomQzContentNode* entry = result->GetFirst(); entry && !before; entry = result->GetNextSibling(entry))
            if (QString::localeAwareCompare(entry->GetText().toLower(), caption) >= 0) before = entry;
        CopyInto(*result, node, before, before ? naInsertBefore : naAddChild);
    });
    return result;
}

std::unique_ptr<TQzContents> DuplicateModules(TCustomQzContents& catalog) {
    auto result = std::make_unique<TQzContents>();
    // Maps the bytes of a GUID to the first copy made for it in the result, not to the catalog's
    // node.
    std::map<QByteArray, TCustomQzContentNode*> firsts;
    ForEachModule(catalog, [&](TCustomQzContentNode& node) {
        // The first node of a GUID becomes a top entry and later ones its children: three nodes
        // sharing a GUID give one entry with two children.
        const auto first = firsts.find(node.ID().ToBytes());
        if (first == firsts.end())
            firsts.emplace(node.ID().ToBytes(), CopyInto(*result, node, nullptr, naAddChild));
        else
            CopyInto(*result, node, first->second, naAddChild);
    });
    // An entry without children had a unique GUID and is dropped. The map keeps its stale pointer,
    // which is not read again.
    for (auto& [id, entry] : firsts)
        if (entry->Count() == 0) result->DeleteNode(entry);
    return result;
}

std::unique_ptr<TQzContents> ProviderModules(TCustomQzContents& catalog) {
    // The cast's pointer serves as the test result: non-null means the node is kept.
    return Matching(catalog, [](TCustomQzContentNode& node) { return dynamic_cast<TMDProviderNode*>(&node); });
}

TCustomQzContentNode* ProviderNamed(const TQzContents& providers, const QString& name) {
    // Returns the first match in the order of `providers`; the node belongs to that tree, not to
    // the catalog.
    for (TCustomQzContentNode* node = providers.GetFirst(); node; node = providers.GetNext(node))
        if (auto* provider = dynamic_cast<TMDProviderNode*>(node);
            provider && provider->ProviderName().compare(name, Qt::CaseInsensitive) == 0)
            return node;
    return nullptr;
}

std::unique_ptr<TQzContents> ModulesUsingTable(TCustomQzContents& catalog, const QString& name) {
    return Matching(catalog, [&name](TCustomQzContentNode& node) {
        if (auto* table = dynamic_cast<TMDTableNode*>(&node)) {
            // The table property must equal the whole name, while the statements below need only
            // contain it: "ord" is found in a statement on ORDERS but does not equal the table
            // name ORDERS.
            if (table->GetStrProp(tsDBTable).compare(name, Qt::CaseInsensitive) == 0) return true;
            for (const int statement : {4, 5, 6})
                if (Contains(table->GetStrProp(statement), name)) return true;
        }
        // A table node that did not match also gets here; unless it is a provider too, the cast
        // gives null and the answer is false.
        auto* provider = dynamic_cast<TMDProviderNode*>(&node);
        return provider && Contains(provider->CommandText(), name);
    });
}

std::unique_ptr<TQzContents> ModulesUsingNode(TCustomQzContents& catalog, const TCustomQzContentNode& used) {
    const QString usedID = GUIDToString(used.ID());
    return Matching(catalog, [&](TCustomQzContentNode& node) {
        if (auto* document = dynamic_cast<TCustomQzDocumentNode*>(&node)) {
            // Params may be null and the parameter absent; either way the node goes on to the test
            // below.
            const TQzParam* link = document->Params() ? document->Params()->FindParam(QStringLiteral("MDNode")) : nullptr;
            if (link && link->AsString().compare(usedID, Qt::CaseInsensitive) == 0) return true;
        }
        // IsUsedByNode is asked of these three kinds only; for other nodes the parameter above
        // decides alone.
        const bool refers = dynamic_cast<TMDTableNode*>(&node) || dynamic_cast<TQzReportNode*>(&node) ||
                            dynamic_cast<TQzExecActionsNode*>(&node);
        return refers && node.IsUsedByNode(&used);
    });
}
