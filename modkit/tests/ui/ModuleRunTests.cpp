// Running modules through their runners with a form host that only records: what each run mode
// asks of the desktop, the "Stay on Top" entry, embedding, ".class" names, the form's icon and
// placement section, and handler modules over a form event handler.

#include "support/FakeConsole.h"
#include "support/ModKitFakes.h"
#include "support/TestForms.h"

#include <catalog/QzContents.h>
#include <corelib/BitmapResources.h>
#include <corelib/PropertyTable.h>
#include <modkit/QzHandlerModules.h>

#include <QAction>
#include <QPointer>
#include <gtest/gtest.h>

namespace {

QString S(const char* text) {
    return QString::fromUtf8(text);
}

struct ModuleRun : ::testing::Test {
    // The hook collects the forms the host reports, so that the destructor can free them. It
    // captures this and is set once the members, host among them, have been built.
    ModuleRun() {
        host->onShow = [this](QWidget* form) { shown.push_back(form); };
    }
    // The body runs before the members are destroyed, so the forms go while the console, host
    // scope and contents still exist. A form that a test has already deleted reads as null through
    // its QPointer, and deleting null does nothing.
    ~ModuleRun() override {
        for (const QPointer<QWidget>& form : shown)
            delete form.data();
    }

    // The mode given here takes part in choosing the runner only; the mode a run really uses is
    // passed to Run, so even a modal run by name starts from a drmMDIChild runner.
    std::shared_ptr<IConsoleModuleRunner> RunnerFor(const QString& name) {
        TQzRunnerSupportOptions options;
        return GetConsoleModuleRunner(name, drmMDIChild, nullptr, options);
    }
    std::shared_ptr<IConsoleModule> RunByName(const QString& name, TDocumentRunMode mode,
                                              TQzParams* params = nullptr) {
        return RunnerFor(name)->Run(name, S("Остатки"), mode, params);
    }
    // The mode becomes the node's own run mode, which counts as long as the run keeps the
    // mfsDefault style. The module name is set afterwards and leads to the same form class as the
    // runs by name.
    TCustomQzDocumentNode* StockNode(TDocumentRunMode mode = drmMDIChild) {
        TCustomQzDocumentNode* node =
            contents.GetRootNode()->AddModule(nullptr, S("Остатки"), QString(), mode);
        node->SetModuleName(S("TfmStockForm.class"));
        return node;
    }
    // The parameters go both to the lookup of the runner and to the run itself, so a form parent
    // named in them is known at either step.
    std::shared_ptr<IConsoleModule> RunNode(TCustomQzDocumentNode* node, TQzParams* params,
                                            TQzRunModuleFormStyle style = mfsDefault) {
        TQzRunnerSupportOptions options;
        return GetConsoleModuleRunner(node, params, options)->Run(node, params, style, rpmDefault);
    }
    // The cast is unchecked: use it only on a non-null result whose object really derives from
    // TCustomQzModule.
    static TCustomQzModule* ModuleOf(const std::shared_ptr<IConsoleModule>& module) {
        return static_cast<TCustomQzModule*>(module->GetObjectInstance());
    }

