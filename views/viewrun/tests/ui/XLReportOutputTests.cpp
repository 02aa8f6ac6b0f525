// Where a spreadsheet report's workbook goes and what the user is told of it: file names made of
// the view's caption and kept apart from earlier workbooks, the folder that can be written, the
// message with or without a program for the file, and errors read without their folders.

#include "support/IsolatedSettings.h"
#include "viewrun/XLReportOutput.h"

#include <corelib/ConsoleSettings.h>
#include <coreui/QzDialogAnswers.h>
#include <coreui/QzDialogs.h>
#include <office/OfficeViewer.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

class XLReportOutput : public IsolatedSettings {
protected:
    void SetUp() override {
        IsolatedSettings::SetUp();
        DeskClientSettings().Load(true);
    }
    void TearDown() override {
        SetOfficeFileViewer(nullptr);
        IsolatedSettings::TearDown();
        DeskClientSettings().Load(false);
    }
};

TEST_F(XLReportOutput, TheWorkbookIsNamedAfterTheViewAndKeepsEarlierOnes) {
    QTemporaryDir folder;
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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption.toStdString());
        const QString file = XLReportOutputFile(folder.path(), c.caption);
        EXPECT_EQ(QFileInfo(file).fileName(), c.file);
        EXPECT_EQ(QFileInfo(file).absolutePath(), QFileInfo(folder.path()).absoluteFilePath());
    }
    const QString caption = QStringLiteral("Журнал заказов в Excel");
    for (const char* taken : {"Журнал заказов в Excel.xlsx", "Журнал заказов в Excel (2).xlsx"}) {
        QFile earlier(QDir(folder.path()).filePath(QString::fromUtf8(taken)));
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(QFileInfo(XLReportOutputFile(folder.path(), caption)).fileName(),
              QStringLiteral("Журнал заказов в Excel (3).xlsx"));
}

TEST_F(XLReportOutput, AFolderThatCannotBeMadeGivesWayToTheSystemsTemporaryFolder) {
    const QString own = DeskClientSettings().GetCommonFullPath(int(TDeskValue::TempDir));
    EXPECT_EQ(QDir::cleanPath(XLReportOutputFolder()), QDir::cleanPath(own));
    EXPECT_TRUE(QFileInfo(own).isDir());
    // A file where the folder should be: the folder cannot be made.
    ASSERT_TRUE(QDir(own).removeRecursively());
    QFile blocker(QDir::cleanPath(own));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_EQ(XLReportOutputFolder(), QDir::tempPath());
    QFile::remove(blocker.fileName());
}

TEST_F(XLReportOutput, TheUserIsToldWhereTheWorkbookIsAndWhetherAProgramOpenedIt) {
    const QString file = QStringLiteral("/home/ivanova/Отчеты/Журнал.xlsx");
    for (const bool program : {true, false}) {
        SCOPED_TRACE(program ? "a program opened it" : "no program");
        QStringList handed;
        SetOfficeFileViewer([&](const QString& name) {
            handed << name;
            return program;
        });
        TQzDialogAnswerScope answers([](const TQzDialogRequest&) { return TQzDialogAnswer::Enter(); });
        ShowXLReportOutput(QStringLiteral("Журнал"), file);
        EXPECT_EQ(handed, QStringList{file});
        ASSERT_EQ(answers.Requests().size(), 1u);
        const TQzDialogRequest& said = answers.Requests()[0];
        EXPECT_EQ(said.Caption, program ? RSInformation : RSWarning);
        EXPECT_EQ(said.Text, (program ? RSXLReportOpened : RSXLReportNoProgram)
                                 .arg(QStringLiteral("Журнал"), QDir::toNativeSeparators(file)));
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
    for (const auto& c : cases)
        EXPECT_EQ(WithoutFolders(c.text, {output, templ, QStringLiteral("/srv/site/Temp/")}), c.shown);
}

} // namespace
