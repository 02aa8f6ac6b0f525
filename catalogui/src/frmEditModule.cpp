/*
 * Edits module and folder nodes of the contents tree in two modal dialogs of the same design. The
 * static Edit checks the node's class, copies the node into the controls with Assign, shows the
 * dialog and writes back with AssignTo after mrOk. Add first puts a real node into the tree, gives
 * it defaults and passes it to Edit; if the user cancels or an exception occurs, the node is
 * deleted again. Nodes belong to their tree, and the dialogs live for a single call.
 */
#include "catalogui/frmEditModule.h"

#include "catalogui/EditContentsClasses.h"

#include <catalog/QzContentNodes.h>
#include <catalog/QzContentsRoot.h>
#include <coreui/ModalResults.h>
#include <coreui/QzBtnsPnl.h>
#include <coreui/QzImageList.h>
#include <ctrlkit/fraParamsEditUnit.h>
#include <variant/SysUtils.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int ModuleHelpContext = 500;
const QString ModuleHelpFile = QStringLiteral("MD.chm");
// Image index of a node without a picture. It is also the permanent first entry of the image box
// and the result for text that is no number.
constexpr int NoImage = -1;

QCheckBox* NewBox(QWidget* parent, const char* name, const QString& caption) {
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

QToolButton* NewHiddenToggle(QWidget* parent, const QString& hint) {
    auto* toggle = new QToolButton(parent);
    toggle->setObjectName(QStringLiteral("tbHidden"));
    toggle->setCheckable(true);
    toggle->setText(hint);
    toggle->setToolTip(hint);
    return toggle;
}

// Caption and hint, the fields both dialogs begin with.
void AddTextFields(QFormLayout* fields, QWidget* parent, QLineEdit*& caption, QPlainTextEdit*& hint) {
    // The pointers are passed by reference, so the new controls land directly in the members of
    // the calling dialog.
    caption = new QLineEdit(parent);
    caption->setObjectName(QStringLiteral("edCaption"));
    fields->addRow(QStringLiteral("Заголовок:"), caption);
    hint = new QPlainTextEdit(parent);
    hint->setObjectName(QStringLiteral("mmHint"));
    // Tab leaves the memo for the next field instead of inserting a tab character.
    hint->setTabChangesFocus(true);
    fields->addRow(QStringLiteral("Описание:"), hint);
}

// A button bar with the hidden toggle on the left of OK and Cancel.
QHBoxLayout* ButtonBar(QToolButton* hidden, TQzButtonsPanel* buttons) {
    buttons->CreateButtons({btOk, btCancel}, btOk);
    auto* bar = new QHBoxLayout;
    bar->addWidget(hidden);
    bar->addWidget(buttons, 1);
    return bar;
}

// A new child of `parent` of that class, in the parent's tree; nullptr for a nil parent.
TCustomQzContentNode* AddChild(TCustomQzContentNode* parent, const TClassInfo& nodeClass) {
    if (!parent) return nullptr;
    // Document nodes are leaves. The test runs before anything is added, so a refused parent
    // leaves the tree unchanged.
    if (dynamic_cast<TCustomQzDocumentNode*>(parent))
        throw EQzTreeError(QStringLiteral("Class %1 can't contain children!").arg(parent->ClassName()));
    TCustomQzTree* tree = parent->GetParentTree();
    if (!tree) throw EQzTreeError(QStringLiteral("Узел не принадлежит дереву содержания"));
    // For the root, nullptr is passed as the parent, so the new node is added at the top level of
    // the tree. The class handed over is what allows callers to cast the result down.
    return static_cast<TCustomQzContentNode*>(
        tree->AddChild(parent->IsRoot() ? nullptr : parent, &nodeClass));
}

// Runs `edit` on a node just added; the node goes again when it is not confirmed or fails.
template <class TNode, class TEdit> TNode* KeepIfConfirmed(TNode* node, TEdit edit) {
    // Passes on the nullptr that AddChild returns for a nil parent, so callers need no check of
    // their own.
    if (!node) return nullptr;
    TCustomQzTree* tree = node->GetParentTree();
    try {
        // On confirmation the node stays in the tree, which goes on owning it; the caller receives
        // a plain pointer.
        if (edit(node)) return node;
    } catch (...) {
        // Without this an exception from the dialog would leave a half-filled node in the tree.
        // The exception still reaches the caller.
        tree->Delete(node);
        throw;
    }
    // Outside the try block, so an exception during this deletion does not lead to a second
    // deletion of the same node.
    tree->Delete(node);
    return nullptr;
}

} // namespace

// TfrmEditModule ----------------------------------------------------------------------------------

