// Script forms of standard controls run from their unit files as a console runs them: the form's
// events, a click that shows the edit's text, a handler that fails, what a damaged form text
// leaves out, and the palette page the designer shows.

#include "StdTesting.h"

#include <designer/ComponentPalette.h>
#include <designer/ScriptForm.h>
#include <script/ScriptDesign.h>
#include <script/ScriptRegistry.h>

#include <QDialog>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

const QString kForm = QStringLiteral(R"(object Form1: TForm1
  Caption = 'Приветствие'
  Width = 320
  Height = 160
  OnCreate = FormCreate
  OnShow = FormShow
  OnCloseQuery = FormCloseQuery
  OnClose = FormClose
  OnResize = FormResize
  OnDestroy = FormDestroy
  BorderStyle = bsDialog
  Position = poScreenCenter
  Font.Height = -16
  Font.Charset = 204
  object Label1: TLabel
    Left = 8
    Top = 12
    Caption = 'Имя:'
  end
  object Edit1: TEdit
    Left = 60
    Top = 8
    Text = 'из формы'
  end
  object Button1: TButton
    Left = 60
    Top = 40
    Caption = 'Показать'
    OnClick = Button1Click
  end
  object Button2: TButton
    Left = 140
    Top = 40
    Caption = 'Сбой'
    OnClick = Button2Click
  end
end
)");

const QString kUnit = QStringLiteral(R"(unit Unit1;

interface

implementation

var Asked;

procedure Button1Click(Sender);
begin
  ShowMessage(Edit1.Text);
end;

procedure Button2Click(Sender);
var Zero;
begin
  Zero := 0;
  Edit1.Text := IntToStr(10 div Zero);
end;

procedure FormCreate(Sender);
begin
  Label1.Caption := 'Ваше имя:';
  Asked := 0;
end;

procedure FormShow(Sender);
begin
  Edit1.Text := '';
end;

procedure FormCloseQuery(Sender; var CanClose);
begin
  Asked := Asked + 1;
  CanClose := Asked > 1;
end;

procedure FormClose(Sender; var Action);
begin
  ShowMessage('Форма закрыта');
end;

procedure FormResize(Sender);
begin
  Label1.Hint := IntToStr(Form1.Width);
end;

procedure FormDestroy(Sender);
begin
  ShowMessage('Форма освобождена');
end;

end.
)");

