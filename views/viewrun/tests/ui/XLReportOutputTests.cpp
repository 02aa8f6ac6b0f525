// Where a spreadsheet report's workbook goes and what the user is told of it: file names made of
// the view's caption and kept apart from earlier workbooks, the folder that can be written, the
// message with or without a program for the file, and errors read without their folders.

#include "support/IsolatedSettings.h"
#include "viewrun/XLReportOutput.h"

#include <corelib/ConsoleSettings.h>
#include <coreui/QzDialogAnswers.h>
#include <coreui/QzDialogs.h>
#include <coreui/QzFileDialogs.h>
#include <office/OfficeViewer.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// The settings, the file viewer and the file dialogs are reached through process-wide functions,
// so a test that changes one must put it back before the next test runs.
class XLReportOutput : public IsolatedSettings {
protected:
    void SetUp() override {
        IsolatedSettings::SetUp();
        // Loaded after the base set-up, so the values read are those in force for this test.
        // TearDown keeps the same order and loads again once the base has finished.
        DeskClientSettings().Load(true);
    }
    void TearDown() override {
        // The viewer installed by a test captures that test's locals by reference. Clearing it
        // here also covers a test that an ASSERT ended early.
        SetOfficeFileViewer(nullptr);
        IsolatedSettings::TearDown();
        DeskClientSettings().Load(false);
    }
};

TEST_F(XLReportOutput, TheWorkbookIsNamedAfterTheViewAndKeepsEarlierOnes) {
    QTemporaryDir folder;
    // Outer spaces are dropped and each forbidden character becomes one underscore, so the closing
    // quote and question mark after "итог" give two. A caption that is empty or only dots falls
    // back to "Отчет", and 200 letters are cut to 120 before the extension is added.
    const struct {
        QString caption;
        QString file;
    } cases[] = {
        {QStringLiteral("Журнал заказов в Excel"), QStringLiteral("Журнал заказов в Excel.xlsx")},
        {QStringLiteral("  Заказы: 2024/05 \"итог\"?  "), QStringLiteral("Заказы_ 2024_05 _итог__.xlsx")},
        {QStringLiteral("a\tb"), QStringLiteral("a_b.xlsx")},
        {QString(), QStringLiteral("Отчет.xlsx")},
        {QStringLiteral(".."), QStringLiteral("Отчет.xlsx")},
        {QString(200, u'Я'), QString(120, u'Я') + QStringLiteral(".xlsx")},
    };
    // Two captions expect "Отчет.xlsx" in the same folder, which holds only while asking for a
    // name creates no file; otherwise the second would be numbered.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption.toStdString());
        const QString file = XLReportOutputFile(folder.path(), c.caption);
        EXPECT_EQ(QFileInfo(file).fileName(), c.file);
        EXPECT_EQ(QFileInfo(file).absolutePath(), QFileInfo(folder.path()).absoluteFilePath());
    }
    const QString caption = QStringLiteral("Журнал заказов в Excel");
    // Opening for writing creates an empty file, and its existence alone makes a name taken. With
    // the plain name and "(2)" present, the next free one is "(3)".
    for (const char* taken : {"Журнал заказов в Excel.xlsx", "Журнал заказов в Excel (2).xlsx"}) {
        QFile earlier(QDir(folder.path()).filePath(QString::fromUtf8(taken)));
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(QFileInfo(XLReportOutputFile(folder.path(), caption)).fileName(),
              QStringLiteral("Журнал заказов в Excel (3).xlsx"));
}

