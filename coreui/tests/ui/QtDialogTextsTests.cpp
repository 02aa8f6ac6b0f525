// Qt's own dialogs as the programs show them once Qt's Russian texts are installed: the file
// dialogs (Qt's own widgets, as on a desktop without a native one) with the types, sizes and dates
// of their files, the print and print preview dialogs, the colour and font dialogs and the
// standard buttons of message boxes say no English word a user reads, whatever the language of
// the session the test runs in.

#include "coreui/QtTranslations.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileDialog>
#include <QFontDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTranslator>
#include <QTreeView>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Latin words that Russian texts use as they are.
const QStringList Names = {QStringLiteral("OK"), QStringLiteral("PDF"), QStringLiteral("HTML")};

// Qt's Russian texts for the length of a test; the application is left as it was.
class QtDialogTexts : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(InstallQtTranslations()); }
    void TearDown() override {
        for (QTranslator* translator :
             qApp->findChildren<QTranslator*>(QString(), Qt::FindDirectChildrenOnly)) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
        QLocale::setDefault(m_locale);
    }

private:
    const QLocale m_locale;
};

// Every text the dialog's window shows a user: its title, labels, buttons, group and tab
// captions, the texts and tips of its commands (shown now or after a click on "more options").
QStringList ShownTexts(QWidget* dialog) {
    QStringList texts{dialog->windowTitle()};
    for (QLabel* label : dialog->findChildren<QLabel*>())
        texts << label->text();
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
        texts << button->text() << button->toolTip();
    for (QGroupBox* group : dialog->findChildren<QGroupBox*>())
        texts << group->title();
    for (QTabWidget* tabs : dialog->findChildren<QTabWidget*>())
        for (int i = 0; i < tabs->count(); ++i)
            texts << tabs->tabText(i);
    for (QAction* action : dialog->findChildren<QAction*>())
        if (!action->isSeparator()) texts << action->text() << action->toolTip();
    return texts;
}

// The Latin words among the texts, but for names.
QStringList EnglishWords(const QStringList& texts) {
    static const QRegularExpression word(QStringLiteral("[A-Za-z]{2,}"));
    QStringList found;
    for (const QString& text : texts) {
        QString plain = text;
        plain.remove(QRegularExpression(QStringLiteral("<[^>]*>"))); // markup of rich labels
        for (const QRegularExpressionMatch& match : word.globalMatch(plain))
            if (!Names.contains(match.captured()) && !found.contains(text)) found << text;
    }
    return found;
}

void ExpectRussian(const char* dialogName, QWidget* dialog, const std::function<void()>& expand = {}) {
    dialog->show();
    QCoreApplication::processEvents();
    if (expand) expand();
    QCoreApplication::processEvents();
    const QStringList english = EnglishWords(ShownTexts(dialog));
    EXPECT_TRUE(english.isEmpty()) << dialogName << ": " << english.join(QStringLiteral(" | ")).toStdString();
    dialog->hide();
}

TEST_F(QtDialogTexts, FileDialogsSpeakRussian) {
    for (const QFileDialog::AcceptMode mode : {QFileDialog::AcceptOpen, QFileDialog::AcceptSave}) {
        QFileDialog dialog(nullptr, QStringLiteral("Файл"), QDir::homePath(),
                           QStringLiteral("Файлы PDF (*.pdf)"));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(mode);
        ExpectRussian(mode == QFileDialog::AcceptOpen ? "открытие файла" : "сохранение файла", &dialog);
        EXPECT_TRUE(ShownTexts(&dialog).contains(
            mode == QFileDialog::AcceptOpen ? QStringLiteral("&Открыть") : QStringLiteral("&Сохранить")))
            << ShownTexts(&dialog).join(QStringLiteral(" | ")).toStdString();
    }
    QFileDialog folders;
    folders.setOption(QFileDialog::DontUseNativeDialog);
    folders.setFileMode(QFileDialog::Directory);
    ExpectRussian("выбор папки", &folders);
}

