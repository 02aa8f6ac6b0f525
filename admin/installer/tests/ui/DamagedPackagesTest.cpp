// The setup wizard as its user meets it on a folder where some package files were cut short or
// damaged on the way: every file is listed, a damaged one with its reason and nothing to choose
// for it, and the sound package still installs. Also the welcome page that shows at the start,
// disabled for the navigation, is read as easily as any other page.

#include "fmSetupWizard.h"

#include "support/PackageFolder.h"

#include <coreui/QzDialogAnswers.h>
#include <testing/ItemViews.h>
#include <testing/UserScreen.h>
#include <testing/UserSteps.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QFile>
#include <QFontMetrics>
#include <QHash>
#include <QLabel>
#include <QTreeWidget>
#include <algorithm>
#include <cmath>

namespace {

using namespace journey;

const TGUID Shop = TGUID::Parse("{6E1F0A10-3C2B-4D5E-8F70-91A2B3C4D5F1}");

class DamagedPackagesTest : public PackageFolder {};

// The contrast ratio of two colours as accessibility guides define it (1 to 21).
double Contrast(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a) + 0.05;
    const double lb = luminance(b) + 0.05;
    return la > lb ? la / lb : lb / la;
}

TEST_F(DamagedPackagesTest, EveryFileIsListedADamagedOneWithItsReasonAndNoAction) {
    const QString sound = WritePackage({QStringLiteral("shop.app"), QStringLiteral("Магазин"), Shop, 0x01000000,
                                        itInstall, QStringLiteral("shop.txt")});
    QFile file(sound);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();
    // The catalog of a package starts after its 19-byte header and the catalog's length.
    QByteArray scrambled = bytes;
    for (int i = 23; i < 23 + 32 && i < scrambled.size(); ++i)
        scrambled[i] = char(0xA5 ^ scrambled[i]);
    struct Case {
        QString file;
        QByteArray bytes;
        QString reason;
    };
    const Case cases[] = {
        {QStringLiteral("truncated.app"), bytes.left(bytes.size() - 3),
         QStringLiteral("Дистрибутив повреждён: данные файла \"shop.txt\" обрезаны")},
        {QStringLiteral("cut-header.app"), bytes.left(15), QStringLiteral("Дистрибутив обрезан: заголовок файла неполон")},
        {QStringLiteral("corrupted.app"), scrambled, QStringLiteral("Дистрибутив повреждён: содержание не читается")},
        {QStringLiteral("notes.app"), QByteArray("не дистрибутив"), QStringLiteral("Файл не является дистрибутивом приложения")},
    };
    for (const Case& c : cases)
        WriteFile(Distrib() + c.file, c.bytes);

    TfmSetupWizard wizard;
    wizard.show();
    ASSERT_TRUE(ReachList(wizard));
    QAbstractItemView* list = FindGridWithColumns(&wizard, {QStringLiteral("Наименование"), QStringLiteral("Заметки"),
                                                            QStringLiteral("Имя файла")});
    EXPECT_EQ(RowCount(list), 5) << RowTexts(list).join(u'\n').toStdString();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        const int row = RowWhere(list, QStringLiteral("Имя файла"), c.file.toUpper());
        ASSERT_GE(row, 0) << RowTexts(list).join(u'\n').toStdString();
        EXPECT_EQ(CellText(list, row, QStringLiteral("Наименование")), SDamagedPackage);
        EXPECT_EQ(CellText(list, row, QStringLiteral("Заметки")), c.reason);
        // A click on the row opens no choice of action.
        Click(list, list->model()->index(row, 0));
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        EXPECT_EQ(wizard.lvPackages->itemWidget(wizard.lvPackages->topLevelItem(row), 0), nullptr);
    }
    const int shop = RowWhere(list, QStringLiteral("Имя файла"), QStringLiteral("SHOP.APP"));
    ASSERT_GE(shop, 0);
    EXPECT_EQ(CellText(list, shop, QStringLiteral("Заметки")), QStringLiteral("Будет установлено"));

    // The sound package installs; the damaged files are passed by without a word.
    TQzDialogAnswerScope answers(std::vector<TQzDialogAnswer>{});
    Press(&wizard, QStringLiteral("Далее >>"));
    EXPECT_EQ(wizard.PageHolder()->ActivePage(), wizard.pgFinish);
    EXPECT_TRUE(answers.Requests().empty());
    QStringList finish;
    for (int i = 0; i < wizard.tvFinish->topLevelItemCount(); ++i)
        finish << wizard.tvFinish->topLevelItem(i)->text(0);
    EXPECT_EQ(finish, QStringList({SInstalledGroup}));
}

