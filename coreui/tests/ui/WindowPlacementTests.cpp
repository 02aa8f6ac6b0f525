// Windows open inside their screen's available area, shrinking only when they cannot fit; a
// window whose size the user may change opens at the size it was left at, kept per user in the
// file the program names, and a window of fixed size keeps nothing.

#include <coreui/Forms.h>
#include <coreui/QzDialog.h>
#include <coreui/WindowPlacement.h>

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

TEST(WindowPlacement, AFrameIsMovedInsideAndShrunkOnlyWhereItMustBe) {
    const QRect area(0, 0, 1024, 740);
    const struct {
        const char* name;
        QRect frame;
        QRect expected;
    } cases[] = {
        {"inside stays", {100, 100, 400, 300}, {100, 100, 400, 300}},
        {"over the right and bottom edges", {1041, 640, 560, 380}, {464, 360, 560, 380}},
        {"above and left of the area", {-50, -20, 300, 200}, {0, 0, 300, 200}},
        {"wider than the area", {10, 10, 1300, 300}, {0, 10, 1024, 300}},
        {"larger than the area", {10, 10, 2000, 2000}, {0, 0, 1024, 740}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FitIntoArea(c.frame, area), c.expected) << c.name;
}

TEST(WindowPlacement, AFormOpensInsideItsScreen) {
    TForm form;
    auto* layout = new QVBoxLayout(&form);
    layout->addWidget(new QLabel(QStringLiteral("Остатки товаров на складах")));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    form.move(area.right() - 20, area.bottom() - 20);
    form.show();
    QApplication::processEvents();
    EXPECT_TRUE(area.contains(form.frameGeometry()))
        << form.frameGeometry().x() << ',' << form.frameGeometry().y();
}

// A form narrower than its title bar needs opens wide enough for the whole title; one of fixed
// width keeps it.
TEST(WindowPlacement, AFormOpensWideEnoughForItsTitle) {
    TForm form;
    (new QVBoxLayout(&form))->addWidget(new QLabel(QStringLiteral("Приложение:")));
    form.setWindowTitle(QStringLiteral("Выберите приложение для импорта из другого каталога"));
    form.resize(200, 100);
    form.show();
    QApplication::processEvents();
    EXPECT_GE(form.frameGeometry().width(), TitleBarWidth(form.windowTitle()));
    TForm fixed;
    fixed.setWindowTitle(form.windowTitle());
    fixed.setFixedSize(200, 100);
    fixed.show();
    QApplication::processEvents();
    EXPECT_EQ(fixed.width(), 200);
}

TEST(WindowPlacement, AResizableWindowKeepsTheSizeItWasLeftAt) {
    QTemporaryDir dir;
    SetWindowSizeFile(dir.filePath(QStringLiteral("Placement.ini")));
    {
        TForm form;
        new QVBoxLayout(&form);
        form.resize(300, 200);
        form.show();
        QApplication::processEvents();
        form.resize(420, 260);
        form.hide();
    }
    {
        TForm again;
        new QVBoxLayout(&again);
        again.resize(300, 200);
        again.show();
        QApplication::processEvents();
        EXPECT_EQ(again.size(), QSize(420, 260));
        again.hide();
    }
    // Another key, and a fixed window, start as they are.
    {
        QWidget other;
        WatchWindowPlacement(&other, true, QStringLiteral("Другое окно"));
        other.resize(310, 210);
        other.show();
        QApplication::processEvents();
        EXPECT_EQ(other.size(), QSize(310, 210));
        other.hide();
    }
    {
        TForm fixed;
        fixed.setFixedSize(250, 150);
        fixed.show();
        QApplication::processEvents();
        EXPECT_EQ(fixed.size(), QSize(250, 150));
        fixed.hide();
    }
    SetWindowSizeFile(QString());
    // Without a file nothing is read back.
    TForm plain;
    new QVBoxLayout(&plain);
    plain.resize(300, 200);
    plain.show();
    QApplication::processEvents();
    EXPECT_EQ(plain.size(), QSize(300, 200));
}

} // namespace
