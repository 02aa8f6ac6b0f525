/*
 * Gives the messenger its chat window, its history window and a window that sends one message to
 * several users. The shared base registers each form with the messenger manager once construction
 * is over and takes it off again before teardown; in between, the manager's calls bring in
 * messages and status changes. SetupUserData ties a form to a user, and events about other users
 * are mostly passed over. Outgoing text runs from the edit box through actSendExecute to the
 * virtual DoSendMessage, which the group window replaces with a loop over its checked users. A
 * failure there comes back as an exception, so the typed text is kept.
 */
#include "messenger/frmMessengerForms.h"

#include "messenger/MsgRunner.h"

#include <catalogui/QzVirtualTree.h>
#include <corelib/BitmapResources.h>
#include <corelib/ContentsIntf.h>
#include <corelib/GuidForms.h>
#include <coreui/ImgList.h>
#include <coreui/QzDialogs.h>
#include <variant/ExceptionText.h>
#include <variant/SysUtils.h>

#include <QAction>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QPixmap>
#include <QPushButton>
#include <QSplitter>
#include <QTextEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

namespace {

// Indexes into imlMain. The order has to match the bitmap names added in the TfrmMsgView
// constructor, since the images are found by position alone.
enum TMainImage { imgOnline, imgOffline, imgMail, imgDelete, imgFolderClosed, imgFolderOpened };

QIcon IconOf(const TCustomImageList* images, int index) {
    return QIcon(QPixmap::fromImage(images->Image(index)));
}

// The message text as the console's texts carry line breaks: CR LF.
QString MessageText(const QString& plain) {
    QString text = plain;
    // Existing pairs are reduced to LF first; otherwise the next step would turn CR LF into CR CR
    // LF. For example "a\r\nb\nc" becomes "a\nb\nc" here and then "a\r\nb\r\nc".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\n', QStringLiteral("\r\n"));
    return text;
}

// Spaces and line breaks alone count as blank. Both the enabled state of the send command and the
// check in actSendExecute rest on this test, so they cannot disagree.
bool IsBlankMessage(const QString& plain) {
    return plain.trimmed().isEmpty();
}

} // namespace

// --- TfrmMessengerFormBase ---

TfrmMessengerFormBase::TfrmMessengerFormBase(const std::shared_ptr<IConsoleModule>& module)
    : TfmConsoleFormBase(module) {
    resize(500, 400);
}

// Covers a form that is destroyed without BeforeDestruction having run; after it has, m_listening
// is false and the call does nothing.
TfrmMessengerFormBase::~TfrmMessengerFormBase() {
    StopListening();
}

// The pointer has an empty owner: it carries the form's address but no reference count.
// Registering it therefore does not keep the form alive, and the form must be unregistered before
// it goes. Each call builds a new pointer to the same address.
std::shared_ptr<IMessengerEventer> TfrmMessengerFormBase::Eventer() {
    return std::shared_ptr<IMessengerEventer>(std::shared_ptr<void>(), this);
}

// Registration waits until the constructors have finished, so that events reach the overrides of
// the derived form. A second call is ignored, and without a manager the form simply stays
// unregistered.
void TfrmMessengerFormBase::AfterConstruction() {
    TfmConsoleFormBase::AfterConstruction();
    if (!MessengerManager || m_listening) return;
    MessengerManager().RegisterEventer(Eventer());
    m_listening = true;
}

void TfrmMessengerFormBase::BeforeDestruction() {
    // Events are cut off before the base starts its teardown, so none arrives at a half-dismantled
    // form.
    StopListening();
    TfmConsoleFormBase::BeforeDestruction();
}

void TfrmMessengerFormBase::StopListening() {
    if (!m_listening) return;
    // Cleared before the call to the manager, so a repeated or nested call returns at once. The
    // manager itself may already be gone, hence the test below.
    m_listening = false;
    if (MessengerManager) MessengerManager().UnRegisterEventer(Eventer());
}

