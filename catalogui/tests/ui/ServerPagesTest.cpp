/*
 * Tests the pages that edit the server's settings, each built on a host widget and a settings
 * object read from a prepared INI file. A test changes the page's controls, calls Update to move
 * them into the settings object, and for most pages calls UpdateFile and reads the file into a
 * second object to see what was really stored. Update alone does not reach the disk, so that order
 * matters. File choices are answered by a scripted prompt, and the package list page works on a
 * plain string list instead of the INI file.
 */
#include "catalogui/FilePrompt.h"
#include "catalogui/frBusiness.h"
#include "catalogui/frFormats.h"
#include "catalogui/frImp.h"
#include "catalogui/frSMTP.h"
#include "catalogui/frSocketSvr.h"
#include "catalogui/frSvrExtSys.h"
#include "catalogui/frSvrMain.h"
#include "ui/SettingsFiles.h"

#include <coreui/QzDialogAnswers.h>
#include <dataset/ClientDataSet.h>
#include <srvcore/SvrIni.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QTreeWidget>
#include <memory>

namespace {

// Several values are there to provoke a case: SimpleLogin=1 matches no row of its list, the
// library name has blanks around it, two ports are listed although the page edits one, and
// [Custom] is a section the pages do not know and must survive saving.
const QByteArray ServerHostText = "[MAIN]\n"
                                  "Start=Service\n"
                                  "TrayIcon=0\n"
                                  "AllowUserAlready=1\n"
                                  "SimpleLogin=1\n"
                                  "ForceDisconnectTimeout=7\n"
                                  "Security=sec.so\n"
                                  "DynamicBusinessModules= a.dll \n"
                                  "[Socket Server]\n"
                                  "Ports=211,212\n"
                                  "RegisteredOnly=0\n"
                                  "[211]\n"
                                  "Port=211\n"
                                  "ThreadCacheSize=4\n"
                                  "Timeout=9\n"
                                  "[212]\n"
                                  "Port=212\n"
                                  "[SMTP]\n"
                                  "Host=mail.local\n"
                                  "Port=2525\n"
                                  "UserID=robot\n"
                                  "UserPassword=secret\n"
                                  "FromAddress=srv@local\n"
                                  "Authentication=1\n"
                                  "[CT_CONSOLE]\n"
                                  "ORDERS=orders.pas\n"
                                  "[Custom]\n"
                                  "Kept=as is\n";

// A file prompt that answers the given files and records what it was asked.
struct FilePromptScope {
    // The installed function captures this, so the object must stay where it is while the prompt
    // is active. requests is declared before previous and therefore exists before the prompt is
    // installed. Each request gets the same answer, whatever it asks for.
    explicit FilePromptScope(QStringList answer)
        : previous(SetOpenFilePrompt([this, answer](QWidget*, const TOpenFileRequest& r) {
              requests.push_back(r);
              return answer;
          })) {}
    ~FilePromptScope() { SetOpenFilePrompt(previous); }
    std::vector<TOpenFileRequest> requests;
    TOpenFilePrompt previous;
};

class ServerPages : public SettingsFolder {
protected:
    // The file has to be written before the settings object is made from it. Pages are locals of
    // the tests, so they are destroyed before host and ini.
    void SetUp() override {
        SettingsFolder::SetUp();
        path = Write("ServerHost.ini", ServerHostText);
        ini = std::make_unique<TServerHostIni>(path);
    }
    QWidget host;
    QString path;
    std::unique_ptr<TServerHostIni> ini;
};

} // namespace

TEST_F(ServerPages, MainOptionsRoundTrip) {
    TfmSvrMain page(&host, ini.get());
    EXPECT_EQ(page.StartMode()->currentIndex(), 1);
    EXPECT_FALSE(page.TrayIcon()->isEnabled());     // a service shows no tray icon
    EXPECT_EQ(page.AccessMode()->currentRow(), -1); // SimpleLogin 1 has no row
    EXPECT_EQ(page.DisconnectTimeout()->value(), 7);
    EXPECT_FALSE(page.Modified());

    // Saving an untouched page must not turn the missing selection, row -1, into some other stored
    // value.
    page.Update(ini.get(), nullptr);
    ini->UpdateFile();
    EXPECT_EQ(TServerHostIni(path).Main.SimpleLogin, 1); // written back as it was

    page.AccessMode()->setCurrentRow(1);
    page.StartMode()->setCurrentIndex(0);
    page.DisconnectTimeout()->setValue(3);
    EXPECT_TRUE(page.Modified());
    page.Update(ini.get(), nullptr);
    ini->UpdateFile();
    const TServerHostIni back(path);
    // Row and stored value differ: row 1 is written as 2.
    EXPECT_EQ(back.Main.SimpleLogin, 2);
    EXPECT_EQ(back.GetStartMode(), TQuarvoServerStartMode::smApplication);
    EXPECT_EQ(back.Main.ForceDisconnectTimeout, 3);
    EXPECT_TRUE(OwnerOnly(path));
    EXPECT_TRUE(Read("ServerHost.ini").contains("[Custom]\nKept=as is"));
}

