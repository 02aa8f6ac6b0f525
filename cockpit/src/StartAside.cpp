#include "StartAside.h"

#include <QImageReader>
#include <QThreadPool>
#include <algorithm>
#include <utility>

namespace {

// The connection's TLS backend, the image formats, and one thread for Qt's banded paints.
constexpr int StartPoolThreads = 3;
// The pool's own size while the start keeps it small; 0 otherwise.
int PoolSizeBeforeStart = 0;

} // namespace

void OpenImageFormatsAside() {
    // The application waits for the pool's work as it ends: nothing is left half opened.
    QThreadPool::globalInstance()->start([] { QImageReader::supportedImageFormats(); });
}

void KeepStartPoolSmall() {
    QThreadPool* pool = QThreadPool::globalInstance();
    if (PoolSizeBeforeStart == 0) PoolSizeBeforeStart = pool->maxThreadCount();
    pool->setMaxThreadCount(std::min(StartPoolThreads, PoolSizeBeforeStart));
}

void ReleaseStartPool() {
    if (PoolSizeBeforeStart == 0) return;
    QThreadPool::globalInstance()->setMaxThreadCount(std::exchange(PoolSizeBeforeStart, 0));
}
