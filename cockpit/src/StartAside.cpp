#include "StartAside.h"

#include <QImageReader>
#include <QThreadPool>

void OpenImageFormatsAside() {
    // The application waits for the pool's work as it ends: nothing is left half opened.
    QThreadPool::globalInstance()->start([] { QImageReader::supportedImageFormats(); });
}