TEST_F(ServerPages, ComponentModulesAppendProviderLibraries) {
    TfmSvrExtSystem page(&host, ini.get());
    EXPECT_EQ(page.Edit(TfmSvrExtSystem::efSecurity)->text(), "sec.so");
    {
        // The block restores the former prompt before the next one is installed. The folder of the
        // chosen file is dropped and the old entry trimmed, so " a.dll " plus lib/b.dll becomes
        // "a.dll,b.dll".
        FilePromptScope prompt({File("lib/b.dll")});
        page.Button(TfmSvrExtSystem::efProviders)->click();
    }
    EXPECT_EQ(page.Edit(TfmSvrExtSystem::efProviders)->text(), "a.dll,b.dll");
    {
        FilePromptScope prompt({File("lib/n.so")});
        page.Button(TfmSvrExtSystem::efNumerators)->click();
    }
    page.Update(ini.get(), nullptr);
    EXPECT_EQ(ini->Main.DynamicBusinessModules, "a.dll,b.dll");
    EXPECT_EQ(ini->Main.Numerators, "n.so");
    EXPECT_TRUE(page.Modified());
}

TEST_F(ServerPages, SocketPageWritesTheOnePortItReadsBack) {
    TfmSocketSvr page(&host, ini.get());
    // The page shows the first port of "211,212" and takes the thread cache size and timeout from
    // section [211].
    EXPECT_EQ(page.Port()->value(), 211);
    EXPECT_EQ(page.ThreadCacheSize()->value(), 4);
    EXPECT_EQ(page.Timeout()->value(), 9);
    EXPECT_FALSE(page.Port()->isEnabled()); // the embedded server is off
    EXPECT_EQ(page.Port()->minimum(), 1);
    EXPECT_EQ(page.Port()->maximum(), 65535);

    // Port settings are locked while the embedded server is off, so it is switched on before they
    // are edited.
    page.Embedded()->setChecked(true);
    page.Port()->setValue(300);
    page.ThreadCacheSize()->setValue(12);
    page.Update(ini.get(), nullptr);
    EXPECT_FALSE(page.Modified());
    ini->UpdateFile();

    TServerHostIni back(path);
    EXPECT_EQ(back.Socket.Ports, "300");
    // Saving 300 replaces the whole port list, so the sections of both former ports must go too;
    // otherwise settings for ports no longer listed would stay in the file.
    EXPECT_FALSE(back.SectionExists("211"));
    EXPECT_FALSE(back.SectionExists("212"));
    EXPECT_TRUE(back.Main.EmbededSocket);
    EXPECT_EQ(back.ReadPortSettings(300).ThreadCacheSize, 12); // what the server reads
    TfmSocketSvr again(&host, &back);
    EXPECT_EQ(again.Port()->value(), 300);
    EXPECT_EQ(again.ThreadCacheSize()->value(), 12);

    // The text is not a number, so building the page already throws. The change is made in memory
    // and does not touch the file.
    back.Socket.Ports = "port";
    EXPECT_THROW(TfmSocketSvr(&host, &back), EConvertError);
}

TEST_F(ServerPages, MailPageNeverShowsThePassword) {
    TfmSMTP page(&host, ini.get());
    EXPECT_EQ(page.Host()->text(), "mail.local");
    EXPECT_EQ(page.Port()->value(), 2525);
    EXPECT_EQ(page.Port()->minimum(), 1);
    EXPECT_EQ(page.Port()->maximum(), 65535);
    // The field stays empty although a password is stored; the placeholder is what tells the user
    // that the page is not blank by mistake.
    EXPECT_TRUE(page.Password()->text().isEmpty());
    EXPECT_FALSE(page.Password()->placeholderText().isEmpty());
    EXPECT_FALSE(page.Modified());

    page.Host()->setText("smtp.local");
    page.Update(ini.get(), nullptr);
    EXPECT_EQ(ini->SMTP.UserPassword, "secret"); // an empty field keeps the stored one
    page.Password()->setText("new");
    page.Update(ini.get(), nullptr);
    ini->UpdateFile();
    const TServerHostIni back(path);
    EXPECT_EQ(back.SMTP.UserPassword, "new");
    EXPECT_EQ(back.SMTP.Host, "smtp.local");
    EXPECT_TRUE(OwnerOnly(path));

    page.Authentication()->setChecked(false);
    EXPECT_FALSE(page.Password()->isEnabled());
}

