/*
 * Exercises the server list editor TfrAppServers and its entry dialog TfmCParam against an ini
 * file written afresh for each test. A frame loads the file into Entries(), a dialog opened on
 * that frame changes one entry when Apply() is called, and SaveSettings() carries the entries to
 * disk. The tests then read the file through a separate reader or compare its bytes. Saving also
 * moves a password out of the file into a store kept by section name, so both places are checked.
 */
#include "catalogui/fmCParam.h"
#include "catalogui/frAppServers.h"
#include "ui/SettingsFiles.h"

#include <coreui/QzDialogAnswers.h>
#include <dataclient/ServersIniFile.h>
#include <variant/Exceptions.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>

namespace {

// Office has a known kind, a clear password and the bare line X, Local has no ConnectionType, and
// Odd has a kind outside those listed. Port=212 differs from the default 211, so a value that was
// read can be told from one that was filled in.
const QByteArray ServersText = "[Office]\n"
                               "ConnectionType=1\n"
                               "URL=https://srv/vorna\n"
                               "UserName=web\n"
                               "Password=webpass\n"
                               "TlsPlain=1\n"
                               "MAIN_DB=Server1\n"
                               "X\n"
                               "[Local]\n"
                               "Host=server\n"
                               "Port=212\n"
                               "[Odd]\n"
                               "; kept as it stands\n"
                               "ConnectionType=7\n"
                               "Host=old\n";

class AppServers : public SettingsFolder {
protected:
    void SetUp() override {
        SettingsFolder::SetUp();
        path = Write("appserver.ini", ServersText);
    }
    // Makes a new reader on each call, so it shows the file as it is on disk at that moment. Call
    // it after SaveSettings().
    TServersIniFile Back() const { return TServersIniFile(path); }
    QWidget host;
    QString path;
};

} // namespace

TEST_F(AppServers, ReadsEntriesWithTheirDefaults) {
    TfrAppServers frame(&host, path);
    ASSERT_EQ(frame.Entries().size(), 2u); // "Odd" is no connection the list edits
    const TAppServerEntry& office = frame.Entries()[0];
    EXPECT_EQ(office.ConnectionType, 1);
    // Office has no Port line, so this is the default. The port is held as text, which is why an
    // entry can carry a port that is not a number until it is saved.
    EXPECT_EQ(office.Port, "211");
    EXPECT_EQ(office.ConnectName, "CT_CONSOLE");
    // Both MAIN_DB=Server1 and TlsPlain=1 are unknown pairs to the dialog, yet only the first
    // counts as an alias; the second lands in KeptLines and has to survive a save from there.
    EXPECT_EQ(office.Aliases, (QStringList{"MAIN_DB=Server1", "X"}));
    EXPECT_EQ(office.KeptLines, QStringList{"TlsPlain=1"});
    const TAppServerEntry& local = frame.Entries()[1];
    EXPECT_EQ(local.ConnectionType, 0);
    EXPECT_EQ(local.Port, "212");
    // Odd is missing from Entries() but present here, so that a new name can be checked against
    // sections the list does not show.
    EXPECT_EQ(frame.SectionNames(), (QStringList{"Office", "Local", "Odd"}));
    EXPECT_FALSE(frame.EditButton()->isEnabled());

    // A file that does not exist gives an empty list and no error, and entries can still be added.
    TfrAppServers empty(&host, File("none.ini"));
    EXPECT_TRUE(empty.Entries().empty());
    EXPECT_TRUE(empty.AddButton()->isEnabled());
    EXPECT_FALSE(empty.DeleteButton()->isEnabled());
}

TEST_F(AppServers, SavingKeepsKindsUnknownSectionsAndMovesThePasswordOut) {
    TfrAppServers frame(&host, path);
    // Nothing was edited, so whatever differs afterwards comes from the save alone.
    frame.SaveSettings();
    TServersIniFile back = Back();
    EXPECT_EQ(back.ReadString("Office", "ConnectionType", {}), "1");
    EXPECT_EQ(back.ReadString("Office", "URL", {}), "https://srv/vorna");
    EXPECT_EQ(back.ReadString("Office", "TlsPlain", {}), "1");
    EXPECT_EQ(back.ReadString("Office", "MAIN_DB", {}), "Server1");
    // X has no "=", so it is no value to the reader, although the byte comparison below shows that
    // its line is still there.
    EXPECT_FALSE(back.ValueExists("Office", "X"));
    EXPECT_FALSE(back.ValueExists("Office", "Password"));
    EXPECT_FALSE(Read("appserver.ini").contains("webpass"));
    EXPECT_EQ(ReadServerPassword("Office"), "webpass"); // with the user now
    // Nothing else changed: every other line stays as it was, the bare line of Office too.
    EXPECT_EQ(Read("appserver.ini"), QByteArray(ServersText).replace("Password=webpass\n", ""));
    // Storing an empty password is how a stored one is taken away again.
    StoreServerPassword("Office", {});
    EXPECT_TRUE(ReadServerPassword("Office").isEmpty());
}

