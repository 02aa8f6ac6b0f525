#include "clientkit/QzChartCanvas.h"

#include <variant/Exceptions.h>

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <dlfcn.h>

namespace {

Q_LOGGING_CATEGORY(lcChartCanvas, "vorna.clientkit.chart")

// The folders of this library's own file, as loaded and with its links followed.
QStringList ClientKitFolders() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&ClientKitFolders), &info) == 0 || !info.dli_fname) return {};
    const QFileInfo library(QFile::decodeName(info.dli_fname));
    QStringList folders{library.absolutePath()};
    const QString canonical = library.canonicalFilePath();
    if (!canonical.isEmpty() && QFileInfo(canonical).absolutePath() != folders.front())
        folders.append(QFileInfo(canonical).absolutePath());
    return folders;
}

TCreateChartCanvas OpenChartModule() {
    // Kept for the process: charts made from it may live as long as their forms.
    const int mode = RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE;
    void* module = nullptr;
    for (const QString& folder : ClientKitFolders()) {
        const QString file = folder + u'/' + QLatin1String(ChartModuleFile);
        if (QFileInfo(file).isFile() && (module = ::dlopen(QFile::encodeName(file).constData(), mode))) break;
    }
    if (!module) module = ::dlopen(ChartModuleFile, mode);
    if (!module) {
        const char* error = ::dlerror();
        qCWarning(lcChartCanvas, "The chart module %s could not be opened: %s", ChartModuleFile,
                  error ? error : "not found");
        return nullptr;
    }
    auto create = reinterpret_cast<TCreateChartCanvas>(::dlsym(module, CreateChartCanvasEntry));
    if (!create)
        qCWarning(lcChartCanvas, "The chart module %s has no entry point %s", ChartModuleFile, CreateChartCanvasEntry);
    return create;
}

} // namespace

IQzChartCanvas* CreateChartCanvas(QWidget* parent) {
    static const TCreateChartCanvas create = OpenChartModule();
    if (!create) throw Exception(ChartModuleMissingText);
    return create(parent);
}