// Empty defaults: a form overrides just the events it has a use for.
void TfrmMessengerFormBase::AfterPutMessage(const IUserDataPtr&, const IMessageDataPtr&) {}
void TfrmMessengerFormBase::UserCacheChanged(const IUserDataPtr&, bool&) {}
void TfrmMessengerFormBase::UserStatusChanged(const IUserDataPtr&, bool) {}

// Keeps a copy of the ID, name and hint instead of the caller's object. A null user clears the
// field, and from then on IsShownUser answers false for everybody.
void TfrmMessengerFormBase::SetupUserData(const IUserDataPtr& user) {
    m_user = user ? std::make_shared<TUserData>(user->GetUserID(), user->GetUserName(), user->GetUserHint())
                  : nullptr;
}

// Compares IDs and not pointers, because m_user is a copy and would never be the same object as
// the one an event brings. Either side being null gives false.
bool TfrmMessengerFormBase::IsShownUser(const IUserDataPtr& user) const {
    return m_user && user && m_user->GetUserID() == user->GetUserID();
}

// --- TfrmMsgView ---

TfrmMsgView::TfrmMsgView(const std::shared_ptr<IConsoleModule>& module) : TfrmMessengerFormBase(module) {
    setObjectName(QStringLiteral("frmMsgView"));
    resize(402, 220);
    setMinimumSize(220, 220);
    SetBorderWidth(3);
    // The stored name begins with the object name given to the lower pane further down; the two
    // have to stay alike for the height to be kept.
    PropsStorage().SetStoredProps(TPropsStorage::DefaultStoredProps() + QStringList{QStringLiteral("pnlBottom.Height")});

    imlMain = new TCustomImageList(this);
    // Added in the order of TMainImage, whose values are used as positions in this list.
    for (const char* name : {"Qz_ICQ_ONLINE", "Qz_ICQ_OFFLINE", "Qz_MAIL", "Qz_DELRECORD", "Qz_FOLDERCLOSED",
                             "Qz_FOLDEROPENED"})
        imlMain->Add(FindBitmapResource(QString::fromLatin1(name)));

    actSend = new QAction(QStringLiteral("&Отправить"), this);
    actSend->setObjectName(QStringLiteral("actSend"));
    // Ctrl with either Enter key sends, which leaves plain Enter free to start a new line in the
    // box.
    actSend->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
    actSend->setShortcutContext(Qt::WindowShortcut);
    connect(actSend, &QAction::triggered, this, &TfrmMsgView::actSendExecute);
    actCancel = new QAction(this);
    actCancel->setObjectName(QStringLiteral("actCancel"));
    actCancel->setShortcut(QKeySequence(Qt::Key_Escape));
    actHistory = new QAction(this);
    actHistory->setObjectName(QStringLiteral("actHistory"));
    // A shortcut works only when its action belongs to a widget. The send button merely triggers
    // actSend, so the form has to carry the action itself.
    addActions({actSend, actCancel});

    fraMsgLog = new TfraMsgLog;
    fraMsgLog->setMinimumHeight(30);
    auto* pnlBottom = new QWidget;
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    pnlBottom->setMinimumHeight(70);
    auto* bottomLayout = new QVBoxLayout(pnlBottom);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    rchSend = new QTextEdit;
    rchSend->setObjectName(QStringLiteral("rchSend"));
    // Pasted formatting is dropped, so the box shows the same plain text that is sent.
    rchSend->setAcceptRichText(false);
    rchSend->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    bottomLayout->addWidget(rchSend);
    Splitter = new QSplitter(Qt::Vertical);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    Splitter->setHandleWidth(9);
    Splitter->addWidget(fraMsgLog);
    Splitter->addWidget(pnlBottom);
    Splitter->setCollapsible(0, false);
    Splitter->setCollapsible(1, false);
    // These act as proportions: when the splitter is taller than their sum, the room is shared out
    // at about 69 to 100.
    Splitter->setSizes({69, 100});

    btnHistory = new QPushButton(QStringLiteral("История"));
    btnHistory->setObjectName(QStringLiteral("btnHistory"));
    btnHistory->setIcon(QIcon(QPixmap::fromImage(FindBitmapResource(QStringLiteral("BMP_MSG_HISTORY_SMALL")))));
    connect(btnHistory, &QPushButton::clicked, this, &TfrmMsgView::btnHistoryClick);
    btnSend = new QPushButton(actSend->text());
    btnSend->setObjectName(QStringLiteral("btnSend"));
    btnSend->setIcon(IconOf(imlMain, imgMail));
    // Of the two shortcuts, shortcut() returns the first, so the tip shows the one with Return.
    btnSend->setToolTip(actSend->shortcut().toString(QKeySequence::NativeText));
    connect(btnSend, &QPushButton::clicked, actSend, &QAction::trigger);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnHistory);
    buttons->addStretch();
    buttons->addWidget(btnSend);
    // A message with no text is nothing to send: the command waits for one.
    const auto followText = [this] { actSend->setEnabled(!IsBlankMessage(rchSend->toPlainText())); };
    connect(rchSend, &QTextEdit::textChanged, this, followText);
    // The button is not bound to the action, so its enabled state is copied over. The connection
    // must exist before followText() runs below, or the button would start out enabled beside a
    // disabled action.
    connect(actSend, &QAction::changed, btnSend, [this] { btnSend->setEnabled(actSend->isEnabled()); });
    // The box starts empty and no textChanged has come yet, so the first state is set by hand.
    followText();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->addWidget(Splitter, 1);
    layout->addLayout(buttons);
    // Shown as offline until SetupUserData has asked the manager for the real status.
    setWindowIcon(IconOf(imlMain, imgOffline));
}

