// Every standard control made by a script on a real (offscreen) form: its properties set and read
// back by the script and checked on the widget, its events raised by the mouse, the keys, the
// focus or the clock; then every control streamed to the form text and read back the same.

#include "StdTesting.h"

#include <designer/ScriptForm.h>
#include <script/DCScripter.h>
#include <script/ScriptDesign.h>
#include <script/ScriptValues.h>
#include <stdctrls/StdStream.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// What every case's script has: the control C made on the form, a log of the handlers that ran.
const QString kCaseScript = QStringLiteral(R"(var C, S1, S2, Log;
procedure Fired(Sender); begin Log := Log + 'fired;' end;
function B(V); begin if V then Result := '1' else Result := '0' end;
function GetLog; begin Result := Log end;
procedure Make(Form); begin Log := ''; C := %1.Create(Form); %2 end;
function ReadBack; begin Result := %3 end;
procedure Bind; begin C.%4 := 'Fired' end;
function Common; begin
  C.SetBounds(5, 6, 70, 40); C.Hint := 'Подсказка'; C.Color := clYellow; C.Tag := 7;
  C.Font.Size := 14; C.Font.Style := [fsBold, fsItalic]; C.Font.Color := clRed;
  C.Anchors := [akLeft, akTop, akRight]; C.Enabled := False; C.Visible := False;
  Result := IntToStr(C.Left) + ',' + IntToStr(C.Top) + ',' + IntToStr(C.Width) + ',' + IntToStr(C.Height) + ',' +
    C.Hint + ',' + IntToStr(C.Color) + ',' + IntToStr(C.Tag) + ',' + IntToStr(C.Font.Size) + ',' +
    B(fsBold in C.Font.Style) + B(fsUnderline in C.Font.Style) + B(akRight in C.Anchors) + B(akBottom in C.Anchors) +
    B(C.Enabled) + B(C.Visible);
  C.Enabled := True; C.Visible := True
end;
begin end.)");

// One row of the table. The class, setup, readBack and event go into %1 to %4 of kCaseScript, so
// setup must be whole statements and readBack a single expression; raise then causes the event
// from outside the script.
struct Case {
    const char* cls;
    const char* setup;    // statements after C was made
    const char* readBack; // an expression of text
    // The parts of readBack run together without separators. For the label, 'Имя:', a true
    // WordWrap and the alignment 1 make "Имя:11".
    const char* expected;
    const char* event;
    std::function<void(QWidget& form, QObject& control)> raise;
    // What the log must be after raise: by default exactly one call of the handler. Null is for an
    // event that repeats by itself, where only the start of the log is checked.
    const char* log = "fired;";
};

// With no position given, QTest clicks the middle of the widget. The control must be a widget, as
// the cast gives null for anything else.
void Click(QObject& control) {
    QTest::mouseClick(qobject_cast<QWidget*>(&control), Qt::LeftButton);
}

// The picture is made at the first call, and later calls get the same path. The directory has to
// be static as well: a local one would delete itself, with the file, as soon as the lambda
// returned.
const QString& PngFile() {
    static const QString path = [] {
        static QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("picture.png"));
        // Width and height differ on purpose of the check: the image case expects "16x12", which
        // swapped dimensions would not give.
        QImage image(16, 12, QImage::Format_RGB32);
        image.fill(Qt::red);
        image.save(file);
        return file;
    }();
    return path;
}

