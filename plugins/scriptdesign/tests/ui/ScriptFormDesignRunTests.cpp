// The form of designed units (the standard controls' TForm), designed and run: the properties a form text
// carries offered in the inspector by the names the form keeps, and the form's events made from the inspector
// and raised while the form runs in its console window; a handler that fails is shown with the form's name.

#include "scriptdesign/ScriptRun.h"

#include <coreui/QzDialogAnswers.h>
#include <designer/FormDesigner.h>
#include <designer/PropertySheet.h>
#include <designer/ScriptForm.h>
#include <script/ScriptRegistry.h>

#include <QTemporaryDir>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <gtest/gtest.h>

namespace {

// The iterator also descends into child items, so a nested property is found without naming its
// parent.
QStringList Captions(QTreeWidget* tree) {
    QStringList captions;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        captions << (*it)->text(0);
    return captions;
}

// The first half designs a form and saves it, the second loads and runs it; only the two files in
// the temporary folder pass between them.
TEST(ScriptFormDesignRun, DesignedWithItsPropertiesAndEventsAndRun) {
    RegisterScriptRun();
    // Must come before NewForm, which needs the form class already registered.
    ScriptRegistry().RunInstantRegistrations();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        // The designer is gone at the end of this block, so the later run depends on nothing but
        // the saved files.
        TFormDesigner designer;
        designer.NewForm(QStringLiteral("TForm"), QStringLiteral("Form1"));
        TPropertySheet* inspector = designer.Inspector();
        inspector->Inspect(QStringLiteral("Form1"));
        const QStringList properties = Captions(inspector->Properties());
        // The inspector shows a translated caption with the property's own name in parentheses;
        // the calls below use only that name.
        for (const char* caption :
             {"Цвет (Color)", "Шрифт (Font)", "Стиль рамки (BorderStyle)", "Положение (Position)",
              "Ширина рабочей области (ClientWidth)", "Высота рабочей области (ClientHeight)", "Имя (Name)",
              "Размер (Size)", "Стиль (Style)"})
            EXPECT_TRUE(properties.contains(QString::fromUtf8(caption)))
                << caption << ": " << properties.join(QStringLiteral(", ")).toStdString();
        const QStringList events = Captions(inspector->Events());
        for (const char* caption : {"Создание (OnCreate)", "Показ (OnShow)", "Запрос закрытия (OnCloseQuery)",
                                    "Закрытие (OnClose)"})
            EXPECT_TRUE(events.contains(QString::fromUtf8(caption))) << caption;

        // Constants by name, as the form text keeps them.
        ASSERT_TRUE(inspector->SetPropertyText(QStringLiteral("Color"), QStringLiteral("clWhite")))
            << inspector->ErrorText().toStdString();
        ASSERT_TRUE(inspector->SetPropertyText(QStringLiteral("BorderStyle"), QStringLiteral("bsDialog")));
        // An unknown constant is refused, and the read-back below finds bsDialog still in place.
        EXPECT_FALSE(inspector->SetPropertyText(QStringLiteral("BorderStyle"), QStringLiteral("bsNowhere")));
        // A dotted path reaches a property of a property, and a set is written in brackets.
        ASSERT_TRUE(inspector->SetPropertyText(QStringLiteral("Font.Style"), QStringLiteral("[fsBold]")));
        ASSERT_TRUE(inspector->SetPropertyText(QStringLiteral("ClientWidth"), QStringLiteral("360")));
        // Inspecting the form again makes the sheet show the form's values, not text left over
        // from the edits.
        inspector->Inspect(QStringLiteral("Form1"));
        EXPECT_EQ(inspector->PropertyText(QStringLiteral("Color")), QStringLiteral("clWhite"));
        EXPECT_EQ(inspector->PropertyText(QStringLiteral("BorderStyle")), QStringLiteral("bsDialog"));

        // The events' handlers made from the inspector, then written.
        ASSERT_TRUE(inspector->EditEventHandler(QStringLiteral("OnCreate")));
        ASSERT_TRUE(inspector->EditEventHandler(QStringLiteral("OnCloseQuery")));
        ASSERT_TRUE(inspector->EditEventHandler(QStringLiteral("OnShow")));
        // The replacements below match the generated text exactly. If a stub were laid out
        // differently, replace would change nothing and the failure would only show when the form
        // runs.
        QString source = designer.Source();
        ASSERT_TRUE(source.contains(QStringLiteral("procedure FormCloseQuery(Sender; var CanClose);")))
            << source.toStdString();
        source.replace(
            QStringLiteral("procedure FormCreate(Sender);\nbegin\nend;"),
            QStringLiteral("procedure FormCreate(Sender);\nbegin\n  Form1.Caption := 'Создана';\nend;"));
        source.replace(
            QStringLiteral("procedure FormCloseQuery(Sender; var CanClose);\nbegin\nend;"),
            QStringLiteral(
                "procedure FormCloseQuery(Sender; var CanClose);\nbegin\n  CanClose := False;\nend;"));
        source.replace(
            QStringLiteral("procedure FormShow(Sender);\nbegin\nend;"),
            QStringLiteral(
                "procedure FormShow(Sender);\nbegin\n  raise Exception.Create('нет данных');\nend;"));
        // The edited source must be back in the designer before SaveAs, or the unit would be
        // written with empty handlers.
        designer.SetSource(source);
        designer.SaveAs(dir.filePath(QStringLiteral("Unit1.pas")));
    }
    QFile text(dir.filePath(QStringLiteral("Unit1.dfm")));
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    const QString saved = QString::fromUtf8(text.readAll());
    // Constants and handlers are expected by name, which is how the form text ties an event to a
    // procedure of the unit.
    for (const char* line : {"Color = clWhite", "BorderStyle = bsDialog", "Font.Style = [fsBold]",
                             "ClientWidth = 360", "OnCreate = FormCreate", "OnCloseQuery = FormCloseQuery"})
        EXPECT_TRUE(saved.contains(QString::fromLatin1(line))) << line << '\n' << saved.toStdString();