// The base has to store the user first, because both the status update and the cache reading work
// on UserData(). Messages that came before the window opened are moved to the log and then cleared
// from the cache, which also ends their being counted as unread.
void TfrmMsgView::SetupUserData(const IUserDataPtr& user) {
    TfrmMessengerFormBase::SetupUserData(user);
    if (MessengerManager) UserStatusChanged(UserData(), MessengerManager().IsUserOnline(UserData()));
    ProcessMessageCache(true);
}

// Appends everything in the user's cache to the log. With clearCache false the messages stay in
// the cache, and another call would log them again unless they were removed in between. The lock
// covers reading and clearing together.
void TfrmMsgView::ProcessMessageCache(bool clearCache) {
    if (!MessengerManager || !UserData()) return;
    QMutexLocker lock(&m_cacheLock);
    const IUserHistoryPtr cache = MessengerManager().GetUserCache(UserData());
    for (IMsgIteratorPtr it = cache->CreateIterator(); !it->IsDone(); it->Next())
        fraMsgLog->AddMessage(*it->GetCurrentItem());
    if (clearCache) cache->Clear();
}

void TfrmMsgView::UserCacheChanged(const IUserDataPtr& user, bool& handled) {
    if (!IsShownUser(user)) return;
    ProcessMessageCache(false);
    // Tells the caller that the message has been shown. For another user the flag is left as it
    // came, so a different listener's answer is not overwritten.
    handled = true;
}

void TfrmMsgView::UserStatusChanged(const IUserDataPtr& user, bool online) {
    if (!IsShownUser(user)) return;
    setWindowIcon(IconOf(imlMain, online ? imgOnline : imgOffline));
}

// The step that differs between the windows: one recipient here, a loop in the group window. An
// exception is left to actSendExecute, which reports it.
void TfrmMsgView::DoSendMessage(const IMessageDataPtr& msg) {
    MessengerManager().PutMessage(UserData(), msg, true);
}

