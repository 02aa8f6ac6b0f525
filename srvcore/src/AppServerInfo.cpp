#include "srvcore/QzAppServerManager.h"

#include <corelib/QzParams.h>
#include <variant/SysUtils.h>

#include <QDateTime>
#include <QMutex>
#include <QMutexLocker>
#include <memory>

namespace {

// The program's start as the info tells it: the moment this library was loaded.
const qint64 LoadedAtMs = QDateTime::currentMSecsSinceEpoch();

// Guards the info: copying its values from several session threads at once.
QMutex ApplicationInfoLock;

// Made at the first request, not at load: reading the program's file and version then cost every
// program that loads this library (the console among them) before its main().
const TParams& ApplicationInfo() {
    static const std::unique_ptr<TParams> info = [] {
        auto params = CreateApplicationInfoParams();
        params->ParamByName(QStringLiteral("StartTime"))
            ->SetAsDateTime(QDateTimeToDateTime(QDateTime::fromMSecsSinceEpoch(LoadedAtMs)));
        return params;
    }();
    return *info;
}

} // namespace

Variant GetAppServerInfo(TParams* params) {
    QMutexLocker lock(&ApplicationInfoLock);
    if (params) params->Assign(ApplicationInfo());
    return PackProviderParams(ApplicationInfo(), AllParamTypes);
}
