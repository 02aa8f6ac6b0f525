/*
 * Edits the settings of one step. The constructor builds a general page, lets Prepare add the
 * pages registered for the step's class, and ReadData fills them all from the step. WriteData
 * sends everything back; it runs on OK and on the apply button, directly into the step that was
 * passed in. While the dialog exists it is published through a global, so that pages can reach it.
 * Switching tabs and closing tell the page being left that it is deactivated.
 */
#include "scenarioedit/frmActionNodeProperties.h"

#include <catalog/QzActTree.h>
#include <clientkit/QzScheme.h>
#include <coreui/ImgList.h>
#include <scenariorun/ExecActnsClasses.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <climits>

TfrmActionNodeProperties::TfrmActionNodeProperties(TCustomQzActionNode* action, TQzParams* params, QWidget* parent)
    : QDialog(parent), m_action(action), m_params(params), m_tabs(new QTabWidget(this)), m_name(new QLineEdit(this)),
      m_comments(new QPlainTextEdit(this)), m_actID(new QSpinBox(this)),
      m_enabled(new QCheckBox(QStringLiteral("Разрешить выполнение"), this)),
      m_ignoreFailure(new QCheckBox(QStringLiteral("Игнорировать ошибки"), this)), m_pause(new QSpinBox(this)) {
    setObjectName(QStringLiteral("TfrmActionNodeProperties"));
    setWindowTitle(action->GetActionName());
    // The pages reach the dialog through the global while it exists; the dialog is not owned there.
    ActionNodePropertyPageOwner = std::shared_ptr<IActionNodePropertyPageOwner>(
        std::shared_ptr<IActionNodePropertyPageOwner>(), static_cast<IActionNodePropertyPageOwner*>(this));

    auto* general = new QWidget(m_tabs);
    auto* form = new QFormLayout(general);
    m_actID->setRange(INT_MIN, INT_MAX);
    // The upper limit keeps the value inside the 16 bits that WriteData casts it to, which end at
    // 65535.
    m_pause->setRange(0, 60000);
    m_pause->setSuffix(QStringLiteral(" мс"));
    form->addRow(QStringLiteral("Заголовок:"), m_name);
    form->addRow(QStringLiteral("Описание:"), m_comments);
    form->addRow(QStringLiteral("Идент.:"), m_actID);
    form->addRow(m_enabled);
    form->addRow(m_ignoreFailure);
    form->addRow(QStringLiteral("Пауза после выполнения:"), m_pause);
    // Only executable steps have the two flags and the pause. For other kinds the fields are
    // hidden, and the form's own label of the pause has to be hidden separately.
    const bool executable = dynamic_cast<TQzActionNode*>(action) != nullptr;
    m_enabled->setVisible(executable);
    m_ignoreFailure->setVisible(executable);
    m_pause->setVisible(executable);
    if (QWidget* label = form->labelForField(m_pause)) label->setVisible(executable);
    m_tabs->addTab(general, QStringLiteral("Общие"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Apply | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Apply)->setText(QStringLiteral("Применить"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, this, [this] { WriteData(); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs, 1);
    layout->addWidget(buttons);

    // Prepare must run before ReadData, which fills the pages that Prepare has collected.
    Prepare();
    ReadData();
    SetComponentScheme(this);
    // Connected after the tabs are built, because a tab widget reports a change of the current tab
    // when its first tab is added, and pages would be told about it too early.
    connect(m_tabs, &QTabWidget::currentChanged, this, &TfrmActionNodeProperties::TabChanged);
}

// Clears the global only if it still names this dialog, so a dialog opened later keeps its own
// entry.
TfrmActionNodeProperties::~TfrmActionNodeProperties() {
    if (ActionNodePropertyPageOwner.get() == static_cast<IActionNodePropertyPageOwner*>(this))
        ActionNodePropertyPageOwner.reset();
}

// True means OK. Values already written with the apply button stay in the step even when the
// dialog is then cancelled and this returns false.
bool TfrmActionNodeProperties::Execute(TCustomQzActionNode* action, TQzParams* params) {
    TfrmActionNodeProperties dialog(action, params);
    return dialog.exec() == QDialog::Accepted;
}

// Finds the step's class in the registry and makes its property pages, one tab for each. A step
// kind that is not registered is left with the general page. The layout makes the tab the owner of
// the frame, and m_pages holds plain pointers into it.
void TfrmActionNodeProperties::Prepare() {
    const std::shared_ptr<IActionNodeServices> services = ActionNodeServices;
    auto* registry = services ? dynamic_cast<TActionNodeServices*>(services->GetObjectInstance()) : nullptr;
    TActionNodeItem* item = registry ? registry->Items().FindItem(m_action->ClassName()) : nullptr;
    if (!item) return;
    if (TCustomImageList* images = services->GetImageList(); images && item->GetImageIndex() < images->Count())
        setWindowIcon(QIcon(QPixmap::fromImage(images->Image(item->GetImageIndex()))));
    for (const TActionPropertyPageClass& makePage : item->PropertyPages()) {
        QWidget* frame = makePage(this);
        if (!frame) continue;
        auto* tab = new QWidget(m_tabs);
        tab->setObjectName(QStringLiteral("tab") + frame->objectName());
        auto* tabLayout = new QVBoxLayout(tab);
        tabLayout->setContentsMargins(3, 3, 3, 3);
        frame->setParent(tab);
        tabLayout->addWidget(frame);
        auto* page = dynamic_cast<IActionNodePropertyPage*>(frame);
        const int index = m_tabs->addTab(tab, page ? page->PageName() : frame->objectName());
        Q_UNUSED(index)
        if (!page) continue;
        // The page learns its owner and its step before it joins m_pages, so ReadData, which
        // follows, finds it ready.
        page->InitFrame(this);
        page->InitPage(m_action);
        m_pages.push_back(page);
    }
}

void TfrmActionNodeProperties::ReadData() {
    m_name->setText(m_action->Name());
    m_comments->setPlainText(m_action->Comments());
    m_actID->setValue(m_action->ActID());
    if (const auto* executable = dynamic_cast<TQzActionNode*>(m_action)) {
        m_enabled->setChecked(executable->Enabled());
        m_ignoreFailure->setChecked(executable->IgnoreFailure());
        m_pause->setValue(executable->Pause());
    }
    for (IActionNodePropertyPage* page : m_pages) page->ReadActionData(m_action);
}

// Writes the general fields first and the pages after them, so a page sees the name just typed and
// may replace it. A console command step uses this to name itself after the chosen command.
void TfrmActionNodeProperties::WriteData() {
    m_action->SetName(m_name->text());
    m_action->SetComments(m_comments->toPlainText());
    m_action->SetActID(m_actID->value());
    if (auto* executable = dynamic_cast<TQzActionNode*>(m_action)) {
        executable->SetEnabled(m_enabled->isChecked());
        executable->SetIgnoreFailure(m_ignoreFailure->isChecked());
        executable->SetPause(quint16(m_pause->value()));
    }
    for (IActionNodePropertyPage* page : m_pages) page->WriteActionData(m_action);
}

int TfrmActionNodeProperties::GetPropertyPageCount() {
    return m_tabs->count() - 1;
}

// Tab 0 is the general page, so tab 1 belongs to m_pages[0]. The general page, a negative index
// and one past the end give null, and callers then skip the notification.
IActionNodePropertyPage* TfrmActionNodeProperties::PageOnTab(int index) const {
    return index >= 1 && index - 1 < int(m_pages.size()) ? m_pages[size_t(index - 1)] : nullptr;
}

// m_shownTab remembers the tab being left, since the signal carries only the new one.
void TfrmActionNodeProperties::TabChanged(int index) {
    if (IActionNodePropertyPage* left = PageOnTab(m_shownTab)) left->OnPageDeActivate();
    m_shownTab = index;
    if (IActionNodePropertyPage* shown = PageOnTab(index)) shown->OnPageActivate();
}

void TfrmActionNodeProperties::done(int result) {
    // Ends a cell edit of the page shown, so that a value being typed reaches the step.
    if (IActionNodePropertyPage* shown = PageOnTab(m_shownTab)) shown->OnPageDeActivate();
    // WriteData comes after the deactivation above, or it would read the page before the pending
    // cell edit has ended.
    if (result == QDialog::Accepted) WriteData();
    QDialog::done(result);
}