void TfrmMsgView::actSendExecute() {
    if (!MessengerManager || !UserData() || IsBlankMessage(rchSend->toPlainText())) return;
    const auto msg =
        std::make_shared<TMessageData>(Now(), MessageText(rchSend->toPlainText()), Variant::Null(), 0, mtOutBound);
    try {
        DoSendMessage(msg);
    } catch (const std::exception& e) {
        // The text stays in the box for another try.
        ErrorMsg(ExceptionText(e));
        return;
    }
    // Reached only when DoSendMessage returned normally; clearing also disables the send command
    // again through textChanged.
    rchSend->clear();
}

void TfrmMsgView::btnHistoryClick() {
    const auto module = Module();
    const auto contents = ContentsInterface;
    if (!module || !contents) return;
    try {
        // The history module is named by the prefix and the last part of this chat's module name:
        // from "a/b" only "b" is used.
        contents->RunModule(HistoryPrefix + QFileInfo(module->GetModuleName()).fileName(), QString(), drmMDIChild,
                            nullptr);
    } catch (const std::exception& e) {
        ErrorMsg(ExceptionText(e));
    }
}

// --- TfrmMsgHistory ---

TfrmMsgHistory::TfrmMsgHistory(const std::shared_ptr<IConsoleModule>& module) : TfrmMessengerFormBase(module) {
    setObjectName(QStringLiteral("frmMsgHistory"));
    resize(567, 343);
    SetBorderWidth(3);
    SetCaption(HistoryCaption);
    fraMsgLog = new TfraMsgLog;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->addWidget(fraMsgLog);
    setWindowIcon(IconOf(&MessengerImageList(), 0));
}

// Fills the log from the stored history in one update and then scrolls. Messages are appended to
// what the log already holds, so call it once for a window. A user without a history leaves the
// log empty.
void TfrmMsgHistory::SetupUserData(const IUserDataPtr& user) {
    TfrmMessengerFormBase::SetupUserData(user);
    if (!MessengerManager || !UserData()) return;
    const IUserHistoryPtr history = MessengerManager().GetUserHistory(UserData());
    if (!history) return;
    fraMsgLog->BeginUpdate();
    IMsgIteratorPtr it = history->CreateIterator();
    for (it->First(); !it->IsDone(); it->Next())
        fraMsgLog->AddMessage(*it->GetCurrentItem());
    fraMsgLog->EndUpdate();
    fraMsgLog->ScrollToNode();
}

// Keeps an open history current by appending the new message, without reading the stored history
// again.
void TfrmMsgHistory::AfterPutMessage(const IUserDataPtr& user, const IMessageDataPtr& msg) {
    if (!IsShownUser(user)) return;
    fraMsgLog->AddMessage(*msg);
    fraMsgLog->ScrollToNode();
}

// --- TfrmMsgGrpSendView ---

