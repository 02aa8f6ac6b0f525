// The designer's palette as a bar of a main window: groups per page (not the script pack's own),
// buttons per class, the pointer, and what a click, a Shift-click and a double click tell the
// designer.

#include <ctrlkit/PaletteWrap.h>

#include <script/ScriptDesign.h>
#include <script/ScriptRegistry.h>

#include <QMainWindow>
#include <QToolBar>
#include <gtest/gtest.h>
#include <vector>

namespace {

// An empty component class shared by all four registered names, so a palette button can be told
// apart here by its class name alone.
class TPaletteItem : public TObject {};

// Makes a new item at each call and ignores the object it is given; the second member of the
// instance stays null.
TDesignInstance MakeItem(QObject*) {
    return {new TPaletteItem, nullptr};
}

// Stands in for the designer. It keeps the insert class as last set and appends every notification
// in order, without reacting to it, so a test can read the newest one with back() after each
// click.
class RecordingDesigner : public IPaletteDesigner {
public:
    QString InsertClass() const override { return insertClass; }
    void SetInsertClass(const QString& className) override { insertClass = className; }
    void PaletteNotification(int code, const QString& className, int value) override {
        notices.push_back({code, className, value});
    }
    struct Notice {
        int code;
        QString className;
        int value;
    };
    QString insertClass;
    std::vector<Notice> notices;
};

class PaletteWrap : public ::testing::Test {
protected:
    // Runs once for the suite, because the script registry is global. The classes are registered
    // first; the pages naming them are registered in a callback, so RunInstantRegistrations has to
    // follow before a palette can find them.
    static void SetUpTestSuite() {
        ScriptRegistry().RegisterPackage(QStringLiteral("PaletteTest"), [](TScriptPackage& p) {
            for (const char* name : {"TPalA", "TPalB", "TPalHidden", "TPalOwn"})
                p.RegisterClass<TPaletteItem>(QString::fromLatin1(name));
            p.RegisterForInstant([] {
                RegisterComponents(QStringLiteral("designdesk"), {{QStringLiteral("TPalA"), MakeItem},
                                                                  {QStringLiteral("TPalB"), MakeItem}});
                // The page that must stay out of the palette: the first test expects Pages() to
                // list the other two alone and TPalHidden to have no button.
                RegisterComponents(QStringLiteral("Dream Controls"), {{QStringLiteral("TPalHidden"), MakeItem}});
                RegisterComponents(QStringLiteral("Мои 2"), {{QStringLiteral("TPalOwn"), MakeItem}});
            });
        });
        ScriptRegistry().RunInstantRegistrations();
    }
    // Takes the package out of the global registry again, so its classes do not reach suites that
    // run later in the same process.
    static void TearDownTestSuite() { ScriptRegistry().UnregisterPackage(QStringLiteral("PaletteTest")); }

    // The bar manager and an ordinary tool bar are on the window before the wrapper is built. The
    // wrapper is handed the window, not the manager; the tests use bars to look at the result from
    // outside.
    void SetUp() override {
        bars = new TBarManager(&window);
        window.addToolBar(new QToolBar(QStringLiteral("Стандартная"), &window));
        palette = std::make_unique<TPaletteWrapper>(nullptr, &window, &designer);
    }

