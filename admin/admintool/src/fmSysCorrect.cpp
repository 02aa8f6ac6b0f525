/*
 * Finds and removes store entries that refer to something missing, and shows the run in a modal
 * dialog. RunStoreCheck does the work without any widgets: it reads the sets of known GUIDs, then
 * goes through user links, roles and catalog rows in that order, because each deleted role can
 * leave catalog rows behind it. Every pass first notes its entries and deletes them afterwards.
 * TfmSysTableCorrect::Start supplies the progress callbacks, which run synchronously in the GUI
 * thread, and turns the counts into the summary text.
 */
#include "fmSysCorrect.h"

#include "AdminToolLog.h"

#include <coreui/QzDialogs.h>
#include <coreui/WindowPlacement.h>
#include <dataset/DataSet.h>
#include <dataset/Fields.h>
#include <srvcore/QzAppServerContents.h>
#include <srvcore/QzAppServerSecurity.h>
#include <variant/ExceptionText.h>
#include <variant/Exceptions.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QStringList>
#include <QVBoxLayout>
#include <algorithm>
#include <unordered_set>
#include <vector>

namespace {

// Set both after a full run and after one stopped by an error; the summary under it tells the two
// apart.
const QString SCheckDone = QStringLiteral("Проверка завершена");

// The GUIDs of the field of `role` over every record of the link.
std::unordered_set<TGUID> Ids(TTwoFieldMapDataLink& link, int role) {
    // The walk moves the link's own cursor and leaves it at the end, so whoever needs a certain
    // row afterwards must place the cursor again. Repeated GUIDs fold into one, and an absent or
    // closed dataset gives an empty set.
    std::unordered_set<TGUID> ids;
    TDataSet* data = link.DataSet();
    if (!data || !data->Active()) return ids;
    for (data->First(); !data->Eof(); data->Next())
        ids.insert(FieldValueToGUID(link.GetFields(role)));
    return ids;
}

int RecordCount(TTwoFieldMapDataLink& link) {
    TDataSet* data = link.DataSet();
    return data && data->Active() ? data->RecordCount() : 0;
}

// The callbacks are optional: TStoreCheckProgress defaults to empty functions, and calling an
// empty std::function would throw.
void Call(const std::function<void(const QString&)>& f, const QString& text) {
    if (f) f(text);
}
void Call(const std::function<void()>& f) {
    if (f) f();
}

} // namespace