    ConsoleScope console;
    FormsScope forms;
    // Declared before hostScope, which is initialised from it; swapping the two would hand over a
    // pointer that is not built yet.
    std::shared_ptr<RecordingFormHost> host = std::make_shared<RecordingFormHost>();
    FormHostScope hostScope{host};
    TQzContents contents;
    // Weak pointers, because a form may be deleted by the test itself, or along with a parent,
    // before the fixture ends.
    std::vector<QPointer<QWidget>> shown;
};

TEST_F(ModuleRun, CombinedModeOffersStayOnTopAndSwitchesBack) {
    const std::shared_ptr<IConsoleModule> module = RunByName(S("TfmStockForm.class"), drmMDIChild);
    ASSERT_NE(module, nullptr);
    auto* form = qobject_cast<TfmStockForm*>(module->GetForm());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->Module(), module);
    // The log keeps the order of the calls: the menu entry is made first, then the style is
    // applied, and the form is shown last.
    EXPECT_EQ(host->log, (QStringList{S("menu StockForm Stay on Top"), S("style StockForm MDIChild"),
                                      S("show StockForm")}));
    QAction* item = ModuleOf(module)->StayOnTopItem();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->data().toInt(), 100);
    EXPECT_TRUE(item->isCheckable());
    EXPECT_FALSE(item->isChecked());

    // Cleared so that the next check sees just the calls of the switch and none of those from the
    // run.
    host->log.clear();
    ModuleOf(module)->SetStayOnTop(true);
    // Going on top is a style change alone, while the way back below hides the form, restyles it
    // and shows it again.
    EXPECT_EQ(host->log, QStringList{S("style StockForm StayOnTop")});
    EXPECT_TRUE(item->isChecked());
    // Asking for the state the form is in changes nothing.
    ModuleOf(module)->SetStayOnTop(true);
    // The log was not cleared since the first switch, so one entry means that the repeated call
    // reached the host with nothing.
    EXPECT_EQ(host->log.size(), 1);

    host->log.clear();
    // Triggering a checkable action flips its check mark first, so the checked entry becomes
    // unchecked and the module has to follow it back to the MDI child style.
    item->trigger();
    EXPECT_EQ(host->log,
              (QStringList{S("hide StockForm"), S("style StockForm MDIChild"), S("show StockForm")}));
    EXPECT_FALSE(item->isChecked());
    EXPECT_FALSE(ModuleOf(module)->StayOnTop());
}

TEST_F(ModuleRun, FormThatMayNotGoOnTopGetsNoEntry) {
    TCustomQzDocumentNode* node = StockNode(drmStayOnTop);
    // The node's run mode asks for a window on top; the form does not allow the switch.
    ConsoleModulesList().OnAfterCreateForm = [](QWidget* form) {
        // Set in the hook because whether the entry exists is settled during the run, before the
        // test gets hold of the form.
        static_cast<TfmStockForm*>(form)->state->allowStayOnTop = false;
    };
    const std::shared_ptr<IConsoleModule> module = RunNode(node, nullptr);
    // The modules list is shared by the tests, so the hook is taken out before the first ASSERT,
    // which could leave the test early and let the hook change forms of later tests.
    ConsoleModulesList().OnAfterCreateForm = nullptr;
    ASSERT_NE(module, nullptr);
    // The forbidden switch removes the menu line only; the node's mode still puts the form on top.
    EXPECT_EQ(host->log, (QStringList{S("style StockForm StayOnTop"), S("show StockForm")}));
    EXPECT_EQ(ModuleOf(module)->StayOnTopItem(), nullptr);
}