    QMainWindow window;
    TBarManager* bars = nullptr;
    RecordingDesigner designer;
    // Declared last and so destroyed first, while the window and the designer it was given
    // pointers to are still alive.
    std::unique_ptr<TPaletteWrapper> palette;
};

TEST_F(PaletteWrap, GroupsAndButtonsForTheRegisteredClasses) {
    palette->TogglePalette(); // nothing yet: no bar
    EXPECT_EQ(palette->PaletteBar(), nullptr);
    palette->Prepare();
    EXPECT_GE(bars->CategoryIndex(QStringLiteral("Components")), 0);
    EXPECT_GE(bars->CategoryIndex(QStringLiteral("Groups")), 0);
    EXPECT_EQ(palette->Pages(), (QStringList{QStringLiteral("designdesk"), QStringLiteral("Мои 2")}));
    ASSERT_NE(palette->PageGroup(QStringLiteral("Мои 2")), nullptr);
    // Each character of the page name that does not fit an identifier becomes one underscore:
    // three Cyrillic letters and the space give four, which follow the one ending the prefix, then
    // comes the 2. "Data Access" loses only its space.
    EXPECT_EQ(palette->PageGroup(QStringLiteral("Мои 2"))->Name(), QStringLiteral("DsgnCompsSI_____2"));
    EXPECT_EQ(TPaletteWrapper::GroupName(QStringLiteral("Data Access")), QStringLiteral("DsgnCompsSI_Data_Access"));
    EXPECT_EQ(palette->ClassButton(QStringLiteral("TPalHidden")), nullptr);
    TBarButton* a = palette->ClassButton(QStringLiteral("TPalA"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GroupIndex(), 333);
    EXPECT_EQ(palette->PointerButton()->Name(), QStringLiteral("dxbInternalMousePointer"));
    EXPECT_TRUE(palette->PointerButton()->Down());

    palette->CreatePaletteBar();
    TBar* bar = palette->PaletteBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->Name(), QStringLiteral("DsgnCompsPalette"));
    EXPECT_EQ(bar->Caption(), QStringLiteral("Палитра компонентов"));
    ASSERT_EQ(bar->ItemLinks().Count(), 3); // the pointer, then the two groups
    EXPECT_EQ(bar->ItemLinks().Items(0)->Item(), palette->PointerButton());
    TBarSubItem* desk = palette->PageGroup(QStringLiteral("designdesk"));
    ASSERT_EQ(desk->ItemLinks().Count(), 2);
    // This page gets a caption of its own in place of its registered name, while the other page is
    // captioned with its name unchanged.
    EXPECT_EQ(desk->Caption(), QStringLiteral("Компоненты"));
    EXPECT_EQ(palette->PageGroup(QStringLiteral("Мои 2"))->Caption(), QStringLiteral("Мои 2"));
    EXPECT_EQ(desk->ItemLinks().Items(1)->Item(), palette->ClassButton(QStringLiteral("TPalB")));
    // Made again, the bar is one bar.
    palette->CreatePaletteBar();
    int paletteBars = 0;
    // Each comparison adds 0 or 1, so the sum counts the bars of that name; a second bar left by
    // the repeated call would make it 2.
    for (int i = 0; i < bars->BarCount(); ++i) paletteBars += bars->Bars(i)->Name() == QStringLiteral("DsgnCompsPalette");
    EXPECT_EQ(paletteBars, 1);

    // Toggling hides the bar but keeps it, so PaletteBar() still returns it; UnPrepare below is
    // what takes it away.
    palette->TogglePalette();
    EXPECT_FALSE(palette->PaletteBar()->Visible());
    palette->UnPrepare();
    EXPECT_EQ(palette->PaletteBar(), nullptr);
    // The group is read through the pointer taken earlier, so UnPrepare may empty the groups but
    // must not delete them.
    EXPECT_EQ(desk->ItemLinks().Count(), 0);
    EXPECT_NE(palette->ClassButton(QStringLiteral("TPalA")), nullptr); // kept until destruction
}

TEST_F(PaletteWrap, ClicksChooseTheInsertClass) {
    palette->Prepare();
    palette->CreatePaletteBar();
    TBarButton* a = palette->ClassButton(QStringLiteral("TPalA"));
    TBarButton* b = palette->ClassButton(QStringLiteral("TPalB"));

    // A plain click: chosen for one insertion, then back to the pointer.
    palette->ClickItem(a, Qt::NoModifier);
    EXPECT_EQ(designer.insertClass, QStringLiteral("TPalA"));
    ASSERT_EQ(designer.notices.size(), 1u);
    EXPECT_EQ(designer.notices[0].code, 2029);
    // The value tells the kind of click: 0 for a plain one here, 1 with Shift and 64 for a double
    // click further down.
    EXPECT_EQ(designer.notices[0].value, 0);
    EXPECT_TRUE(a->Down());
    EXPECT_FALSE(palette->PointerButton()->Down());
    palette->CMObjInsert();
    EXPECT_TRUE(designer.insertClass.isEmpty());
    EXPECT_TRUE(palette->PointerButton()->Down());

    // With Shift: kept after each insertion.
    palette->ClickItem(b, Qt::ShiftModifier);
    EXPECT_TRUE(palette->PermanentSelection());
    EXPECT_EQ(designer.notices.back().value, 1);
    // Reported twice, since a choice that outlived just one insertion would still be wrong.
    palette->CMObjInsert();
    palette->CMObjInsert();
    EXPECT_EQ(designer.insertClass, QStringLiteral("TPalB"));
    EXPECT_TRUE(b->Down());

    // The same button again at once: a double click.
    palette->ClickItem(b, Qt::NoModifier);
    EXPECT_EQ(designer.notices.back().className, QStringLiteral("TPalB"));
    EXPECT_EQ(designer.notices.back().value, 64);

    // The pointer: selecting again, never permanent.
    palette->ClickItem(palette->PointerButton(), Qt::ShiftModifier);
    // The permanent choice of TPalB is still in force before this click, so both the class and the
    // permanent flag have to be reset by it, even with Shift held.
    EXPECT_TRUE(designer.insertClass.isEmpty());
    EXPECT_FALSE(palette->PermanentSelection());
}

} // namespace
