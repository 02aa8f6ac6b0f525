#include "srvcore/QzAppServerManager.h"

#include <corelib/QzParams.h>

#include <QMutex>
#include <QMutexLocker>
#include <memory>

namespace {

// Guards ApplicationInfo: copying its values from several session threads at once.
QMutex ApplicationInfoLock;
const std::unique_ptr<TParams> ApplicationInfo = CreateApplicationInfoParams();

} // namespace

Variant GetAppServerInfo(TParams* params) {
    QMutexLocker lock(&ApplicationInfoLock);
    if (params) params->Assign(*ApplicationInfo);
    return PackProviderParams(*ApplicationInfo, AllParamTypes);
}
