/*
 * Checks the module and folder editors and the default parameters given to new modules. An editor
 * test builds a Catalog, then either queues a user function with WhenDialog and calls the static
 * Edit or Add, or constructs the dialog itself and works it without a modal loop; afterwards it
 * inspects the node. Defaults() is shared, so changes to it are undone through DefaultsScope. The
 * last test turns parameters into hexadecimal text and back, including text that cannot be read.
 */
#include "catalogui/EditContentsClasses.h"
#include "catalogui/frmEditModule.h"

#include "support/ModalDriver.h"

#include <catalog/QzContents.h>
#include <catalog/QzContentsRoot.h>
#include <corelib/Filer.h>
#include <coreui/QzBtnsPnl.h>
#include <ctrlkit/fraParamsEditUnit.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// One folder holding one module whose fields are set to values of their own, so that a field lost
// in the dialog shows up. The pointers refer to nodes in `contents`.
struct Catalog {
    Catalog() {
        root = contents.GetRootNode();
        for (const QColor& colour : {QColor(Qt::red), QColor(Qt::green)}) {
            QImage image(16, 16, QImage::Format_ARGB32);
            image.fill(colour);
            root->GetImages()->Add(image);
        }
        folder = static_cast<TQzFolderNode*>(root->AddFolder(nullptr, QStringLiteral("Отчёты"), QString()));
        module = static_cast<TQzModuleNode*>(contents.AddChild(folder, &TQzModuleNode::StaticClass()));
        module->SetText(QStringLiteral("Остатки"));
        module->SetHint(QStringLiteral("Остатки на складах"));
        module->SetModuleName(QStringLiteral("stock.frf"));
        module->SetHelpReference(QStringLiteral("sklad.chm:12"));
        module->SetOptions(cdoAutoRun);
        module->SetRunMode(drmStayOnTop);
        module->SetImageIndex(1);
        module->Params()->CreateParam(TFieldType::ftDate, "pDate", TParamType::ptInput);
    }
    TQzContents contents;
    TQzContentsRootNode* root;
    TQzFolderNode* folder;
    TQzModuleNode* module;
};

// TDialog cannot be deduced from a lambda, so callers name it. A window of another type fails the
// ASSERT and `user` is not run.
template <class TDialog> void WhenDialog(std::function<void(TDialog*)> user) {
    WhenModal([user = std::move(user)](QWidget* window) {
        auto* dialog = qobject_cast<TDialog*>(window);
        ASSERT_NE(dialog, nullptr);
        user(dialog);
    });
}

// Button 0 confirms and button 1 cancels in both editors.
template <class TDialog> void Press(TDialog* dialog, int button) {
    dialog->ButtonsPanel()->Buttons()[button]->Control()->click();
}

// Holds the shared defaults as text and puts them back on leaving the scope, also when a failed
// ASSERT returns early. Create it before changing the defaults.
class DefaultsScope {
public:
    DefaultsScope() : m_saved(Defaults().GetQzParamsDataStr()) {}
    ~DefaultsScope() { Defaults().SetQzParamsDataStr(m_saved); }

private:
    QString m_saved;
};

} // namespace

TEST(ModuleEditor, ConfirmingWithoutChangesRoundTripsTheNode) {
    Catalog c;
    // A detached copy to compare with, as Edit writes into c.module itself.
    TQzModuleNode before;
    before.Assign(*c.module);
    // Zeroed so that a stamp made on confirming can be told from an old time.
    c.module->SetUpTime(0);
    WhenDialog<TfrmEditModule>([](TfrmEditModule* dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Модуль"));
        EXPECT_EQ(dialog->HelpFile(), QStringLiteral("MD.chm"));
        EXPECT_EQ(dialog->HelpContext(), 500);
        EXPECT_FALSE(dialog->windowIcon().isNull());
        EXPECT_EQ(dialog->Pages()->currentIndex(), TfrmEditModule::pgModule);
        EXPECT_EQ(dialog->edCaption()->text(), QStringLiteral("Остатки"));
        EXPECT_EQ(dialog->mmHint()->toPlainText(), QStringLiteral("Остатки на складах"));
        EXPECT_EQ(dialog->edHelp()->text(), QStringLiteral("sklad.chm:12"));
        EXPECT_EQ(dialog->cbModule()->currentText(), QStringLiteral("stock.frf"));
        EXPECT_EQ(dialog->cbModule()->count(), 2) << "the caller's files";
        EXPECT_TRUE(dialog->cbAutoRun()->isChecked());
        EXPECT_FALSE(dialog->cbMultiInstance()->isChecked());
        EXPECT_FALSE(dialog->cbModal()->isChecked());
        ASSERT_EQ(dialog->cbImage()->count(), 3) << "-1 and the catalog's two pictures";
        // Entry 0 stands for -1, so picture 1 is the third entry; the text, not the position, is
        // the index.
        EXPECT_EQ(dialog->cbImage()->currentText(), QStringLiteral("1"));
        EXPECT_EQ(dialog->ParamsFrame()->Params().Count(), 1);
        Press(dialog, 0);
    });
    ASSERT_TRUE(TfrmEditModule::Edit(c.module, {QStringLiteral("stock.frf"), QStringLiteral("sales.cub")}));
    EXPECT_EQ(c.module->GetText(), before.GetText());
    EXPECT_EQ(c.module->Hint(), before.Hint());
    EXPECT_EQ(c.module->GetModuleName(), before.GetModuleName());
    // stock.frf gives document type 1; sales.cub gives 2 in the next test.
    EXPECT_EQ(c.module->GetDocTypeIndex(), 1);
    EXPECT_EQ(c.module->GetHelpReference(), before.GetHelpReference());
    EXPECT_EQ(c.module->GetOptions(), before.GetOptions());
    EXPECT_EQ(c.module->GetRunMode(), drmStayOnTop) << "a window on top stays on top";
    EXPECT_EQ(c.module->GetImageIndex(), 1);
    EXPECT_TRUE(c.module->Visible());
    ASSERT_EQ(c.module->Params()->Count(), 1);
    EXPECT_EQ(c.module->Params()->Items(0)->Name(), QStringLiteral("pDate"));
    EXPECT_GT(c.module->GetUpTime(), 0) << "the update time is stamped";
}