    {
        // In place before Load, so a box shown while loading would be counted too. One answer is
        // enough, as only OnShow fails.
        TQzDialogAnswerScope answers({TQzDialogAnswer::Press(QStringLiteral("OK"))});
        TQzScripterForm form;
        form.Load(dir.filePath(QStringLiteral("Unit1.pas")));
        EXPECT_TRUE(form.ScriptForm()->Report().Clean())
            << form.ScriptForm()->Report().propertyErrors.join("; ").toStdString();
        QWidget* root = form.ScriptForm()->Widget();
        ASSERT_NE(root, nullptr);
        // The title comes from FormCreate, so OnCreate has already run by the time Load returns.
        EXPECT_EQ(root->windowTitle(), QStringLiteral("Создана"));
        // ClientWidth was set to 360, and inside the console window the root keeps that width.
        EXPECT_EQ(root->width(), 360);
        EXPECT_TRUE(root->font().bold());
        EXPECT_EQ(root->palette().color(QPalette::Window), QColor(Qt::white));
        // The unit says no to closing.
        EXPECT_FALSE(form.CloseQuery());
        // The failing OnShow: the user reads the form's name and the error; nothing escapes.
        form.show();
        ASSERT_EQ(answers.Requests().size(), 1u);
        EXPECT_TRUE(answers.Requests()[0].Text.contains(QStringLiteral("формы Form1")))
            << answers.Requests()[0].Text.toStdString();
        EXPECT_TRUE(answers.Requests()[0].Text.contains(QStringLiteral("нет данных")));
    }
    UnregisterScriptRun();
}

// A timer shows no widget: designed, it is an icon on the form that is placed and moved like a
// control; the form text keeps the icon's place, and the running form loads it without a word.
TEST(ScriptFormDesignRun, TimerIsAnIconWhileDesigned) {
    RegisterScriptRun();
    ScriptRegistry().RunInstantRegistrations();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        TFormDesigner designer;
        designer.NewForm(QStringLiteral("TForm"), QStringLiteral("Form1"));
        // The name is made from the class without its "T" and with a number: TTimer gives Timer1.
        const QString timer = designer.InsertObject(QStringLiteral("TTimer"), QString(), QPoint(40, 48));
        ASSERT_EQ(timer, QStringLiteral("Timer1"));
        QWidget* icon = designer.WidgetOf(timer);
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon->pos(), QPoint(40, 48));
        // The point lies 4 pixels right of and below the icon's corner, so it hits the icon and
        // not the bare form.
        EXPECT_EQ(designer.ObjectAt(QPoint(44, 52)), timer);
        // The inserted timer is still selected, so the offset applies to it: 40 + 16 = 56 and 48 +
        // 8 = 56.
        designer.MoveSelection(QPoint(16, 8));
        EXPECT_EQ(icon->pos(), QPoint(56, 56));
        designer.Undo();
        // The widget is asked for again by name, so the check does not depend on the old pointer
        // outliving the undo.
        EXPECT_EQ(designer.WidgetOf(timer)->pos(), QPoint(40, 48));
        // Saved after the undo, so the text must hold Left = 40 and not the moved 56.
        designer.SaveAs(dir.filePath(QStringLiteral("Unit1.pas")));
    }
    QFile text(dir.filePath(QStringLiteral("Unit1.dfm")));
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    const QString saved = QString::fromUtf8(text.readAll());
    EXPECT_TRUE(saved.contains(QStringLiteral("object Timer1: TTimer"))) << saved.toStdString();
    EXPECT_TRUE(saved.contains(QStringLiteral("Left = 40"))) << saved.toStdString();
    EXPECT_FALSE(saved.contains(QStringLiteral("Width = 28"))) << saved.toStdString();

    // Loaded directly, without a console window. A clean report means the saved place of the timer
    // raised no complaint, though a timer has no widget to put there.
    const auto form = LoadScriptForm(dir.filePath(QStringLiteral("Unit1.pas")));
    EXPECT_TRUE(form->Report().Clean()) << form->Report().messages.join("; ").toStdString();
    // Looked up as an object of the form, since a running timer has nothing visible to find.
    EXPECT_NE(form->FindObject(QStringLiteral("Timer1")), nullptr);
    UnregisterScriptRun();
}

} // namespace
