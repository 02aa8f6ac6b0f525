/*
 * Keeps a process-wide list of form classes that is searched by name without regard to letter
 * case. When a name is missing, the lookup loads the plugin packages and searches once more.
 * GetFormClass answers a final miss with an empty TFormClass, while FindFormClass throws
 * EClassNotFound.
 */
#include "modkit/FormClasses.h"

#include <corelib/PropertyTable.h>
#include <variant/PackageDemand.h>

#include <algorithm>
#include <vector>

namespace {

std::vector<TFormClass>& Registry() {
    static std::vector<TFormClass> classes;
    return classes;
}

std::vector<TFormClass>::iterator Find(const QString& name) {
    std::vector<TFormClass>& classes = Registry();
    return std::find_if(classes.begin(), classes.end(), [&name](const TFormClass& formClass) {
        return formClass.name.compare(name, Qt::CaseInsensitive) == 0;
    });
}

} // namespace

void RegisterFormClass(const TFormClass& formClass) {
    // Registering "FRMA" after "frmA" overwrites the first entry in its place, so a name never
    // occurs twice.
    const auto found = Find(formClass.name);
    if (found != Registry().end())
        *found = formClass;
    else
        Registry().push_back(formClass);
}

void UnRegisterFormClass(const QString& name) {
    const auto found = Find(name);
    if (found != Registry().end()) Registry().erase(found);
}

TFormClass GetFormClass(const QString& name) {
    auto found = Find(name);
    if (found == Registry().end()) {
        // A class of a package the program has not loaded yet: its lists load, then it is there.
        EnsurePackagesLoaded(plkPlugins);
        // Registration during loading can reallocate the vector, so the old iterator must not be
        // used again.
        found = Find(name);
    }
    return found != Registry().end() ? *found : TFormClass();
}

TFormClass FindFormClass(const QString& name) {
    TFormClass formClass = GetFormClass(name);
    if (!formClass) throw EClassNotFound(QStringLiteral("Класс %1 не найден").arg(name));
    return formClass;
}