TEST_F(XLReportOutput, TheWorkbookGoesToTheUsersDocumentsNeverTheInstallationsFolders) {
    const QString documents = Documents();
    EXPECT_EQ(QDir::cleanPath(XLReportOutputFolder()), QDir::cleanPath(documents));
    // Comparing by prefix rejects folders nested inside the installation's as well as those
    // folders themselves.
    for (const TDeskValue installation : {TDeskValue::TempDir, TDeskValue::ReportsDir})
        EXPECT_FALSE(
            QDir::cleanPath(XLReportOutputFolder())
                .startsWith(QDir::cleanPath(DeskClientSettings().GetCommonFullPath(int(installation)))));
    // A documents folder that cannot be written: the system's temporary folder.
    ASSERT_TRUE(QFile::setPermissions(documents, QFile::ReadOwner | QFile::ExeOwner));
    // A superuser can write in spite of the permissions, so the fallback is checked only where the
    // folder is really closed.
    if (!QFileInfo(documents).isWritable()) EXPECT_EQ(XLReportOutputFolder(), QDir::tempPath());
    QFile::setPermissions(documents, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(XLReportOutput, TheUserIsToldTheWorkbooksNameAndMayOpenItsFolder) {
    const QString file = QStringLiteral("/home/ivanova/Документы/Журнал.xlsx");
    for (const bool program : {true, false}) {
        SCOPED_TRACE(program ? "a program opened it" : "no program");
        QStringList handed;
        SetOfficeFileViewer([&](const QString& name) {
            handed << name;
            return program;
        });
        // Records the folder it is asked for instead of opening a window.
        struct TFolders : TQzFileDialogService {
            void OpenFolder(const QString& folder) override { opened << folder; }
            QStringList opened;
        };
        const auto folders = std::make_shared<TFolders>();
        SetQzFileDialogs(folders);
        // Must be in place before the message is shown, since it answers by pressing the folder
        // button.
        TQzDialogAnswerScope answers({TQzDialogAnswer::Press(RSOpenFolder)});
        ShowXLReportOutput(QStringLiteral("Журнал"), file);
        SetQzFileDialogs(nullptr);
        EXPECT_EQ(handed, QStringList{file});
        // Stops here if no message was asked for, because the next line indexes the first request.
        ASSERT_EQ(answers.Requests().size(), 1u);
        const TQzDialogRequest& said = answers.Requests()[0];
        EXPECT_EQ(said.Caption, program ? RSInformation : RSWarning);
        EXPECT_EQ(said.Text, (program ? RSXLReportOpened : RSXLReportNoProgram)
                                 .arg(QStringLiteral("Журнал"), QStringLiteral("Журнал.xlsx")));
        EXPECT_FALSE(said.Text.contains(u'/'));
        EXPECT_EQ(said.Captions(), (QStringList{QStringLiteral("OK"), RSOpenFolder}));
        EXPECT_EQ(folders->opened, QStringList{QStringLiteral("/home/ivanova/Документы")});
    }
}

TEST(XLReportErrors, AnErrorIsReadWithoutItsFolders) {
    const QString output = QStringLiteral("/srv/site/Temp/Журнал.xlsx");
    const QString templ = QStringLiteral("/srv/site/Reports/Заказы.xlsx");
    const struct {
        QString text, shown;
    } cases[] = {
        {QStringLiteral("Не удалось записать книгу Excel /srv/site/Temp/Журнал.xlsx: нет места"),
         QStringLiteral("Не удалось записать книгу Excel Журнал.xlsx: нет места")},
        {QStringLiteral("В шаблоне /srv/site/Reports/Заказы.xlsx нет листа 2"),
         QStringLiteral("В шаблоне Заказы.xlsx нет листа 2")},
        {QStringLiteral("Папка /srv/site/Temp/ закрыта"), QStringLiteral("Папка Temp закрыта")},
        {QStringLiteral("Поле NAME источника Orders отчета Excel не найдено"),
         QStringLiteral("Поле NAME источника Orders отчета Excel не найдено")},
    };
    // The workbook's path begins with the listed Temp folder, yet must shrink to "Журнал.xlsx" and
    // not "TempЖурнал.xlsx". A folder keeps its last name without the slash, and text holding no
    // listed path stays unchanged.
    for (const auto& c : cases)
        EXPECT_EQ(WithoutFolders(c.text, {output, templ, QStringLiteral("/srv/site/Temp/")}), c.shown);
}

} // namespace
