/*
 * Collects the installed applications from the registry and shows them in a list. Each subkey
 * passes through a filter first: its distribution file name is turned into a catalog path, and the
 * catalog is loaded on trial with the shared object's key. Rows that pass are read together with a
 * numeric date, sorted by it, and handed over as plain texts. The form reads them once, in its
 * constructor.
 */
#include "frmAppSetup.h"

#include "RDMSharedObject.h"
#include "ServerForms.h"
#include "ServerLog.h"

#include <catalog/QzContents.h>
#include <corelib/ConsoleSettings.h>
#include <coreui/QzButton.h>
#include <coreui/WaitCursor.h>
#include <registry/TRegistry.h>
#include <variant/SysUtils.h>

#include <QFileInfo>
#include <QHBoxLayout>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

const QString AppSetupContext = QStringLiteral("frmAppSetup: ");

// The catalog of a distribution file: its name with ".svr", always in the contents folder.
QString CatalogPath(const QString& distribution) {
    // QFileInfo on Linux does not treat a backslash as a separator, so Windows paths are converted
    // first, on a copy because replace works in place. Only the last extension is dropped:
    // "D:\Dist\Trade.2.exe" gives "Trade.2" and then "Trade.2.svr". The folder is joined without a
    // separator, so it must end with one.
    const QString name = QFileInfo(QString(distribution).replace(u'\\', u'/')).completeBaseName();
    return DeskClientSettings().GetCommonFullPath(1) + name + QStringLiteral(".svr");
}

// Tests a catalog by loading it into a temporary object and discarding the result. A missing file
// is a quiet false; a load that throws is logged and also gives false, so the caller just skips
// the application.
bool CatalogOpens(const QString& path, const TGUID& key) {
    if (!QFileInfo::exists(path)) return false;
    try {
        TQzContents contents;
        // The handler supplies the key on request, so it is set before LoadFromFile.
        contents.OnGetCryptGUID = [key](TObject*, TGUID& guid) { guid = key; };
        contents.LoadFromFile(path);
        return true;
    } catch (const std::exception& e) {
        WriteServerError(AppSetupContext + path + QStringLiteral(": "), e);
        return false;
    }
}

// Keeps the numeric date beside the row, since the formatted text does not sort by time:
// "02.02.2024" comes before "10.01.2024" as text.
struct TDatedApplication {
    double When = 0; // 0 without a date
    TInstalledApplication Row;
};

// Expects the application's own key to be open in the registry object. Without a Date value, When
// stays 0 and the text empty; without a Version value, the text stays empty instead of showing a
// formatted zero.
TDatedApplication ReadApplication(TRegistry& registry) {
    const auto text = [&](const char* name) { return registry.ReadString(QString::fromLatin1(name)); };
    TDatedApplication app;
    if (registry.ValueExists(QStringLiteral("Date"))) {
        app.When = registry.ReadDateTime(QStringLiteral("Date"));
        app.Row.Date = DateTimeToStr(app.When);
    }
    app.Row.Caption = text("Caption");
    app.Row.Hint = text("Hint");
    if (registry.ValueExists(QStringLiteral("Version")))
        app.Row.Version = AppVersionToStr(quint32(registry.ReadInteger(QStringLiteral("Version"))));
    app.Row.FileName = text("FileName");
    return app;
}

} // namespace

std::vector<TInstalledApplication> ReadInstalledApplications(const TRDMSharedObject* shared) {
    std::vector<TInstalledApplication> rows;
    if (!shared) return rows;
    std::vector<TDatedApplication> found;
    const QString base = TDeskClientSettings::GetRegistryBase(3);
    try {
        TRegistry registry(HKEY_LOCAL_MACHINE);
        if (!registry.OpenKeyReadOnly(base)) return rows;
        QStringList keys;
        registry.GetKeyNames(keys);
        for (const QString& key : keys) {
            try {
                // A second registry object opens the subkey, so the outer one stays on the base
                // key. The inner try limits a failure to one application, and the loop goes on
                // with the next.
                TRegistry application(HKEY_LOCAL_MACHINE);
                if (!application.OpenKeyReadOnly(base + u'\\' + key)) continue;
                const QString fileName = application.ReadString(QStringLiteral("FileName"));
                if (!CatalogOpens(CatalogPath(fileName), shared->CryptKey())) continue;
                found.push_back(ReadApplication(application));
            } catch (const std::exception& e) {
                WriteServerError(AppSetupContext + key + QStringLiteral(": "), e);
            }
        }
    } catch (const std::exception& e) {
        WriteServerError(AppSetupContext, e);
    }
    // Undated rows have 0 and so come before positive dates: 45000.5, 0, 44000 becomes 0, 44000,
    // 45000.5. The stable sort keeps rows with equal dates in the order the registry listed them.
    std::stable_sort(found.begin(), found.end(),
                     [](const TDatedApplication& a, const TDatedApplication& b) { return a.When < b.When; });
    for (TDatedApplication& app : found)
        rows.push_back(std::move(app.Row));
    return rows;
}

TfrmAppSetup::TfrmAppSetup(QWidget* parent) : TForm(parent) {
    SetCaption(QStringLiteral("Установленные приложения"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    SetCenterOnScreen(true);
    m_list = new QTreeWidget(this);
    m_list->setRootIsDecorated(false);
    m_list->setHeaderLabels({QStringLiteral("Дата"), QStringLiteral("Приложение"), QStringLiteral("Описание"),
                             QStringLiteral("Версия"), QStringLiteral("Файл")});
    m_close = NewCloseButton(this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_close);
    auto* column = new QVBoxLayout(this);
    column->addWidget(m_list);
    column->addLayout(buttons);
    resize(640, 320);

    // Every existing catalog is loaded during this fill, hence the wait cursor, which lasts until
    // the constructor returns.
    const TWaitCursor busy;
    // Each item attaches itself to the list, which then owns it. The texts must follow the order
    // of the header labels.
    for (const TInstalledApplication& app : ReadInstalledApplications(SharedObject()))
        new QTreeWidgetItem(m_list, {app.Date, app.Caption, app.Hint, app.Version, app.FileName});
}