TfrmMsgGrpSendView::TfrmMsgGrpSendView(const std::shared_ptr<IConsoleModule>& module)
    : TfrmMsgView(module), m_usersTree(std::make_unique<TMSGUsersTree>()) {
    setObjectName(QStringLiteral("frmMsgGrpSendView"));
    // There is no single partner here whose history could be opened.
    btnHistory->hide();

    trvUsers = new TQzVirtualTree;
    trvUsers->setObjectName(QStringLiteral("trvUsers"));
    trvUsers->setMinimumWidth(30);
    trvUsers->setRootIsDecorated(true);
    trvUsers->setSortingEnabled(false);
    TQzTreeModel& model = trvUsers->Model();
    model.SetImages(imlMain);
    model.SetCheckBoxes(true);
    // User nodes are tested first because they have a caption of their own; other text nodes show
    // their text, and anything else stays empty.
    model.OnGetText = [](TCustomQzNode* node) -> QString {
        if (auto* user = dynamic_cast<TMSGUserNode*>(node)) return user->GetTreeCaption();
        auto* text = dynamic_cast<TQzTextNode*>(node);
        return text ? text->GetText() : QString();
    };
    model.OnIsBold = [](TCustomQzNode* node) { return dynamic_cast<TQzFolderNode*>(node) != nullptr; };
    model.OnIsExpanded = [this](const TCustomQzNode* node) { return trvUsers->IsExpandedNode(node); };
    model.OnGetImageIndex = [](TCustomQzNode* node, bool opened) {
        if (auto* user = dynamic_cast<TMSGUserNode*>(node)) return user->Online ? int(imgOnline) : int(imgOffline);
        return opened ? int(imgFolderOpened) : int(imgFolderClosed);
    };
    // A click on a box goes through SetChecked, so marking a folder marks everyone below it.
    connect(&model, &TQzTreeModel::NodeCheckChanged, this,
            [this](TCustomQzNode* node, bool checked) { SetChecked(node, checked); });
    // The form owns the tree of nodes and the view only points to it, which is why the destructor
    // has to detach it.
    trvUsers->SetSourceTree(m_usersTree.get());

    // The tree at the left of the chat.
    auto* outer = new QSplitter(Qt::Horizontal);
    outer->setObjectName(QStringLiteral("UsersSplitter"));
    outer->setHandleWidth(9);
    auto* chat = new QWidget;
    auto* chatLayout = new QVBoxLayout(chat);
    chatLayout->setContentsMargins(0, 0, 0, 0);
    // Relies on the base constructor having given the form a vertical layout with Splitter in
    // first place. Splitter is moved into the chat pane, and the outer splitter then takes its old
    // position above the buttons.
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    layout->removeWidget(Splitter);
    chatLayout->addWidget(Splitter);
    outer->addWidget(trvUsers);
    outer->addWidget(chat);
    outer->setCollapsible(0, false);
    outer->setSizes({145, 255});
    layout->insertWidget(0, outer, 1);
}

// Members are destroyed before the child widgets, which the QWidget base deletes last, so without
// this the view would outlive the nodes it points to.
TfrmMsgGrpSendView::~TfrmMsgGrpSendView() {
    // The view lets go of the tree before the tree goes.
    trvUsers->SetSourceTree(nullptr);
}

void TfrmMsgGrpSendView::SetupUserData(const IUserDataPtr& user) {
    TfrmMsgView::SetupUserData(user);
    UpdateUsersTree();
}

// Rebuilds the nodes, sets their status, and only then lets the view take them in. The first node
// is checked at the end together with all below it, so every user in that folder starts out as a
// recipient and earlier choices are not carried over.
void TfrmMsgGrpSendView::UpdateUsersTree() {
    trvUsers->BeginUpdate();
    m_usersTree->RecreateTree();
    if (MessengerManager)
        for (TCustomQzNode* node = m_usersTree->GetUsersGroup()->GetFirstChild(); node; node = node->GetNextSibling())
            if (auto* user = dynamic_cast<TMSGUserNode*>(node)) user->Online = MessengerManager().IsUserOnline(user->ID());
    trvUsers->ResyncTree();
    trvUsers->FullExpand();
    if (TCustomQzNode* folder = m_usersTree->GetFirst()) SetChecked(folder, true);
    trvUsers->EndUpdate();
}

bool TfrmMsgGrpSendView::IsChecked(const TCustomQzNode* node) const {
    return trvUsers->Model().IsChecked(node);
}

// Marks the node and everything below it: a folder with three users takes four marks, a single
// user one. It works downwards only, so unchecking a user leaves the folder's own mark as it was.
void TfrmMsgGrpSendView::SetChecked(TCustomQzNode* node, bool checked) {
    trvUsers->BeginUpdate();
    const std::function<void(TCustomQzNode*)> mark = [&](TCustomQzNode* at) {
        trvUsers->Model().SetChecked(at, checked);
        for (TCustomQzNode* child = at->GetFirstChild(); child; child = child->GetNextSibling())
            mark(child);
    };
    mark(node);
    trvUsers->EndUpdate();
}

