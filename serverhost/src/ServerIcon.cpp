#include "ServerIcon.h"

#include <mutex>

// The pictures are compiled into this static library; nothing else references them, so they are
// registered by hand before the first use (outside any namespace, as the registration needs).
static void LoadIconResources() {
    static std::once_flag once;
    std::call_once(once, [] { Q_INIT_RESOURCE(ServerHostIcons); });
}

QIcon ServerIcon() {
    LoadIconResources();
    QIcon icon;
    icon.addFile(QStringLiteral(":/serverhost/SMALLICON_16.png"), QSize(16, 16));
    icon.addFile(QStringLiteral(":/serverhost/SMALLICON_256.png"), QSize(256, 256));
    return icon;
}