TStoreCheckResult RunStoreCheck(TQzAppServerSecurity& security, TQzAppServerContents& contents,
                                const QString& contentsFolder, const TStoreCheckProgress& progress) {
    TStoreCheckResult result;
    // The known GUIDs are read once, before anything is deleted. Only the role set is changeable,
    // because roles deleted further down are taken out of it.
    const std::unordered_set<TGUID> users = Ids(security.Users(), erID);
    const std::unordered_set<TGUID> enterprises = Ids(security.Enterprises(), erID);
    std::unordered_set<TGUID> roles = Ids(security.Roles(), erID);

    Call(progress.Label, QStringLiteral("Проверка учетных записей..."));
    // The pairs are copied out first and removed after the loop, since removing a link while its
    // dataset is being walked would disturb the cursor.
    std::vector<std::pair<TGUID, TGUID>> danglingLinks;
    if (TDataSet* links = security.UserLinks().DataSet(); links && links->Active())
        for (links->First(); !links->Eof(); links->Next()) {
            const TGUID user = FieldValueToGUID(security.UserLinks().GetFields(ulUser));
            const TGUID role = FieldValueToGUID(security.UserLinks().GetFields(ulRole));
            if (!users.contains(user) || !roles.contains(role)) {
                danglingLinks.emplace_back(user, role);
                // Counts what was found, while DeletedUserLinks counts what was really removed;
                // StoreCheckSummary reports the difference. Grow makes room on the bar for the
                // second step this link takes in the removal loop.
                ++result.DanglingUserLinks;
                Call(progress.Grow);
            }
            Call(progress.Step);
        }
    for (const auto& [user, role] : danglingLinks) {
        if (security.RemoveUserFromRole(user, role, false)) ++result.DeletedUserLinks;
        Call(progress.Step);
    }

    Call(progress.Label, QStringLiteral("Проверка ссылок..."));
    // The same pattern as for the links: GUIDs are noted during the walk, and the roles are
    // deleted only when the walk is over.
    std::vector<TGUID> orphanRoles;
    if (TDataSet* data = security.Roles().DataSet(); data && data->Active())
        for (data->First(); !data->Eof(); data->Next()) {
            if (!enterprises.contains(FieldValueToGUID(security.Roles().GetFields(rfEnterprise))))
                orphanRoles.push_back(FieldValueToGUID(security.Roles().GetFields(erID)));
            Call(progress.Step);
        }
    Call(progress.Label, QStringLiteral("Обновление ссылок..."));
    for (const TGUID& role : orphanRoles) {
        security.DeleteRole(role);
        // Keeps the set in line with the store, so that the contents pass below sees catalog rows
        // of this role as orphans in the same run. Without it they would be noticed only at the
        // next check.
        roles.erase(role);
        ++result.DeletedRoles;
    }

    Call(progress.Label, QStringLiteral("Проверка содержаний..."));
    // File names are held in upper case and the catalog rows' names are raised the same way, so
    // the lookup ignores case whatever the file system does.
    QSet<QString> files;
    for (const QString& name : QDir(contentsFolder).entryList(QDir::Files))
        files.insert(name.toUpper());
    TContentDataLink& link = contents.Contents();
    std::vector<TGUID> noted;
    if (TDataSet* data = link.DataSet(); data && data->Active())
        for (data->First(); !data->Eof(); data->Next()) {
            // Field 2 holds the file name, field 1 the role and field 0 the row's key. A row named
            // "Base.Urf" becomes "BASE.URF" with the suffix "URF", so it must be among the files;
            // "Base.txt" is judged by its role alone.
            const QString fileName = link.GetFields(2)->AsString().toUpper();
            const QString suffix = QFileInfo(fileName).suffix();
            const bool storeFile = suffix == u"URF" || suffix == u"DBM" || suffix == u"SVR";
            if (!roles.contains(FieldValueToGUID(link.GetFields(1))) || (storeFile && !files.contains(fileName)))
                noted.push_back(FieldValueToGUID(link.GetFields(0)));
            Call(progress.Step);
        }
    Call(progress.Label, QStringLiteral("Обновление содержаний..."));
    // The cursor stands past the last row here, so each noted row is looked up again before it is
    // deleted. A key that is no longer found is passed over and not counted.
    for (const TGUID& id : noted) {
        // By the row's key (the link's own Locate takes a role and a file name).
        if (!static_cast<TDataLinkPersistent&>(link).Locate(id)) continue;
        link.Delete(true);
        ++result.DeletedContents;
    }
    return result;
}

QString StoreCheckSummary(const TStoreCheckResult& result) {
    // One line for each count above zero. With 5 dangling links and 3 of them removed, the first
    // line says 3 and the second says 2 could not be removed.
    QStringList lines;
    if (result.DeletedUserLinks > 0)
        lines << QStringLiteral("Удалено ссылок на отсутствующие учетные записи и профили: %1")
                     .arg(result.DeletedUserLinks);
    if (result.DanglingUserLinks > result.DeletedUserLinks)
        lines << QStringLiteral("Не удалось удалить ссылок на отсутствующие учетные записи и профили: %1")
                     .arg(result.DanglingUserLinks - result.DeletedUserLinks);
    if (result.DeletedRoles > 0)
        lines << QStringLiteral("Удалено профилей без домена: %1").arg(result.DeletedRoles);
    if (result.DeletedContents > 0)
        lines << QStringLiteral("Удалено содержаний без профиля или без файла приложения: %1")
                     .arg(result.DeletedContents);
    if (lines.isEmpty()) return QStringLiteral("Ошибок не найдено: все записи на месте.");
    return lines.join(u'\n');
}