TEST_F(ServerPages, FormatGroupsAreWrittenOnlyWhenUnticked) {
    TfmFormats page(&host, ini.get());
    // The prepared file has no Formats section, so each group starts on the system formats and its
    // pickers are locked.
    for (int tab = 0; tab < TfmFormats::ftCount; ++tab)
        EXPECT_TRUE(page.SystemBox(TfmFormats::TTab(tab))->isChecked());
    EXPECT_FALSE(page.Picker("ShortDateFormat")->isEnabled());

    page.SystemBox(TfmFormats::ftDate)->setChecked(false);
    page.Picker("ShortDateFormat")->setCurrentText("yyyy-MM-dd");
    page.Update(ini.get(), nullptr);
    ini->UpdateFile();
    TServerHostIni back(path);
    EXPECT_EQ(back.ReadString("Formats", "ShortDateFormat", {}), "yyyy-MM-dd");
    // Unticking a box writes the whole group, including the two date settings the test never
    // touched.
    EXPECT_TRUE(back.ValueExists("Formats", "DateSeparator"));
    EXPECT_TRUE(back.ValueExists("Formats", "LongDateFormat"));
    EXPECT_TRUE(back.GetDefFormats(0));

    TfmFormats again(&host, &back);
    EXPECT_FALSE(again.SystemBox(TfmFormats::ftDate)->isChecked());
    EXPECT_EQ(again.Picker("ShortDateFormat")->currentText(), "yyyy-MM-dd");
    again.SystemBox(TfmFormats::ftDate)->setChecked(true);
    again.Update(&back, nullptr);
    // Ticking the box again returns the group to the defaults in the settings object itself; this
    // second change is not saved to disk.
    EXPECT_TRUE(back.GetDefFormats(2));
}

TEST_F(ServerPages, BusinessModulesRewriteTheirSection) {
    TfmBusiness page(&host, ini.get());
    TDataSet* data = page.GetMasterDataSet();
    ASSERT_EQ(data->RecordCount(), 1);
    EXPECT_FALSE(page.Modified());
    // A row without an alias cannot form a key, so it must be left out when the section is
    // written.
    data->AppendRecord({Variant(QStringLiteral("")), Variant(QStringLiteral("none.pas"))});
    data->AppendRecord({Variant(QStringLiteral("STOCK")), Variant(QStringLiteral("stock.pas"))});
    EXPECT_TRUE(page.Modified());
    {
        FilePromptScope prompt({File("units/other.pas")});
        // ChooseFile fills the current record, so STOCK is located first. Its stock.pas becomes
        // other.pas, again without the folder.
        data->Locate("Alias", Variant(QStringLiteral("STOCK")));
        page.ChooseFile();
    }
    bool permission = false;
    page.DoActionExecute(nullptr, 5, nullptr, permission);
    EXPECT_TRUE(permission);

    // This entry is added behind the page's back after loading. It must vanish on Update, which
    // shows that the section is replaced and not merged.
    ini->WriteString("CT_CONSOLE", "OLD", "gone.pas");
    page.Update(ini.get(), nullptr);
    QStringList lines;
    ini->ReadSectionValues("CT_CONSOLE", lines);
    EXPECT_EQ(lines, (QStringList{"ORDERS=orders.pas", "STOCK=other.pas"}));
}

TEST_F(ServerPages, PackageListShowsEachNameOnceAndIsWrittenOnlyWhenChanged) {
    // The first two names differ only in case and count as one package, so three entries give two
    // rows.
    QStringList packages{"vorna_corebind.so", "VORNA_COREBIND.so", "vorna_srvbind.so"};
    int changes = 0;
    TfmImports page(&host, packages, "vorna_*.so", [&changes](QObject*) { ++changes; });
    EXPECT_EQ(page.List()->topLevelItemCount(), 2);
    EXPECT_FALSE(page.DeleteButton()->isEnabled());
    page.Update(nullptr, &packages);
    EXPECT_EQ(packages.size(), 3); // unchanged: the caller's list stays

    TConsoleActions enabled, visible;
    page.DoUpdateActions(nullptr, enabled, visible);
    EXPECT_TRUE(enabled.test(1));
    EXPECT_FALSE(enabled.test(5));
    {
        // The second file is already listed under another case, so adding both files yields one
        // new row.
        FilePromptScope prompt({File("x/vorna_adobind.so"), File("y/Vorna_SrvBind.so")});
        bool permission = false;
        page.DoActionExecute(nullptr, 1, nullptr, permission);
        EXPECT_TRUE(prompt.requests.at(0).Multiple);
    }
    page.List()->setCurrentItem(page.List()->topLevelItem(0));
    page.DeleteButton()->click();
    // One notification for the whole addition and one for the deletion. Deleting the first row of
    // corebind, srvbind, adobind leaves the two names checked below.
    EXPECT_EQ(changes, 2);
    page.Update(nullptr, &packages);
    EXPECT_EQ(packages, (QStringList{"vorna_srvbind.so", "vorna_adobind.so"}));
}

TEST_F(ServerPages, PackageTestReportsAFileThatDoesNotLoad) {
    // The scripted Enter closes the message box, so the test does not wait for a user. LoadTest
    // needs no page, and a failed load must be reported once, with the full path.
    TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
    TfmImports::LoadTest(File("missing.so"));
    ASSERT_EQ(answers.Requests().size(), 1u);
    EXPECT_EQ(answers.Requests()[0].Text, "Ошибка загрузки " + File("missing.so") + " !");
}
