// A ".class" form on the desktop, with the form host of Qt Widgets over a main window's MDI area:
// opened as MDI child, switched on top and back through its window menu, run modally, embedded
// in a widget, and placed again where it was when it is opened the next time.

#include "support/FakeConsole.h"
#include "support/TestForms.h"

#include <catalog/QzContents.h>
#include <corelib/IniFiles.h>
#include <modkit/QzHandlerModules.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// The literals in this source are UTF-8, so they are decoded as such; the Cyrillic captions then
// compare equal whatever the locale of the machine.
QString S(const char* text) {
    return QString::fromUtf8(text);
}

// Twice: a form that goes asks for its sub-window to go once it is gone.
void ProcessDeferredDeletes() {
    // A test body runs no event loop of its own, so what was handed to deleteLater() stays alive
    // until its event is sent by hand. The null receiver takes in all objects of this thread.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The destructor body runs before the members go, so leftover forms are deleted while the form
// host and the MDI area still stand.
struct ConsoleWindows : ::testing::Test {
    ConsoleWindows() {
        // The main window takes ownership of the area here, which is why the plain new below has
        // no matching delete.
        main.setCentralWidget(area);
        // Leaves room for the outermost placement the tests set at this size: 300 + 500 = 800 of
        // 1000 across, 200 + 350 = 550 of 700 down.
        main.resize(1000, 700);
        main.show();
    }
    ~ConsoleWindows() override {
        // A form that stands as its own window has no parent to free it and would live on into the
        // next test. Forms in sub-windows go with the main window.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<TfmStockForm*>(widget)) delete widget;
        ProcessDeferredDeletes();
    }

    // The same name, mode and parameters go to the choice of the runner and to the run itself. The
    // result is null for a modal run, so callers that need the module must open it in another
    // mode.
    std::shared_ptr<IConsoleModule> Open(TDocumentRunMode mode, TQzParams* params = nullptr) {
        const QString name = S("TfmStockForm.class");
        TQzRunnerSupportOptions options;
        return GetConsoleModuleRunner(name, mode, params, options)->Run(name, S("Остатки"), mode, params);
    }
    // Null when the form has no parent as well as when the parent is some other widget, so a null
    // result tells that the form is not in a sub-window. The form itself must not be null.
    static QMdiSubWindow* SubWindowOf(QWidget* form) {
        return qobject_cast<QMdiSubWindow*>(form->parentWidget());
    }

    ConsoleScope console;
    FormsScope forms;
    QMainWindow main;
    QMdiArea* area = new QMdiArea;
    // Declared after the area because its initialiser uses that pointer, and members are
    // initialised in the order of declaration. It is therefore also the first to be destroyed,
    // before the main window frees the area.
    FormHostScope hostScope{std::make_shared<TWidgetFormHost>(area)};
};

TEST_F(ConsoleWindows, MdiChildGoesOnTopAndBack) {
    const std::shared_ptr<IConsoleModule> module = Open(drmMDIChild);
    ASSERT_NE(module, nullptr);
    // A QPointer turns null when its object is deleted. That lets the test tell a form that
    // survived the switch from one that was made anew or freed.
    QPointer<QWidget> form = module->GetForm();
    QMdiSubWindow* subWindow = SubWindowOf(form);
    ASSERT_NE(subWindow, nullptr);
    EXPECT_EQ(area->subWindowList(), QList<QMdiSubWindow*>{subWindow});
    EXPECT_TRUE(subWindow->isVisible());
    EXPECT_TRUE(form->isVisible());
    // This is the size of the form without the frame of its sub-window; the same size is expected
    // once the form is a window of its own.
    EXPECT_EQ(form->size(), QSize(420, 260));

    // The window menu holds the console's entry in place of Qt's own.
    QAction* item = nullptr;
    // The loop goes on after a hit on purpose: a second checkable entry finds the item already set
    // and fails the test.
    for (QAction* action : subWindow->systemMenu()->actions())
        if (action->isCheckable()) {
            EXPECT_EQ(item, nullptr) << "two checkable entries";
            item = action;
        }
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), S("Stay on Top"));

    item->trigger();
    // Pending deletions are carried out before the checks, so a form that still belonged to its
    // old sub-window would go with it and show up as null.
    ProcessDeferredDeletes();
    ASSERT_FALSE(form.isNull());
    EXPECT_TRUE(form->isWindow());
    EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->size(), QSize(420, 260));
    EXPECT_TRUE(area->subWindowList().isEmpty());
    // The action is used further after the sub-window it was found in has left the area, so it
    // must not be owned by that window's menu.
    EXPECT_TRUE(item->isChecked());

    item->trigger();
    ProcessDeferredDeletes();
    // Looked up anew, since the earlier sub-window pointer may no longer be used once the form has
    // left it.
    QMdiSubWindow* again = SubWindowOf(form);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(area->subWindowList(), QList<QMdiSubWindow*>{again});
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(item->isChecked());
    // The very same action has to appear in the new menu, not a second one with the same text.
    EXPECT_TRUE(again->systemMenu()->actions().contains(item));

    // Closing the sub-window closes the form, which frees itself, and the window goes too.
    again->close();
    ProcessDeferredDeletes();
    EXPECT_TRUE(form.isNull());
    EXPECT_TRUE(area->subWindowList().isEmpty());
}

