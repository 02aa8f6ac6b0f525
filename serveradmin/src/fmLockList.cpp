/*
 * Shows the locks known to the server in a read-only grid and lets the user release the current
 * one. AssignData is the one way in for data: it runs for a live connection, on refresh and after
 * a release was offered, and replaces the whole list with the server's answer. Deleting a row is
 * turned into a release request, so the list changes only by being loaded again.
 */
#include "serveradmin/fmLockList.h"

#include "AdminGridColumn.h"

#include <clientkit/QzFormEventHandler.h>
#include <corelib/ConsoleActions.h>
#include <coreui/QzDialogs.h>
#include <ctrlkit/QzDBGrid.h>
#include <dataclient/QzClientDataSet.h>
#include <dataclient/QzDBClient.h>
#include <dataset/DataSource.h>
#include <dataset/Fields.h>

#include <QHeaderView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString LockListCaption = QStringLiteral("Список блокировок");
const QString SReleaseLock = QStringLiteral("Снять блокировку %1?");

// Insert and edit are left out: a row can only be given up, through haDelete, which ends in
// ReleaseCurrentLock.
constexpr TQzDSOItemHandledActions LockListActions =
    HandledAction(haDelete) | HandledAction(haNavigation) | HandledAction(haFilter) | HandledAction(haClear);

} // namespace

TfrmLockList::TfrmLockList(const std::shared_ptr<IConsoleModule>& module)
    : TfmConsoleFormBase(module), m_locks(std::make_unique<TQzClientDataSet>()),
      m_source(std::make_unique<TDataSource>()), m_grid(new TQzDBGrid(this)),
      m_eventHandler(new TQzFormEventHandler(this)) {
    setObjectName(QStringLiteral("frmLockList"));
    setWindowTitle(LockListCaption);
    setWindowFlags(Qt::Dialog);
    resize(560, 320);

    m_source->SetDataSet(m_locks.get());
    m_grid->setObjectName(QStringLiteral("grLockList"));
    m_grid->SetDataSource(m_source.get());
    m_grid->SetEditingEnabled(false);
    for (const TQzDBGridColumn& column : {AdminGridColumn(QStringLiteral("UPTIME"), "Дата", 130),
                                          AdminGridColumn(QStringLiteral("UserName"), "Пользователь", 110),
                                          AdminGridColumn(QStringLiteral("Name"), "Объект", 150),
                                          AdminGridColumn(QStringLiteral("Message"), "Сообщение", 200)})
        m_grid->AddColumn(column);

    m_eventHandler->setObjectName(QStringLiteral("EventHandler"));
    m_eventHandler->DataSetsOrder().AddEx(m_locks.get(), DSOOption(dsoConsoleHandled), LockListActions,
                                          QString());
    m_eventHandler->SetMasterDataSet(m_locks.get());
    m_eventHandler->OnBeforeActionExecute = [this](TQzFormEventHandler&, TConsoleAction action, Variant&,
                                                   bool& allowDefault) {
        if (action == actRefresh) {
            AssignData();
        } else if (action == actDelRecord) {
            // Stops the default delete, so that a row leaves the grid only when the server's next
            // list no longer contains it.
            allowDefault = false;
            ReleaseCurrentLock();
        }
    };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->addWidget(m_grid);

    m_connectWatch = std::make_unique<TConnectWatch>([this] { AssignData(); });
    // Covers a connection that was already open before the watch existed.
    if (IsGlobalAppServerConnected()) AssignData();
}

// The watch goes first, so that no connection event reaches a form being torn down. The grid is a
// child widget and is destroyed after the members m_source and m_locks, so it has to let go of the
// source here.
TfrmLockList::~TfrmLockList() {
    m_connectWatch.reset();
    m_grid->SetDataSource(nullptr);
}

void TfrmLockList::AssignData() {
    const Variant data = GetBrokerEntry()->GetLockData();
    if (data.IsEmptyOrNull()) {
        // No data means no locks. Closing also removes the rows of the previous load, and
        // ReleaseCurrentLock tests Active for this state.
        m_locks->Close();
        return;
    }
    m_locks->SetData(data);
    // Makes the loaded rows the unchanged base, so the list carries no pending changes.
    m_locks->MergeChangeLog();
    WidenColumnsToTexts();
}

void TfrmLockList::WidenColumnsToTexts() {
    // The starting widths are too narrow for a date with its time in some fonts; a long object
    // name or message widens its column only so far, the rest is read in a wider window.
    constexpr int widest = 400;
    // QTableView redeclares sizeHintForColumn as protected while QAbstractItemView has it public,
    // so the call goes through the base reference; being virtual, it still runs the table's
    // version.
    const QAbstractItemView& view = *m_grid;
    // Columns only grow. At a width of 150, a hint of 520 gives 400 and a hint of 90 leaves 150; a
    // column already at 450 stays at 450 whatever the hint.
    for (int column = 0; column < m_grid->horizontalHeader()->count(); ++column)
        m_grid->setColumnWidth(column, std::max(m_grid->columnWidth(column),
                                                std::min(view.sizeHintForColumn(column), widest)));
}

void TfrmLockList::ReleaseCurrentLock() {
    if (!m_locks->Active() || m_locks->IsEmpty()) return;
    // Name and holder are copied before the question, so a reload while it is open cannot change
    // which lock the answer applies to.
    const QString name = m_locks->FieldByName(QStringLiteral("Name"))->AsString();
    const QString holder = m_locks->FieldByName(QStringLiteral("UserID"))->AsString();
    if (YesNoMsg(SReleaseLock.arg(name), btYes)) {
        TIntrConnectionBroker* broker = GetBrokerEntry();
        // A refusal (another user's lock, for one who does not administer the server; a lock
        // taken again by someone else meanwhile) is not shown: the reloaded list shows it.
        if (broker->GetIsAdmin()) {
            broker->ReleaseLock(name, holder);
        } else {
            QString message;
            broker->LockObject(name, QzDBClient::lsUnlock, message);
        }
    }
    AssignData();
}