// Each setup leaves its control in a state from which raise makes a real change. The combo box
// starts at index 1 of three items, so that Key_Down has a next item to go to, and the edit ends
// with ReadOnly off, so that a typed letter is accepted.
std::vector<Case> Cases() {
    return {
        {"TLabel", "C.Caption := 'Имя:'; C.Alignment := taRightJustify; C.WordWrap := True;",
         "C.Caption + B(C.WordWrap) + IntToStr(C.Alignment)", "Имя:11", "OnDblClick",
         [](QWidget&, QObject& c) { QTest::mouseDClick(qobject_cast<QWidget*>(&c), Qt::LeftButton); }},
        {"TEdit", "C.Text := 'abc'; C.MaxLength := 10; C.ReadOnly := True; C.ReadOnly := False;",
         "C.Text + IntToStr(C.MaxLength) + B(C.ReadOnly)", "abc100", "OnChange",
         [](QWidget&, QObject& c) { QTest::keyClicks(qobject_cast<QWidget*>(&c), QStringLiteral("d")); }},
        {"TMemo",
         "C.Lines.Add('one'); C.Lines.Add('two'); C.Lines[1] := 'два'; C.ScrollBars := ssVertical; "
         "C.WordWrap := False;",
         "IntToStr(C.Lines.Count) + C.Lines[0] + C.Lines.Strings[1] + IntToStr(C.ScrollBars) + B(C.WordWrap)",
         "2oneдва20", "OnChange",
         [](QWidget&, QObject& c) { QTest::keyClicks(qobject_cast<QWidget*>(&c), QStringLiteral("x")); }},
        {"TButton", "C.Caption := 'Пуск'; C.ModalResult := 1; C.Cancel := True;",
         "C.Caption + IntToStr(C.ModalResult) + B(C.Cancel)", "Пуск11", "OnClick",
         [](QWidget&, QObject& c) { Click(c); }},
        {"TCheckBox", "C.Caption := 'Да'; C.Checked := True;", "C.Caption + B(C.Checked) + IntToStr(C.State)",
         "Да11", "OnClick", [](QWidget&, QObject& c) { Click(c); }},
        {"TRadioButton", "C.Caption := 'Один';", "C.Caption + B(C.Checked)", "Один0", "OnClick",
         [](QWidget&, QObject& c) { Click(c); }},
        {"TComboBox",
         "C.Style := csDropDownList; C.Items.Add('А'); C.Items.Add('Б'); C.Items.Add('В'); C.ItemIndex := 1;",
         "IntToStr(C.Items.Count) + C.Text + IntToStr(C.ItemIndex) + IntToStr(C.Style)", "3Б12", "OnChange",
         [](QWidget&, QObject& c) { QTest::keyClick(qobject_cast<QWidget*>(&c), Qt::Key_Down); }},
        {"TListBox", "C.Items.Add('x'); C.Items.Add('y'); C.Items.Add('z'); C.ItemIndex := 2;",
         "IntToStr(C.Items.Count) + C.Items[2] + IntToStr(C.ItemIndex) + B(C.Selected[2])", "3z21", "OnClick",
         [](QWidget&, QObject& c) {
             // A list widget takes its mouse events in the viewport, and item rectangles are in
             // viewport coordinates, so the click goes there and not to the control. Setup
             // selected item 2; the click lands on item 0.
             auto& list = dynamic_cast<QListWidget&>(c);
             QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                               list.visualItemRect(list.item(0)).center());
         }},
        {"TPanel", "C.Caption := 'Итог'; C.BevelOuter := bvLowered; C.Alignment := taLeftJustify;",
         "C.Caption + IntToStr(C.BevelOuter) + IntToStr(C.Alignment)", "Итог10", "OnClick",
         [](QWidget&, QObject& c) { Click(c); }},
        {"TGroupBox", "C.Caption := 'Адрес';", "C.Caption", "Адрес", "OnClick",
         [](QWidget&, QObject& c) { Click(c); }},
        {"TImage", "C.Stretch := True; C.Center := True; C.Picture.LoadFromFile('%PNG%');",
         "B(C.Stretch) + B(C.Center) + IntToStr(C.Picture.Width) + 'x' + IntToStr(C.Picture.Height)",
         "1116x12", "OnClick", [](QWidget&, QObject& c) { Click(c); }},
        {"TBevel", "C.Shape := bsTopLine; C.Style := bsRaised;", "IntToStr(C.Shape) + IntToStr(C.Style)",
         "21", "OnClick", [](QWidget&, QObject& c) { Click(c); }},
        {"TPageControl",
         "S1 := TTabSheet.Create(C); S1.Caption := 'Первая'; S2 := TTabSheet.Create(C); S2.Caption := "
         "'Вторая'; "
         "C.ActivePage := S2;",
         "IntToStr(C.PageCount) + C.Pages[1].Caption + IntToStr(C.ActivePageIndex) + IntToStr(S2.PageIndex) "
         "+ "
         "S1.PageControl.ActivePage.Caption",
         "2Вторая11Вторая", "OnChange",
         [](QWidget&, QObject& c) {
             // Setup made the second page active, so a click on tab 0 changes the page. A click on
             // the tab already active would change nothing and raise no OnChange.
             QTabBar* bar = dynamic_cast<QTabWidget&>(c).tabBar();
             QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
         }},
        {"TTimer", "C.Interval := 5; C.Enabled := False; C.Enabled := True;",
         "IntToStr(C.Interval) + B(C.Enabled)", "51", "OnTimer", [](QWidget&, QObject&) { QTest::qWait(60); },
         nullptr},
    };
}

