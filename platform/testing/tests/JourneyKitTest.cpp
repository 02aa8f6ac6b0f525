// The journeys' kit on small windows of its own: steps find what the user sees or fail with what
// was there, a failing journey leaves a picture of its window, known faults pass while they show
// and fail once mended, and the guard and the layout watch fail a journey instead of letting it
// hang or pass over a clipped window.

#include <testing/CellControls.h>
#include <testing/ItemViews.h>
#include <testing/JourneyRecord.h>
#include <testing/ModalWindows.h>
#include <testing/QtPrinters.h>
#include <testing/UserScreen.h>
#include <testing/UserSteps.h>
#include <testing/WindowLayoutCheck.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFormLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolBar>
#include <QVBoxLayout>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

using namespace journey;

namespace {

QString S(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// A login-like dialog: two labelled fields and a button that says what was typed.
struct LoginWindow : QDialog {
    QLineEdit* name = new QLineEdit;
    QLineEdit* password = new QLineEdit;
    QString pressed;
    LoginWindow() {
        setWindowTitle(S("Вход в систему"));
        auto* form = new QFormLayout(this);
        form->addRow(S("Имя:"), name);
        form->addRow(S("Пароль:"), password);
        auto* enter = new QPushButton(S("&Вход"));
        form->addRow(enter);
        connect(enter, &QPushButton::clicked, this,
                [this] { pressed = name->text() + u'/' + password->text(); });
    }
};

TEST(JourneyKit, StepsFindWhatTheUserSeesByItsText) {
    LoginWindow login;
    login.show();
    TypeInto(&login, S("Имя"), S("иванова"));
    TypeInto(&login, S("Пароль:"), S("секрет-1"));
    Press(&login, S("Вход"));
    EXPECT_EQ(login.pressed, S("иванова/секрет-1"));
}

TEST(JourneyKit, WhatIsNotThereFailsWithWhatWasThere) {
    LoginWindow login;
    login.show();
    const TQuietProbe probe;
    try {
        FindField(&login, S("Подключение"));
        FAIL() << "a field that is not there was found";
    } catch (const TStepFailed& failed) {
        EXPECT_TRUE(failed.Text().contains(S("Нет поля «Подключение»"))) << failed.what();
        for (const char* seen : {"Имя:", "Пароль:", "Вход"})
            EXPECT_TRUE(failed.Text().contains(S(seen))) << failed.what();
    }
    EXPECT_THROW(Press(&login, S("Отмена")), TStepFailed);
}

// A key column shown through its names, as a lookup column of the system's grids shows it.
struct NameDelegate : QStyledItemDelegate {
    QString displayText(const QVariant& value, const QLocale&) const override {
        return value.toInt() == 6 ? S("Ручки") : S("Бумага");
    }
};

TEST(JourneyKit, AGridReadsAsTheUserReadsIt) {
    QStandardItemModel rows(2, 2);
    rows.setHorizontalHeaderLabels({S("Категория"), S("Наименование")});
    rows.setData(rows.index(0, 0), 6);
    rows.setData(rows.index(0, 1), S("Ручка шариковая синяя"));
    rows.setData(rows.index(1, 0), 4);
    rows.setData(rows.index(1, 1), S("Бумага офисная А4"));
    QWidget window;
    auto* grid = new QTableView;
    (new QVBoxLayout(&window))->addWidget(grid);
    grid->setModel(&rows);
    NameDelegate names;
    grid->setItemDelegateForColumn(0, &names);
    window.show();
    EXPECT_EQ(FindGridWithColumns(&window, {S("Наименование")}), grid);
    EXPECT_EQ(ColumnCaptions(grid), (QStringList{S("Категория"), S("Наименование")}));
    EXPECT_EQ(ColumnTexts(grid, S("Категория")), (QStringList{S("Ручки"), S("Бумага")}));
    EXPECT_EQ(SelectRow(grid, S("Наименование"), S("Бумага офисная А4")), 1);
    EXPECT_EQ(CurrentRow(grid), 1);
}

// A caption wider than its column is cut; one that fits, or a header nobody sees, is not.
TEST(JourneyKit, ACaptionWiderThanItsColumnIsCut) {
    QStandardItemModel rows(1, 2);
    rows.setHorizontalHeaderLabels({S("Код"), S("Наименование товара")});
    QWidget window;
    auto* grid = new QTableView;
    (new QVBoxLayout(&window))->addWidget(grid);
    grid->setModel(&rows);
    window.show();
    grid->resizeColumnsToContents();
    EXPECT_TRUE(ShowsCaptions(grid));
    EXPECT_TRUE(CutCaptions(grid).isEmpty()) << CutCaptions(grid).join(u'\n').toStdString();
    grid->setColumnWidth(1, 30);
    const QStringList cut = CutCaptions(grid);
    ASSERT_EQ(cut.size(), 1);
    EXPECT_TRUE(cut[0].startsWith(S("«Наименование товара»"))) << cut[0].toStdString();
    grid->horizontalHeader()->hide();
    EXPECT_FALSE(ShowsCaptions(grid));
    EXPECT_TRUE(CutCaptions(grid).isEmpty());
}

// A row of a condition editor: a list and a field inside the cells, used as the user uses them.
TEST(JourneyKit, AListAndAFieldInsideCellsArePickedAndTypedInto) {
    QTableWidget table(1, 2);
    table.setHorizontalHeaderLabels({S("Условие"), S("Значение")});
    auto* comparison = new QComboBox;
    comparison->addItems({S("равно"), S("больше или равно")});
    QString picked;
    QObject::connect(comparison, &QComboBox::activated, &table,
                     [&picked, comparison](int index) { picked = comparison->itemText(index); });
    table.setCellWidget(0, 0, comparison);
    auto* value = new QLineEdit;
    table.setCellWidget(0, 1, value);
    table.resize(400, 200);
    table.show();
    PickInCellList(&table, 0, S("Условие"), S("больше или равно"));
    EXPECT_EQ(picked, S("больше или равно"));
    TypeIntoCellField(&table, 0, S("Значение"), S("11.03.2024"));
    EXPECT_EQ(value->text(), S("11.03.2024"));

    const TQuietProbe probe;
    try {
        PickInCellList(&table, 0, S("Условие"), S("между"));
        FAIL() << "an item that is not there was picked";
    } catch (const TStepFailed& failed) {
        EXPECT_TRUE(failed.Text().contains(S("больше или равно"))) << failed.what();
    }
    EXPECT_THROW(TypeIntoCellField(&table, 0, S("по"), S("1")), TStepFailed);
}

TEST(JourneyKit, ABoxIsAnsweredByItsButtonAndItsTextRead) {
    QWidget window;
    window.show();
    QMessageBox::StandardButton answer = QMessageBox::NoButton;
    const QString text = AnswerBox(
        S("No"), [&] { answer = QMessageBox::question(&window, S("ВОПРОС"), S("Удалить запись?")); });
    EXPECT_EQ(text, S("Удалить запись?"));
    EXPECT_EQ(answer, QMessageBox::No);
}

// A main window with a work area and a document window in it whose own menu bar is hidden, as
// a document window's is while it is a child of the work area; the document's tool bar shows.
struct WorkArea {
    QMainWindow main;
    QMdiArea* area = new QMdiArea;
    QWidget* form = new QWidget;
    QMenu* view = new QMenu(S("Вид"));
    QAction* columns = view->addAction(S("Настроить колонки..."));
    QAction* windows = nullptr;
    QToolBar* tools = new QToolBar(S("Записи"));
    int columnsTriggered = 0;
    WorkArea() {
        main.setWindowTitle(S("Консоль"));
        main.setCentralWidget(area);
        windows = main.menuBar()->addMenu(S("Окна"))->menuAction();
        form->setWindowTitle(S("Товары"));
        auto* layout = new QVBoxLayout(form);
        auto* formMenus = new QMenuBar;
        formMenus->addMenu(view);
        layout->setMenuBar(formMenus);
        layout->addWidget(tools);
        tools->addAction(S("Обновить"));
        formMenus->hide();
        area->addSubWindow(form)->show();
        QObject::connect(columns, &QAction::triggered, [this] { ++columnsTriggered; });
        main.resize(800, 600);
        main.show();
        Settle();
    }
};

TEST(JourneyKit, ACommandOfAHiddenMenuBarIsOutOfReachUntilItsMenuJoinsAShownOne) {
    WorkArea screen;
    {
        const TQuietProbe probe;
        try {
            FindAction(screen.form, S("Вид/Настроить колонки..."));
            FAIL() << "a command of a hidden menu bar was found";
        } catch (const TStepFailed& failed) {
            EXPECT_TRUE(
                failed.Text().contains(S("«Вид/Настроить колонки...» окна «Товары» недоступна пользователю")))
                << failed.what();
        }
        EXPECT_FALSE(IsEnabled(screen.form, S("Вид/Настроить колонки...")));
    }
    // The document's shown tool bar is the document's, not the main window's.
    EXPECT_TRUE(IsEnabled(screen.form, S("Обновить")));
    EXPECT_FALSE(IsEnabled(&screen.main, S("Обновить")));
    // The document's menu in the main menu bar, as a work area's active child's menus join it.
    screen.main.menuBar()->insertMenu(screen.windows, screen.view);
    Trigger(screen.form, S("Вид/Настроить колонки..."));
    EXPECT_EQ(screen.columnsTriggered, 1);
    // A sub-menu the user cannot see keeps its items out of reach too.
    screen.view->menuAction()->setVisible(false);
    EXPECT_FALSE(IsEnabled(screen.form, S("Вид/Настроить колонки...")));
}

TEST(JourneyKit, AButtonCutAwayByWhatHoldsItIsOutOfReach) {
    QWidget window;
    window.setWindowTitle(S("Узкое окно"));
    window.resize(200, 100);
    // The panel that holds it cuts it away: it stands right of the panel's edge.
    auto* panel = new QWidget(&window);
    panel->setGeometry(0, 0, 100, 50);
    auto* send = new QPushButton(S("Отправить"), panel);
    send->setGeometry(110, 10, 80, 30);
    window.show();
    Settle();
    const TQuietProbe probe;
    try {
        FindButton(&window, S("Отправить"));
        FAIL() << "a button cut away to nothing was found";
    } catch (const TStepFailed& failed) {
        EXPECT_TRUE(failed.Text().contains(S("Кнопка «Отправить» — вне видимой части окна")))
            << failed.what();
    }
    send->move(10, 10);
    EXPECT_EQ(FindButton(&window, S("Отправить")), send);
}

void KnownFaultThatStillShows() {
    KnownFault(1, S("проверка"), [] { ADD_FAILURE() << "still there"; });
}

void KnownFaultThatIsMended() {
    KnownFault(1, S("проверка"), [] {});
}

TEST(JourneyKit, AKnownFaultPassesWhileItShowsAndFailsOnceMended) {
    KnownFaultThatStillShows();
    EXPECT_FALSE(HasFailure());
    EXPECT_NONFATAL_FAILURE(KnownFaultThatIsMended(), "больше не проявляется");
}

void ABoxNobodyExpects() {
    QMessageBox::warning(nullptr, S("ОШИБКА"), S("Ошибка передачи данных"));
}

TEST(JourneyKit, ABoxNobodyExpectsFailsTheJourneyAndIsClosed) {
    EXPECT_NONFATAL_FAILURE(ABoxNobodyExpects(), "Неожиданное окно «ОШИБКА»");
}

void AClippedWindowShows() {
    QWidget window;
    window.setWindowTitle(S("Тесное окно"));
    auto* label = new QLabel(S("Наименование товара на складе"), &window);
    label->setGeometry(0, 0, 40, 20);
    window.resize(300, 100);
    window.show();
    WaitUntil([] { return false; }, 200);
}

TEST(JourneyKit, AClippedWindowFailsTheJourney) {
    EXPECT_NONFATAL_FAILURE(AClippedWindowShows(), "текст не помещается");
}

// What the layout check finds cut beyond labels and buttons: a column caption narrower than its
// text, a heading cell of a table without a header (a pivot's), a title the title bar cuts. The
// window is checked by the journey's watch as well, which fails over it as a journey would.
QString g_cutFound;
QString g_cutMended;

void AWindowWithCutCaptionsShows() {
    QWidget window;
    window.resize(300, 200);
    auto* journals = new QTableWidget(1, 2, &window);
    journals->setHorizontalHeaderLabels({S("Дата учета"), S("Журнал №")});
    journals->setColumnWidth(0, 40);
    journals->setGeometry(0, 0, 280, 90);
    auto* pivot = new QTableWidget(2, 2, &window);
    pivot->horizontalHeader()->hide();
    pivot->setItem(0, 0, new QTableWidgetItem(S("Канцелярские товары")));
    pivot->setColumnWidth(0, 50);
    pivot->setItem(1, 0, new QTableWidgetItem(S("Склад готовой продукции")));
    pivot->setSpan(1, 0, 1, 2);
    pivot->setColumnWidth(1, 200);
    pivot->setGeometry(0, 100, 280, 90);
    window.setWindowTitle(S("Выберите приложение для импорта из другого каталога"));
    g_cutFound = CheckWindowLayout(&window).join(u'\n');
    journals->resizeColumnsToContents();
    pivot->resizeColumnToContents(0);
    window.setWindowTitle(S("Импорт"));
    g_cutMended = CheckWindowLayout(&window).join(u'\n');
}

TEST(JourneyKit, CutCaptionsHeadingsAndTitlesAreFound) {
    EXPECT_NONFATAL_FAILURE(AWindowWithCutCaptionsShows(), "обрезан");
    const QString& all = g_cutFound;
    EXPECT_TRUE(all.contains(S("заголовок колонки \"Дата учета\" обрезан"))) << all.toStdString();
    EXPECT_FALSE(all.contains(S("\"Журнал №\" обрезан"))) << all.toStdString();
    EXPECT_TRUE(all.contains(S("ячейка 1:1 обрезает \"Канцелярские товары\""))) << all.toStdString();
    EXPECT_FALSE(all.contains(S("Склад готовой продукции"))) << "a text spanning columns has their room";
    EXPECT_TRUE(all.contains(S("заголовок окна \"Выберите приложение для импорта из другого каталога")))
        << all.toStdString();
    EXPECT_EQ(g_cutMended.toStdString(), "");
}

// Run by the test below in a copy of the program: a journey that fails over its window.
TEST(JourneyKitChild, FailsOverAWindow) {
    if (!qEnvironmentVariableIsSet("JOURNEY_KIT_CHILD"))
        GTEST_SKIP() << "run by JourneyKit.AFailingJourneyLeavesAPictureOfItsWindow";
    QWidget window;
    window.setWindowTitle(S("Окно проверки"));
    window.resize(320, 200);
    new QLabel(S("Остаток на складе"), &window);
    window.show();
    Press(&window, S("Сохранить"));
}

TEST(JourneyKit, AFailingJourneyLeavesAPictureOfItsWindow) {
    QTemporaryDir shots;
    QProcess copy;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(S("JOURNEY_KIT_CHILD"), S("1"));
    env.insert(S("VORNA_JOURNEY_SHOTS"), shots.path());
    copy.setProcessEnvironment(env);
    copy.setProcessChannelMode(QProcess::MergedChannels);
    copy.start(QCoreApplication::applicationFilePath(), {S("--gtest_filter=JourneyKitChild.*")});
    ASSERT_TRUE(copy.waitForFinished(120000));
    const QString output = QString::fromUtf8(copy.readAll());
    EXPECT_NE(copy.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(S("Нет кнопки «Сохранить»"))) << output.toStdString();
    EXPECT_TRUE(output.contains(S("Остаток на складе"))) << output.toStdString();
    const QStringList pictures = QDir(shots.path()).entryList({S("*.png")});
    ASSERT_EQ(pictures, QStringList{S("JourneyKitChild.FailsOverAWindow.png")}) << output.toStdString();
    EXPECT_EQ(QImage(QDir(shots.path()).filePath(pictures[0])).size(), QSize(320, 200));
}

} // namespace