TfrmEditModule::TfrmEditModule(QWidget* parent)
    : TQzSchemeForm(parent), m_pages(new QTabWidget(this)), m_buttons(new TQzButtonsPanel(this)) {
    setObjectName(QStringLiteral("frmEditModule"));
    SetCaption(QStringLiteral("Модуль"));
    SetHelpFile(ModuleHelpFile);
    SetHelpContext(ModuleHelpContext);
    QIcon icon;
    GetQzImagesIcon(QStringLiteral("Qz_NORMALVIEW"), icon);
    setWindowIcon(icon);
    resize(440, 400);

    auto* page = new QWidget(m_pages);
    auto* fields = new QFormLayout(page);
    AddTextFields(fields, page, m_caption, m_hint);
    m_help = new QLineEdit(page);
    m_help->setObjectName(QStringLiteral("edHelp"));
    fields->addRow(QStringLiteral("Справка:"), m_help);
    m_module = new QComboBox(page);
    m_module->setObjectName(QStringLiteral("cbModule"));
    // Editable, so a module name outside the offered files can be shown and typed.
    m_module->setEditable(true);
    fields->addRow(QStringLiteral("Запуск: "), m_module);
    m_autoRun = NewBox(page, "cbAutoRun", QStringLiteral("Запуск после подключения к серверу"));
    m_multiInstance = NewBox(page, "cbMultiInstance", QStringLiteral("Разрешен запуск нескольких копий"));
    m_modal = NewBox(page, "cbModal", QStringLiteral("Запуск в модальном режиме"));
    for (QCheckBox* box : {m_autoRun, m_multiInstance, m_modal})
        fields->addRow(box);
    m_image = new QComboBox(page);
    m_image->setObjectName(QStringLiteral("cbImage"));
    // Editable, so Assign can show an index before FillImages has added an entry for it.
    m_image->setEditable(true);
    m_image->setToolTip(QStringLiteral("Иконка для модуля"));
    m_image->addItem(QString::number(NoImage), NoImage);
    fields->addRow(m_image);
    m_pages->addTab(page, QStringLiteral("Модуль"));

    auto* paramsPage = new QWidget(m_pages);
    auto* paramsLayout = new QVBoxLayout(paramsPage);
    paramsLayout->setContentsMargins(0, 0, 0, 0);
    // The frame starts over an empty parameter set; Assign later gives it those of the node.
    m_params = TfraParamsEdit::CreateParamsFrame(paramsPage, TQzParams());
    paramsLayout->addWidget(m_params);
    m_pages->addTab(paramsPage, QStringLiteral("Параметры"));
    m_pages->setCurrentIndex(pgModule);

    m_hidden = NewHiddenToggle(this, QStringLiteral("Сделать модуль невидимым в Содержании"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pages, 1);
    layout->addLayout(ButtonBar(m_hidden, m_buttons));
}

// Fills the controls from the node without changing it. The image box gets its pictures separately
// from FillImages.
void TfrmEditModule::Assign(const TQzModuleNode& node) {
    m_caption->setText(node.GetText());
    m_hint->setPlainText(node.Hint());
    m_module->setCurrentText(node.GetModuleName());
    m_help->setText(node.GetHelpReference());
    m_autoRun->setChecked((node.GetOptions() & cdoAutoRun) != 0);
    m_multiInstance->setChecked((node.GetOptions() & cdoMultiInstance) != 0);
    // The raw byte is kept because the check box can tell modal from not modal and nothing finer.
    // AssignTo uses it to restore a mode the box cannot show.
    m_runMode = node.GetRunModeByte();
    m_modal->setChecked(m_runMode == drmModal);
    m_params->SetParams(*node.Params());
    m_hidden->setChecked(!node.Visible());
    m_image->setCurrentText(QString::number(node.GetImageIndex()));
}

void TfrmEditModule::FillImages(const TQzModuleNode& node) {
    // Entry 0, the one for no image, stays; the rest goes, so repeated calls do not pile up
    // entries. With three pictures the box then reads -1, 0, 1, 2.
    while (m_image->count() > 1)
        m_image->removeItem(1);
    if (const TQzContentsRootNode* root = node.GetContentsRootNode()) {
        const TContentsImageList& images = *root->GetImages();
        for (int i = 0; i < images.Count(); ++i)
            m_image->addItem(QIcon(QPixmap::fromImage(images.Image(i))), QString::number(i), i);
    }
    // Removing and adding entries can change the current text, so the node's index is set once
    // more at the end.
    m_image->setCurrentText(QString::number(node.GetImageIndex()));
}

// Writes the controls to the node. It relies on an earlier Assign from the same node, since the
// remembered run mode may be written back.
void TfrmEditModule::AssignTo(TQzModuleNode& node) const {
    node.SetText(m_caption->text());
    node.SetHint(m_hint->toPlainText());
    node.SetModuleName(m_module->currentText());
    node.SetHelpReference(m_help->text());
    node.SetOptions(TCustomDocumentOptions((m_autoRun->isChecked() ? cdoAutoRun : 0) |
                                           (m_multiInstance->isChecked() ? cdoMultiInstance : 0)));
    // Unticking "modal" takes a modal node back to an MDI child; it does not turn a window that
    // stays on top (or any other mode) into one.
    if (m_modal->isChecked())
        node.SetRunMode(drmModal);
    else
        node.SetRunModeByte(m_runMode == drmModal ? std::uint8_t(drmMDIChild) : m_runMode);
    node.SetVisible(!m_hidden->isChecked());
    // The time is stamped on each confirmed edit, even when no field was changed.
    node.SetUpTime(Now());
    node.SetParams(m_params->Params());
    bool ok = false;
    // Spaces around the number are allowed: " 12 " gives 12, while empty text or "abc" clears ok
    // and stores -1.
    const int index = m_image->currentText().trimmed().toInt(&ok);
    node.SetImageIndex(ok ? index : NoImage);
}

// Returns true when the node was changed. A null node or one of another class gives false without
// a dialog.
bool TfrmEditModule::Edit(TCustomQzContentNode* node, const QStringList& files) {
    auto* module = dynamic_cast<TQzModuleNode*>(node);
    if (!module) return false;
    TfrmEditModule dialog;
    dialog.Assign(*module);
    if (!files.isEmpty()) {
        // Adding entries to an empty combo box selects the first of them and overwrites the text,
        // so the node's module name is saved before and restored after.
        const QString name = dialog.m_module->currentText();
        dialog.m_module->addItems(files);
        dialog.m_module->setCurrentText(name);
    }
    dialog.FillImages(*module);
    if (dialog.ShowModal() != mrOk) return false;
    dialog.AssignTo(*module);
    return true;
}

// Returns the new node, or nullptr when the parent is nil or the user cancels. Exceptions from
// AddChild and the dialog pass through.
TQzModuleNode* TfrmEditModule::Add(TCustomQzContentNode* parent, const QStringList& files) {
    auto* node = static_cast<TQzModuleNode*>(AddChild(parent, TQzModuleNode::StaticClass()));
    // The default parameters are set before the dialog opens, so they appear on its parameters
    // page and can be edited there.
    if (node) node->SetParams(Defaults().QzParams());
    return KeepIfConfirmed(node, [&files](TQzModuleNode* added) { return Edit(added, files); });
}

// TfrmEditFolder ----------------------------------------------------------------------------------

TfrmEditFolder::TfrmEditFolder(QWidget* parent)
    : TQzSchemeForm(parent), m_buttons(new TQzButtonsPanel(this)) {
    setObjectName(QStringLiteral("frmEditFolder"));
    SetCaption(QStringLiteral("Свойства папки"));
    resize(380, 220);
    auto* fields = new QFormLayout;
    AddTextFields(fields, this, m_caption, m_hint);
    m_hidden = NewHiddenToggle(this, QStringLiteral("Сделать папку невидимой в Содержании"));
    auto* layout = new QVBoxLayout(this);
    // The fields take the spare height when the dialog grows; the button bar keeps its own.
    layout->addLayout(fields, 1);
    layout->addLayout(ButtonBar(m_hidden, m_buttons));
}

void TfrmEditFolder::Assign(const TQzFolderNode& node) {
    m_caption->setText(node.GetText());
    m_hint->setPlainText(node.Hint());
    // The toggle means hidden while the node stores visible; AssignTo negates it back.
    m_hidden->setChecked(!node.Visible());
}

void TfrmEditFolder::AssignTo(TQzFolderNode& node) const {
    node.SetText(m_caption->text());
    node.SetHint(m_hint->toPlainText());
    node.SetVisible(!m_hidden->isChecked());
}

// Same contract as the module version: false for a null node, another class or a cancelled dialog,
// and the folder is written to after OK alone.
bool TfrmEditFolder::Edit(TCustomQzContentNode* node) {
    auto* folder = dynamic_cast<TQzFolderNode*>(node);
    if (!folder) return false;
    TfrmEditFolder dialog;
    dialog.Assign(*folder);
    if (dialog.ShowModal() != mrOk) return false;
    dialog.AssignTo(*folder);
    return true;
}

TQzFolderNode* TfrmEditFolder::Add(TCustomQzContentNode* parent) {
    auto* node = static_cast<TQzFolderNode*>(AddChild(parent, TQzFolderNode::StaticClass()));
    // Set before editing, so the dialog opens with a caption that can be confirmed as it is.
    if (node) node->SetText(RSNewFolderCaption);
    // Cancelling removes the folder again, so the tree keeps no folder the user did not confirm.
    return KeepIfConfirmed(node, [](TQzFolderNode* added) { return Edit(added); });
}