TEST_F(ConsoleWindows, ModalFormReturnsNothingAndGoes) {
    // The module list is shared beyond this test, so the count is compared with its earlier value
    // and not with zero.
    const int before = ConsoleModulesList().GetCount();
    QPointer<QWidget> seen;
    // Queued before the form opens, because the modal run does not return until the form is
    // closed. The timer fires inside the modal loop and closes it from there.
    QTimer::singleShot(0, [&seen] {
        seen = QApplication::activeModalWidget();
        ASSERT_NE(qobject_cast<TfmStockForm*>(seen.data()), nullptr);
        seen->close();
    });
    EXPECT_EQ(Open(drmModal), nullptr);
    EXPECT_TRUE(area->subWindowList().isEmpty());
    ProcessDeferredDeletes();
    EXPECT_TRUE(seen.isNull());
    EXPECT_EQ(ConsoleModulesList().GetCount(), before);
}

TEST_F(ConsoleWindows, EmbeddedFormFillsItsParent) {
    QWidget parent;
    parent.resize(300, 200);
    // A child counts as visible only when its parents are shown, so without this the visibility
    // check on the form would fail.
    parent.show();
    TQzContents contents;
    TCustomQzDocumentNode* node =
        contents.GetRootNode()->AddModule(nullptr, S("Остатки"), QString(), drmMDIChild);
    node->SetModuleName(S("TfmStockForm.class"));
    TQzParams params;
    // The parent widget travels as a variant parameter under this name. It outweighs the MDI mode
    // of the node: the form becomes a child of the widget and the area stays empty.
    params
        .CreateParamEx(TFieldType::ftVariant, S("_ModuleFormParent_"), QString(), QString(), 0,
                       TParamType::ptInput)
        ->SetValue(Variant::FromQObject(&parent));
    TQzRunnerSupportOptions options;
    EXPECT_EQ(GetConsoleModuleRunner(node, &params, options)->Run(node, &params, mfsDefault, rpmDefault),
              nullptr);

    // The run returns null here, so the form is found through its parent, which also owns it and
    // frees it at the end of the test.
    auto* form = parent.findChild<TfmStockForm*>();
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(form->isWindow());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->windowTitle(), S(""));
    EXPECT_EQ(form->geometry(), parent.rect());
    // No events are processed before the next check. A shown widget gets its resize event at once,
    // and the form has to follow within it, from 300 by 200 to 360 by 240.
    parent.resize(360, 240);
    EXPECT_EQ(form->geometry(), QRect(0, 0, 360, 240));
    EXPECT_TRUE(area->subWindowList().isEmpty());
}

TEST_F(ConsoleWindows, PlacementIsRestoredOnTheNextOpen) {
    {
        // The module is held only inside the block, so the second opening below starts without a
        // handle left from the first.
        const std::shared_ptr<IConsoleModule> module = Open(drmMDIChild);
        QMdiSubWindow* subWindow = SubWindowOf(module->GetForm());
        subWindow->setGeometry(30, 40, 500, 350);
        subWindow->close();
        ProcessDeferredDeletes();
    }
    TMemIniFile ini(forms.PlacementIni());
    // The section is the module name with its ".class" ending. Left is the 30 and Width the 500
    // given to setGeometry above, so it is the sub-window that is stored and not the form inside
    // it.
    EXPECT_EQ(ini.ReadString(S("TfmStockForm.class"), S("<P>.Left"), QString()), S("30"));
    EXPECT_EQ(ini.ReadString(S("TfmStockForm.class"), S("<P>.Width"), QString()), S("500"));
    EXPECT_EQ(ini.ReadString(S("TfmStockForm.class"), S("<P>.WindowState"), QString()), S("wsNormal"));

    const std::shared_ptr<IConsoleModule> module = Open(drmMDIChild);
    EXPECT_EQ(SubWindowOf(module->GetForm())->geometry(), QRect(30, 40, 500, 350));
}

