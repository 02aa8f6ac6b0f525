#include "coreui/QtTranslations.h"

#include "FileDialogTexts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {

const QString InstalledMark = QStringLiteral("QtRussianTexts");

// Loads one of Qt's catalogs into a translator the application owns; false when it is missing.
bool InstallCatalog(const QString& catalog) {
    auto* translator = new QTranslator(QCoreApplication::instance());
    translator->setObjectName(InstalledMark);
    if (translator->load(QLocale(QLocale::Russian, QLocale::Russia), catalog, QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
        QCoreApplication::installTranslator(translator))
        return true;
    delete translator;
    return false;
}

} // namespace

bool InstallQtTranslations() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return false;
    if (app->findChild<QTranslator*>(InstalledMark, Qt::FindDirectChildrenOnly)) return true;
    // Dates, numbers and the names of file types in Qt's widgets follow the default locale, not
    // the language of the desktop session the program happens to run in.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    WatchFileDialogTexts();
    if (!InstallCatalog(QStringLiteral("qtbase"))) {
        qWarning("Русские тексты Qt не найдены в %s: диалоги Qt останутся английскими",
                 qUtf8Printable(QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
        return false;
    }
    // The web engine's own menus, where the console shows web pages.
    InstallCatalog(QStringLiteral("qtwebengine"));
    return true;
}