TEST(ModuleEditor, OptionsRunModesIconAndVisibility) {
    struct Case {
        const char* name;
        std::uint8_t runMode;
        bool modal;
        std::uint8_t expected;
    };
    // Leaving the modal box unticked changes only drmModal, which becomes drmMDIChild;
    // drmStayOnTop and drmNormal survive, since the box cannot show them. Ticking it replaces
    // drmStayOnTop with drmModal.
    for (const Case& c :
         {Case{"modal unticked", drmModal, false, drmMDIChild},
          Case{"stay on top kept", drmStayOnTop, false, drmStayOnTop},
          Case{"normal kept", drmNormal, false, drmNormal}, Case{"ticked", drmStayOnTop, true, drmModal}}) {
        Catalog catalog;
        catalog.module->SetRunModeByte(c.runMode);
        // 7 is binary 111, so bit 2 is lost when the dialog writes the options back.
        catalog.module->SetOptions(7);
        TfrmEditModule dialog;
        // Done by hand in place of Edit: Assign loads the node, FillImages lists the catalog's
        // pictures, AssignTo writes back.
        dialog.Assign(*catalog.module);
        dialog.FillImages(*catalog.module);
        dialog.cbModal()->setChecked(c.modal);
        dialog.AssignTo(*catalog.module);
        EXPECT_EQ(catalog.module->GetRunModeByte(), c.expected) << c.name;
        EXPECT_EQ(catalog.module->GetOptions(), cdoAutoRun | cdoMultiInstance) << "only bits 0 and 1 stay";
    }

    Catalog c;
    TfrmEditModule dialog;
    dialog.Assign(*c.module);
    dialog.FillImages(*c.module);
    dialog.cbAutoRun()->setChecked(false);
    dialog.cbMultiInstance()->setChecked(true);
    dialog.tbHidden()->click();
    dialog.cbImage()->setCurrentIndex(0);
    dialog.cbModule()->setCurrentText(QStringLiteral("sales.cub"));
    dialog.AssignTo(*c.module);
    EXPECT_EQ(c.module->GetOptions(), cdoMultiInstance);
    EXPECT_FALSE(c.module->Visible());
    EXPECT_EQ(c.module->GetImageIndex(), -1);
    EXPECT_EQ(c.module->GetDocTypeIndex(), 2) << "the document type follows the module name";
    dialog.cbImage()->setCurrentText(QStringLiteral("картинка"));
    dialog.AssignTo(*c.module);
    EXPECT_EQ(c.module->GetImageIndex(), -1) << "not a number";
}

TEST(ModuleEditor, AddKeepsTheNodeOnlyWhenConfirmed) {
    // Created first, as the shared defaults are replaced a few steps later.
    DefaultsScope defaults;
    TQzParams params;
    params.CreateParam(TFieldType::ftString, "pFirm", TParamType::ptInput);
    Defaults().SetQzParams(params);
    Catalog c;
    const int before = c.contents.Count();

    // No user function is queued for these three, as they must end without a dialog: a null parent
    // gives null, a wrong node type false, an impossible parent an exception.
    EXPECT_EQ(TfrmEditModule::Add(nullptr), nullptr);
    EXPECT_FALSE(TfrmEditModule::Edit(c.folder)) << "a folder is no module";
    EXPECT_THROW(TfrmEditModule::Add(c.module), EQzTreeError) << "a document holds no children";

    WhenDialog<TfrmEditModule>([](TfrmEditModule* dialog) { Press(dialog, 1); });
    // Cancelling returns null and leaves the node count as it was.
    EXPECT_EQ(TfrmEditModule::Add(c.folder), nullptr);
    EXPECT_EQ(c.contents.Count(), before);

    WhenDialog<TfrmEditModule>([](TfrmEditModule* dialog) {
        EXPECT_TRUE(dialog->edCaption()->text().isEmpty());
        // A new module starts with the default parameters, here pFirm.
        ASSERT_EQ(dialog->ParamsFrame()->Params().Count(), 1);
        EXPECT_EQ(dialog->ParamsFrame()->Params().Items(0)->Name(), QStringLiteral("pFirm"));
        dialog->edCaption()->setText(QStringLiteral("Продажи"));
        Press(dialog, 0);
    });
    TQzModuleNode* added = TfrmEditModule::Add(c.root);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(c.contents.Count(), before + 1);
    EXPECT_EQ(added->GetParent(), nullptr) << "the catalog's top level";
    EXPECT_EQ(added->GetText(), QStringLiteral("Продажи"));
    EXPECT_EQ(added->Params()->Count(), 1);
}