TfmSysTableCorrect::TfmSysTableCorrect(TQzAppServerSecurity& security, TQzAppServerContents& contents,
                                       const QString& contentsFolder, QWidget* parent)
    : QDialog(parent), m_security(security), m_contents(contents), m_folder(contentsFolder),
      m_label(new QLabel(QStringLiteral("Проверка базы данных..."), this)), m_summary(new QLabel(this)),
      m_bar(new QProgressBar(this)) {
    setObjectName(QStringLiteral("fmSysTableCorrect"));
    setWindowTitle(QApplication::applicationDisplayName());
    m_bar->setVisible(false);
    m_summary->setObjectName(QStringLiteral("lbSummary"));
    m_summary->setVisible(false);
    auto* buttons = new QDialogButtonBox(this);
    // The action role keeps the button box from closing the dialog on this button. The only
    // standard answer left is reject, so callers learn the outcome from ModifiedStores() and not
    // from the result of exec().
    m_start = buttons->addButton(QStringLiteral("Старт"), QDialogButtonBox::ActionRole);
    m_start->setDefault(true);
    m_cancel = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    layout->addWidget(m_bar);
    layout->addWidget(m_summary);
    layout->addWidget(buttons);
    connect(m_start, &QPushButton::clicked, this, &TfmSysTableCorrect::Start);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // As wide as its title, the program's name, inside the screen.
    WatchWindowPlacement(this, false);
}

void TfmSysTableCorrect::Start() {
    // One step for each entry, plus one that is filled only at the end of Start. With 10 links, 3
    // roles and 6 catalog rows the maximum is 20 and the walks take 19 steps; two dangling links
    // make it 22 and 21.
    m_bar->setRange(0, RecordCount(m_security.UserLinks()) + RecordCount(m_security.Roles()) +
                           RecordCount(m_contents.Contents()) + 1);
    m_bar->setValue(0);
    m_bar->setVisible(true);
    m_start->setEnabled(false);
    TStoreCheckProgress progress;
    progress.Label = [this](const QString& text) {
        m_label->setText(text);
        // The check holds the GUI thread, so the new label is painted only if events are processed
        // here. User input is left out, so that a key or a button press cannot act on the dialog
        // in the middle of the check.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    progress.Step = [this] { m_bar->setValue(std::min(m_bar->value() + 1, m_bar->maximum())); };
    progress.Grow = [this] { m_bar->setMaximum(m_bar->maximum() + 1); };
    try {
        const TStoreCheckResult result = RunStoreCheck(m_security, m_contents, m_folder, progress);
        m_modified = result.DeletedRoles > 0 || result.DeletedContents > 0;
        m_modified = m_modified || result.DeletedUserLinks > 0;
        qCInfo(lcAdminTool) << "Store check: dangling user links" << result.DanglingUserLinks << "removed"
                            << result.DeletedUserLinks << "roles deleted" << result.DeletedRoles
                            << "catalog rows deleted" << result.DeletedContents;
        m_label->setText(SCheckDone);
        m_summary->setText(StoreCheckSummary(result));
    } catch (const std::exception& e) {
        // The counts are lost with the exception, but entries may have been removed before it. The
        // stores therefore count as changed, and the caller reloads its lists.
        m_modified = true;
        const QString message = ExceptionText(e);
        qCWarning(lcAdminTool).noquote() << "Store check stopped:" << message;
        ErrorMsg(message);
        m_label->setText(SCheckDone);
        m_summary->setText(QStringLiteral("Проверка прервана ошибкой хранилища: часть записей не проверена."));
    }
    m_summary->setVisible(true);
    // Grown to show the summary, never narrowed below the width its title took.
    resize(size().expandedTo(sizeHint()));
    m_bar->setValue(m_bar->maximum());
    // The check runs once per dialog: with the start button hidden, the remaining button becomes
    // the default and closes the window.
    m_start->setVisible(false);
    m_cancel->setText(QStringLiteral("OK"));
    m_cancel->setDefault(true);
}