// The list of files in the dialog's detail view: each row's name, size, type and date.
QStringList FileRows(QFileDialog& dialog, int expected) {
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!view || !view->model()) return {};
    // The file model reads the folder on a thread of its own: a bound against a hang only.
    const QDeadlineTimer deadline(60000);
    while (view->model()->rowCount(view->rootIndex()) < expected && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QStringList rows;
    const QAbstractItemModel* model = view->model();
    for (int row = 0; row < model->rowCount(view->rootIndex()); ++row) {
        QStringList cells;
        for (int column = 0; column < model->columnCount(view->rootIndex()); ++column)
            cells << model->index(row, column, view->rootIndex()).data().toString();
        rows << cells.join(QStringLiteral(" | "));
    }
    return rows;
}

TEST_F(QtDialogTexts, FileListsShowTypesSizesAndDatesInRussian) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.flush();
        file.setFileTime(QDateTime(QDate(2024, 12, 18), QTime(15, 4)), QFileDevice::FileModificationTime);
    };
    write(QStringLiteral("Отчет.pdf"), "%PDF-1.4\n" + QByteArray(5000, 'x'));
    write(QStringLiteral("Выгрузка.zq7"), QByteArray(40, '\0'));
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("Архив")));

    QFileDialog dialog(nullptr, QStringLiteral("Открыть"), folder.path());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setViewMode(QFileDialog::Detail);
    dialog.show();
    const QStringList rows = FileRows(dialog, 3);
    dialog.hide();
    ASSERT_EQ(rows.size(), 3) << rows.join(u'\n').toStdString();
    QStringList details; // the rows but for the files' names
    for (const QString& row : rows)
        details << row.section(QStringLiteral(" | "), 1);
    EXPECT_TRUE(EnglishWords(details).isEmpty()) << EnglishWords(details).join(u'\n').toStdString();
    const QString report = rows.filter(QStringLiteral("Отчет.pdf")).value(0);
    EXPECT_TRUE(report.contains(QStringLiteral("| 4,9 КБ |"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("18.12.2024 15:04"))) << report.toStdString();
    EXPECT_TRUE(rows.filter(QStringLiteral("Выгрузка.zq7")).value(0).contains(QStringLiteral("| 40 байт |")))
        << rows.join(u'\n').toStdString();
    EXPECT_TRUE(rows.filter(QStringLiteral("Архив")).value(0).contains(QStringLiteral("| Папка |")))
        << rows.join(u'\n').toStdString();
}

TEST_F(QtDialogTexts, PrintDialogsSpeakRussianAndOfferAFile) {
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog print(&printer);
    print.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintPageRange |
                     QAbstractPrintDialog::PrintCollateCopies);
    // With its lower half of options opened, as "Параметры >>" opens it.
    ExpectRussian("печать", &print, [&] {
        for (QAbstractButton* button : print.findChildren<QAbstractButton*>())
            if (button->text().startsWith(QStringLiteral("&Параметры"))) button->click();
    });
    const QStringList texts = ShownTexts(&print);
    EXPECT_TRUE(texts.contains(QStringLiteral("&Печать"))) << texts.join(QStringLiteral(" | ")).toStdString();

    QPrintPreviewDialog preview(&printer);
    ExpectRussian("предварительный просмотр", &preview);
}

TEST_F(QtDialogTexts, ColourAndFontDialogsSpeakRussian) {
    QColorDialog colour;
    colour.setOption(QColorDialog::DontUseNativeDialog);
    ExpectRussian("цвет", &colour);
    QFontDialog font;
    font.setOption(QFontDialog::DontUseNativeDialog);
    ExpectRussian("шрифт", &font);
}

TEST_F(QtDialogTexts, StandardButtonsOfMessageBoxesSpeakRussian) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Вопрос"), QStringLiteral("Продолжить?"),
                    QMessageBox::Ok | QMessageBox::Save | QMessageBox::SaveAll | QMessageBox::Open |
                        QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::No | QMessageBox::NoToAll |
                        QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore | QMessageBox::Close |
                        QMessageBox::Cancel | QMessageBox::Discard | QMessageBox::Help | QMessageBox::Apply |
                        QMessageBox::Reset | QMessageBox::RestoreDefaults);
    box.setDetailedText(QStringLiteral("Подробности"));
    ExpectRussian("окно сообщения", &box);
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QStringLiteral("Отмена"));
}

} // namespace
