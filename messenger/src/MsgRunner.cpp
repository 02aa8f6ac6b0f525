/*
 * Opens messenger windows as modules of the console, where the module's file name says which
 * window and which user is meant. Initialize picks the form class from that name, and
 * CreateModuleForm reads the name again to find the user, hand it to the form and build the
 * caption, so both have to test the name by the same rules. One shared runner offers these modules
 * for user nodes; RegisterMsgRunner creates it and UnRegisterMsgRunner takes it away.
 */
#include "messenger/MsgRunner.h"

#include "messenger/MessengerClasses.h"
#include "messenger/MessengerTree.h"
#include "messenger/frmMessengerForms.h"

#include <corelib/ContentsIntf.h>
#include <corelib/GuidForms.h>

#include <QFileInfo>

namespace {

TQzMsgRunner*& Runner() {
    static TQzMsgRunner* runner = nullptr;
    return runner;
}

} // namespace

// Folder and extension are cut off, the extension in whatever case it is written. What remains is
// a GUID in text form, with HistoryPrefix before it for a history.
QString TQzMsgViewModule::BaseName() {
    QString name = QFileInfo(GetModuleName()).fileName();
    if (name.endsWith(MessengerExt, Qt::CaseInsensitive)) name.chop(MessengerExt.size());
    return name;
}

void TQzMsgViewModule::Initialize() {
    // The base comes first, so the form class chosen below is set on a module that is already
    // initialised.
    TCustomQzModule::Initialize();
    const QString name = BaseName();
    if (name.startsWith(HistoryPrefix, Qt::CaseInsensitive))
        SetFormClass(FormClassOf<TfrmMsgHistory>(QStringLiteral("TfrmMsgHistory")));
    else if (name.compare(GUIDToString(TGUID{}), Qt::CaseInsensitive) == 0)
        SetFormClass(FormClassOf<TfrmMsgGrpSendView>(QStringLiteral("TfrmMsgGrpSendView")));
    else
        SetFormClass(FormClassOf<TfrmMsgView>(QStringLiteral("TfrmMsgView")));
}

// The user stays empty when there is no manager or no rule fits. The form still opens then,
// without user data and under its own title.
QWidget* TQzMsgViewModule::CreateModuleForm() {
    const QString name = BaseName();
    IUserDataPtr user;
    if (name.startsWith(HistoryPrefix, Qt::CaseInsensitive)) {
        TGUID id;
        // Checked before the form is made: a bad name opens nothing.
        if (!TryStringToGUID(name.mid(HistoryPrefix.size()), id))
            throw EQzModuleError(SBadHistoryName.arg(GetModuleName()));
        if (MessengerManager) user = MessengerManager().GetUserByID(id);
    } else if (name.compare(GUIDToString(TGUID{}), Qt::CaseInsensitive) == 0) {
        // The group window belongs to no single user, so a stand-alone user record with a fixed
        // name is made for it.
        user = std::make_shared<TUserData>(TGUID{}, GroupSendUserName, QString());
    } else if (auto* node = dynamic_cast<TMSGUserNode*>(Get_RunNode())) {
        // When started from a tree node, name and hint come from the node itself, and the manager
        // is not asked.
        user = std::make_shared<TUserData>(node->GetUserID(), node->GetUserName(), node->GetUserHint());
    } else if (TGUID id; TryStringToGUID(name, id) && MessengerManager) {
        // Unlike a history, a name that is no GUID raises no error here and only leaves the user
        // empty.
        user = MessengerManager().GetUserByID(id);
    }
    QWidget* form = TCustomQzModule::CreateModuleForm();
    if (auto* runnerForm = dynamic_cast<IMsgRunnerForm*>(form); user && runnerForm) runnerForm->SetupUserData(user);
    // The title is read after SetupUserData, so a title that the form sets there is kept as the
    // end of the caption. With the title " - log", name "user1" and hint "Office" it becomes
    // "Office(user1) - log", and without a hint "user1 - log".
    const QString own = form ? form->windowTitle() : QString();
    QString caption = own;
    if (user && user->GetUserHint().isEmpty())
        caption = user->GetUserName() + own;
    else if (user)
        caption = user->GetUserHint() + u'(' + user->GetUserName() + u')' + own;
    SetModuleCaption(caption);
    if (form) form->setWindowTitle(caption);
    return form;
}

TQzMsgRunner::TQzMsgRunner() : TCustomQzRunner(MessengerExt) {}

bool TQzMsgRunner::IsSupports(TCustomQzNode* node, TQzRunnerSupportOptions& options, TQzParams*) {
    // Options left over from the caller are cleared whether or not the node is supported.
    options = {};
    return dynamic_cast<TMSGUserNode*>(node) != nullptr;
}

TModuleClass TQzMsgRunner::GetModuleClass() {
    return ModuleClassOf<TQzMsgViewModule>(QStringLiteral("TQzMsgViewModule"));
}

void ShowGroupSendView() {
    if (const auto contents = ContentsInterface)
        contents->RunModule(UserModuleName(TGUID{}), QString(), drmMDIChild, nullptr);
}

QString HistoryModuleName(const TGUID& id) {
    return HistoryPrefix + UserModuleName(id);
}

void RegisterMsgRunner() {
    // A second call changes nothing, so the runner is registered once until it is unregistered.
    if (Runner()) return;
    Runner() = new TQzMsgRunner;
    RegisterModuleRunner(Runner(), QString());
}

void UnRegisterMsgRunner() {
    // The shared pointer is emptied first, so a later RegisterMsgRunner can start afresh. The old
    // value is only compared until the registry shows that the runner still lives.
    TQzMsgRunner* runner = std::exchange(Runner(), nullptr);
    // Unless the console freed it already with its runners; it leaves the registry as it goes.
    for (const TRunnerEntry& entry : RunnersList())
        if (entry.runner == runner) {
            // Deleting the runner changes the list that this loop walks, so the function has to
            // leave at once.
            delete runner;
            return;
        }
}
