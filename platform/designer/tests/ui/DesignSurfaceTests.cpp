// The design surface driven as a user drives it, on real widgets offscreen: objects placed where
// clicked (or in the rectangle dragged), selected several at once, moved and sized with the
// mouse and the keys, copied and pasted, every step undone and redone; a widget whose class
// publishes no place still gets one and keeps it when the form runs; events made from the
// inspector; a form text with what the designer cannot show.

#include "support/DesignTesting.h"

#include <designer/FormDesigner.h>
#include <designer/PropertySheet.h>
#include <designer/ScriptForm.h>

#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

namespace {

class Surface : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterDesignTestPackage();
        designer.resize(900, 600);
        designer.NewForm("TTestForm", "Form1");
        designer.SetProperty("Form1", "Width", Variant(320));
        designer.SetProperty("Form1", "Height", Variant(240));
        designer.show();
        glass = Glass();
        ASSERT_NE(glass, nullptr);
    }

    QWidget* Glass() const {
        for (QObject* child : designer.Surface()->children())
            if (auto* w = qobject_cast<QWidget*>(child); w && w != designer.WidgetOf("Form1")) return w;
        return nullptr;
    }

    QRect Rect(const QString& name) const { return designer.WidgetOf(name)->geometry(); }

    void Drag(QPoint from, QPoint to, Qt::KeyboardModifiers keys = {}) {
        QTest::mousePress(glass, Qt::LeftButton, keys, from);
        QTest::mouseMove(glass, (from + to) / 2);
        QTest::mouseMove(glass, to);
        QTest::mouseRelease(glass, Qt::LeftButton, keys, to);
    }

    TFormDesigner designer;
    QWidget* glass = nullptr;
};