void TfrmMsgGrpSendView::UserStatusChanged(const IUserDataPtr& user, bool online) {
    TfrmMsgView::UserStatusChanged(user, online);
    if (!user) return;
    // The tree follows every user it contains, not just the one the form was set up with.
    if (TMSGUserNode* node = m_usersTree->GetUserNodeByID(user->GetUserID())) {
        node->Online = online;
        const QModelIndex index = trvUsers->NodeByQzNode(node);
        // Only the affected row is repainted; a node with no row in the view gives an invalid
        // index and needs nothing.
        if (index.isValid()) trvUsers->update(index);
    }
}

void TfrmMsgGrpSendView::DoSendMessage(const IMessageDataPtr& msg) {
    // A user the server refuses (his queue full, the sender over the rate) does not keep the
    // message from the others. When some were refused, those who got it are unchecked, so that
    // sending again reaches only the rest; the refusals are told together, one line a reason.
    std::vector<TCustomQzNode*> reached;
    std::vector<std::pair<QString, QStringList>> refusals; // reason, users
    for (TCustomQzNode* node = m_usersTree->GetFirst(); node; node = m_usersTree->GetNext(node)) {
        auto* user = dynamic_cast<TMSGUserNode*>(node);
        // Folders fail the cast and are passed over, so a folder's own mark never counts as a
        // recipient.
        if (!user || !IsChecked(node)) continue;
        try {
            MessengerManager().PutMessage(
                std::make_shared<TUserData>(user->GetUserID(), user->GetUserName(), user->GetUserHint()), msg, false);
            reached.push_back(node);
        } catch (const std::exception& e) {
            const QString reason = ExceptionText(e);
            // Refusals are grouped by their text, in the order they first occur. If A and B fail
            // with "full" and C with "rate", the report gets the two lines "A, B: full" and "C:
            // rate".
            auto same = std::find_if(refusals.begin(), refusals.end(), [&](const auto& r) { return r.first == reason; });
            if (same == refusals.end()) same = refusals.insert(refusals.end(), {reason, {}});
            same->second << user->GetTreeCaption();
        }
    }
    // One log entry for the message, however many users it reached.
    if (!reached.empty()) fraMsgLog->AddMessage(*msg);
    if (refusals.empty()) return;
    QStringList lines{reached.empty() ? QStringLiteral("Сообщение не отправлено.")
                                      : QStringLiteral("Сообщение отправлено не всем: получившие его сняты с отметки.")};
    for (const auto& [reason, users] : refusals)
        lines << users.join(QStringLiteral(", ")) + QStringLiteral(": ") + reason;
    for (TCustomQzNode* node : reached)
        SetChecked(node, false);
    // Thrown after the marks have changed, so actSendExecute shows the report and keeps the text,
    // ready to go to those still checked.
    throw EMessengerError(lines.join(u'\n'));
}

// Accepts just the inbound messages addressed to the null ID, which SendDocumentLink uses to place
// a link in the edit box. They are not logged and not sent; the user can still edit the text. With
// "abc" in the box, the link lands on the line below it.
void TfrmMsgGrpSendView::AfterPutMessage(const IUserDataPtr& user, const IMessageDataPtr& msg) {
    if (!user || !IsNullGUID(user->GetUserID()) || msg->GetMsgText().isEmpty() || msg->GetMsgType() != mtInBound)
        return;
    // A line of its own after what the box holds.
    QString text = rchSend->toPlainText();
    if (!text.isEmpty() && !text.endsWith(u'\n')) text += u'\n';
    rchSend->setPlainText(text + msg->GetMsgText());
    // setPlainText puts the cursor back at the start, so it is moved behind the inserted text for
    // further typing.
    rchSend->moveCursor(QTextCursor::End);
}
