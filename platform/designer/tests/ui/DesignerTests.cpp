// The form designer on the offscreen platform: a button placed from the palette, moved on the
// grid, its caption changed in the inspector and its click bound to a new routine; the form
// saved, loaded by the runtime loader, and a click runs the routine.

#include "support/DesignTesting.h"

#include <designer/ComponentPalette.h>
#include <designer/FormDesigner.h>
#include <designer/PropertySheet.h>
#include <designer/ScriptForm.h>
#include <script/ScriptDesign.h>

#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <ostream>

// Drives the form designer through simulated mouse input and its own calls, then checks three
// places that must agree: the live widgets, the form's stored values and the saved text as the
// runtime loader reads it. The fixture gives each test a new designer holding Form1 and records
// its notifications as text. Most tests work on that designer; the last one skips it and builds a
// TScriptForm directly from form text. PrintTo makes GoogleTest show strings as text in failures;
// it stands outside the unnamed namespace because it is looked up by argument type, and QString is
// global.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

class Designer : public ::testing::Test {
protected:
    // Order matters here: the package is registered before the palette refreshes, so its classes
    // can get their buttons, and the notification handler is connected before NewForm, whose first
    // two notes a test checks.
    void SetUp() override {
        RegisterDesignTestPackage();
        designer.Palette()->Refresh();
        designer.resize(900, 600);
        QObject::connect(&designer, &TFormDesigner::Notification, [this](int code, const QString& detail) {
            // A note is the code, a space and the detail, so code 2060 with detail Form1 is kept
            // as "2060 Form1".
            notes << QStringLiteral("%1 %2").arg(code).arg(detail);
        });
        designer.NewForm("TTestForm", "Form1");
        designer.SetProperty("Form1", "Width", Variant(320));
        designer.SetProperty("Form1", "Height", Variant(240));
        designer.show();
    }

    // Finds the widget lying beside the form on the surface, which takes the mouse input. Children
    // that are not widgets are skipped, and the result is null when the form is the only widget
    // there.
    QWidget* Glass() const {
        for (QObject* child : designer.Surface()->children())
            if (auto* w = qobject_cast<QWidget*>(child); w && w != designer.WidgetOf("Form1")) return w;
        return nullptr;
    }

    TFormDesigner designer;
    QStringList notes;
};

TEST_F(Designer, PlaceMoveEditBindSaveLoadAndClick) {
    // Only the first two notes are compared, so whatever SetUp's later calls add does not matter.
    EXPECT_EQ(notes.mid(0, 2), (QStringList{"2060 Form1", "2061 Form1"}));

    // The palette's button chooses the class; a click on the form places it on the grid.
    auto* paletteButton = designer.Palette()->findChild<QToolButton*>("TTestButton");
    ASSERT_NE(paletteButton, nullptr);
    paletteButton->click();
    EXPECT_EQ(designer.InsertClass(), "TTestButton");
    QWidget* glass = Glass();
    ASSERT_NE(glass, nullptr);
    // The point goes to the nearest multiple of 8 on each axis: 21 becomes 24 and 30 becomes 32.
    QTest::mouseClick(glass, Qt::LeftButton, {}, QPoint(21, 30));
    ASSERT_EQ(designer.Selection(), QStringList{"TestButton1"});
    // The chosen class is used up by one placement, so the next press on the glass drags instead
    // of inserting.
    EXPECT_TRUE(designer.InsertClass().isEmpty());
    EXPECT_TRUE(notes.contains("2058 TTestButton"));
    EXPECT_TRUE(notes.contains("2059 TestButton1"));
    QWidget* button = designer.WidgetOf("TestButton1");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->pos(), QPoint(24, 32));

    // A drag moves it by whole grid steps.
    const QPoint grab = button->geometry().center();
    // The button's geometry is in the form's coordinates and is used unchanged on the glass, so
    // the two must share an origin. Dragging by (17, 9) from (24, 32) would give (41, 41), which
    // lands on the grid at (40, 40).
    QTest::mousePress(glass, Qt::LeftButton, {}, grab);
    QTest::mouseMove(glass, grab + QPoint(17, 9));
    QTest::mouseRelease(glass, Qt::LeftButton, {}, grab + QPoint(17, 9));
    EXPECT_EQ(button->pos(), QPoint(40, 40));
    // The stored value must follow the widget, since the form is saved from what it stores.
    EXPECT_EQ(designer.Form().children.at(0).Find("Left")->integer, 40);

    // The caption typed in the inspector goes through the registered property editor.
    TPropertySheet* inspector = designer.Inspector();
    EXPECT_EQ(inspector->Inspected(), "TestButton1");
    QTreeWidgetItem* caption = nullptr;
    for (QTreeWidgetItemIterator it(inspector->Properties()); *it; ++it)
        if ((*it)->text(0) == QStringLiteral("Заголовок (Caption)")) caption = *it;
    ASSERT_NE(caption, nullptr);
    // Every property and event reads in Russian, with the name scripts know it by.
    QStringList bare;
    for (QTreeWidget* rows : {inspector->Properties(), inspector->Events()})
        for (QTreeWidgetItemIterator it(rows); *it; ++it)
            if (!(*it)->text(0).contains(QLatin1Char('('))) bare << (*it)->text(0);
    EXPECT_TRUE(bare.isEmpty()) << bare.join(QStringLiteral(", ")).toStdString();
    // Setting the value column's text stands in for typing. The test package's editor turns the
    // caption into capitals, which shows that the edit went through it and not straight to the
    // property.
    caption->setText(1, QStringLiteral("Нажми"));
    EXPECT_EQ(static_cast<QPushButton*>(button)->text(), QStringLiteral("НАЖМИ"));
    EXPECT_TRUE(inspector->ErrorText().isEmpty());
    // Text that is no number is refused: the call returns false and the inspector keeps a message
    // to show.
    EXPECT_FALSE(inspector->SetPropertyText("Width", "широко"));
    EXPECT_FALSE(inspector->ErrorText().isEmpty());

    // A new routine for the click: added to the unit, then written by the user.
    ASSERT_TRUE(inspector->SetEventRoutine("OnClick", "TestButton1Click"));
    EXPECT_TRUE(designer.Source().contains("procedure TestButton1Click(Sender);"));
    EXPECT_TRUE(designer.Routines().contains("TestButton1Click"));
    QString source = designer.Source();
    // The replaced text must match the generated routine exactly, line breaks included.
    // QString::replace changes nothing when it finds no match, and the last check of this test
    // would then fail.
    source.replace("procedure TestButton1Click(Sender);\nbegin\nend;",
                   "procedure TestButton1Click(Sender);\nbegin\n  TestButton1.Caption := 'нажата';\nend;");
    designer.SourceEditor()->setPlainText(source);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString unit = dir.filePath("Unit1.pas");
    designer.SaveAs(unit);

    const auto form = LoadScriptForm(unit);
    EXPECT_TRUE(form->Report().Clean()) << form->Report().propertyErrors.join("; ").toStdString();
    auto* loaded = dynamic_cast<TTestButton*>(form->FindObject("TestButton1"));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->pos(), QPoint(40, 40));
    EXPECT_EQ(loaded->text(), QStringLiteral("НАЖМИ"));
    // click() emits its signal before returning, so the routine has run by the next line. The
    // caption stays in small letters because a script's assignment does not pass through the
    // design-time editor.
    loaded->click();
    EXPECT_EQ(loaded->text(), QStringLiteral("нажата"));
}

