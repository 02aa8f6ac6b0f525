#pragma once
// The list of the connections window: one row per connected client, with the columns "Порт"
// (the listener's port, the row's caption), "IP", "Имя компьютера" and "Подключен" (the time of
// the connection in the system's date-time format). Rows are added and removed as clients come
// and go, and sorted on request by the text of one column, ignoring case.

#include <rpc/SocketServer.h>

#include <QAbstractTableModel>
#include <QString>
#include <vector>

inline const QString HostUnknown = QStringLiteral("(неизвестно)");
inline const QString HostNotShown = QStringLiteral("(не показано)");

// A client's address as the list shows it: an IPv4 client of a listener on both protocols as its
// own address.
QString ClientAddressText(const QHostAddress& address);

class TConnectionListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum TColumn { ccPort, ccAddress, ccHost, ccConnected, ColumnCount };

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // A new last row; `host` is the computer's name as far as it is known.
    void AddClient(const TRpcClientInfo& client, const QString& host);
    // The client's row goes (nothing when it has none).
    void RemoveClient(const TRpcClientInfo& client);
    void SetHost(const TRpcClientInfo& client, const QString& host);
    const TRpcClientInfo& Client(int row) const { return m_rows.at(size_t(row)).Client; }
    QString Text(int row, int column) const;

    // The sort column as the list keeps it: the clicked column's index - 1 (-1, the caption,
    // until a column is clicked).
    int SortColumn() const noexcept { return m_sortColumn; }
    // A click on column `column`: rows in ascending order of that column's text, ignoring case.
    void ColumnClick(int column);

    // "1 текущее подключение", "2 текущих подключения", "5 текущих подключений".
    QString StatusText() const;

private:
    struct TRow {
        TRpcClientInfo Client;
        QString Host;
    };
    int Find(const TRpcClientInfo& client) const;
    static QString RowText(const TRow& row, int column);

    std::vector<TRow> m_rows;
    int m_sortColumn = -1;
};