TEST(FolderEditor, EditsCaptionHintAndVisibility) {
    Catalog c;
    EXPECT_FALSE(TfrmEditFolder::Edit(c.module));
    EXPECT_EQ(TfrmEditFolder::Add(nullptr), nullptr);
    // A recognisable value, so a stamp would show; the module editor does set the time on
    // confirming.
    c.folder->SetUpTime(5);
    WhenDialog<TfrmEditFolder>([](TfrmEditFolder* dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Свойства папки"));
        EXPECT_EQ(dialog->edCaption()->text(), QStringLiteral("Отчёты"));
        dialog->mmHint()->setPlainText(QStringLiteral("Все отчёты"));
        dialog->tbHidden()->click();
        Press(dialog, 0);
    });
    ASSERT_TRUE(TfrmEditFolder::Edit(c.folder));
    EXPECT_EQ(c.folder->Hint(), QStringLiteral("Все отчёты"));
    EXPECT_FALSE(c.folder->Visible());
    EXPECT_EQ(c.folder->GetUpTime(), 5) << "a folder's update time is not stamped";

    const int before = c.contents.Count();
    WhenDialog<TfrmEditFolder>([](TfrmEditFolder* dialog) {
        EXPECT_EQ(dialog->edCaption()->text(), QStringLiteral("<Новая папка>"));
        Press(dialog, 1);
    });
    EXPECT_EQ(TfrmEditFolder::Add(c.folder), nullptr);
    EXPECT_EQ(c.contents.Count(), before);
    // Confirmed untouched, the folder keeps the suggested caption, whereas a new module begins
    // with none.
    WhenDialog<TfrmEditFolder>([](TfrmEditFolder* dialog) { Press(dialog, 0); });
    TQzFolderNode* added = TfrmEditFolder::Add(c.folder);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->GetParent(), c.folder);
    EXPECT_EQ(added->GetText(), QStringLiteral("<Новая папка>"));
}

TEST(EditContentsDefaults, TheTextFormRoundTripsTheParameters) {
    DefaultsScope saved;
    TEditContentsDefaults defaults;
    // An empty collection: vaCollection and the end of the list.
    EXPECT_EQ(defaults.GetQzParamsDataStr(), QStringLiteral("0E00"));
    defaults.SetQzParamsDataStr(QStringLiteral("0E00"));
    EXPECT_EQ(defaults.QzParams().Count(), 0);

    TQzParams params;
    params.CreateParamEx(TFieldType::ftInteger, QStringLiteral("pYear"), QStringLiteral("Год"), QString(), 0,
                         TParamType::ptInput);
    defaults.SetQzParams(params);
    // Two uppercase hexadecimal digits per byte, beginning with the 0E of a collection.
    const QString text = defaults.GetQzParamsDataStr();
    EXPECT_TRUE(text.startsWith(QStringLiteral("0E")));
    EXPECT_EQ(text, text.toUpper());

    TEditContentsDefaults copy;
    copy.SetQzParamsDataStr(text + u'F'); // an odd last digit is ignored
    ASSERT_EQ(copy.QzParams().Count(), 1);
    EXPECT_EQ(copy.QzParams().Items(0)->Name(), QStringLiteral("pYear"));
    EXPECT_EQ(copy.QzParams().Items(0)->DisplayName(), QStringLiteral("Год"));

    // A digit that is not hexadecimal, a first byte other than 0E, and no text at all: none of
    // them throws.
    for (const QString& bad : {QStringLiteral("0E0X"), QStringLiteral("0100"), QString()}) {
        // Refilled each time, so a count of 0 proves that unreadable text empties the collection
        // instead of keeping the old one.
        copy.SetQzParams(params);
        copy.SetQzParamsDataStr(bad);
        EXPECT_EQ(copy.QzParams().Count(), 0) << bad.toStdString();
    }
    copy.SetQzParams(params);
    // After 0E the byte 01 is not the end mark 00, so reading goes on and runs out of data. This
    // throws, but the old parameters are gone all the same.
    EXPECT_THROW(copy.SetQzParamsDataStr(QStringLiteral("0E01")), EReadError) << "a collection cut short";
    EXPECT_EQ(copy.QzParams().Count(), 0);
}