TEST_F(Designer, CutAndPasteAsTextAndNestedPlacement) {
    designer.InsertObject("TTestPanel", QString(), QPoint(8, 8));
    designer.InsertObject("TTestButton", "TestPanel1", QPoint(16, 16));
    EXPECT_EQ(designer.WidgetOf("TestButton1")->parentWidget(), designer.WidgetOf("TestPanel1"));
    designer.Select({"TestPanel1"});
    designer.CutSelection();
    // Cutting the panel takes the button inside it as well, though only the panel was selected.
    EXPECT_EQ(designer.ObjectOf("TestButton1"), nullptr);
    EXPECT_TRUE(designer.Form().children.empty());
    designer.Paste();
    designer.Select({}); // onto the form, not into the panel just pasted
    designer.Paste();    // names taken get the next number
    ASSERT_EQ(designer.Form().children.size(), 2u);
    EXPECT_EQ(designer.Form().children[1].name, "TestPanel2");
    EXPECT_EQ(designer.Form().children[1].children.at(0).name, "TestButton2");
    EXPECT_NE(designer.ObjectOf("TestButton2"), nullptr);

    designer.Select({"TestPanel1", "TestPanel2"});
    // A step of 13 from x = 8 gives 21, which goes to 24 on the grid.
    designer.MoveSelection(QPoint(13, 0));
    EXPECT_EQ(designer.WidgetOf("TestPanel1")->x(), 24);
    EXPECT_EQ(designer.WidgetOf("TestPanel2")->x(), 24);
    designer.Select({"TestPanel1"});
    // Only the right and bottom edges move, so the panel's initial 120 by 80 grows to 136 by 88.
    designer.ResizeSelection(Qt::RightEdge | Qt::BottomEdge, QPoint(16, 8));
    EXPECT_EQ(designer.WidgetOf("TestPanel1")->size(), QSize(136, 88));
    designer.DeleteSelection();
    EXPECT_EQ(designer.Form().children.size(), 1u);

    designer.ToggleInspector();
    EXPECT_TRUE(notes.contains("2057 0"));
}