// Closed maximised, a window keeps the place it had before: opened again it comes maximised, and
// restored it takes that place, not the whole work area.
TEST_F(ConsoleWindows, AMaximisedWindowKeepsItsPlaceForRestoring) {
    {
        const std::shared_ptr<IConsoleModule> module = Open(drmMDIChild);
        QMdiSubWindow* subWindow = SubWindowOf(module->GetForm());
        subWindow->setGeometry(30, 40, 500, 350);
        // Maximised only after the normal place is set. From here on the current geometry is that
        // of the work area, so the stored width of 500 can only come from the normal geometry.
        subWindow->showMaximized();
        subWindow->close();
        ProcessDeferredDeletes();
    }
    TMemIniFile ini(forms.PlacementIni());
    EXPECT_EQ(ini.ReadString(S("TfmStockForm.class"), S("<P>.Width"), QString()), S("500"));
    EXPECT_EQ(ini.ReadString(S("TfmStockForm.class"), S("<P>.WindowState"), QString()), S("wsMaximized"));

    const std::shared_ptr<IConsoleModule> module = Open(drmMDIChild);
    QMdiSubWindow* subWindow = SubWindowOf(module->GetForm());
    EXPECT_TRUE(subWindow->isMaximized());
    subWindow->showNormal();
    EXPECT_EQ(subWindow->geometry(), QRect(30, 40, 500, 350));

    // Kept normal, but opened while another window is maximised: it comes maximised in that
    // one's place, and restored it takes its own.
    subWindow->close();
    ProcessDeferredDeletes();
    auto* other = area->addSubWindow(new QWidget);
    other->show();
    other->showMaximized();
    const std::shared_ptr<IConsoleModule> again = Open(drmMDIChild);
    QMdiSubWindow* reopened = SubWindowOf(again->GetForm());
    // Must hold before going on: restoring a window that was never maximised would prove nothing
    // about the place it kept.
    ASSERT_TRUE(reopened->isMaximized());
    reopened->showNormal();
    EXPECT_EQ(reopened->geometry(), QRect(30, 40, 500, 350));
}

// A window placed beyond the work area (a placement kept on a larger screen, or Qt's placement
// beside the windows already open) comes inside it, smaller where it must be.
TEST_F(ConsoleWindows, ADocumentWindowOpensInsideTheWorkArea) {
    {
        const std::shared_ptr<IConsoleModule> module = Open(drmMDIChild);
        // Fits the large window, but not the 640 by 420 set below: the right edge lies at 800 and
        // the bottom at 550. The window must move left and up to be inside.
        SubWindowOf(module->GetForm())->setGeometry(300, 200, 500, 350);
        SubWindowOf(module->GetForm())->close();
        ProcessDeferredDeletes();
    }
    main.resize(640, 420);
    // Lets the layout hand the new size on to the area before its viewport is measured.
    QCoreApplication::processEvents();
    const QRect inside = area->viewport()->rect();
    const std::shared_ptr<IConsoleModule> first = Open(drmMDIChild);
    // The first window stays open, so the second one opens beside it and not into an empty area.
    const std::shared_ptr<IConsoleModule> second = Open(drmMDIChild);
    for (const auto& module : {first, second}) {
        const QRect place = SubWindowOf(module->GetForm())->geometry();
        EXPECT_TRUE(inside.contains(place)) << place.x() << ',' << place.y() << ' ' << place.width() << 'x'
                                            << place.height() << " in " << inside.width() << 'x' << inside.height();
    }
}

TEST_F(ConsoleWindows, TopLevelPlacementIsRestoredToo) {
    {
        const std::shared_ptr<IConsoleModule> module = Open(drmNormal);
        QWidget* form = module->GetForm();
        ASSERT_TRUE(form->isWindow());
        // For a top-level window this rectangle leaves out the title bar and borders, and the
        // geometry read back at the end is measured in the same way.
        form->setGeometry(120, 90, 460, 300);
        form->close();
        ProcessDeferredDeletes();
    }
    const std::shared_ptr<IConsoleModule> module = Open(drmNormal);
    EXPECT_EQ(module->GetForm()->geometry(), QRect(120, 90, 460, 300));
}

TEST_F(ConsoleWindows, WindowMenuOfATopLevelFormIsItsContextMenu) {
    const std::shared_ptr<IConsoleModule> module = Open(drmMDIChild);
    // The cast checks nothing at run time, so the instance behind the module must really be a
    // TCustomQzModule.
    auto* object = static_cast<TCustomQzModule*>(module->GetObjectInstance());
    object->SetStayOnTop(true);
    QWidget* form = module->GetForm();
    ASSERT_TRUE(form->isWindow());
    QList<QAction*> entries;
    // Queued first, as the menu runs its own event loop inside sendEvent. The entries are copied
    // before the menu is closed; if no menu comes up, the list stays empty and the comparison
    // fails.
    QTimer::singleShot(0, [&entries] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            entries = menu->actions();
            menu->close();
        }
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), form->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(form, &event);
    EXPECT_EQ(entries, QList<QAction*>{object->StayOnTopItem()});
}

} // namespace
