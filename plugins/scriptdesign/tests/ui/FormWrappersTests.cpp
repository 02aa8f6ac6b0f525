// What the designer's windows decide on their own: which streams make a data module, and the
// text a catalog document dropped on a designed form leaves on the clipboard.

#include "DemoCatalog.h"
#include "scriptdesign/FormWrappers.h"
#include "scriptdesign/ScriptDesigner.h"
#include "scriptdesign/ScriptRun.h"
#include "support/InstallRootSettings.h"

#include <catalog/QzContentNodes.h>
#include <catalog/QzContents.h>
#include <catalog/QzContentsRoot.h>
#include <catalogui/QzVirtualTree.h>
#include <coreui/QzDialogAnswers.h>
#include <coreui/QzDialogs.h>
#include <coreui/QzFileDialogs.h>
#include <designer/FormDesigner.h>
#include <designer/FormStream.h>
#include <variant/Guid.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <script/ScriptRegistry.h>
#include <gtest/gtest.h>

namespace {

// Its second line opens a Procedures collection, which is what the detection looks for. The same
// text later serves as the form of Module1.
const char* const DataModuleText = "object DataModule1: TDataModule1\n"
                                   "  Procedures = <\n"
                                   "    item\n"
                                   "      ProcName = 'Run'\n"
                                   "    end>\n"
                                   "end\n";
// Has no Procedures property; the words stand only inside the caption's value.
const char* const FormText = "object Form1: TForm1\n"
                             "  Caption = 'Procedures ='\n"
                             "end\n";

// Each stream goes through both the plain check and the hook, which must agree: the hook sets a
// class and the flag exactly when the check says yes.
TEST(ScriptDesignStreams, ProceduresMakeADataModule) {
    // The damaged stream is the four-byte signature and one byte more, cut off there. Its length
    // is passed explicitly, and the expected answer is a plain "no" without an exception.
    const struct {
        const char* what;
        QByteArray stream;
        bool dataModule;
    } cases[] = {
        {"text with procedures", DataModuleText, true},
        {"binary with procedures", FormTextToBinary(QString::fromLatin1(DataModuleText)), true},
        {"a form", "object Form1: TForm1\n  Caption = 'Заказы'\nend\n", false},
        // The text of a line counts, not what it means.
        {"the words in a caption", FormText, true},
        {"damaged binary", QByteArray("TPF0\x05", 5), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsDataModuleStream(c.stream), c.dataModule) << c.what;
        // Fresh for each case, so an earlier choice cannot leak into the next; for a plain form
        // both must come back untouched.
        QString cls;
        bool chosen = false;
        DataModuleStreamHook(c.stream, cls, chosen);
        EXPECT_EQ(chosen, c.dataModule) << c.what;
        EXPECT_EQ(cls, c.dataModule ? QStringLiteral("TQzDataModule") : QString()) << c.what;
    }
    // A class chosen already stays.
    QString cls = QStringLiteral("TOther");
    // The stream alone would give TQzDataModule, so an unchanged TOther shows that the flag is
    // respected.
    bool chosen = true;
    DataModuleStreamHook(DataModuleText, cls, chosen);
    EXPECT_EQ(cls, QStringLiteral("TOther"));

    // Installed, the hook decides the root of an unregistered stream; the default otherwise.
    InstallFormWrappers();
    const TFormObject module = ReadFormText(QString::fromLatin1(DataModuleText));
    EXPECT_EQ(StreamRootClass(DataModuleText, module), QStringLiteral("TQzDataModule"));
    const TFormObject form = ReadFormText(QStringLiteral("object Form1: TForm1\nend\n"));
    // The stream names TForm1, yet the result is the default TForm, because the hook made no
    // choice.
    EXPECT_EQ(StreamRootClass("object Form1: TForm1\nend\n", form), QStringLiteral("TForm"));
    RemoveFormWrappers();
}

TEST(ScriptDesignDrop, ADocumentOfTheCatalogTreeLeavesItsRunningText) {
    // Declared before the tree, so the tree is destroyed while its source still exists.
    const std::unique_ptr<TQzContents> catalog = MakeDemoCatalog();
    TQzVirtualTree tree;
    tree.SetSourceTree(catalog.get());
    EXPECT_FALSE(DocumentDropText(&tree)); // nothing focused
    EXPECT_FALSE(DocumentDropText(nullptr));
    QWidget other;
    EXPECT_FALSE(DocumentDropText(&other));

    // The cast gives null both for a missing node and for one that is not a document, so one
    // assertion covers the two.
    auto* movie = dynamic_cast<TCustomQzDocumentNode*>(catalog->GetRootNode()->GetNodeByID(DemoMovieNode));
    ASSERT_NE(movie, nullptr);
    tree.FocusByQzNode(movie);
    const std::optional<QString> text = DocumentDropText(&tree);
    ASSERT_TRUE(text);
    // The document's ID comes first and the root's second, the order in which RunFromNode reads
    // its arguments; nil stands for the parameters.
    EXPECT_EQ(*text, QStringLiteral("RunFromNode('%1',\n\r'%2', nil);")
                         .arg(GUIDToString(DemoMovieNode), GUIDToString(catalog->GetRootNode()->ID())));
    // Also fails when both characters are missing: indexOf then gives -1 twice, and -1 + 1 is not
    // -1.
    EXPECT_EQ(text->indexOf(u'\n') + 1, text->indexOf(u'\r')); // LF before CR
    // The section between the first two quotes is the document's GUID: 32 digits, 4 hyphens and 2
    // braces make 38.
    EXPECT_EQ(text->section(u'\'', 1, 1).size(), 38);

    // Answers the message that DropDocument shows, so the test does not wait for a user.
    TQzDialogAnswerScope answers([](const TQzDialogRequest&) { return TQzDialogAnswer::Close(); });
    EXPECT_TRUE(DropDocument(&tree));
    EXPECT_EQ(QApplication::clipboard()->text(), *text);
    ASSERT_EQ(answers.Requests().size(), 1u);
    EXPECT_EQ(answers.Requests()[0].Text, DocumentDropMessage);

    // Nothing focused any more: nothing dropped.
    tree.SetFocusedQzNode(nullptr);
    EXPECT_FALSE(DropDocument(&tree));
}

class ScriptDesignFiles : public InstallRootSettings {};

TEST_F(ScriptDesignFiles, UnitFilesStayInTheUnitsFolder) {
    TScriptDesigner designer;
    const QString folder = designer.UnitsFolder();
    ASSERT_TRUE(QDir().mkpath(folder));
    // No Unit1.pas has been written, so the check concerns where a file lies, not whether it
    // exists.
    EXPECT_EQ(designer.ConfinedUnitFile(folder + QStringLiteral("/Unit1.pas")),
              QDir(folder).filePath(QStringLiteral("Unit1.pas")));
    // A climb out by "..", a foreign folder and a subfolder: only files directly in the units
    // folder pass.
    for (const QString& outside : QStringList{folder + QStringLiteral("/../Unit1.pas"), QStringLiteral("/tmp/Unit1.pas"),
                                              folder + QStringLiteral("/sub/Unit1.pas")})
        EXPECT_THROW(designer.ConfinedUnitFile(outside), Exception) << outside.toStdString();
    // Opened from elsewhere: the user reads the file's name and may open the units folder; the
    // folder's path stays out of the box.
    struct TFolders : TQzFileDialogService {
        // Records the request instead of opening a file manager.
        void OpenFolder(const QString& opened) override { folders << opened; }
        QStringList folders;
    };
    // The test keeps its own pointer, so the recorded folders can still be read after the service
    // is reset below.
    const auto folders = std::make_shared<TFolders>();
    SetQzFileDialogs(folders);
    TQzDialogAnswerScope answers({TQzDialogAnswer::Press(RSOpenFolder)});
    // The prepared answer presses the folder button, so Open returns no window but asks the
    // service for the units folder once.
    EXPECT_EQ(designer.Open(QStringLiteral("/tmp/Unit1.pas")), nullptr);
    SetQzFileDialogs(nullptr);
    ASSERT_EQ(answers.Requests().size(), 1u);
    EXPECT_EQ(answers.Requests()[0].Text, RSUnitsFolderOnly.arg(QStringLiteral("Unit1.pas")));
    EXPECT_EQ(answers.Requests()[0].Captions(), (QStringList{QStringLiteral("OK"), RSOpenFolder}));
    EXPECT_EQ(folders->folders, QStringList{folder});
}

// A unit whose form declares procedures opens as a data module, any other as a form; a new
// form is "Form1" of the plain form class.
TEST_F(ScriptDesignFiles, StreamsOpenAsDataModulesOrForms) {
    class TTestDataModule : public TObject {};
    // The hook only names TQzDataModule; the class must also be registered, for scripts and for
    // the designer, before a data module can be created. The instance carries no widget.
    ScriptRegistry().RegisterPackage(QStringLiteral("ScriptDesignTest"), [](TScriptPackage& p) {
        p.RegisterClass<TTestDataModule>(QStringLiteral("TQzDataModule"));
        p.RegisterForInstant([] {
            RegisterClasses({{QStringLiteral("TQzDataModule"), [](QObject*) {
                                  return TDesignInstance{new TTestDataModule, nullptr};
                              }}});
        });
    });
    RegisterScriptRun();
    InstallFormWrappers();
    TQzDialogAnswerScope noBoxes{std::vector<TQzDialogAnswer>{}};
    {
        // The inner block destroys the designer before the wrappers and packages it relies on are
        // removed.
        TScriptDesigner designer;
        const QDir units(designer.UnitsFolder());
        ASSERT_TRUE(units.mkpath(QStringLiteral(".")));
        const auto write = [&units](const QString& name, const QByteArray& text) {
            // The file closes when the lambda returns, so Open reads the complete text. A failed
            // ASSERT inside leaves only the lambda, not the test.
            QFile file(units.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(text);
        };
        write(QStringLiteral("Module1.pas"), "unit Module1;\nend.\n");
        write(QStringLiteral("Module1.dfm"), DataModuleText);
        write(QStringLiteral("Form2.pas"), "unit Form2;\nend.\n");
        write(QStringLiteral("Form2.dfm"), "object Form2: TForm2\n  Caption = 'Заказы'\nend\n");

        // Open is given the .pas file, but the .dfm of the same base name decides which kind of
        // window is made.
        QWidget* module = designer.Open(units.filePath(QStringLiteral("Module1.pas")));
        ASSERT_NE(module, nullptr);
        EXPECT_STREQ(module->metaObject()->className(), "TQzDataModuleWrapper");
        QWidget* form = designer.Open(units.filePath(QStringLiteral("Form2.pas")));
        ASSERT_NE(form, nullptr);
        EXPECT_STREQ(form->metaObject()->className(), "TForm_");
        auto* formDesigner = form->findChild<TFormDesigner*>();
        ASSERT_NE(formDesigner, nullptr);
        EXPECT_EQ(formDesigner->RootClass(), QStringLiteral("TForm"));
        EXPECT_EQ(formDesigner->Property(QStringLiteral("Form2"), QStringLiteral("Caption")).ToString(),
                  QStringLiteral("Заказы"));
        EXPECT_EQ(designer.Windows().size(), 2u);
        // The window names its unit by the file's name, never its folder.
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Form2 (Form2.pas)"));

        // Two windows are open by now, but neither form is called Form1, so the new one gets that
        // name. It starts unmodified.
        TDesignerWindow* made = designer.NewForm();
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->GetFormObject()->Form().name, QStringLiteral("Form1"));
        EXPECT_FALSE(made->Modified());
    }
    // Undone in the reverse order of the setup, so later tests in this process start without the
    // hook and the test package.
    RemoveFormWrappers();
    UnregisterScriptRun();
    ScriptRegistry().UnregisterPackage(QStringLiteral("ScriptDesignTest"));
}

} // namespace