class StdControls : public StdControlsTest {};

// Runs each row on a form and a script of its own, so no handler or log carries over from one
// control to the next. The order matters: make, read back, the common properties, then bind and
// raise.
TEST_F(StdControls, EachMadeByScriptSetReadBackAndRaised) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.cls);
        TestForm form;
        TDCScripter script;
        script.SetUseExceptions(true);
        // The picture's path is put into setup before the four texts are filled in. They go in
        // with one arg call, which replaces all the markers at once and does not search the
        // inserted texts for further markers.
        script.SetScript(kCaseScript.arg(QLatin1String(c.cls),
                                         QString::fromUtf8(c.setup).replace("%PNG%", PngFile()),
                                         QString::fromUtf8(c.readBack), QLatin1String(c.event)));
        // The main body of the script is empty; the routines are called one by one afterwards,
        // beginning with Make, which also empties the log.
        script.Run();
        std::vector<Variant> args{ScriptObject(form.object)};
        Variant result;
        ASSERT_TRUE(script.DispatchMethod("Make", args, result));
        TObject* made = script.Evaluate("C").ToObject();
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(DesignClassOf(*made), QLatin1String(c.cls));
        // A cast across from the script's object to its Qt side, which works for the timer as well
        // as for widgets.
        auto* control = dynamic_cast<QObject*>(made);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(script.Evaluate("ReadBack").ToString(), QString::fromUtf8(c.expected));

        // The timer is no widget and skips this block. The expected text ends in six flags: bold
        // 1, underline 0, akRight 1, akBottom 0, enabled 0, visible 0. The colour is yellow,
        // 0x00FFFF, printed in decimal as 65535.
        if (auto* widget = qobject_cast<QWidget*>(control)) {
            // What every control has, read back by the script and seen on the widget.
            EXPECT_EQ(script.Evaluate("Common").ToString(),
                      QStringLiteral("5,6,70,40,Подсказка,%1,7,14,101000").arg(0x00FFFF));
            EXPECT_EQ(widget->geometry(), QRect(5, 6, 70, 40));
            EXPECT_EQ(widget->toolTip(), "Подсказка");
            EXPECT_TRUE(widget->font().bold());
            EXPECT_TRUE(widget->font().italic());
            EXPECT_EQ(widget->font().pointSize(), 14);
            // Common turned Visible and Enabled off to read them back and on again before it
            // returned. Both must be on here, or the mouse and the keys would not reach the
            // control in raise.
            EXPECT_TRUE(widget->isVisibleTo(form.widget));
            EXPECT_TRUE(widget->isEnabled());
        }

        // Binding waits until now so that changes made by the setup, such as the edit's first
        // text, leave nothing in the log. Bind takes no parameters, hence the arguments are
        // emptied in the call.
        ASSERT_TRUE(script.DispatchMethod("Bind", args = {}, result));
        // An event property reads back as the name of the routine bound to it.
        EXPECT_EQ(GetDesignProperty(*made, QLatin1String(c.event)).ToString(), "Fired");
        c.raise(*form.widget, *control);
        const QString log = script.Evaluate("GetLog").ToString();
        // The timer row waits 60 ms with an interval of 5, so the number of ticks varies with the
        // machine; two at the start of the log are enough to show that it repeats.
        if (c.log)
            EXPECT_EQ(log, QLatin1String(c.log));
        else
            EXPECT_TRUE(log.startsWith("fired;fired;")) << log.toStdString(); // the clock ticks on
        EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    }
}

