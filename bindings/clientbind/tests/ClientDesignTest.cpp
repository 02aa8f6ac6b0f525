// ClientBind's design-time side: nothing of it while the package is only loaded; the palette,
// the editors and the streamed classes once a designer runs the deferred registrations; and in
// a form designer offscreen, the speed form's verbs, the shortcut verb without an action list,
// the chart field editor and the dialog with two lists of components.

#include <bindings/testing/PackageScripts.h>

#include "support/ClientSite.h"
#include "support/DesignTesting.h"

#include <clientbind/QzDualF.h>
#include <clientkit/QzChartEx.h>
#include <clientkit/SpeedForm.h>
#include <coreui/QzDialogAnswers.h>
#include <designer/FormDesigner.h>
#include <designer/ScriptForm.h>
#include <script/ScriptDesign.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QMenu>
#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// The value comes from a macro defined outside this source; QStringLiteral needs it to expand to a
// plain string literal.
const QString kPackage = QStringLiteral(CLIENTBIND_PACKAGE);

// Gathers the class names from the pages called "designdesk", in the order the palette holds them.
// The order matters because the first test compares the result with kPalette as a whole list.
// Names that start with "TTest" are dropped since the test package puts its own classes on the
// same page.
QStringList DesignDesk() {
    QStringList classes;
    for (const TPalettePage& page : DesignPalette())
        if (page.page == QStringLiteral("designdesk"))
            for (const QString& name : page.classes)
                if (!name.startsWith(QStringLiteral("TTest"))) classes << name; // the test form's own
    return classes;
}

// Each test starts with the package loaded but its design-time registrations still pending. A test
// then either runs them itself or calls Design(), which also opens a form.
class ClientDesign : public TPackageScriptTest<> {
protected:
    void SetUp() override {
        // The test form's own package first: registering it runs the deferred registrations.
        RegisterDesignTestPackage();
        // Loaded after the test package, whose registration runs whatever is deferred at that
        // moment. In the other order this package's registrations would run too, and the first
        // test could not see them absent.
        LoadScriptPackage(kPackage);
    }
    void TearDown() override { UnloadScriptPackage(); }
    // A new form in a designer, the package's design-time side registered as a designer asks.
    void Design() {
        // Has to come before any InsertObject of a package class, because FindDesignClass knows
        // none of them until the registrations have run.
        ScriptRegistry().RunInstantRegistrations();
        m_designer = std::make_unique<TFormDesigner>();
        m_designer->NewForm(QStringLiteral("TTestForm"));
    }
    // Null until Design() is called. As a fixture member it is destroyed only after TearDown has
    // unloaded the package, so a test that needs the form gone earlier resets it itself.
    std::unique_ptr<TFormDesigner> m_designer;
};

// Keep these in palette order: the comparison with DesignDesk() is exact, so a new, missing or
// moved palette class fails the first test.
const char* const kPalette[] = {"TQzFormEventHandler", "TQzGroupBox",       "TSpeedForm",
                                "TQzActionShortcuts",  "TQzChartTemplates", "TQzFilterDialog",
                                "TQzEnterTab"};
// Classes that can be looked up by name but are not on the "designdesk" page; the exact comparison
// with kPalette would fail if one appeared there. Their order has no meaning, as each is looked up
// separately.
const char* const kStreamed[] = {"TQzDataSetsOrderItem",
                                 "TQzDataSetsOrderCollection",
                                 "THighlightOptions",
                                 "TTaskBarForm",
                                 "TQzScheme",
                                 "TQzChartLegend",
                                 "TQzChartMarks",
                                 "TQzChartDataFields",
                                 "TQzChartTemplatesItem",
                                 "TQzChartTemplatesItems"};

