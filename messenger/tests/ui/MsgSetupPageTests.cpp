// The settings page "Сообщения" offscreen, as the console's settings dialog drives its provider:
// initialise, let the user click, apply, finalise; and what "Messenger.ini" holds afterwards.

#include "support/MessengerFixture.h"

#include "messenger/MessengerSettings.h"
#include "messenger/frmMsgSetupPageUnit.h"

#include <corelib/ConsoleIntf.h>
#include <corelib/IniFiles.h>
#include <coreui/QzPgHolder.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRadioButton>

namespace {

// Each test plays one or more rounds of the settings dialog on a single page provider: Open hands
// out the live form, the test clicks its controls, and ApplyAndClose or a bare Finalize ends the
// round. The outcome is then judged from the ini file, which Stored reads separately from the
// form, so a value counts only once it has been written.
class MsgSetupPage : public MessengerTest {
protected:
    // Opens the page as the settings dialog does.
    TfrmMsgSetupPage& Open() {
        item.Initialize();
        TfrmMsgSetupPage* form = item.Form();
        form->show();
        return *form;
    }
    void ApplyAndClose() {
        item.Apply();
        item.Finalize();
    }
    QString IniFile() const { return Manager().GetSettingsFolder() + MessengerSettingsFileName; }
    // Gives -1 for an absent key, so a stored 0 (aggressive mode, flashing off) can be told from a
    // value that was never written.
    int Stored(const char* key) {
        TMemIniFile ini(IniFile());
        return ini.ValueExists(QString(), Q(key)) ? ini.ReadInteger(QString(), Q(key), -1) : -1;
    }
    // Must return void because ASSERT_TRUE leaves the function with a plain return; a failed open
    // marks the test failed but ends only this helper. The file closes when the helper returns, so
    // the text is complete before the page opens.
    void WriteIni(const QByteArray& text) {
        QDir().mkpath(Manager().GetSettingsFolder());
        QFile file(IniFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    TMessengerManager& Manager() const { return MessengerManagerInstance(); }

    TSetupPageItem item;
};

TEST_F(MsgSetupPage, WithoutAFileTheAggressiveModeIsChosenAndFlashingDisabled) {
    TfrmMsgSetupPage& page = Open();
    EXPECT_EQ(page.PgSetupItem->Caption(), Q("Сообщения"));
    EXPECT_EQ(item.GetPageCount(), 1);
    EXPECT_EQ(item.GetPageCaption(0), Q("Сообщения"));
    EXPECT_EQ(item.GetPageTitle(0), Q("Обмен сообщениями"));
    EXPECT_EQ(item.GetPageSubTitle(0), Q("Настройка службы обмена сообщениями"));
    EXPECT_TRUE(page.rbAgressive->isChecked());
    EXPECT_EQ(page.rbAgressive->text(), Q("Вывести окно на передний план и получить фокус"));
    EXPECT_FALSE(page.rbNormal->isVisible());
    EXPECT_TRUE(page.rbPassive->isVisible());
    EXPECT_FALSE(page.chkFlashing->isChecked());
    EXPECT_FALSE(page.chkFlashing->isEnabled());
    // Finalising without Apply must write nothing, so just looking at the page creates no file.
    item.Finalize();
    EXPECT_FALSE(QFileInfo::exists(IniFile()));
}

TEST_F(MsgSetupPage, PassiveWithFlashingThenAggressiveAgain) {
    {
        // The block confines the form reference to one round; after Finalize the next round asks
        // the provider for its form again.
        TfrmMsgSetupPage& page = Open();
        page.rbPassive->click();
        EXPECT_TRUE(page.chkFlashing->isEnabled());
        page.chkFlashing->click();
        ApplyAndClose();
    }
    EXPECT_EQ(Stored("NotificationMode"), 2);
    EXPECT_EQ(Stored("FlashInStatusBar"), 1);
    // Apply also writes the colours, which no control was clicked for, at their defaults.
    EXPECT_EQ(Stored("IncomingBgColor"), DefaultIncomingBgColor);
    EXPECT_EQ(Stored("OutgoingBgColor"), DefaultOutgoingBgColor);
    {
        TfrmMsgSetupPage& page = Open();
        EXPECT_TRUE(page.rbPassive->isChecked());
        EXPECT_TRUE(page.chkFlashing->isChecked());
        page.rbAgressive->click();
        // The box keeps its mark but cannot count while the aggressive mode is chosen.
        EXPECT_TRUE(page.chkFlashing->isChecked());
        EXPECT_FALSE(page.chkFlashing->isEnabled());
        ApplyAndClose();
    }
    EXPECT_EQ(Stored("NotificationMode"), 0);
    // The mark alone is not what is stored: the box is still checked here, yet the value went from
    // 1 to 0 because it was disabled.
    EXPECT_EQ(Stored("FlashInStatusBar"), 0);
}

TEST_F(MsgSetupPage, TheNormalModeSurvivesAnUntouchedApply) {
    WriteIni("[]\nNotificationMode=1\nFlashInStatusBar=1\n");
    TfrmMsgSetupPage& page = Open();
    // Mode 1 checks neither of these buttons, and Apply must keep it rather than fall back to 0 or
    // 2.
    EXPECT_FALSE(page.rbAgressive->isChecked());
    EXPECT_FALSE(page.rbPassive->isChecked());
    EXPECT_TRUE(page.chkFlashing->isChecked());
    EXPECT_TRUE(page.chkFlashing->isEnabled());
    ApplyAndClose();
    EXPECT_EQ(Stored("NotificationMode"), 1);
    EXPECT_EQ(Stored("FlashInStatusBar"), 1);
}

TEST_F(MsgSetupPage, FontsNeverReachTheFileAndTheProviderIsRegisteredOnce) {
    QFont bold = MessengerSettings().IncomingFont();
    bold.setBold(true);
    MessengerSettings().SetIncomingFont(bold);
    MessengerSettings().Save();
    const QByteArray text = [&] {
        QFile file(IniFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    // An unreadable file yields an empty array and fails here; the "Font" check alone would pass
    // on it.
    EXPECT_TRUE(text.startsWith("[]")) << text.constData();
    EXPECT_FALSE(text.contains("Font")) << text.constData();
    // Drops the settings in memory, so the next call builds them anew and the bold font is lost.
    FreeMessengerSettings();
    EXPECT_FALSE(MessengerSettings().IncomingFont().bold());
    EXPECT_TRUE(MessengerSettings().LinkFont().underline());

    const int before = ConsoleSetupItems().GetCount();
    RegisterMsgSetupPage();
    RegisterMsgSetupPage();
    // Two registrations add one entry and a single removal takes it away, so calls are not
    // counted. Comparing with the earlier count leaves room for other entries.
    EXPECT_EQ(ConsoleSetupItems().GetCount(), before + 1);
    UnRegisterMsgSetupPage();
    EXPECT_EQ(ConsoleSetupItems().GetCount(), before);
}

} // namespace