// Checks the Qt side of what the script assigned, through the real widget classes, where the test
// above reads most values back through the script.
TEST_F(StdControls, WidgetsShowWhatScriptsSet) {
    TestForm form;
    TDCScripter script;
    script.SetUseExceptions(true);
    script.SetScript(R"(var L, E, M, K, R, X, P, G;
procedure Make(Form); begin
  L := TLabel.Create(Form); L.Caption := 'Надпись';
  E := TEdit.Create(Form); E.Text := 'текст'; E.PasswordChar := '*';
  M := TMemo.Create(Form); M.Lines.Text := 'а' + Chr(10) + 'б';
  K := TCheckBox.Create(Form); K.AllowGrayed := True; K.State := cbGrayed;
  X := TComboBox.Create(Form); X.Items.Add('один'); X.Text := 'свой';
  P := TPanel.Create(Form); P.Align := alTop; P.Height := 30;
  G := TGroupBox.Create(Form); G.Align := alClient; G.Caption := 'Группа'
end;
begin end.)");
    script.Run();
    std::vector<Variant> args{ScriptObject(form.object)};
    Variant result;
    ASSERT_TRUE(script.DispatchMethod("Make", args, result));
    // Finds the widget held by a script variable by evaluating the variable's name as an
    // expression. It gives null when the object is no widget.
    const auto widget = [&](const char* name) {
        return dynamic_cast<QWidget*>(script.Evaluate(name).ToObject());
    };
    EXPECT_EQ(qobject_cast<QLabel*>(widget("L"))->text(), "Надпись");
    EXPECT_EQ(qobject_cast<QLineEdit*>(widget("E"))->echoMode(), QLineEdit::Password);
    EXPECT_EQ(qobject_cast<QPlainTextEdit*>(widget("M"))->toPlainText(), "а\nб");
    // The text was set with one Chr(10) in it, so the script must count two lines, as the widget
    // shows.
    EXPECT_EQ(script.Evaluate("M.Lines.Count").ToInt(), 2);
    EXPECT_EQ(qobject_cast<QCheckBox*>(widget("K"))->checkState(), Qt::PartiallyChecked);
    // The text is not among the items: a combo box whose Style was not set takes text of its own.
    EXPECT_EQ(qobject_cast<QComboBox*>(widget("X"))->currentText(), "свой");
    // Aligned: the panel across the top, the group box in the rest, also after the form grows.
    form.widget->resize(300, 200);
    // The panel keeps its height of 30 and takes the whole width; the group box gets what is left,
    // 200 - 30 = 170.
    EXPECT_EQ(widget("P")->geometry(), QRect(0, 0, 300, 30));
    EXPECT_EQ(widget("G")->geometry(), QRect(0, 30, 300, 170));
    form.widget->resize(400, 250);
    // After the second resize the rest is 250 - 30 = 220 high and 400 wide.
    EXPECT_EQ(widget("G")->geometry(), QRect(0, 30, 400, 220));
    // Out of range: the script's error, the control unchanged.
    EXPECT_THROW(script.Evaluate("X.Items[5]"), EScriptError);
    // 9 is no member of the alignment, so the assignment must throw and not store the number.
    EXPECT_THROW(script.Evaluate("P.Align := 9"), EScriptError);
}

TEST_F(StdControls, PagesShowOnlyTheActiveOne) {
    // As a designer makes them: every object shown as it is made.
    TestForm form;
    const auto make = [&](const char* cls, QWidget* parent) {
        auto* w = qobject_cast<QWidget*>(FindDesignClass(cls)->create(parent).widget);
        // Showing each page as it is made is the hard case: the second page is shown explicitly
        // while the first is the active one, and must stay hidden all the same.
        w->show();
        return w;
    };
    auto* pages = qobject_cast<QTabWidget*>(make("TPageControl", form.widget));
    QWidget* first = make("TTabSheet", pages);
    QWidget* second = make("TTabSheet", pages);
    EXPECT_EQ(pages->count(), 2);
    // isVisible is true only when all the ancestors are shown too, so this also relies on the form
    // being on show already.
    EXPECT_TRUE(first->isVisible());
    EXPECT_FALSE(second->isVisible());
    pages->setCurrentIndex(1);
    EXPECT_FALSE(first->isVisible());
    EXPECT_TRUE(second->isVisible());
    // Setting Visible on a page that is not active must not bring it up over the active one.
    SetDesignProperty(*dynamic_cast<TObject*>(first), "Visible", Variant(true));
    EXPECT_FALSE(first->isVisible());
}

