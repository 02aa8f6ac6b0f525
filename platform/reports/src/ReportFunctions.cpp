/*
 * Keeps the process-wide list of function libraries, looked up by class name without regard to
 * case, and the name table inside a library. Registration adds or replaces an entry; readers
 * receive copies taken under the lock and work on them after it is released.
 */
#include "reports/ReportFunctions.h"

#include <mutex>

namespace {

struct RegisteredLibrary {
    QString className;
    std::shared_ptr<TfrFunctionLibrary> library;
};

// Registrations come from package start-up and shut-down; reports read them when a build starts,
// possibly on other threads. One lock guards the list.
std::mutex& LibrariesLock() {
    static std::mutex lock;
    return lock;
}
std::vector<RegisteredLibrary>& Libraries() {
    static std::vector<RegisteredLibrary> libraries;
    return libraries;
}

} // namespace

// The position is valid for m_descriptions too, because AddFunction appends to both lists
// together. With duplicate names the first one is found; an unknown name gives -1.
int TfrFunctionLibrary::IndexOf(const QString& name) const {
    for (qsizetype i = 0; i < m_list.size(); ++i)
        if (m_list[i].compare(name, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

void TfrFunctionLibrary::AddFunction(const QString& name, const QString& category, const QString& text) {
    m_list << name.toUpper();
    m_descriptions.push_back({name, category, text});
}

void frRegisterFunctionLibrary(const QString& className, const TfrFunctionLibraryFactory& factory) {
    // The factory runs before the lock is taken, so it may itself use the registry without a
    // deadlock.
    std::shared_ptr<TfrFunctionLibrary> library = factory();
    const std::lock_guard<std::mutex> guard(LibrariesLock());
    auto& list = Libraries();
    for (RegisteredLibrary& entry : list)
        if (entry.className.compare(className, Qt::CaseInsensitive) == 0) {
            std::swap(entry.library, library); // the old one is freed outside the lock
            return;
        }
    list.push_back({className, std::move(library)});
}

void frUnRegisterFunctionLibrary(const QString& className) {
    // Declared before the guard on purpose: locals are destroyed in reverse order, so the lock is
    // released first.
    std::shared_ptr<TfrFunctionLibrary> dropped; // freed outside the lock
    const std::lock_guard<std::mutex> guard(LibrariesLock());
    auto& list = Libraries();
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->className.compare(className, Qt::CaseInsensitive) == 0) {
            dropped = std::move(it->library);
            list.erase(it);
            return;
        }
}

QStringList frFunctionLibraryNames() {
    const std::lock_guard<std::mutex> guard(LibrariesLock());
    QStringList names;
    for (const RegisteredLibrary& entry : Libraries())
        names << entry.className;
    return names;
}

// The copied shared pointers keep the libraries alive for the caller even after they are
// unregistered.
std::vector<std::shared_ptr<TfrFunctionLibrary>> frFunctionLibraries() {
    const std::lock_guard<std::mutex> guard(LibrariesLock());
    std::vector<std::shared_ptr<TfrFunctionLibrary>> libraries;
    for (const RegisteredLibrary& entry : Libraries())
        libraries.push_back(entry.library);
    return libraries;
}
