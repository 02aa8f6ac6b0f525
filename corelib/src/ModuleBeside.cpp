/*
 * Opens a shared module by trying the folders of the library that holds a given address before
 * falling back on the loader's own search, and resolves a named entry point in it. Failure is
 * returned as text by one function and logged by the other.
 */
#include "corelib/ModuleBeside.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStringList>
#include <dlfcn.h>

namespace {

// The folders of the library holding `anchor`, as loaded and with its links followed.
QStringList FoldersOf(const void* anchor) {
    Dl_info info{};
    if (::dladdr(anchor, &info) == 0 || !info.dli_fname) return {};
    const QFileInfo library(QFile::decodeName(info.dli_fname));
    QStringList folders{library.absolutePath()};
    const QString canonical = library.canonicalFilePath();
    // A library loaded as /a/x.so that links to /b/x.so gives /a, then /b; without such a link the
    // second folder would repeat the first.
    if (!canonical.isEmpty() && QFileInfo(canonical).absolutePath() != folders.front())
        folders.append(QFileInfo(canonical).absolutePath());
    return folders;
}

} // namespace

void* OpenModuleBeside(const void* anchor, const char* file, QString& error) {
    // RTLD_NODELETE keeps the module mapped even after a dlclose, so addresses taken from it stay
    // valid.
    const int mode = RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE;
    for (const QString& folder : FoldersOf(anchor)) {
        const QString path = folder + u'/' + QLatin1String(file);
        if (!QFileInfo(path).isFile()) continue;
        if (void* module = ::dlopen(QFile::encodeName(path).constData(), mode)) return module;
    }
    if (void* module = ::dlopen(file, mode)) return module;
    // dlerror describes the latest failure, here that of the search by bare name.
    const char* reason = ::dlerror();
    error = reason ? QString::fromLocal8Bit(reason) : QStringLiteral("not found");
    return nullptr;
}

void* OpenModuleEntryBeside(const void* anchor, const char* file, const char* entry,
                            const QLoggingCategory& log) {
    QString error;
    void* module = OpenModuleBeside(anchor, file, error);
    if (!module) {
        qCWarning(log, "The module %s could not be opened: %s", file, qPrintable(error));
        return nullptr;
    }
    void* address = ::dlsym(module, entry);
    if (!address) qCWarning(log, "The module %s has no entry point %s", file, entry);
    return address;
}
