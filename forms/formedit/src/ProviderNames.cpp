/*
 * Gathers the provider names that catalogs publish and looks for one that clashes with a proposed
 * name. ServerProviderNames loads each catalog listed by the server into a temporary tree and runs
 * ProviderNamesOf on it; the same function can list the edited catalog. FindProviderClash then
 * compares names by their normalised key.
 */
#include "formedit/ProviderNames.h"

#include "FormEditLog.h"

#include <catalog/MDTrees.h>
#include <catalog/QzContents.h>
#include <dataclient/QzDBClient.h>

#include <QBuffer>
#include <algorithm>

// Names that differ in case, or in what GetValidName changes, share a key and so clash.
QString PublishedProviderKey(const QString& name) {
    return GetValidName(name).toUpper();
}

bool IsPublishedProviderNode(const TCustomMDDocumentNode& node) {
    return dynamic_cast<const TMDSimpleProviderNode*>(&node) && !dynamic_cast<const TMDInsertNode*>(&node);
}

std::vector<TProviderNameUse> ProviderNamesOf(TCustomQzContents& catalog, const QString& catalogName) {
    std::vector<TProviderNameUse> uses;
    for (TCustomQzContentNode* node = catalog.GetFirst(); node; node = catalog.GetNext(node)) {
        auto* provider = dynamic_cast<TMDSimpleProviderNode*>(node);
        if (!provider || !IsPublishedProviderNode(*provider)) continue;
        uses.push_back({provider->ProviderName(), provider->GetText(), catalogName, provider->ID()});
    }
    return uses;
}

// Nodes whose ID occurs in `edited` are left out, otherwise the stored copy of the catalog being
// edited would clash with itself.
std::vector<TProviderNameUse> ServerProviderNames(TCustomQzContents& edited) {
    std::vector<TProviderNameUse> uses;
    if (!IsGlobalAppServerConnected()) return uses;
    std::vector<TGUID> own;
    for (TCustomQzContentNode* node = edited.GetFirst(); node; node = edited.GetNext(node))
        own.push_back(node->ID());
    TIntrConnectionBroker* broker = GetBrokerEntry();
    QStringList names;
    broker->GetContentsList(&names, ctDefault, true);
    for (const QString& name : names) {
        try {
            QBuffer stream;
            stream.open(QIODevice::ReadWrite);
            const TGUID key = broker->GetContents(name, &stream, ctDefault, true);
            if (key == GUID_NULL) continue;
            TQzContents catalog;
            // The loader asks for the key through this callback, so it is set before
            // LoadFromStream.
            catalog.OnGetCryptGUID = [key](TObject*, TGUID& guid) { guid = key; };
            stream.seek(0);
            catalog.LoadFromStream(stream);
            for (TProviderNameUse& use : ProviderNamesOf(catalog, name))
                if (std::find(own.begin(), own.end(), use.ID) == own.end()) uses.push_back(std::move(use));
        } catch (const std::exception& e) {
            // One unreadable catalog is skipped, so the result may lack its names.
            qCWarning(lcFormEdit, "Каталог %s не прочитан для сверки имен провайдеров: %s",
                      qUtf8Printable(name), e.what());
        }
    }
    return uses;
}

// The result points into `uses` and is valid only while that vector is alive and unchanged.
const TProviderNameUse* FindProviderClash(const std::vector<TProviderNameUse>& uses, const TGUID& self,
                                          const QString& name) {
    const QString key = PublishedProviderKey(name);
    for (const TProviderNameUse& use : uses)
        if (use.ID != self && PublishedProviderKey(use.ProviderName) == key) return &use;
    return nullptr;
}