// A class that publishes no Left, Top, Width or Height (as the system's own widgets on the
// palette): placed where clicked, dragged, sized, and kept so when the form runs.
TEST_F(Surface, AWidgetWithoutPublishedPlaceIsPlacedMovedAndRunsThere) {
    designer.ChooseInsertClass("TTestBare");
    QTest::mouseClick(glass, Qt::LeftButton, {}, QPoint(61, 45));
    ASSERT_EQ(designer.Selection(), QStringList{"TestBare1"});
    EXPECT_EQ(Rect("TestBare1").topLeft(), QPoint(64, 48));

    // Its class gives it no size: it gets one that can be seen and grabbed (not a dot).
    EXPECT_GE(Rect("TestBare1").width(), 64);
    EXPECT_GE(Rect("TestBare1").height(), 24);
    Drag(Rect("TestBare1").center(), Rect("TestBare1").center() + QPoint(33, 17));
    EXPECT_EQ(Rect("TestBare1").topLeft(), QPoint(96, 64));
    const TFormObject& bare = designer.Form().children.at(0);
    EXPECT_EQ(bare.Find("Left")->integer, 96);
    EXPECT_EQ(bare.Find("Top")->integer, 64);

    // The inspector shows the place and takes a size typed in.
    QCoreApplication::processEvents(); // the inspector shows the new place
    ASSERT_TRUE(designer.Inspector()->SetPropertyText("Width", "120"));
    QCoreApplication::processEvents();
    EXPECT_EQ(Rect("TestBare1").width(), 120);
    EXPECT_EQ(designer.Inspector()->PropertyText("Left"), "96");
    designer.SetProperty("TestBare1", "Caption", Variant(QStringLiteral("Ссылка")));

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    designer.SaveAs(dir.filePath("Unit1.pas"));
    const auto form = LoadScriptForm(dir.filePath("Unit1.pas"));
    EXPECT_TRUE(form->Report().Clean()) << form->Report().propertyErrors.join("; ").toStdString();
    auto* label = dynamic_cast<TTestBare*>(form->FindObject("TestBare1"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->geometry().topLeft(), QPoint(96, 64));
    EXPECT_EQ(label->width(), 120);
    EXPECT_EQ(label->text(), QStringLiteral("Ссылка"));
}

TEST_F(Surface, ARectangleDraggedGivesTheNewObjectsPlaceAndSize) {
    designer.ChooseInsertClass("TTestPanel");
    Drag(QPoint(17, 23), QPoint(150, 100));
    ASSERT_EQ(designer.Selection(), QStringList{"TestPanel1"});
    EXPECT_EQ(Rect("TestPanel1"), QRect(16, 24, 136, 80));
    // Inside the panel: the button goes onto it, at the point within it.
    designer.ChooseInsertClass("TTestButton");
    QTest::mouseClick(glass, Qt::LeftButton, {}, QPoint(40, 40));
    EXPECT_EQ(designer.WidgetOf("TestButton1")->parentWidget(), designer.WidgetOf("TestPanel1"));
    EXPECT_EQ(designer.WidgetOf("TestButton1")->pos(), QPoint(24, 16));
}

TEST_F(Surface, SeveralSelectedMoveAndSizeWithMouseAndKeysAndEveryStepUndoes) {
    designer.InsertObject("TTestButton", QString(), QPoint(16, 16));
    designer.InsertObject("TTestButton", QString(), QPoint(16, 80));
    designer.InsertObject("TTestButton", QString(), QPoint(200, 160));
    designer.Select({});

    // The rubber band from the free ground takes the two it touches; Shift+click adds the third
    // and takes it away again.
    Drag(QPoint(8, 8), QPoint(60, 90));
    EXPECT_EQ(designer.Selection(), (QStringList{"TestButton1", "TestButton2"}));
    QTest::mouseClick(glass, Qt::LeftButton, Qt::ShiftModifier, Rect("TestButton3").center());
    EXPECT_EQ(designer.Selection().size(), 3);
    QTest::mouseClick(glass, Qt::LeftButton, Qt::ShiftModifier, Rect("TestButton3").center());
    EXPECT_EQ(designer.Selection(), (QStringList{"TestButton1", "TestButton2"}));

    // One drag moves both, and is one step to undo.
    Drag(Rect("TestButton1").center(), Rect("TestButton1").center() + QPoint(16, 8));
    EXPECT_EQ(Rect("TestButton1").topLeft(), QPoint(32, 24));
    EXPECT_EQ(Rect("TestButton2").topLeft(), QPoint(32, 88));

    // Keys: an arrow moves by a grid step, Ctrl by a pixel, Shift sizes by a pixel.
    glass->setFocus();
    QTest::keyClick(glass, Qt::Key_Right);
    EXPECT_EQ(Rect("TestButton1").topLeft(), QPoint(40, 24));
    QTest::keyClick(glass, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(Rect("TestButton1").topLeft(), QPoint(40, 25));
    EXPECT_EQ(Rect("TestButton2").topLeft(), QPoint(40, 89));
    QTest::keyClick(glass, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(Rect("TestButton1").size(), QSize(76, 25));
    EXPECT_EQ(designer.Form().children.at(0).Find("Width")->integer, 76);

    // Back to the grid.
    designer.AlignSelectionToGrid();
    EXPECT_EQ(Rect("TestButton1").topLeft(), QPoint(40, 24));
    EXPECT_EQ(Rect("TestButton2").topLeft(), QPoint(40, 88));

    // Undo, step by step, to where the drag started; redo forward again.
    designer.Undo(); // the grid
    EXPECT_EQ(Rect("TestButton1").topLeft(), QPoint(40, 25));
    designer.Undo(); // the width
    EXPECT_EQ(Rect("TestButton1").size(), QSize(75, 25));
    designer.Undo(); // the pixel
    designer.Undo(); // the grid step
    designer.Undo(); // the drag, both at once
    EXPECT_EQ(Rect("TestButton1").topLeft(), QPoint(16, 16));
    EXPECT_EQ(Rect("TestButton2").topLeft(), QPoint(16, 80));
    EXPECT_EQ(designer.Selection(), (QStringList{"TestButton1", "TestButton2"}));
    designer.Redo();
    EXPECT_EQ(Rect("TestButton2").topLeft(), QPoint(32, 88));
    // The keys undo too.
    glass->setFocus();
    QTest::keyClick(glass, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Rect("TestButton2").topLeft(), QPoint(16, 80));
    QTest::keyClick(glass, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Rect("TestButton2").topLeft(), QPoint(32, 88));

    // A new step drops what could be redone.
    designer.Undo();
    EXPECT_TRUE(designer.CanRedo());
    designer.MoveSelection(QPoint(0, 8));
    EXPECT_FALSE(designer.CanRedo());
}

TEST_F(Surface, DeleteCopyPasteAndPlacingUndo) {
    designer.InsertObject("TTestPanel", QString(), QPoint(8, 8));
    designer.InsertObject("TTestButton", "TestPanel1", QPoint(8, 8));
    designer.Select({"TestPanel1"});
    designer.CopySelection();
    designer.Select({});
    designer.Paste();
    ASSERT_EQ(designer.Form().children.size(), 2u);
    EXPECT_NE(designer.ObjectOf("TestButton2"), nullptr);
    designer.Undo(); // the paste
    EXPECT_EQ(designer.Form().children.size(), 1u);
    EXPECT_EQ(designer.ObjectOf("TestButton2"), nullptr);

    designer.Select({"TestPanel1"});
    designer.DeleteSelection();
    EXPECT_TRUE(designer.Form().children.empty());
    designer.Undo(); // the delete: the panel with what it holds, live again
    ASSERT_EQ(designer.Form().children.size(), 1u);
    EXPECT_EQ(designer.WidgetOf("TestButton1")->parentWidget(), designer.WidgetOf("TestPanel1"));
    designer.Undo(); // the button placed
    designer.Undo(); // the panel placed
    EXPECT_TRUE(designer.Form().children.empty());
    EXPECT_EQ(designer.WidgetOf("TestPanel1"), nullptr);
    designer.Redo();
    designer.Redo();
    EXPECT_NE(designer.WidgetOf("TestButton1"), nullptr);
}

// The tab order is the order the form keeps its controls in: the order they are made and focused.
TEST_F(Surface, TabOrderIsTheOrderOfTheControls) {
    designer.InsertObject("TTestButton", QString(), QPoint(0, 0));
    designer.InsertObject("TTestButton", QString(), QPoint(0, 40));
    designer.InsertObject("TTestButton", QString(), QPoint(0, 80));
    EXPECT_EQ(designer.TabOrder(QString()), (QStringList{"TestButton1", "TestButton2", "TestButton3"}));
    designer.SetTabOrder(QString(), {"TestButton3", "TestButton1"});
    EXPECT_EQ(designer.TabOrder(QString()), (QStringList{"TestButton3", "TestButton1", "TestButton2"}));
    EXPECT_EQ(designer.WidgetOf("TestButton3")->nextInFocusChain(), designer.WidgetOf("TestButton1"));
    EXPECT_EQ(Rect("TestButton3").topLeft(), QPoint(0, 80)); // the places stay
    designer.Undo();
    EXPECT_EQ(designer.TabOrder(QString()), (QStringList{"TestButton1", "TestButton2", "TestButton3"}));
}

// A double click on an event in the inspector makes the handler (or finds it), binds it and
// shows the unit there; the binding is kept in the form text and runs in the loaded form.
TEST_F(Surface, ADoubleClickOnAnEventMakesItsHandlerAndShowsIt) {
    designer.InsertObject("TTestButton", QString(), QPoint(16, 16));
    TPropertySheet* inspector = designer.Inspector();
    // The page "События", as the user turns to it.
    auto* pages = inspector->findChild<QTabWidget*>();
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(pages->tabText(1), QStringLiteral("События"));
    pages->setCurrentIndex(1);
    QCoreApplication::processEvents();
    QTreeWidgetItem* onClick = nullptr;
    for (QTreeWidgetItemIterator it(inspector->Events()); *it; ++it)
        if ((*it)->text(0).contains("OnClick")) onClick = *it;
    ASSERT_NE(onClick, nullptr);
    const QRect cell = inspector->Events()->visualItemRect(onClick);
    ASSERT_TRUE(cell.isValid());
    // On the event's name, clear of the branch marks and of the routine's box.
    const QPoint name(inspector->Events()->columnViewportPosition(0) +
                          inspector->Events()->columnWidth(0) / 2,
                      cell.center().y());
    QTest::mouseClick(inspector->Events()->viewport(), Qt::LeftButton, {}, name);
    QTest::mouseDClick(inspector->Events()->viewport(), Qt::LeftButton, {}, name);
    EXPECT_EQ(designer.Form().children.at(0).Find("OnClick")->text, "TestButton1Click");
    EXPECT_TRUE(designer.ShowsUnit());
    const QString source = designer.Source();
    EXPECT_EQ(source.count("procedure TestButton1Click"), 1);
    // The cursor waits in the handler's body.
    const int cursor = designer.SourceEditor()->textCursor().position();
    EXPECT_GT(cursor, source.indexOf("procedure TestButton1Click"));
    EXPECT_LE(cursor, source.indexOf("end;", source.indexOf("procedure TestButton1Click")));

    // Once more: found, not made again.
    designer.ToggleFormUnit();
    EXPECT_EQ(designer.EditEventHandler("TestButton1", "OnClick"), "TestButton1Click");
    EXPECT_EQ(designer.Source().count("procedure TestButton1Click"), 1);
    // Undone, the binding and the handler go together.
    designer.Undo();
    EXPECT_EQ(designer.Form().children.at(0).Find("OnClick"), nullptr);
    EXPECT_FALSE(designer.Source().contains("TestButton1Click"));
}

// A form text with a class nobody registered and a property of the wrong type opens with what
// can be shown, and names by line what was left out; saved again, nothing of it is lost.
TEST(SurfaceBadInput, WhatIsLeftOutIsNamedByLineAndKept) {
    RegisterDesignTestPackage();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString text = QStringLiteral("object Form1: TTestForm\n"
                                        "  Width = 300\n"
                                        "  object Gadget1: TOutsideGadget\n"
                                        "    Size = 3\n"
                                        "  end\n"
                                        "  object TestButton1: TTestButton\n"
                                        "    Width = 'широкая'\n"
                                        "    Caption = 'OK'\n"
                                        "  end\n"
                                        "end\n");
    {
        QFile form(dir.filePath("Unit1.dfm"));
        ASSERT_TRUE(form.open(QIODevice::WriteOnly));
        form.write(text.toUtf8());
        QFile unit(dir.filePath("Unit1.pas"));
        ASSERT_TRUE(unit.open(QIODevice::WriteOnly));
        unit.write("begin\nend.\n");
    }
    TFormDesigner designer;
    designer.Open(dir.filePath("Unit1.pas"));
    EXPECT_NE(designer.ObjectOf("TestButton1"), nullptr);
    EXPECT_EQ(designer.Property("TestButton1", "Caption").ToString(), "OK");
    const QStringList leftOut = designer.LoadReport().messages;
    ASSERT_EQ(leftOut.size(), 2) << leftOut.join("; ").toStdString();
    EXPECT_EQ(leftOut[0], QStringLiteral("Строка 3: объект Gadget1 (TOutsideGadget) не загружен: класс "
                                         "TOutsideGadget не зарегистрирован"));
    EXPECT_EQ(leftOut[1],
              QStringLiteral("Строка 7: свойство TestButton1.Width не задано: значение неверного типа"));
    designer.SaveAs(dir.filePath("Unit1.pas"));
    QFile saved(dir.filePath("Unit1.dfm"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QString again = QString::fromUtf8(saved.readAll());
    EXPECT_TRUE(again.contains("object Gadget1: TOutsideGadget")) << again.toStdString();
    EXPECT_TRUE(again.contains(QStringLiteral("'широкая'"))) << again.toStdString();
}

// A form file of 16 MB is refused before it is read, naming no path; the designer shows what it
// showed.
TEST(SurfaceBadInput, FormOfSixteenMegabytesIsRefusedBeforeReading) {
    RegisterDesignTestPackage();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile unit(dir.filePath("Big.pas"));
    ASSERT_TRUE(unit.open(QIODevice::WriteOnly));
    unit.write("begin\nend.\n");
    unit.close();
    QFile form(dir.filePath("Big.dfm"));
    ASSERT_TRUE(form.open(QIODevice::WriteOnly));
    ASSERT_TRUE(form.resize(kFormMaxBytes));
    form.close();
    TFormDesigner designer;
    designer.NewForm("TTestForm", "Form1");
    try {
        designer.Open(dir.filePath("Big.pas"));
        FAIL() << "a form of 16 MB opened";
    } catch (const EReadError& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("Форма слишком велика: файл формы в 16 МБ и больше не загружается"));
    }
    EXPECT_EQ(designer.Form().name, "Form1");
}

} // namespace
