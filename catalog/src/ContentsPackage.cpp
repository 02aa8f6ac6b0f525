// The catalog library's start-up and shut-down: the node classes a catalog stream creates by
// name, and the list of custom properties writers.

#include "catalog/ContentsPropsWriters.h"
#include "catalog/QzContentNodes.h"

#include <QMutex>
#include <algorithm>
#include <vector>

namespace {

struct PropsWriters {
    QMutex lock;
    std::vector<std::shared_ptr<TCustomContentsPropsWriter>> list;
};
PropsWriters& Writers() {
    static PropsWriters writers;
    return writers;
}

void ForEachNodeClass(void (*proc)(const TClassInfo&)) {
    for (const TClassInfo* nodeClass : {&TQzFolderNode::StaticClass(), &TCustomQzDocumentNode::StaticClass(),
                                        &TQzFavNode::StaticClass(), &TQzModuleNode::StaticClass()})
        proc(*nodeClass);
}

// The node registry and the writers list are made before this object, so they outlive it.
struct CatalogPackage {
    CatalogPackage() {
        Writers();
        ForEachNodeClass(RegisterNodeClass);
    }
    ~CatalogPackage() {
        ForEachNodeClass(UnregisterNodeClass);
        QMutexLocker guard(&Writers().lock);
        Writers().list.clear();
    }
};
const CatalogPackage Package;

} // namespace

void RegisterCustomPropsWriter(const std::shared_ptr<TCustomContentsPropsWriter>& writer) {
    if (!writer) return;
    PropsWriters& w = Writers();
    QMutexLocker guard(&w.lock);
    if (std::find(w.list.begin(), w.list.end(), writer) == w.list.end()) w.list.push_back(writer);
}

void UnRegisterCustomPropsWriter(const std::shared_ptr<TCustomContentsPropsWriter>& writer) {
    PropsWriters& w = Writers();
    QMutexLocker guard(&w.lock);
    w.list.erase(std::remove(w.list.begin(), w.list.end(), writer), w.list.end());
}

int CustomPropsWriterCount() {
    PropsWriters& w = Writers();
    QMutexLocker guard(&w.lock);
    return int(w.list.size());
}
