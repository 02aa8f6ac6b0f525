/*
 * Keeps a live table of connected clients and lets the user end the selected ones. The handlers
 * set in Attach run on the clients' threads and queue AddClient or RemoveClient to the window's
 * own thread, where the model and the widgets are touched. Rows and selection are not counted by
 * hand: UpdateStatus reads the button state and the status text anew after each change.
 */
#include "QzScktForm.h"

#include "QzScktMain.h"
#include "RDMSharedObject.h"
#include "ServerForms.h"

#include <coreui/QzButton.h>
#include <coreui/QzDialogs.h>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QHostInfo>
#include <QStatusBar>
#include <QTreeView>
#include <QVBoxLayout>

TSocketForm::TSocketForm(QWidget* parent) : TForm(parent) {
    SetCaption(QStringLiteral("Удаленные подключения"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setMinimumSize(400, 200);
    resize(520, 260);

    m_list = new QTreeView(this);
    m_list->setModel(&m_model);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->header()->setSectionsClickable(true);
    // Every caption and address whole; what is wider than the window scrolls sideways.
    m_list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_status = new QStatusBar(this);
    m_status->setSizeGripEnabled(false);
    m_disconnect = new TQzButton(this);
    m_disconnect->setText(QStringLiteral("Отключить"));
    m_disconnect->setEnabled(false);
    m_close = NewCloseButton(this);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_disconnect);
    buttons->addWidget(m_close);
    auto* column = new QVBoxLayout(this);
    column->addWidget(m_list);
    column->addLayout(buttons);
    column->addWidget(m_status);

    // The view creates its selection model in setModel, so this connection has to come after it.
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TSocketForm::UpdateStatus);
    connect(&m_model, &QAbstractItemModel::rowsRemoved, this, &TSocketForm::UpdateStatus);
    connect(m_list->header(), &QHeaderView::sectionClicked, this,
            [this](int column) { m_model.ColumnClick(column); });
    m_disconnect->OnClick = [this](QObject*) { DisconnectSelected(); };
    UpdateStatus();
}

void TSocketForm::Attach(TSocketListeners& listeners, bool showHost) {
    m_listeners = &listeners;
    m_showHost = showHost;
    // TSocketListeners::Open copies these handlers into the server it makes, so ports opened
    // before Attach keep reporting to the old ones.
    listeners.OnClientConnected = [this](const TRpcClientInfo& client) {
        // The client is captured by value because the caller's reference may be gone when the
        // event loop gets here. With `this` as context, calls still queued are dropped if the
        // window is destroyed.
        QMetaObject::invokeMethod(
            this, [this, client] { AddClient(client); }, Qt::QueuedConnection);
    };
    listeners.OnClientDisconnected = [this](const TRpcClientInfo& client) {
        QMetaObject::invokeMethod(
            this, [this, client] { RemoveClient(client); }, Qt::QueuedConnection);
    };
}

void TSocketForm::AddClient(const TRpcClientInfo& client) {
    m_model.AddClient(client, m_showHost ? QString() : HostNotShown);
    if (m_showHost) {
        // The lookup answers later through the event loop, so the row is found by client and not
        // by number: rows may have moved meanwhile.
        QHostInfo::lookupHost(client.peerAddress.toString(), this, [this, client](const QHostInfo& host) {
            // Qt gives the address itself as host name when no name is found, so a name equal to
            // the address counts as unknown.
            const bool named = host.error() == QHostInfo::NoError && !host.hostName().isEmpty() &&
                               host.hostName() != client.peerAddress.toString();
            m_model.SetHost(client, named ? host.hostName() : HostUnknown);
        });
    }
    UpdateStatus();
}

void TSocketForm::RemoveClient(const TRpcClientInfo& client) {
    m_model.RemoveClient(client);
    UpdateStatus();
}

void TSocketForm::UpdateStatus() {
    m_disconnect->setEnabled(m_list->selectionModel()->hasSelection());
    m_status->showMessage(m_model.StatusText());
}

void TSocketForm::DisconnectSelected() {
    if (ConfirmMsg(QStringLiteral("Отключение клиентов может вызвать прикладные ошибки. Продолжить?")) &&
        m_listeners) {
        // Rows leave the model through queued calls, so the row numbers stay valid throughout this
        // loop.
        for (const QModelIndex& row : m_list->selectionModel()->selectedRows())
            m_listeners->Disconnect(m_model.Client(row.row()), WhoAdministers(QString(), QString()));
    }
    UpdateStatus();
}
