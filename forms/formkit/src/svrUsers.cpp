/*
 * Shows the users of the application server in a grid and puts the chosen name into the caller's
 * field. The list is read when the form is set up, if the server is connected, and again whenever
 * the session watch reports a connection. OK and a double click take the same path: the name is
 * written into the field, the dataset goes into editing without being posted, and the form closes.
 * The field is held through its guard, since the caller may drop it while the form is open.
 */
#include "formkit/svrUsers.h"

#include "FormKitLog.h"
#include "OfficeFiles.h"
#include "SessionWatch.h"

#include <clientkit/QzScheme.h>
#include <coreui/ModalResults.h>
#include <coreui/QzBtnsPnl.h>
#include <coreui/QzDialogs.h>
#include <dataclient/QzDBClient.h>
#include <dataset/ClientDataSet.h>
#include <dataset/Fields.h>
#include <formrun/MDScriptHandler.h>
#include <rpc/Dispatch.h>
#include <rpc/MemberCall.h>
#include <srvcore/SessionContract.h>

#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The users of the server's security store (its kind of object and the whole table).
constexpr int UsersSecurityType = 3;
constexpr int UsersSecuritySubType = 0;

} // namespace

namespace svrUsers {

TfrmSvrUsers::TfrmSvrUsers(const std::shared_ptr<IConsoleModule>& module)
    : TfmConsoleFormBase(module), m_grid(new QTableWidget(0, 2, this)), m_buttons(new TQzButtonsPanel(this)),
      m_users(std::make_unique<TClientDataSet>()) {
    setObjectName(QStringLiteral("frmSvrUsers"));
    setWindowTitle(QStringLiteral("Пользователи"));
    resize(360, 380);
    m_grid->setObjectName(QStringLiteral("grUsers"));
    m_grid->setHorizontalHeaderLabels({QStringLiteral("Имя"), QStringLiteral("Примечание")});
    m_grid->setColumnWidth(0, 107);
    m_grid->setColumnWidth(1, 204);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->verticalHeader()->hide();
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setAlternatingRowColors(true);
    QPalette palette = m_grid->palette();
    palette.setColor(QPalette::AlternateBase, QColor(0xE9, 0xE9, 0xE9));
    m_grid->setPalette(palette);
    connect(m_grid, &QTableWidget::cellDoubleClicked, this, [this] { ButtonClick(0); });
    m_buttons->setObjectName(QStringLiteral("ButtonsPanel"));
    m_buttons->CreateButtons({btOk, btCancel}, btOk);
    m_buttons->Buttons().Items(0)->SetModalResult(mrNone);
    m_buttons->OnButtonClick = [this](QObject*, int index) { ButtonClick(index); };
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_grid, 1);
    layout->addWidget(m_buttons);
    // A server that connects after the form was built fills the list through this callback. Setup
    // covers the other case, a connection that is already there.
    m_watch = std::make_unique<TSessionWatch>([this](bool connected) {
        if (connected) LoadUsers();
    });
    if (TQzParams* params = RunParams()) Setup(*params);
}

TfrmSvrUsers::~TfrmSvrUsers() = default;

void TfrmSvrUsers::Setup(const TQzParams& runParams) {
    auto* field = dynamic_cast<TField*>(RunParamObject(runParams, MDBrowserCurFieldName));
    m_field = field ? field->Guard() : nullptr;
    if (IsGlobalAppServerConnected()) LoadUsers();
}

TField* TfrmSvrUsers::Field() const {
    return m_field ? dynamic_cast<TField*>(m_field->object.load()) : nullptr;
}

// The grid is emptied first, so a failed reading leaves no old names to choose from. A repeated
// reading also moves the choice back to the first row.
bool TfrmSvrUsers::LoadUsers() {
    m_grid->setRowCount(0);
    m_users->Close();
    try {
        const auto server = GetBrokerEntry()->GetAppServer().ToInterface<IDispatch>();
        // The checks throw so that a missing connection, an empty answer and an answer without
        // names share the one handler below, which closes the dataset and shows the reason.
        if (!server) throw Exception(QStringLiteral("Нет соединения с сервером"));
        const Variant packet = CallMemberOf<QzSession::GetSecurityData>(
            *server, TDispArg(Variant(UsersSecurityType)), TDispArg(Variant(UsersSecuritySubType)));
        if (packet.IsEmptyOrNull()) throw Exception(QStringLiteral("сервер не передал пользователей"));
        m_users->SetData(packet);
        // Name is required, because it is what Pick writes; Hint may be missing and then gives an
        // empty column.
        if (!m_users->FindField(QStringLiteral("Name")))
            throw Exception(QStringLiteral("в ответе сервера нет имен пользователей"));
        // The index puts the users in the order of their names before they are copied to the grid.
        m_users->SetIndexFieldNames(QStringLiteral("Name"));
    } catch (const Exception& e) {
        m_users->Close();
        qCWarning(lcFormKit) << "users not read:" << e.Message();
        ErrorMsg(RSSvrUsersNotRead.arg(e.Message()));
        return false;
    }
    TField* name = m_users->FindField(QStringLiteral("Name"));
    TField* hint = m_users->FindField(QStringLiteral("Hint"));
    for (m_users->First(); !m_users->Eof(); m_users->Next()) {
        const int row = m_grid->rowCount();
        m_grid->insertRow(row);
        m_grid->setItem(row, 0, new QTableWidgetItem(name->AsString()));
        m_grid->setItem(row, 1, new QTableWidgetItem(hint ? hint->AsString() : QString()));
    }
    // The first user is made current, so OK has a row to take even if the user clicked none.
    if (m_grid->rowCount() > 0) m_grid->setCurrentCell(0, 0);
    return true;
}

// Writes the name as shown in the grid, not a key. Returns false without a message when the field
// or its dataset is gone or no row is current; a refused write is shown to the user.
bool TfrmSvrUsers::Pick() {
    TField* field = Field();
    const int row = m_grid->currentRow();
    TDataSet* dataSet = field ? field->DataSet() : nullptr;
    if (!dataSet || row < 0 || !m_grid->item(row, 0)) return false;
    try {
        // Edit is called only when the record is not yet being edited or inserted.
        if (dataSet->State() != TDataSetState::dsEdit && dataSet->State() != TDataSetState::dsInsert)
            dataSet->Edit();
        field->SetAsString(m_grid->item(row, 0)->text());
    } catch (const Exception& e) {
        qCInfo(lcFormKit) << "user not put into" << field->FieldName() << ":" << e.Message();
        ErrorMsg(e.Message());
        return false;
    }
    return true;
}

void TfrmSvrUsers::DoShow() {
    try {
        SetComponentScheme(m_grid);
    } catch (const Exception& e) {
        // The grid keeps its own look.
        qCWarning(lcFormKit) << "scheme of" << m_grid->objectName() << "not applied:" << e.Message();
    }
    TfmConsoleFormBase::DoShow();
}

void TfrmSvrUsers::ButtonClick(int index) {
    // With a field present, a failed write keeps the form open for another choice. Without one
    // there is nothing to write, and OK only closes the form with mrOk.
    if (index == 0 && Field() && !Pick()) return;
    SetModalResult(index == 0 ? mrOk : mrCancel);
    // A window not shown modally has nobody waiting for the result, so it is closed here.
    if (!IsShownModal()) close();
}

} // namespace svrUsers