class StdForms : public StdControlsTest {
protected:
    // Returns the full path of the file written. The file is closed as the function returns, so
    // its bytes are on disk before a form is loaded from it.
    QString Write(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // One directory for each test, removed with it, so the tests can all use the names Unit1.pas
    // and Unit1.dfm.
    QTemporaryDir dir;
};

// Gives null both for a name the form does not have and for an object of another class. Most
// callers use the result at once, so the name and the class must be right.
template <class W> W* Child(TScriptForm& form, const QString& name) {
    return dynamic_cast<W*>(form.FindObject(name));
}

// Follows one form through its whole life. The steps build on each other: the typed name is still
// needed after the failing handler, and the count of closing attempts starts at 0 in OnCreate.
TEST_F(StdForms, LabelEditButtonRunFromTheirUnit) {
    const QString unit = Write("Unit1.pas", kUnit.toUtf8());
    Write("Unit1.dfm", kForm.toUtf8());
    // Only the unit's path is given; the form text is found beside it under the same base name.
    const auto form = LoadScriptForm(unit, ScriptFormHost());
    ASSERT_TRUE(form->Report().Clean()) << form->Report().messages.join('\n').toStdString();
    EXPECT_EQ(DesignClassOf(*form->Root()), "TForm");               // the unit's own TForm1 is made a TForm
    EXPECT_EQ(Child<QLabel>(*form, "Label1")->text(), "Ваше имя:"); // OnCreate, after the unit started
    QWidget* window = form->Widget();
    // Showing the window runs FormShow, which empties the text from the form file, and FormResize,
    // which writes the width of 320 into the label's hint.
    window->show();
    auto* edit = Child<QLineEdit>(*form, "Edit1");
    EXPECT_EQ(edit->text(), ""); // OnShow
    EXPECT_EQ(Child<QLabel>(*form, "Label1")->toolTip(), "320"); // OnResize
    // A form text's font height in pixels (96 an inch) is a size in points.
    EXPECT_EQ(window->font().pointSize(), 12);
    // Written in the form text by name, read back as ordinals: bsDialog is 3 and poScreenCenter is
    // 4.
    EXPECT_EQ(GetDesignProperty(*form->Root(), "BorderStyle").ToInt(), 3);
    EXPECT_EQ(GetDesignProperty(*form->Root(), "Position").ToInt(), 4);

    TypeText(edit, "Иванова");
    QTest::mouseClick(Child<QPushButton>(*form, "Button1"), Qt::LeftButton);
    EXPECT_EQ(messages, QStringList{"Иванова"});

    // A handler that fails: its error names the form, the routine and the line; the form goes on.
    QTest::mouseClick(Child<QPushButton>(*form, "Button2"), Qt::LeftButton);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0],
              "Ошибка в обработчике Button2Click формы Form1 (строка 18, позиция 29): Деление на ноль");
    // The division fails before the assignment takes place, so the edit keeps its text.
    EXPECT_EQ(edit->text(), "Иванова");
    QTest::mouseClick(Child<QPushButton>(*form, "Button1"), Qt::LeftButton);
    EXPECT_EQ(messages, (QStringList{"Иванова", "Иванова"}));

    // OnCloseQuery refuses the first time; then OnClose runs and the window closes.
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    // The first attempt raised Asked to 1, and 1 > 1 is false; this one makes it 2 and is let
    // through.
    EXPECT_TRUE(window->close());
    // OnClose, then OnDestroy as the closed form goes.
    ASSERT_GE(messages.size(), 2);
    EXPECT_EQ(messages[messages.size() - 2], "Форма закрыта");
    EXPECT_EQ(messages.last(), "Форма освобождена");
}

