// What the server's windows show and do, without widgets: the tray menu's items, their enabling
// and their commands; the rows of the connections list, their sorting and the status text; the
// pictures and status texts of the main window.

#include "ConnectionList.h"
#include "ServerMonitor.h"
#include "SvrTrayMenu.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

// Checks the tray menu, the connections list and the server monitor by calling their objects
// directly and comparing the texts and states they give back. This receiver stands in for the
// windows and notes each command by name, in the order of the calls. Small helpers flatten the
// menu's captions and a column of the list into string lists, so one comparison covers both
// content and order. Each test builds its own objects, so nothing carries over from one test to
// the next.
class RecordingCommands : public IServerWindowCommands {
public:
    void RestoreWindow() override { calls << QStringLiteral("restore"); }
    void ShowAbout() override { calls << QStringLiteral("about"); }
    void ShowConnections() override { calls << QStringLiteral("connections"); }
    void MinimizeApplication() override { calls << QStringLiteral("minimize"); }
    void Terminate() override { calls << QStringLiteral("terminate"); }
    QStringList calls;
};

QStringList Captions(const TQzQuarvoSvrTrayMenu& menu) {
    QStringList captions;
    for (const TTrayMenuItem& item : menu.Items())
        captions << item.Caption;
    return captions;
}

TEST(TrayMenu, ItemsWithAndWithoutTheConnectionsEntry) {
    // The flag decides whether the connections entry exists at all. Without it five of the six
    // items remain, so both separators stay and Find answers null for the missing tag.
    const TQzQuarvoSvrTrayMenu withListeners(true);
    EXPECT_EQ(Captions(withListeners),
              QStringList({QStringLiteral("Открыть"), QStringLiteral("Удаленные подключения..."),
                           QStringLiteral("-"), QStringLiteral("О программе..."), QStringLiteral("-"),
                           QStringLiteral("Завершить работу")}));
    EXPECT_TRUE(withListeners.Items().front().Default);
    const TQzQuarvoSvrTrayMenu without(false);
    EXPECT_EQ(without.Items().size(), 5u);
    EXPECT_EQ(without.Find(tmConnections), nullptr);
}

TEST(TrayMenu, ItemsEnabledAsTheWindowsStand) {
    const struct {
        const char* name;
        TTrayWindowState state;
        bool open, connections, about;
    } cases[] = {
        {"nothing shown", {false, false, false}, true, true, true},
        {"a visible window is active", {true, false, false}, false, true, true},
        {"the connections window is shown", {true, true, false}, false, false, true},
        {"an about box is open", {false, false, true}, true, true, false},
    };
    for (const auto& c : cases) {
        // The menu is built with the connections entry because the checks below dereference
        // Find(tmConnections), which is null in a menu built without it.
        TQzQuarvoSvrTrayMenu menu(true);
        // Popup sets the enabling from the state it is given. In the third case the first flag
        // disables the open item and the second the connections item, while the exit item stays
        // enabled in all four.
        menu.Popup(c.state);
        EXPECT_EQ(menu.Find(tmOpen)->Enabled, c.open) << c.name;
        EXPECT_EQ(menu.Find(tmConnections)->Enabled, c.connections) << c.name;
        EXPECT_EQ(menu.Find(tmAbout)->Enabled, c.about) << c.name;
        EXPECT_TRUE(menu.Find(tmExit)->Enabled) << c.name;
    }
}

// Six tags go in and four commands come out: the two separators run nothing, and the rest are
// recorded in the order clicked, not in menu order.
TEST(TrayMenu, EachTagRunsItsCommand) {
    RecordingCommands commands;
    for (const int tag : {tmOpen, tmSeparator1, tmAbout, tmSeparator2, tmExit, tmConnections})
        TQzQuarvoSvrTrayMenu::Click(tag, commands);
    EXPECT_EQ(commands.calls, QStringList({QStringLiteral("restore"), QStringLiteral("about"),
                                           QStringLiteral("terminate"), QStringLiteral("connections")}));
}

// The minute is the only part of the connection time that varies, so it must be 0 to 59 to give a
// valid time.
TRpcClientInfo Client(quint64 id, quint16 port, const char* address, int minute) {
    TRpcClientInfo client;
    client.id = id;
    client.localPort = port;
    client.peerAddress = QHostAddress(QString::fromLatin1(address));
    client.connected = QDateTime(QDate(2026, 3, 1), QTime(10, minute));
    return client;
}

// Reads the rows in the order the list currently shows them, so the result also tells how the list
// is sorted.
QStringList Column(const TConnectionListModel& list, int column) {
    QStringList texts;
    for (int row = 0; row < list.rowCount(); ++row)
        texts << list.Text(row, column);
    return texts;
}

