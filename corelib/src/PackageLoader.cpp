// The package loader: dlopen, then the register entry of PackageEntry.h.

#include "corelib/BusinessModuleLibrary.h"
#include "corelib/ConsoleSettings.h"
#include "corelib/PackageEntry.h"
#include "corelib/QzIniFiles.h"

#include "FolderLookup.h"

#include <variant/ExceptionText.h>

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <dlfcn.h>
#include <link.h>
#include <mutex>
#include <vector>

namespace {

// How many LoadPackage calls each loaded library has; registered while above 0.
std::mutex RegistrationsLock;
QHash<void*, int> Registrations;

// Every library loaded through this unit, in the order of its first load, with how many loads
// are not yet undone.
struct TOpenLibrary {
    void* handle;
    QString fileName;
    int loads;
};
std::mutex LibrariesLock;
std::vector<TOpenLibrary> Libraries;

// The file the loader found for a handle.
QString LibraryFileName(void* handle, const QString& fallback) {
    link_map* map = nullptr;
    if (::dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name && *map->l_name)
        return QFile::decodeName(map->l_name);
    return fallback;
}

void RememberLoad(void* handle, const QString& file) {
    const std::lock_guard lock(LibrariesLock);
    for (TOpenLibrary& library : Libraries)
        if (library.handle == handle) {
            ++library.loads;
            return;
        }
    Libraries.push_back({handle, LibraryFileName(handle, file), 1});
}

// dlclose, after the library's count of loads is taken down.
void CloseLibrary(void* handle) {
    {
        const std::lock_guard lock(LibrariesLock);
        for (auto it = Libraries.begin(); it != Libraries.end(); ++it)
            if (it->handle == handle) {
                if (--it->loads == 0) Libraries.erase(it);
                break;
            }
    }
    ::dlclose(handle);
}

QString LastDlError() {
    const char* error = ::dlerror();
    return error ? QString::fromLocal8Bit(error) : QString();
}

// A bare name is looked for in the Bin folder first (ignoring case), as programs keep their
// packages there; anything else goes to dlopen as written.
QString PackageFile(const QString& name) {
    if (name.contains(u'/')) return name;
    const QString found = FindFileIgnoringCase(DeskClientSettings().GetBinPath(), name);
    return found.isEmpty() ? name : found;
}

// An entry point of the library itself, not one found in a library it depends on.
void* OwnSymbol(void* handle, const char* name) {
    void* symbol = ::dlsym(handle, name);
    if (!symbol) return nullptr;
    link_map* own = nullptr;
    link_map* found = nullptr;
    Dl_info info{};
    if (::dlinfo(handle, RTLD_DI_LINKMAP, &own) != 0 ||
        ::dladdr1(symbol, &info, reinterpret_cast<void**>(&found), RTLD_DL_LINKMAP) == 0)
        return nullptr;
    return own == found ? symbol : nullptr;
}

template <class Proc> Proc Entry(void* handle, const char* name) {
    return reinterpret_cast<Proc>(OwnSymbol(handle, name));
}

void CallUnregister(void* handle) {
    if (auto unregister = Entry<TPackageUnregisterProc>(handle, PackageUnregisterEntry)) {
        try {
            unregister();
        } catch (...) {
            // The package goes away all the same.
        }
    }
}

} // namespace

void* LoadPackageLibrary(const QString& name) {
    const QByteArray file = QFile::encodeName(PackageFile(name));
    void* handle = file.isEmpty() ? nullptr : ::dlopen(file.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // The loader's words begin with the file's folder: the log keeps them whole, the user
        // reads the reason after the file (a missing symbol names what the package lacks).
        const QString reason = LastDlError();
        qWarning().noquote() << "package" << name << "not loaded:" << reason;
        const QString loaded = QFile::decodeName(file);
        const QString why = reason.contains(QLatin1String("No such file"))
                                ? QStringLiteral("файл пакета не найден")
                            : reason.startsWith(loaded + QStringLiteral(": ")) ? reason.mid(loaded.size() + 2)
                                                                                : reason;
        throw EPackageError(QStringLiteral("Не удается загрузить пакет %1: %2").arg(QFileInfo(name).fileName(), why));
    }
    RememberLoad(handle, QFile::decodeName(file));
    return handle;
}

void UnloadPackageLibrary(void* handle) {
    if (handle) CloseLibrary(handle);
}

std::vector<TLoadedLibrary> LoadedPackageLibraries() {
    std::vector<TLoadedLibrary> loaded;
    const std::lock_guard lock(LibrariesLock);
    for (const TOpenLibrary& library : Libraries) {
        TLoadedLibrary entry;
        entry.FileName = library.fileName;
        entry.Description = GetPackageDescription(library.handle);
        entry.BusinessModules = OwnSymbol(library.handle, DllGetBusinessModuleClassName) != nullptr;
        loaded.push_back(entry);
    }
    return loaded;
}

void* LoadPackage(const QString& name) {
    void* handle = LoadPackageLibrary(name);
    const auto registerProc = Entry<TPackageRegisterProc>(handle, PackageRegisterEntry);
    if (!registerProc) {
        CloseLibrary(handle);
        throw EPackageError(QStringLiteral("Библиотека %1 не является пакетом: в ней нет точки входа %2")
                                .arg(QFileInfo(name).fileName(), QLatin1String(PackageRegisterEntry)));
    }
    {
        const std::lock_guard lock(RegistrationsLock);
        if (Registrations.value(handle) > 0) {
            ++Registrations[handle];
            return handle;
        }
    }
    QString failure;
    try {
        registerProc();
    } catch (const std::exception& e) {
        failure = ExceptionText(e);
    } catch (...) {
        failure = QStringLiteral("неизвестная ошибка");
    }
    if (!failure.isNull()) {
        CallUnregister(handle);
        CloseLibrary(handle);
        throw EPackageError(QStringLiteral("Пакет %1 не зарегистрирован: %2").arg(QFileInfo(name).fileName(), failure));
    }
    const std::lock_guard lock(RegistrationsLock);
    ++Registrations[handle];
    return handle;
}

void UnloadPackage(void* handle) {
    if (!handle) return;
    bool last = false;
    {
        const std::lock_guard lock(RegistrationsLock);
        if (auto it = Registrations.find(handle); it != Registrations.end() && --it.value() == 0) {
            Registrations.erase(it);
            last = true;
        }
    }
    if (last) CallUnregister(handle);
    CloseLibrary(handle);
}

QString GetPackageDescription(void* handle) {
    if (!handle) return {};
    const auto description = Entry<TPackageDescriptionFunc>(handle, PackageDescriptionEntry);
    const char* text = description ? description() : nullptr;
    return text ? QString::fromUtf8(text) : QString();
}