TEST_F(StdForms, DemoSiteFormGreetsByTheTypedName) {
    // The macro must expand to a string literal, because it is joined with the file name at
    // compile time.
    const auto form = LoadScriptForm(QStringLiteral(VORNA_DEMO_UNITS "/Hello.pas"), ScriptFormHost());
    ASSERT_TRUE(form->Report().Clean()) << form->Report().messages.join('\n').toStdString();
    form->Widget()->show();
    EXPECT_EQ(form->Widget()->windowTitle(), "Форма сценария");
    auto* button = Child<QPushButton>(*form, "Button1");
    // Clicked once with the edit still empty and once with a name in it, to get both forms of the
    // greeting.
    QTest::mouseClick(button, Qt::LeftButton);
    TypeText(Child<QLineEdit>(*form, "Edit1"), "Иванова");
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(messages, (QStringList{"Здравствуйте!", "Здравствуйте, Иванова!"}));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(StdForms, DamagedFormLoadsWhatItCanAndSaysWhatNot) {
    QString text = kForm;
    text.replace("    Top = 8\n", "    Top = 'восемь'\n"); // Edit1's Top, line 22
    // Replaced within its line, so the numbers of the lines after it stay as they were.
    text.replace("OnClick = Button1Click", "OnClick = NoSuchRoutine");
    text.replace("  object Button2: TButton",
                 "  object Gadget1: TGadget\n    object Inner1: TButton\n    end\n  end\n"
                 "  object Button2: TButton");
    const QString unit = Write("Unit1.pas", kUnit.toUtf8());
    Write("Unit1.dfm", text.toUtf8());
    const auto form = LoadScriptForm(unit, ScriptFormHost());
    EXPECT_EQ(form->Report().messages.size(), 4) << form->Report().messages.join('\n').toStdString();
    const QStringList& m = form->Report().messages;
    // Stops the test if there are fewer than four messages, as the indexing below would run past
    // the end.
    ASSERT_GE(m.size(), 4);
    EXPECT_EQ(m[0], "Строка 22: свойство Edit1.Top не задано: значение неверного типа");
    EXPECT_EQ(m[1], "Строка 29: событие Button1.OnClick не связано: в модуле нет процедуры NoSuchRoutine");
    EXPECT_EQ(m[2], "Строка 31: объект Gadget1 (TGadget) не загружен: класс TGadget не зарегистрирован");
    EXPECT_EQ(
        m[3],
        "Строка 32: объект Inner1 (TButton) не загружен: не загружен объект Gadget1, который его содержит");
    // Everything else is there and works.
    EXPECT_NE(Child<QPushButton>(*form, "Button2"), nullptr);
    // A wrong Top costs that property alone: Left from the same object is applied.
    EXPECT_EQ(Child<QLineEdit>(*form, "Edit1")->x(), 60);
    // The button was loaded although its event could not be bound, so a click on it shows no
    // message.
    QTest::mouseClick(Child<QPushButton>(*form, "Button1"), Qt::LeftButton);
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(StdForms, FormOfSixteenMegabytesIsRefused) {
    const QString unit = Write("Unit1.pas", kUnit.toUtf8());
    QByteArray big = kForm.toUtf8();
    // Filled up with spaces to exactly 16 * 1024 * 1024 = 16777216 bytes, the smallest size that
    // is refused.
    big.append(QByteArray(16 * 1024 * 1024 - big.size(), ' '));
    Write("Unit1.dfm", big);
    // Written out as a try block because the message is checked as well as the type of the error.
    try {
        LoadScriptForm(unit, ScriptFormHost());
        ADD_FAILURE() << "a form of 16 MB loaded";
    } catch (const EReadError& e) {
        EXPECT_TRUE(e.Message().contains("16 МБ")) << e.Message().toStdString();
    }
    EXPECT_THROW(ReadFormText(QString(16 * 1024 * 1024, u' ')), EReadError);
    big.chop(1); // one byte less is a form like any other
    // The form at the head is read in full with its four children, the label, the edit and the two
    // buttons; the spaces after it do no harm.
    EXPECT_EQ(ReadForm(big).children.size(), 4u);
}

TEST_F(StdForms, PalettePageWithPicturesHintsAndEvents) {
    // The order counts, as the lists are compared whole. TTabSheet is not among them, although it
    // can be made by its class.
    const QStringList expected{"TLabel",       "TEdit",    "TMemo",        "TButton",   "TCheckBox",
                               "TRadioButton", "TListBox", "TComboBox",    "TGroupBox", "TPanel",
                               "TImage",       "TBevel",   "TPageControl", "TTimer"};
    const auto pages = DesignPalette();
    const auto page = std::find_if(pages.begin(), pages.end(),
                                   [](const TPalettePage& p) { return p.page == "Стандартные"; });
    ASSERT_NE(page, pages.end());
    EXPECT_EQ(page->classes, expected);
    for (const QString& cls : expected) {
        SCOPED_TRACE(cls.toStdString());
        const auto design = FindDesignClass(cls);
        ASSERT_NE(design, nullptr);
        EXPECT_FALSE(design->hint.isEmpty());
        EXPECT_EQ(QImage::fromData(design->picture).size(), QSize(24, 24));
        // Each is made for a designer and known to scripts by its class.
        const TDesignInstance made = design->create(nullptr);
        // Made without a parent, so the test has to delete it itself.
        ASSERT_NE(made.object, nullptr);
        EXPECT_EQ(DesignClassOf(*made.object), cls);
        delete made.widget;
    }
    TComponentPalette palette;
    // Each palette button is found by its object name, which is the name of the class.
    auto* button = palette.findChild<QToolButton*>("TButton");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->toolTip(), "Кнопка (TButton)");
    EXPECT_FALSE(button->icon().isNull());

    // Enumerations and colours by name; lines in a dialog of their own.
    auto align = FindPropertyEditor("TAlign", "TButton", "Align");
    ASSERT_NE(align, nullptr);
    // The editor turns the stored number into a name and back: 5 is alClient and alTop is 1.
    EXPECT_EQ(align->GetValue(Variant(5)), "alClient");
    EXPECT_EQ(align->SetValue("alTop").ToInt(), 1);
    EXPECT_THROW(align->SetValue("alMiddle"), EConvertError);
    auto color = FindPropertyEditor("TColor", "TPanel", "Color");
    // Red is in the lowest byte of a colour. One without a name is typed in Pascal's hexadecimal
    // form, with a dollar sign.
    EXPECT_EQ(color->GetValue(Variant(0x0000FF)), "clRed");
    EXPECT_EQ(color->SetValue("$00FF8000").ToInt(), 0xFF8000);
    auto lines = FindPropertyEditor(FindDesignClass("TMemo")->PropertyType("Lines"), "TMemo", "Lines");
    ASSERT_NE(lines, nullptr);
    EXPECT_TRUE(lines->Attributes() & IScriptPropertyEditor::paDialog);
    const TDesignInstance memo = FindDesignClass("TMemo")->create(nullptr);
    SetDesignProperty(*memo.object, "Lines", lines->SetValue("раз\nдва"));
    Variant value = GetDesignProperty(*memo.object, "Lines");
    EXPECT_EQ(lines->GetValue(value), "(строк: 2)");
    // Queued before Edit is called, because Edit does not return until its dialog closes; the
    // timer fires inside the dialog's own event loop. The dialog is opened without a parent, so it
    // is looked for among the top-level windows too.
    QTimer::singleShot(0, [] {
        auto* dialog = qApp->findChild<QDialog*>("StringsEditor");
        if (!dialog)
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == "StringsEditor") dialog = qobject_cast<QDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->findChild<QPlainTextEdit*>()->toPlainText(), "раз\nдва");
        dialog->findChild<QPlainTextEdit*>()->setPlainText("раз\nдва\nтри");
        dialog->accept();
    });
    // Accepting the dialog makes Edit return true and leaves the new lines in value. The memo
    // itself changes only with the assignment that follows.
    ASSERT_TRUE(lines->Edit(nullptr, value));
    SetDesignProperty(*memo.object, "Lines", value);
    EXPECT_EQ(qobject_cast<QPlainTextEdit*>(memo.widget)->toPlainText(), "раз\nдва\nтри");
    delete memo.widget;

    // The events the designer lists, with the parameters of their handlers.
    const auto events = [](const QString& cls) {
        QStringList names;
        // Builds texts such as "OnKeyPress(Sender, var Key)". They are sorted, so the expected
        // lists are alphabetical whatever the order of the members.
        for (const TDesignMember& m : DesignMembers(cls))
            if (m.event) names << m.name + u'(' + m.eventParams.join(", ") + u')';
        names.sort();
        return names;
    };
    EXPECT_EQ(events("TButton"),
              (QStringList{"OnClick(Sender)", "OnDblClick(Sender)", "OnEnter(Sender)", "OnExit(Sender)",
                           "OnKeyDown(Sender, var Key, Shift)", "OnKeyPress(Sender, var Key)"}));
    // Unlike the button, a label offers no focus or key events.
    EXPECT_EQ(events("TLabel"), (QStringList{"OnClick(Sender)", "OnDblClick(Sender)"}));
    EXPECT_EQ(events("TTimer"), QStringList{"OnTimer(Sender)"});
    const QStringList form = events("TForm");
    // Only checks that these are present; the form has others, such as the OnResize and OnDestroy
    // used above.
    for (const char* e : {"OnCreate(Sender)", "OnShow(Sender)", "OnClose(Sender, var Action)",
                          "OnCloseQuery(Sender, var CanClose)"})
        EXPECT_TRUE(form.contains(QString::fromUtf8(e))) << e;
}

} // namespace