TEST(ConnectionList, RowsComeGoAndSortByTheClickedColumnIgnoringCase) {
    TConnectionListModel list;
    EXPECT_EQ(list.StatusText(), QStringLiteral("0 текущих подключений"));
    list.AddClient(Client(1, 212, "10.0.0.2", 5), QStringLiteral("beta"));
    list.AddClient(Client(2, 211, "::ffff:10.0.0.1", 7), QStringLiteral("Alpha"));
    list.AddClient(Client(3, 211, "10.0.0.3", 6), HostNotShown);
    EXPECT_EQ(list.StatusText(), QStringLiteral("3 текущих подключения"));
    EXPECT_EQ(list.headerData(TConnectionListModel::ccHost, Qt::Horizontal).toString(),
              QStringLiteral("Имя компьютера"));
    // An IPv4 client of a dual-stack listener shows its own address.
    EXPECT_EQ(list.Text(1, TConnectionListModel::ccAddress), QStringLiteral("10.0.0.1"));
    // Before a click the rows stand as they were added, which is why row 1 above is the second
    // client.
    EXPECT_EQ(list.SortColumn(), -1);

    list.ColumnClick(TConnectionListModel::ccHost);
    // The sort column is reported one less than the clicked column.
    EXPECT_EQ(list.SortColumn(), TConnectionListModel::ccHost - 1);
    EXPECT_EQ(Column(list, TConnectionListModel::ccHost),
              QStringList({HostNotShown, QStringLiteral("Alpha"), QStringLiteral("beta")}));
    list.ColumnClick(TConnectionListModel::ccPort);
    // After a click on the port column the value is -1, the same as before any click, so -1 alone
    // does not mean an unsorted list.
    EXPECT_EQ(list.SortColumn(), -1);
    EXPECT_EQ(Column(list, TConnectionListModel::ccPort),
              QStringList({QStringLiteral("211"), QStringLiteral("211"), QStringLiteral("212")}));

    // The client is built anew for each call, so the list has to find its row by the values in the
    // record and not by the object's identity.
    list.SetHost(Client(1, 212, "10.0.0.2", 5), HostUnknown);
    list.RemoveClient(Client(3, 211, "10.0.0.3", 6));
    list.RemoveClient(Client(9, 211, "10.0.0.9", 6)); // none such: nothing happens
    EXPECT_EQ(Column(list, TConnectionListModel::ccHost),
              QStringList({QStringLiteral("Alpha"), HostUnknown}));
    EXPECT_EQ(list.StatusText(), QStringLiteral("2 текущих подключения"));
}

TEST(ConnectionList, TheStatusAgreesWithTheNumberOfConnections) {
    const struct {
        int count;
        const char* text;
    } cases[] = {
        {0, "0 текущих подключений"},   {1, "1 текущее подключение"},   {2, "2 текущих подключения"},
        {5, "5 текущих подключений"},   {11, "11 текущих подключений"}, {21, "21 текущее подключение"},
        {22, "22 текущих подключения"}, {25, "25 текущих подключений"}, {111, "111 текущих подключений"}};
    for (const auto& c : cases) {
        TConnectionListModel list;
        // Ids start at 1 and differ for each client while port and address repeat, so clients from
        // one address still count separately.
        for (int i = 0; i < c.count; ++i)
            list.AddClient(Client(quint64(i + 1), 211, "10.0.0.1", 5), HostNotShown);
        EXPECT_EQ(list.StatusText(), QString::fromUtf8(c.text)) << c.count;
    }
}

// The second flag decides first: when it is set the picture is siParent whatever the other says.
// Only when it is clear does the first choose between siSession and siModule.
TEST(ServerMonitor, PicturesOfTheSessionTree) {
    EXPECT_EQ(TServerMonitor::NodeImage(true, true), siParent);
    EXPECT_EQ(TServerMonitor::NodeImage(false, true), siParent);
    EXPECT_EQ(TServerMonitor::NodeImage(true, false), siSession);
    EXPECT_EQ(TServerMonitor::NodeImage(false, false), siModule);
}

TEST(ServerMonitor, WithoutASharedObjectTheStatusSaysSoAndTheListsAreEmpty) {
    TServerMonitor monitor;
    monitor.Refresh();
    EXPECT_TRUE(monitor.Sessions().empty());
    EXPECT_TRUE(monitor.Applications().isEmpty());
    // The text passed in comes back unchanged as the second status. Of the first only the
    // beginning is compared, and the missing shared object shows in the third.
    const auto texts = monitor.StatusTexts(QStringLiteral("почта готова"));
    EXPECT_TRUE(texts[0].startsWith(QStringLiteral("Запущен "))) << texts[0].toStdString();
    EXPECT_EQ(texts[1], QStringLiteral("почта готова"));
    EXPECT_EQ(texts[2], QStringLiteral("Ошибка инициализации"));
    EXPECT_EQ(texts[3], QStringLiteral("0 пользователей"));
}

} // namespace