TEST_F(AppServers, TheDialogEditsWithoutChangingTheKind) {
    TfrAppServers frame(&host, path);
    {
        // Index 1 is Local. The third argument selects a copy instead of an edit, and an index of
        // -1 opens the dialog for a new entry.
        TfmCParam dialog(&frame, 1, false, 0);
        EXPECT_EQ(dialog.PortSpin()->value(), 212);
        dialog.HostEdit()->setText("db.local");
        dialog.CipherPackets()->setChecked(true);
        dialog.PacketCompression()->setValue(2);
        dialog.ConnectName()->setCurrentIndex(1);
        // One name to a line in the dialog becomes one comma-separated value in the file: two
        // lines here give "Склад,Касса".
        dialog.Applications()->setPlainText("Склад\nКасса");
        dialog.Apply();
    }
    frame.SaveSettings();
    TServersIniFile back = Back();
    EXPECT_FALSE(back.ValueExists("Local", "ConnectionType")); // as it was: the kind read is 0
    EXPECT_EQ(TfrAppServers(&host, path).Entries()[1].ConnectionType, 0);
    EXPECT_EQ(back.ReadString("Local", "Host", {}), "db.local");
    EXPECT_EQ(back.ReadString("Local", "CipherDataPackets", {}), "1");
    EXPECT_EQ(back.ReadString("Local", "CompressionDataPackets", {}), "2");
    EXPECT_EQ(back.ReadString("Local", "ConnectName", {}), "CT_DESIGN");
    EXPECT_EQ(back.ReadString("Local", "AllowedContents", {}), "Склад,Касса");

    // A new entry starts from the default port, not from Local's 212. Apply() appends it, so it is
    // found at back(), with kind 2 although the other entries have 1 and 0.
    TfmCParam fresh(&frame, -1, false, 0);
    EXPECT_EQ(fresh.PortSpin()->value(), 211);
    fresh.NameEdit()->setText("New");
    fresh.Apply();
    EXPECT_EQ(frame.Entries().back().ConnectionType, 2);
}

TEST_F(AppServers, ACopyKeepsTheKindAndAddressButNoCredentials) {
    TfrAppServers frame(&host, path);
    TfmCParam dialog(&frame, 0, true, 0);
    EXPECT_TRUE(dialog.NameEdit()->text().isEmpty());
    // The copy starts without a name, and OK stays disabled until one is given.
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    dialog.NameEdit()->setText("Office 2");
    dialog.Apply();
    frame.SaveSettings();
    TServersIniFile back = Back();
    EXPECT_EQ(back.ReadString("Office 2", "ConnectionType", {}), "1");
    EXPECT_EQ(back.ReadString("Office 2", "URL", {}), "https://srv/vorna");
    EXPECT_FALSE(back.ValueExists("Office 2", "UserName"));
    EXPECT_TRUE(ReadServerPassword("Office 2").isEmpty());
    // Saving the frame moved the password of the original entry into the store as well, so it is
    // removed here.
    StoreServerPassword("Office", {});
}

TEST_F(AppServers, NamesCompareIgnoringCase) {
    TfrAppServers frame(&host, path);
    TfmCParam dialog(&frame, 1, false, 0);
    EXPECT_TRUE(dialog.OkButton()->isEnabled());
    // "OFFICE" differs from a listed name only in case, "odd" matches a section that is not
    // listed, and the empty name is refused too.
    for (const char* taken : {"Office", "OFFICE", "odd", ""}) {
        dialog.NameEdit()->setText(taken);
        EXPECT_FALSE(dialog.OkButton()->isEnabled()) << taken;
    }
    dialog.NameEdit()->setText("local");
    EXPECT_TRUE(dialog.OkButton()->isEnabled()); // its own name, in other letters
    // Square brackets delimit section headers in an ini file, so a name containing them is
    // refused.
    dialog.NameEdit()->setText("[Bad]");
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
}

TEST_F(AppServers, DeleteAsksAndUpdatesTheAutoConnectPicker) {
    TfrAppServers frame(&host, path);
    QComboBox picker;
    picker.addItem("(нет)");
    frame.SetcbAutoConnects(&picker);
    // The item the test added itself plus the two entries: the frame adds to the picker and keeps
    // what was there.
    ASSERT_EQ(picker.count(), 3);
    picker.setCurrentIndex(1);
    frame.Select(0);
    // The answer has to be in place before Delete(), which asks its question and waits for the
    // reply.
    TQzDialogAnswerScope answers({TQzDialogAnswer::Press(QStringLiteral("Да"))});
    frame.Delete();
    EXPECT_EQ(answers.Requests().at(0).Text, "Удалить Office?");
    EXPECT_EQ(frame.Entries().size(), 1u);
    EXPECT_EQ(picker.count(), 2);
    // The selection falls back to the "(нет)" item, so no other server becomes the automatic one
    // by a shift of positions.
    EXPECT_EQ(picker.currentIndex(), 0);
}

TEST_F(AppServers, ABadPortStopsTheSaveBeforeTheFileIsTouched) {
    TfrAppServers frame(&host, path);
    frame.Entries()[1].Port = "21x";
    EXPECT_THROW(frame.SaveSettings(), EConvertError);
    EXPECT_EQ(Read("appserver.ini"), ServersText);
    // The password has not moved either: ports are checked before the store or the file is
    // written, so a refused save leaves both as they were.
    EXPECT_TRUE(ReadServerPassword("Office").isEmpty());
}

TEST_F(AppServers, ASaveThatRunsOutOfRoomLeavesTheOldFile) {
    TfrAppServers frame(&host, path);
    frame.Entries()[0].FilePassword.clear(); // only the servers file is written under the limit
    {
        // The limit is below the length of the ini text, so the write fails partway. It ends with
        // the block, before the file is compared.
        TFileSizeLimit limit(64);
        EXPECT_THROW(frame.SaveSettings(), EWriteError);
    }
    EXPECT_EQ(Read("appserver.ini"), ServersText);
}