// Two things in one form: what the handlers see and change of keys and focus, and how an anchored
// button moves when the form grows.
TEST_F(StdControls, KeysFocusAndAnchors) {
    TestForm form;
    TDCScripter script;
    script.SetUseExceptions(true);
    script.SetScript(R"(var E, B, Log;
procedure Down(Sender; var Key; Shift); begin Log := Log + 'down' + IntToStr(Key); if ssShift in Shift then Log := Log + '+shift'; Log := Log + ';'; if Key = 13 then Key := 0 end;
procedure Press(Sender; var Key); begin Log := Log + 'press' + Key + ';'; if Key = 'x' then Key := 'y'; if Key = 'q' then Key := '' end;
procedure Enter(Sender); begin Log := Log + 'enter;' end;
procedure Leave(Sender); begin Log := Log + 'exit;' end;
procedure Make(Form); begin
  Log := '';
  E := TEdit.Create(Form); E.OnKeyDown := 'Down'; E.OnKeyPress := 'Press'; E.OnEnter := 'Enter'; E.OnExit := 'Leave';
  B := TButton.Create(Form); B.SetBounds(200, 150, 75, 25); B.Anchors := [akRight, akBottom]
end;
function GetLog; begin Result := Log end;
begin end.)");
    script.Run();
    // The size is set before Make, because the anchored button's distances count from the form's
    // edges: at 300 by 200 the button ends at 275 and 175, which leaves 25 on both sides.
    form.widget->resize(300, 200);
    std::vector<Variant> args{ScriptObject(form.object)};
    Variant result;
    ASSERT_TRUE(script.DispatchMethod("Make", args, result));
    auto* edit = dynamic_cast<QLineEdit*>(script.Evaluate("E").ToObject());
    ASSERT_NE(edit, nullptr);
    // The focus events are sent straight to the edit, so OnEnter and OnExit do not depend on which
    // window the platform holds active.
    QFocusEvent in(QEvent::FocusIn), out(QEvent::FocusOut);
    QApplication::sendEvent(edit, &in);
    QTest::keyClicks(edit, "axq");
    // Built by hand to carry both the shift modifier and the text "B". Down reads the modifier and
    // the key code 66, Press the character.
    QKeyEvent shiftB(QEvent::KeyPress, Qt::Key_B, Qt::ShiftModifier, QStringLiteral("B"));
    QApplication::sendEvent(edit, &shiftB);
    // Down sets Key to 0 for 13, which ends the key there: the log below has "down13" and no
    // "press" after it.
    QTest::keyClick(edit, Qt::Key_Return);
    QApplication::sendEvent(edit, &out);
    EXPECT_EQ(edit->text(), "ayB"); // x became y, q was swallowed
    // Down logs the key code, which is that of the capital letter, and Press the character typed:
    // the key a gives 65 and then "a". Press logs before it changes Key, so x and q still appear
    // although neither reaches the text.
    EXPECT_EQ(script.Evaluate("GetLog").ToString(),
              "enter;down65;pressa;down88;pressx;down81;pressq;down66+shift;pressB;down13;exit;");
    // Anchored to the right and the bottom: keeps its distance to those edges.
    form.widget->resize(400, 260);
    auto* button = dynamic_cast<QWidget*>(script.Evaluate("B").ToObject());
    // The distances of 25 are kept: 400 - 25 - 75 = 300 across and 260 - 25 - 25 = 210 down.
    EXPECT_EQ(button->geometry(), QRect(300, 210, 75, 25));
}