TEST_F(ClientDesign, RegisteredOnlyWhenTheDesignerAsksAndWithdrawnWithThePackage) {
    // Run both before registration and after unloading, so the two states are held to the same
    // checks.
    const auto nothingRegistered = [] {
        for (const char* name : kPalette)
            EXPECT_EQ(FindDesignClass(QString::fromLatin1(name)), nullptr) << name;
        for (const char* name : kStreamed)
            EXPECT_EQ(FindDesignClass(QString::fromLatin1(name)), nullptr) << name;
        EXPECT_EQ(FindComponentEditor(QStringLiteral("TSpeedForm")), nullptr);
        EXPECT_EQ(FindComponentEditor(QStringLiteral("TQzActionShortcuts")), nullptr);
        EXPECT_EQ(FindPropertyEditor(QStringLiteral("String"), QStringLiteral("TQzChartDataFields"),
                                     QStringLiteral("Labels")),
                  nullptr);
    };
    nothingRegistered();

    ScriptRegistry().RunInstantRegistrations();
    QStringList palette;
    for (const char* name : kPalette)
        palette << QString::fromLatin1(name);
    EXPECT_EQ(DesignDesk(), palette);
    for (const char* name : kStreamed)
        EXPECT_NE(FindDesignClass(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_NE(FindComponentEditor(QStringLiteral("TSpeedForm")), nullptr);
    EXPECT_NE(FindComponentEditor(QStringLiteral("TQzActionShortcuts")), nullptr);
    for (const char* property : {"Labels", "Series", "XValues", "YValues"})
        EXPECT_NE(FindPropertyEditor(QStringLiteral("String"), QStringLiteral("TQzChartDataFields"),
                                     QString::fromLatin1(property)),
                  nullptr)
            << property;
    // A String property of the same class without an editor: registration goes by property name,
    // not by the whole class or the String type.
    EXPECT_EQ(FindPropertyEditor(QStringLiteral("String"), QStringLiteral("TQzChartDataFields"),
                                 QStringLiteral("EndValues")),
              nullptr);

    // TearDown unloads again after this, so the call must also work when the package is already
    // gone.
    UnloadScriptPackage();
    nothingRegistered();
    EXPECT_TRUE(DesignDesk().isEmpty());
}

// Verb 0 is a toggle and its caption names the next step: "Roll Up" while the style is dsWindow,
// "Open" while it is dsIcon.
TEST_F(ClientDesign, SpeedFormVerbsSwitchTheStyleAndMarkTheFormChanged) {
    Design();
    const QString name = m_designer->InsertObject(QStringLiteral("TSpeedForm"), QString(), QPoint(16, 16));
    auto* speed = qobject_cast<TSpeedForm*>(m_designer->WidgetOf(name));
    ASSERT_NE(speed, nullptr);
    EXPECT_EQ(m_designer->ComponentVerbs(name),
              QStringList({QStringLiteral("Roll Up"), QStringLiteral("Show Modal...")}));

    // Created after the insertion, so the count covers only what the verbs do.
    QSignalSpy changed(m_designer.get(), &TFormDesigner::Changed);
    m_designer->RunVerb(name, 0);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(speed->Style(), TSpeedForm::dsIcon);
    EXPECT_EQ(speed->size(), QSize(TSpeedForm::IconSize, TSpeedForm::IconSize));
    EXPECT_EQ(m_designer->Property(name, QStringLiteral("Style")).ToInt(), int(TSpeedForm::dsIcon));
    // The style is streamed as its number, and the rolled-up state is written to the form text
    // rather than left out.
    EXPECT_TRUE(WriteFormText(m_designer->Form()).contains(QStringLiteral("Style = 0")));
    EXPECT_EQ(m_designer->ComponentVerbs(name).value(0), QStringLiteral("Open"));

    m_designer->RunVerb(name, 0);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(speed->Style(), TSpeedForm::dsWindow);
    EXPECT_EQ(speed->size(), QSize(TSpeedForm::DefaultWidth, TSpeedForm::DefaultHeight));
    EXPECT_EQ(m_designer->ComponentVerbs(name).value(0), QStringLiteral("Roll Up"));

    // "Show Modal..." shows the dialog and changes nothing of the form.
    bool shown = false;
    // Queued before the verb runs, because RunVerb does not return until the dialog closes. The
    // zero timer fires inside the dialog's own event loop, records that the form is visible and
    // closes it; without it the test would hang. Capturing shown by reference works since it
    // outlives that call.
    QTimer::singleShot(0, speed, [speed, &shown] {
        shown = speed->Form() && speed->Form()->isVisible();
        speed->Close();
    });
    m_designer->RunVerb(name, 1);
    EXPECT_TRUE(shown);
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(ClientDesign, ShortcutVerbWithoutActionListShowsTheErrorAndChangesNothing) {
    Design();
    const QString name =
        m_designer->InsertObject(QStringLiteral("TQzActionShortcuts"), QString(), QPoint(8, 8));
    EXPECT_EQ(m_designer->ComponentVerbs(name), QStringList{U("Настройка сочетаний клавиш...")});
    // The form's text before the verb; comparing it afterwards catches a change that was made
    // without a Changed signal.
    const QString before = WriteFormText(m_designer->Form());
    QSignalSpy changed(m_designer.get(), &TFormDesigner::Changed);
    QSignalSpy told(m_designer.get(), &TFormDesigner::Notification);

    m_designer->RunVerb(name, 0);
    // An assertion rather than an expectation, since told[0] below needs an entry to exist.
    ASSERT_EQ(told.count(), 1);
    EXPECT_EQ(told[0][0].toInt(), int(dnVerbFailed));
    EXPECT_EQ(told[0][1].toString(), U("нет ActionList!"));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(WriteFormText(m_designer->Form()), before);
}

TEST_F(ClientDesign, ChartFieldEditorListsTheBoundDataSetsFields) {
    ScriptRegistry().RunInstantRegistrations();
    TQzChartTemplates charts;
    TQzChartTemplatesItem* item = charts.Templates().Add();
    const auto editor = FindPropertyEditor(QStringLiteral("String"), QStringLiteral("TQzChartDataFields"),
                                           QStringLiteral("Series"));
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->Attributes() & IScriptPropertyEditor::paValueList);
    // Hands the editor the object whose property it edits. It is called once, yet the later
    // GetValues calls follow the item's dataset as it changes, so the list is worked out anew each
    // time.
    editor->Activate(item->DataFields());
    EXPECT_TRUE(editor->GetValues().isEmpty()); // no dataset bound

    TClientDataSet sales;
    sales.FieldDefs().Add(QStringLiteral("SHOP"), TFieldType::ftString, 20);
    sales.FieldDefs().Add(QStringLiteral("QTY"), TFieldType::ftFloat);
    item->SetDataset(&sales);
    // The dataset is not open yet, so the names can come only from its field definitions, in the
    // order they were added.
    EXPECT_EQ(editor->GetValues(), QStringList({QStringLiteral("SHOP"), QStringLiteral("QTY")})); // closed
    sales.CreateDataSet();
    EXPECT_EQ(editor->GetValues(), QStringList({QStringLiteral("SHOP"), QStringLiteral("QTY")}));
    // sales is declared after charts and therefore destroyed first; unbinding it here keeps the
    // item from holding a pointer to a dead dataset.
    item->SetDataset(nullptr);
}

// ---- the dialog with two lists ------------------------------------------------------------------------

QList<QObject*> Named(std::vector<std::unique_ptr<QObject>>& keep, std::initializer_list<const char*> names) {
    QList<QObject*> list;
    for (const char* name : names) {
        // keep owns the objects while the returned list holds bare pointers, so keep must outlive
        // the list. Growth of the vector moves the unique_ptrs, not the objects, and earlier
        // pointers stay valid.
        keep.push_back(std::make_unique<QObject>());
        keep.back()->setObjectName(QString::fromLatin1(name));
        list << keep.back().get();
    }
    return list;
}

QStringList Names(const QList<QObject*>& list) {
    QStringList names;
    for (const QObject* o : list)
        names << o->objectName();
    return names;
}

TEST(ComponentsDualList, MovedEntriesComeBackInTheirNewOrderOnlyOnOK) {
    // One owner for both lists, declared before them so that it is destroyed after them.
    std::vector<std::unique_ptr<QObject>> keep;
    QList<QObject*> left = Named(keep, {"A", "B", "C", "D"});
    QList<QObject*> right = Named(keep, {"X"});

    TComponentsDualListForm form;
    EXPECT_EQ(form.objectName(), QStringLiteral("ComponentsDualListForm"));
    EXPECT_NE(form.findChild<QLabel*>(QStringLiteral("LeftCaption")), nullptr);
    EXPECT_NE(form.findChild<QLabel*>(QStringLiteral("RightCaption")), nullptr);
    // A list takes drops from its partner, but not from itself or from a null source.
    EXPECT_TRUE(form.LeftList()->AcceptsDropFrom(form.RightList()));
    EXPECT_FALSE(form.LeftList()->AcceptsDropFrom(form.LeftList()));
    EXPECT_FALSE(form.LeftList()->AcceptsDropFrom(nullptr));

    // Only schedules the work; it runs once Execute has started the dialog's event loop, so it
    // must be called before Execute. The button text is captured by value because the parameter is
    // gone by then.
    const auto moveAndPress = [&form](const char* button) {
        QTimer::singleShot(0, &form, [&form, button] {
            // On the second run this also shows that Execute refills the list from its arguments:
            // the B and D moved before Cancel are back.
            EXPECT_EQ(form.LeftList()->count(), 4);
            form.LeftList()->item(1)->setSelected(true); // B
            form.LeftList()->item(3)->setSelected(true); // D
            form.RightList()->TakeSelectedFrom(*form.LeftList());
            for (QPushButton* b : form.findChildren<QPushButton*>())
                if (b->text() == QLatin1String(button)) b->click();
        });
    };
    moveAndPress("Cancel");
    // Execute takes the caller's lists and rewrites them only on acceptance, so after Cancel both
    // still hold their old entries.
    EXPECT_FALSE(form.Execute(left, right));
    EXPECT_EQ(Names(left), QStringList({"A", "B", "C", "D"}));
    EXPECT_EQ(Names(right), QStringList({"X"}));

    moveAndPress("OK");
    EXPECT_TRUE(form.Execute(left, right));
    EXPECT_EQ(Names(left), QStringList({"A", "C"}));
    EXPECT_EQ(Names(right), QStringList({"X", "D", "B"})); // taken from the last to the first
}

// Enter as Tab placed on a script form: the loaded form moves on with Enter and keeps it in the
// controls of its "OutList"; a name the form lacks is told once and the rest load. In the
// designer the component does not watch the keys.
TEST_F(ClientDesign, EnterAsTabOnAScriptForm) {
    Design();
    const QString placed = m_designer->InsertObject(QStringLiteral("TQzEnterTab"), QString(), QPoint(8, 8));
    EXPECT_EQ(placed, QStringLiteral("QzEnterTab1"));
    // The designed form goes while the package (and the library of the component it brought
    // into this test program) is loaded.
    m_designer.reset();

    // Must be in place before the form is built, because the message about the missing name
    // appears during loading. The single prepared answer presses button 0.
    TQzDialogAnswerScope answers({TQzDialogAnswer::Press(0)});
    auto unit = std::make_unique<TDCScripter>();
    unit->SetScript(QStringLiteral("procedure Nothing;\nbegin\nend;\n"));
    // OutList names one control that exists and one that does not, which exercises the lookup and
    // the message in a single load.
    TScriptForm form(ReadFormText(QStringLiteral("object Form1: TTestForm\n"
                                                 "  object First: TTestButton\n  end\n"
                                                 "  object Second: TTestButton\n  end\n"
                                                 "  object EnterTab: TQzEnterTab\n"
                                                 "    OutList = (2 'Second' 'Gone')\n"
                                                 "  end\n"
                                                 "end\n")),
                     std::move(unit));
    // The unknown name is told to the user but does not count as a property error in the report.
    EXPECT_TRUE(form.Report().Clean()) << form.Report().propertyErrors.join(u'\n').toStdString();
    ASSERT_EQ(answers.Requests().size(), 1u);
    EXPECT_EQ(answers.Requests()[0].Text, QStringLiteral("Gone is not found!"));
    QWidget* window = form.Widget();
    ASSERT_NE(window, nullptr);
    auto* first = window->findChild<QWidget*>(QStringLiteral("First"));
    auto* second = window->findChild<QWidget*>(QStringLiteral("Second"));
    ASSERT_TRUE(first && second);
    window->show();
    QApplication::setActiveWindow(window);
    // Keyboard focus needs an active window; without this wait focusWidget() could be null and the
    // checks below would fail for the wrong reason.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    first->setFocus();
    QTest::keyClick(first, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), second);
    QTest::keyClick(second, Qt::Key_Return); // listed: keeps its Enter
    // With two buttons, moving on from Second would lead back to First, so unchanged focus shows
    // that the list entry took effect.
    EXPECT_EQ(QApplication::focusWidget(), second);
}

} // namespace