// The colour covering most of `area` of `view`'s viewport, and the strongest contrast any pixel
// there makes with it: how well what is written there reads.
double ReadabilityIn(QAbstractItemView* view, const QRect& area) {
    const QImage seen = view->viewport()->grab(area).toImage();
    QHash<QRgb, int> counts;
    for (int y = 0; y < seen.height(); ++y)
        for (int x = 0; x < seen.width(); ++x)
            ++counts[seen.pixel(x, y)];
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    double best = 1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        best = std::max(best, Contrast(QColor::fromRgb(it.key()), QColor::fromRgb(background)));
    return best;
}

// At the window's opening size a damaged file's row stands apart from a package's, its reason
// whole in sight; a selected row reads as well as any other.
TEST_F(DamagedPackagesTest, ADamagedRowStandsApartWithItsReasonInSightAndReadsWhenSelected) {
    WritePackage({QStringLiteral("shop.app"), QStringLiteral("Магазин"), Shop});
    WriteFile(Distrib() + u"notes.app", "не дистрибутив");
    WriteFile(Distrib() + u"cut-header.app", "QzAppContents");
    TfmSetupWizard wizard;
    wizard.show();
    ASSERT_TRUE(ReachList(wizard));
    QTreeWidget* list = wizard.lvPackages;
    const int shop = RowWhere(list, QStringLiteral("Имя файла"), QStringLiteral("SHOP.APP"));
    ASSERT_GE(shop, 0);
    const QColor sound = list->topLevelItem(shop)->background(0).color();
    for (const char* file : {"NOTES.APP", "CUT-HEADER.APP"}) {
        SCOPED_TRACE(file);
        const int row = RowWhere(list, QStringLiteral("Имя файла"), QString::fromLatin1(file));
        ASSERT_GE(row, 0);
        QTreeWidgetItem* item = list->topLevelItem(row);
        EXPECT_NE(item->background(0).color(), sound);
        EXPECT_GE(Contrast(item->foreground(0).color(), item->background(0).color()), 4.5);
        const QString reason = CellText(list, row, QStringLiteral("Заметки"));
        const QRect cell = list->visualItemRect(item).intersected(
            QRect(list->columnViewportPosition(2), 0, list->columnWidth(2), list->viewport()->height()));
        EXPECT_TRUE(list->viewport()->rect().contains(cell)) << "the reason is out of sight";
        EXPECT_GE(list->columnWidth(2), QFontMetrics(item->font(2)).horizontalAdvance(reason))
            << reason.toStdString();
    }
    for (const int row : {shop, RowWhere(list, QStringLiteral("Имя файла"), QStringLiteral("NOTES.APP"))}) {
        SCOPED_TRACE(row);
        list->setCurrentItem(list->topLevelItem(row));
        QApplication::processEvents();
        // The style's own highlight with its own text colour (Fusion's white on blue makes 3.7).
        const QRect status = list->visualRect(list->model()->index(row, 2));
        EXPECT_GE(ReadabilityIn(list, status), 3.0);
    }
}

TEST_F(DamagedPackagesTest, TheWelcomePageReadsAsWellAsAnyOther) {
    TfmSetupWizard wizard;
    wizard.show();
    ASSERT_EQ(wizard.PageHolder()->ActivePage(), wizard.pgWelcome);
    // This machine has its install root: the navigation skips the page from now on.
    ASSERT_FALSE(wizard.pgWelcome->isEnabled());
    const QColor page = wizard.pgWelcome->Color();
    for (QLabel* label : wizard.pgWelcome->findChildren<QLabel*>()) {
        SCOPED_TRACE(label->text().toStdString());
        EXPECT_GE(Contrast(label->palette().color(label->foregroundRole()), page), 4.5);
    }
    EXPECT_GE(Contrast(wizard.pgWelcome->palette().color(QPalette::WindowText), wizard.pgWelcome->Header().Color()), 4.5);
}

} // namespace