TEST_F(Designer, SetsAndComponentVerbsReachTheStream) {
    designer.InsertObject("TTestButton", QString(), QPoint(0, 0));
    TPropertySheet* inspector = designer.Inspector();
    ASSERT_TRUE(inspector->SetPropertyText("Anchors", "[akLeft, akBottom]"));
    // Each set element is one bit at its ordinal: akLeft is bit 0 and akBottom bit 3, giving
    // 0b1001.
    EXPECT_EQ(dynamic_cast<TTestButton*>(designer.ObjectOf("TestButton1"))->anchors, 0b1001u);
    EXPECT_FALSE(inspector->SetPropertyText("Anchors", "[akNowhere]"));

    EXPECT_EQ(designer.ComponentVerbs("TestButton1"), QStringList{QStringLiteral("Подписать")});
    // The index is a position in the list ComponentVerbs returns. The verb's change must reach the
    // stored form too, not just the live button.
    designer.ExecuteVerb("TestButton1", 0);
    const TFormValue* caption = designer.Form().children.at(0).Find("Caption");
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->text, "TestButton1");
    EXPECT_TRUE(designer.ComponentVerbs("Form1").isEmpty());
}

// Editors reach the form through the design host of the window they are given: objects placed
// under a name of their choosing (a taken or malformed one refused), and properties the form keeps.
TEST_F(Designer, TheFormAsEditorsSeeIt) {
    // The host is found from a window inside the designer, here the inspector; a null window gives
    // a null host.
    IScriptDesignHost* host = DesignHostOf(designer.Inspector());
    ASSERT_EQ(host, static_cast<IScriptDesignHost*>(&designer));
    EXPECT_EQ(DesignHostOf(nullptr), nullptr);
    EXPECT_EQ(host->DesignedRoot(), designer.ObjectOf("Form1"));

    TObject* save = host->CreateDesignedObject("TTestButton", "btnSave", QPoint(16, 16));
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save, designer.ObjectOf("btnSave"));
    EXPECT_EQ(host->DesignedNameOf(*save), "btnSave");
    EXPECT_EQ(host->DesignedNames(), (QStringList{"Form1", "btnSave"}));
    // Names are compared without regard to case, so BTNSAVE collides with btnSave. The next two
    // calls fail for a leading digit and for an unregistered class, and the count afterwards shows
    // that no refused call left an object behind.
    EXPECT_THROW(host->CreateDesignedObject("TTestButton", "BTNSAVE", QPoint()), EConvertError);
    EXPECT_THROW(host->CreateDesignedObject("TTestButton", "1st", QPoint()), EConvertError);
    EXPECT_THROW(host->CreateDesignedObject("TNoSuchClass", "other", QPoint()), EConvertError);
    EXPECT_EQ(host->DesignedNames().size(), 2);

    host->SetDesignedProperty(*save, "Caption", Variant(QStringLiteral("Сохранить")));
    const TFormValue* caption = designer.Form().children.at(0).Find("Caption");
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->text, QStringLiteral("Сохранить"));
    // Same class as the designed button but not part of the form, so the refusal depends on the
    // object and not on the property.
    TTestButton stranger(nullptr);
    EXPECT_THROW(host->SetDesignedProperty(stranger, "Caption", Variant(1)), EConvertError);
}

TEST(ScriptForm, UnknownClassesAndRoutinesAreReportedNotGuessedOrRun) {
    RegisterDesignTestPackage();
    const TFormObject form = ReadFormText(QStringLiteral(
        "object Form1: TTestForm\n"
        "  Caption = Escape\n"
        "  object Gadget1: TOutsideGadget\n"
        "    object Inner1: TTestButton\n"
        "    end\n"
        "  end\n"
        "  object Button1: TTestButton\n"
        "    OnClick = Missing\n"
        "  end\n"
        "end\n"));
    // The script is set before the unit is handed over, because the move leaves this pointer
    // empty.
    auto unit = std::make_unique<TDCScripter>();
    unit->SetScript(QStringLiteral("function Escape; begin Form1.Caption := 'сбежал'; Result := 'x' end;\nbegin end."));
    TScriptForm loaded(form, std::move(unit));
    // Skipping an object skips what it holds: Inner1 is reported and not created although its
    // class is registered.
    EXPECT_EQ(loaded.Report().skippedObjects, (QStringList{"Gadget1: TOutsideGadget", "Inner1: TTestButton"}));
    EXPECT_EQ(loaded.Report().unboundEvents, QStringList{"Button1.OnClick = Missing"});
    ASSERT_EQ(loaded.Report().propertyErrors.size(), 1);
    EXPECT_TRUE(loaded.Report().propertyErrors[0].startsWith("Form1.Caption"));
    // Escape would have set this title had reading the Caption value called it; the name is
    // reported as a property error instead.
    EXPECT_NE(loaded.Widget()->windowTitle(), QStringLiteral("сбежал"));
    EXPECT_EQ(loaded.FindObject("Inner1"), nullptr);

    // An unknown class on the root cannot be skipped like a child's, so the constructor throws.
    TFormObject outside = form;
    outside.className = "TOutsideForm";
    EXPECT_THROW({ TScriptForm refused(outside, std::make_unique<TDCScripter>()); }, EReadError);
}

} // namespace
