#include "variant/PackageDemand.h"

#include <QCoreApplication>
#include <QThread>

#include <utility>

namespace {

struct TPendingPackages {
    TPendingPackagesLoader loader;
    bool loading = false;
};

// Main thread only (see the header).
TPendingPackages& Pending() {
    static TPendingPackages pending;
    return pending;
}

// A program without an application object runs its packages on the one thread it has.
bool OnMainThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

} // namespace

void SetPendingPackagesLoader(TPendingPackagesLoader loader) {
    if (!OnMainThread()) return;
    Pending().loader = std::move(loader);
}

void EnsurePackagesLoaded(TPackageListKind last) {
    if (!OnMainThread()) return;
    TPendingPackages& pending = Pending();
    if (!pending.loader || pending.loading) return;
    pending.loading = true;
    struct TLoadingMark {
        bool& loading;
        ~TLoadingMark() { loading = false; }
    } mark{pending.loading};
    // A copy: the loader may be replaced while it runs.
    const TPendingPackagesLoader loader = pending.loader;
    loader(last);
}