TEST_F(StdControls, AllStreamedToFormTextAndReadBackTheSame) {
    // A unit whose form holds every control with properties unlike a new one's and events bound.
    const QString unit = QStringLiteral(R"(var Log;
procedure Fired(Sender); begin end;
procedure Keyed(Sender; var Key; Shift); begin end;
procedure Build(Form); var S1, S2, P;
begin
  Form.Caption := 'Все элементы'; Form.SetBounds(0, 0, 500, 400); Form.OnClick := 'Fired';
  P := TPanel.Create(Form); P.Align := alTop; P.Height := 60; P.Caption := 'Шапка'; P.Color := clYellow;
  with TLabel.Create(P) do begin Caption := 'Имя:'; Left := 8; Top := 8; Font.Style := [fsBold]; OnDblClick := 'Fired' end;
  with TEdit.Create(P) do begin Text := 'Иванова'; Left := 60; Top := 8; Anchors := [akLeft, akTop, akRight]; OnChange := 'Fired'; OnKeyDown := 'Keyed' end;
  with TMemo.Create(Form) do begin Lines.Add('первая'); Lines.Add('вторая'); Top := 70; ScrollBars := ssBoth end;
  with TButton.Create(Form) do begin Caption := 'Пуск'; Top := 170; Hint := 'Запустить'; OnClick := 'Fired'; Default := True end;
  with TCheckBox.Create(Form) do begin Caption := 'Флаг'; Checked := True; Top := 200 end;
  with TRadioButton.Create(Form) do begin Caption := 'Выбор'; Checked := True; Top := 220 end;
  with TComboBox.Create(Form) do begin Style := csDropDownList; Items.Add('А'); Items.Add('Б'); ItemIndex := 1; Top := 240 end;
  with TListBox.Create(Form) do begin Items.Add('x'); Items.Add('y'); Left := 200; Top := 70; Tag := 3 end;
  with TGroupBox.Create(Form) do begin Caption := 'Группа'; Left := 330; Top := 70; Enabled := False end;
  with TImage.Create(Form) do begin Stretch := True; Left := 330; Top := 180; Picture.LoadFromFile('%PNG%') end;
  with TBevel.Create(Form) do begin Shape := bsFrame; Left := 200; Top := 300 end;
  with TTimer.Create(Form) do begin Interval := 250; Enabled := False; OnTimer := 'Fired' end;
  P := TPageControl.Create(Form); P.Align := alBottom; P.Height := 60;
  S1 := TTabSheet.Create(P); S1.Caption := 'Первая';
  S2 := TTabSheet.Create(P); S2.Caption := 'Вторая';
  with TButton.Create(S2) do begin Caption := 'На странице'; Visible := False end;
  P.ActivePage := S2
end;
begin end.)")
                             .replace("%PNG%", PngFile());
    TestForm form;
    TDCScripter script;
    script.SetUseExceptions(true);
    script.SetScript(unit);
    script.Run();
    std::vector<Variant> args{ScriptObject(form.object)};
    Variant result;
    ASSERT_TRUE(script.DispatchMethod("Build", args, result));
    // Scripts made the controls without names; a form names each.
    int n = 0;
    // This must come before streaming, as a reference such as ActivePage is written only when its
    // target has a name. The class loses its leading T and gets a number from one counter shared
    // by all classes, so no two names are the same.
    for (QObject* child : form.widget->findChildren<QObject*>())
        if (dynamic_cast<TObject*>(child) && !DesignClassOf(*dynamic_cast<TObject*>(child)).isEmpty())
            child->setObjectName(DesignClassOf(*dynamic_cast<TObject*>(child)).mid(1) + QString::number(++n));

    // The form gets its name from this call; the objects inside it are written under the names
    // given above.
    const QString text = WriteFormText(StreamScriptObject(*form.object, "Form1"));
    for (const char* expected :
         {"object Form1: TForm", "Caption = 'Все элементы'", "OnClick = Fired", "Align = alTop",
          "Color = clYellow", "Font.Style = [fsBold]", "Anchors = [akLeft, akTop, akRight]",
          "OnKeyDown = Keyed", "ScrollBars = ssBoth", "Style = csDropDownList", "Shape = bsFrame",
          "Interval = 250", "OnTimer = Fired", "Enabled = False", "Visible = False", "Picture.Data = {",
          "Default = True", "Hint = 'Запустить'"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    // The script never set BevelOuter, so it equals that of a new panel and is left out of the
    // stream.
    EXPECT_FALSE(text.contains("BevelOuter")) << "a panel's own bevel is not written";
    EXPECT_TRUE(text.contains("Lines.Strings = (\n")) << text.toStdString();
    // Only the start of the name is checked, since the number depends on the order in which the
    // objects were found.
    EXPECT_TRUE(text.contains("ActivePage = TabSheet")) << text.toStdString();

    // Read back as a running form with the same unit: every object, property and event again.
    auto loadedUnit = std::make_unique<TDCScripter>();
    // The same unit gives the loaded form the routines its events name. Build is not called this
    // time, so the objects come from the text alone.
    loadedUnit->SetScript(unit);
    TScriptForm loaded(ReadFormText(text), std::move(loadedUnit));
    EXPECT_TRUE(loaded.Report().Clean()) << loaded.Report().messages.join('\n').toStdString();
    // Compares the whole text, so a lost or changed property, event, name or order of objects
    // shows up here even if the list above does not mention it.
    EXPECT_EQ(WriteFormText(StreamScriptObject(*loaded.Root(), "Form1")), text);
}

} // namespace
