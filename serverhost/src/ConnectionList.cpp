/*
 * Keeps the connected clients as rows of a vector and serves them to Qt views as a table of text.
 * Adding, removing and renaming find a row by its client and tell the views what changed. Display,
 * the text getter and sorting share one function that turns a row and a column into text, so rows
 * sort by just what is shown. No lock guards the rows, so the calls belong on the thread of the
 * views.
 */
#include "ConnectionList.h"

#include <corelib/Strings.h>

#include <variant/SysUtils.h>

#include <algorithm>

namespace {

// The id counts together with the port, so equal ids on two ports are two clients.
bool SameClient(const TRpcClientInfo& a, const TRpcClientInfo& b) {
    return a.id == b.id && a.localPort == b.localPort;
}

} // namespace

QString ClientAddressText(const QHostAddress& address) {
    bool isV4 = false;
    // toIPv4Address also accepts an IPv4-mapped IPv6 address, so rebuilding the address from the
    // 32-bit value drops the mapped prefix; other IPv6 addresses keep their text.
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4).toString() : address.toString();
}

int TConnectionListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TConnectionListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TConnectionListModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || size_t(index.row()) >= m_rows.size()) return {};
    return RowText(m_rows[size_t(index.row())], index.column());
}

QVariant TConnectionListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
    case ccPort:
        return QStringLiteral("Порт");
    case ccAddress:
        return QStringLiteral("IP");
    case ccHost:
        return QStringLiteral("Имя компьютера");
    case ccConnected:
        return QStringLiteral("Подключен");
    default:
        return {};
    }
}

QString TConnectionListModel::RowText(const TRow& row, int column) {
    switch (column) {
    case ccPort:
        return QString::number(row.Client.localPort);
    case ccAddress:
        return ClientAddressText(row.Client.peerAddress);
    case ccHost:
        return row.Host;
    case ccConnected:
        return DateTimeToStr(QDateTimeToDateTime(row.Client.connected));
    default:
        return {};
    }
}

// Throws std::out_of_range for a bad row, where data() answers with an empty QVariant.
QString TConnectionListModel::Text(int row, int column) const {
    return RowText(m_rows.at(size_t(row)), column);
}

int TConnectionListModel::Find(const TRpcClientInfo& client) const {
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (SameClient(m_rows[i].Client, client)) return int(i);
    return -1;
}

void TConnectionListModel::AddClient(const TRpcClientInfo& client, const QString& host) {
    const int row = int(m_rows.size());
    // The views must hear of the new row before the vector grows; its number is the old size.
    beginInsertRows({}, row, row);
    m_rows.push_back({client, host});
    endInsertRows();
}

void TConnectionListModel::RemoveClient(const TRpcClientInfo& client) {
    const int row = Find(client);
    if (row < 0) return;
    beginRemoveRows({}, row, row);
    m_rows.erase(m_rows.begin() + row);
    endRemoveRows();
}

void TConnectionListModel::SetHost(const TRpcClientInfo& client, const QString& host) {
    const int row = Find(client);
    if (row < 0) return;
    // No sort follows, so in a list sorted by host the row may now be out of place.
    m_rows[size_t(row)].Host = host;
    const QModelIndex cell = index(row, ccHost);
    Q_EMIT dataChanged(cell, cell);
}

void TConnectionListModel::ColumnClick(int column) {
    m_sortColumn = column - 1;
    Q_EMIT layoutAboutToBeChanged();
    // Persistent indexes (a selection, say) name rows by number, so the client behind each is
    // noted before the sort and its new row is looked up afterwards.
    const QModelIndexList before = persistentIndexList();
    std::vector<TRpcClientInfo> clients;
    for (const QModelIndex& cell : before)
        clients.push_back(m_rows[size_t(cell.row())].Client);
    std::stable_sort(m_rows.begin(), m_rows.end(), [column](const TRow& a, const TRow& b) {
        // Ports and times are compared as text too: "10000" comes before "9000".
        return RowText(a, column).compare(RowText(b, column), Qt::CaseInsensitive) < 0;
    });
    for (int i = 0; i < before.size(); ++i)
        changePersistentIndex(before[i], index(Find(clients[size_t(i)]), before[i].column()));
    Q_EMIT layoutChanged();
}

QString TConnectionListModel::StatusText() const {
    return Decline(qint64(m_rows.size()),
                   QStringLiteral("текущее подключение|текущих подключения|текущих подключений"), true);
}