TEST_F(ModuleRun, ModalRunsReturnNothing) {
    // Null is the normal result of a modal run, not a failure; the log is what proves that the
    // form was run, with one modal entry in place of the style and show entries.
    EXPECT_EQ(RunByName(S("TfmStockForm.class"), drmModal), nullptr);
    EXPECT_EQ(host->log, QStringList{S("modal StockForm")});

    // The form style of the run wins over the node's own mode.
    host->log.clear();
    EXPECT_EQ(RunNode(StockNode(drmMDIChild), nullptr, mfsModal), nullptr);
    EXPECT_EQ(host->log, QStringList{S("modal StockForm")});
    // A modal document form has the window menu as its only title-bar button.
    auto* form = qobject_cast<TfmStockForm*>(shown.back().data());
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(form->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(form->windowFlags() & Qt::WindowSystemMenuHint);
}

TEST_F(ModuleRun, EmbeddedFormIsOwnedByItsParent) {
    QWidget parent;
    parent.setObjectName(S("Host"));
    TQzParams params;
    // The parent travels as an ordinary run parameter under this reserved name, with the widget
    // held in a variant as a QObject.
    params
        .CreateParamEx(TFieldType::ftVariant, S("_ModuleFormParent_"), QString(), QString(), 0,
                       TParamType::ptInput)
        ->SetValue(Variant::FromQObject(&parent));
    // Taken before the run, because the run hands back no module to look at and the count is the
    // only sign that one is alive.
    const int before = ConsoleModulesList().GetCount();
    EXPECT_EQ(RunNode(StockNode(), &params), nullptr);
    EXPECT_EQ(host->log, (QStringList{S("embed StockForm in Host"), S("show StockForm")}));
    // The form keeps its module alive.
    EXPECT_EQ(ConsoleModulesList().GetCount(), before + 1);
    // Deleting the form must release the module it held, which brings the count back to its
    // starting value.
    delete shown.back().data();
    EXPECT_EQ(ConsoleModulesList().GetCount(), before);
}

TEST_F(ModuleRun, ParentThatIsNoLiveWidgetIsRefused) {
    TQzParams params;
    TQzParam* parent = params.CreateParamEx(TFieldType::ftVariant, S("_ModuleFormParent_"), QString(),
                                            QString(), 0, TParamType::ptInput);
    parent->SetValue(Variant(0x00402A10)); // a number is no window here
    try {
        // Reaching the line after this one means that the number was accepted; FAIL then ends the
        // test.
        RunNode(StockNode(), &params);
        FAIL() << "a number taken as a window";
    } catch (const EQzModuleError& e) {
        EXPECT_EQ(e.Message(), S("Ошибка запуска \"TfmStockForm.class\"! Окно, в которое встраивается форма "
                                 "модуля, недоступно."));
    }
    {
        // The widget dies at the end of this block while the parameter still refers to it, so the
        // next run gets an object that was a window and no longer is.
        auto gone = std::make_unique<QWidget>();
        parent->SetValue(Variant::FromQObject(gone.get()));
    }
    EXPECT_THROW(RunNode(StockNode(), &params), EQzModuleError);
    // Covers both refused runs: the parent is checked before the host is asked for anything, so no
    // half-opened form is left behind.
    EXPECT_TRUE(host->log.isEmpty());

    // Null names no parent: the form opens as usual (the runner answers no module for a run
    // that names a parent at all).
    parent->SetValue(Variant::Null());
    EXPECT_EQ(RunNode(StockNode(), &params), nullptr);
    EXPECT_EQ(host->log, (QStringList{S("menu StockForm Stay on Top"), S("style StockForm MDIChild"),
                                      S("show StockForm")}));
}

// A module that makes no form.
class FormlessModule : public TCustomQzModule {
protected:
    // Null here stands for a module with nothing to show; the run must then answer null and leave
    // the host alone instead of working on a missing form.
    QWidget* CreateModuleForm() override { return nullptr; }
};

TEST_F(ModuleRun, ModuleWithoutFormRunsToNothing) {
    TestRunner runner(S(".nof"));
    // The runner is given its module class directly, so the test depends on no registered form
    // class.
    runner.moduleClass = ModuleClassOf<FormlessModule>(S("FormlessModule"));
    EXPECT_EQ(runner.Run(S("report.nof"), S("Отчёт"), drmMDIChild, nullptr), nullptr);
    EXPECT_TRUE(host->log.isEmpty());
}

TEST_F(ModuleRun, ClassNamesIgnoreCaseAndMustBeRegistered) {
    // Both the class name and the extension are written in another case than in the registration
    // and must still find the form.
    const std::shared_ptr<IConsoleModule> module = RunByName(S("tfmstockform.CLASS"), drmMDIChild);
    ASSERT_NE(module, nullptr);
    EXPECT_NE(qobject_cast<TfmStockForm*>(module->GetForm()), nullptr);
    try {
        RunByName(S("TfmMissing.class"), drmMDIChild);
        FAIL() << "an unregistered form class";
    } catch (const EClassNotFound& e) {
        // The message names the class without the ".class" ending, so the extension is cut off
        // before the lookup.
        EXPECT_EQ(e.Message(), S("Класс TfmMissing не найден"));
    }
}

TEST_F(ModuleRun, FormOutsideTheDocumentFormsKnowsNoModule) {
    const std::shared_ptr<IConsoleModule> module = RunByName(S("TfmPlainForm.class"), drmNormal);
    ASSERT_NE(module, nullptr);
    // A QPointer turns null when its widget is deleted, which lets the last check tell whether the
    // form survived its module.
    QPointer<QWidget> form = module->GetForm();
    ASSERT_NE(qobject_cast<TfmPlainForm*>(form.data()), nullptr);
    // A drmNormal run of this form logs neither a style nor a menu entry, just the show.
    EXPECT_EQ(host->log, QStringList{S("show PlainForm")});
    // The form is the desktop's: it outlives its module.
    const int before = ConsoleModulesList().GetCount();
    const_cast<std::shared_ptr<IConsoleModule>&>(module).reset();
    EXPECT_EQ(ConsoleModulesList().GetCount(), before - 1);
    EXPECT_FALSE(form.isNull());
}

TEST_F(ModuleRun, FormTakesTheNodesIconAndSection) {
    TCustomQzDocumentNode* node = StockNode();
    auto section = [](const std::shared_ptr<IConsoleModule>& module) {
        // Valid for stock forms only, since the cast is unchecked; the section is the name under
        // which the form stores its placement.
        return static_cast<TfmStockForm*>(module->GetForm())->PropsStorage().Section();
    };
    // Both sides are brought to one pixel format, because images are compared with their format
    // and equal pictures in different formats would differ.
    auto icon = [](const std::shared_ptr<IConsoleModule>& module) {
        return module->GetForm()->windowIcon().pixmap(16, 16).toImage().convertToFormat(
            QImage::Format_ARGB32);
    };
    // The picture expected for a node that has no image index of its own.
    const QImage normalView = FindBitmapResource(S("Qz_NORMALVIEW")).convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(normalView.isNull());

    const std::shared_ptr<IConsoleModule> byNode = RunNode(node, nullptr);
    // A run from a node keys the placement by the node's ID, so two nodes with the same form class
    // keep separate placements. The run by name at the end has no node and uses the module name.
    EXPECT_EQ(section(byNode), GUIDToString(node->ID()));
    EXPECT_EQ(icon(byNode), normalView);

    QImage red(16, 16, QImage::Format_ARGB32);
    red.fill(Qt::red);
    contents.GetRootNode()->GetImages()->Add(red);
    // The image just added is the first in the list, hence index 0; the next run must pick it up
    // from the node.
    node->SetImageIndex(0);
    // One pixel from the middle is enough, as the whole image has a single colour.
    EXPECT_EQ(icon(RunNode(node, nullptr)).pixel(8, 8), QColor(Qt::red).rgba());

    EXPECT_EQ(section(RunByName(S("TfmStockForm.class"), drmMDIChild)), S("TfmStockForm.class"));
}

TEST_F(ModuleRun, StateComesFromTheFormsStateObject) {
    ConsoleModulesList().OnAfterCreateForm = [](QWidget* form) {
        StateObject* state = static_cast<TfmStockForm*>(form)->state;
        state->readOnly = true;
        state->statusText = S("Записей: 3");
        // One action is marked so that the comparison below can demand exactly this set, with no
        // other bit switched on.
        state->notHandled.set(19);
    };
    const std::shared_ptr<IConsoleModule> module = RunByName(S("TfmStockForm.class"), drmMDIChild);
    ConsoleModulesList().OnAfterCreateForm = nullptr;
    TCustomQzModule* object = ModuleOf(module);
    // The hook does not touch the active and bof flags, so these two show the state object's
    // initial values coming through unchanged.
    EXPECT_TRUE(object->GetActive());
    EXPECT_FALSE(object->GetBof());
    EXPECT_TRUE(object->GetReadOnly());
    EXPECT_TRUE(object->GetAllowStayOnTop());
    EXPECT_EQ(object->GetStatusText(), S("Записей: 3"));
    TConsoleActions notHandled;
    notHandled.set(19);
    EXPECT_EQ(object->GetNotHandledActions(), notHandled);
    // Executing asked the console for the state of its actions.
    EXPECT_EQ(console.console->lastUpdateSender, object);
}

// --- Handler modules ---

struct HandlerModuleRun : ModuleRun {
    // Must stand before handler, whose initialiser calls For on it. Handlers are found by the
    // form's class name, so the one made here serves the stock forms these tests run.
    HandlerScope handlers;
    std::shared_ptr<FakeFormHandler> handler = handlers.For(S("TfmStockForm"));
};

TEST_F(HandlerModuleRun, HandlerAnswersForTheFormAndGetsTheRunParameters) {
    // The form's own state object answers false for bof and true for the switch, as the tests
    // above show, so the opposite values prove that the handler is the one asked.
    handler->state->bof = true;
    handler->state->allowStayOnTop = false;
    // The handler knows this parameter but has no value for it, while the run brings a value for
    // it and also a second parameter the handler lacks. Both must arrive: one is filled in, the
    // other added.
    handler->params.CreateParamEx(TFieldType::ftString, S("Склад"), QString(), QString(), 0,
                                  TParamType::ptInput);
    TQzParams run;
    run.CreateParamEx(TFieldType::ftString, S("Склад"), QString(), QString(), 0, TParamType::ptInput)
        ->SetValue(Variant(S("Главный")));
    run.CreateParamEx(TFieldType::ftInteger, S("Год"), QString(), QString(), 0, TParamType::ptInput)
        ->SetValue(Variant(2024));
    QString seenAtShow;
    // Replaces the fixture's hook, so it has to collect the form itself or the destructor would
    // not free it. The values are read at this moment to prove that they reach the handler before
    // the form is shown.
    host->onShow = [&](QWidget* form) {
        shown.push_back(form);
        seenAtShow = handler->params.ParamByName(S("Склад"))->AsString() + u'/' +
                     handler->params.ParamByName(S("Год"))->AsString();
    };
    const std::shared_ptr<IConsoleModule> module = RunByName(S("TfmStockForm.class"), drmMDIChild, &run);
    EXPECT_EQ(seenAtShow, S("Главный/2024"));
    auto* object = static_cast<TQzHandlerModule*>(ModuleOf(module));
    EXPECT_EQ(object->GetHandler(), handler);
    EXPECT_TRUE(object->GetBof());
    EXPECT_TRUE(object->GetActive());
    // The handler forbids the switch: no entry, an MDI child.
    EXPECT_EQ(host->log, (QStringList{S("style StockForm MDIChild"), S("show StockForm")}));

    TConsoleActions enabled, visible;
    // All bits start set, so a cleared bit 19 can only come from the handler's update.
    enabled.set();
    visible.set();
    object->UpdateActionsState(enabled, visible);
    EXPECT_FALSE(enabled.test(19));
    EXPECT_FALSE(visible.test(19));

    Variant params;
    bool handled = false;
    // The handler is told of the action but does not take it, so the flag stays false; the user
    // event after it is taken and turns the same flag true.
    object->ActionExecute(19, params, handled);
    EXPECT_FALSE(handled);
    object->UserEventExecute(nullptr, 5, params, handled);
    EXPECT_TRUE(handled);
    EXPECT_EQ(handler->log, (QStringList{S("update"), S("action 19"), S("event 5")}));

    // The handler's changes refresh the console's actions.
    const int updates = console.console->updates;
    handler->changed();
    handler->dataChanged();
    EXPECT_EQ(console.console->updates, updates + 2);
}

TEST_F(HandlerModuleRun, AddToFavouritesNamesTheEntryAndJoinsTheFormsParameters) {
    handler->favouriteCaption = S("Мои остатки");
    const std::shared_ptr<IConsoleModule> module = RunByName(S("TfmStockForm.class"), drmMDIChild);
    // These values are added after the run, so the action has to read the handler's parameters at
    // the moment it executes.
    handler->params
        .CreateParamEx(TFieldType::ftString, S("Склад"), QString(), QString(), 0, TParamType::ptInput)
        ->SetValue(Variant(S("Главный")));
    handler->params
        .CreateParamEx(TFieldType::ftString, S("Период"), QString(), QString(), 0, TParamType::ptInput)
        ->SetValue(Variant(S("2024")));
    handler->params
        .CreateParamEx(TFieldType::ftString, S("Отдел"), QString(), QString(), 0, TParamType::ptInput)
        ->SetValue(Variant(S("Сбыт")));

    TQzParams entry;
    entry.CreateParamEx(TFieldType::ftString, S("Caption"), QString(), QString(), 0, TParamType::ptInput)
        ->SetValue(Variant(S("Остатки")));
    // Marked with poFavorities, so the form's current value replaces "старый". "Период" below
    // lacks the mark and keeps "2023" although the handler has "2024", and "Отдел", missing from
    // the entry, is added.
    entry
        .CreateParamEx(TFieldType::ftString, S("Склад"), QString(), QString(), poFavorities,
                       TParamType::ptInput)
        ->SetValue(Variant(S("старый")));
    entry.CreateParamEx(TFieldType::ftString, S("Период"), QString(), QString(), 0, TParamType::ptInput)
        ->SetValue(Variant(S("2023")));
    // The entry goes in as one packed variant, and the action writes its changes back into that
    // same variant, which is why it is unpacked again afterwards.
    Variant packed = PackageParams(entry);
    bool handled = false;
    ModuleOf(module)->ActionExecute(51, packed, handled);

    TQzParams result;
    UnpackParams(packed, result);
    // The handler is given the old caption and answers with its own, so the log shows "Остатки"
    // while the entry ends up as "Мои остатки".
    EXPECT_EQ(handler->log.last(), S("favourite Остатки"));
    EXPECT_EQ(result.ParamByName(S("Caption"))->AsString(), S("Мои остатки"));
    EXPECT_EQ(result.ParamByName(S("Склад"))->AsString(), S("Главный")); // a favourites parameter
    EXPECT_EQ(result.ParamByName(S("Период"))->AsString(), S("2023"));   // kept as the entry has it
    EXPECT_EQ(result.ParamByName(S("Отдел"))->AsString(), S("Сбыт"));    // added

    // A list whose first value is no text is left as it came.
    TQzParams numbers;
    numbers.CreateParamEx(TFieldType::ftInteger, S("N"), QString(), QString(), 0, TParamType::ptInput)
        ->SetValue(Variant(7));
    Variant other = PackageParams(numbers);
    handler->log.clear();
    ModuleOf(module)->ActionExecute(51, other, handled);
    EXPECT_TRUE(handler->log.isEmpty());
    TQzParams back;
    UnpackParams(other, back);
    // Must hold before the first item is read.
    ASSERT_EQ(back.Count(), 1);
    EXPECT_EQ(back.Items(0)->Value().ToInt(), 7);
}

TEST_F(HandlerModuleRun, FormWithoutHandlerIsAPlainModule) {
    // Takes the place of the fixture's lookup until the test ends, so the handler made there is
    // not found.
    HandlerScope none; // a lookup that knows no handler for the form
    const std::shared_ptr<IConsoleModule> module = RunByName(S("TfmStockForm.class"), drmMDIChild);
    // The module class stays the same without a handler, so callers have to expect null from
    // GetHandler.
    auto* object = static_cast<TQzHandlerModule*>(ModuleOf(module));
    EXPECT_EQ(object->GetHandler(), nullptr);
    // The state object of the form answers.
    EXPECT_TRUE(object->GetActive());
    EXPECT_TRUE(object->GetAllowStayOnTop());
    Variant params;
    bool handled = false;
    object->ActionExecute(19, params, handled); // nobody to take it
    EXPECT_FALSE(handled);
}

TEST_F(HandlerModuleRun, HandlerDecidesWhetherTheFormMayClose) {
    const std::shared_ptr<IConsoleModule> module = RunByName(S("TfmStockForm.class"), drmMDIChild);
    // Held weakly, because closing may delete the form.
    QPointer<QWidget> form = module->GetForm();
    handler->allowClose = false;
    EXPECT_FALSE(form->close());
    EXPECT_EQ(handler->log, QStringList{S("check save")});
    handler->allowClose = true;
    EXPECT_TRUE(form->close());
    // The log runs on over both attempts: the save check comes each time, but "close" follows only
    // the attempt that was allowed.
    EXPECT_EQ(handler->log, (QStringList{S("check save"), S("check save"), S("close")}));
}

} // namespace
