/*
 * Dialogs whose body is a single control, here a list to choose from or a text to edit. The form
 * class names its control through GetWinControlClass, and the common base creates it, lays it out
 * and sizes the box. The matching dialog component loads its data into the control in
 * DoCreateDialog and reads the result back in DoExecute after the box closes with mrOk.
 */
#include "coreui/QzWinControlDlg.h"

#include "coreui/ModalResults.h"
#include "coreui/WindowPlacement.h"

#include <QVBoxLayout>
#include <algorithm>

// A virtual call from the base constructor would not reach the derived GetWinControlClass, so the
// control is made in this later step.
void TQzWinControlDlgForm::AfterConstruction() {
    m_control = GetWinControlClass()(paClient());
    auto* layout = new QVBoxLayout(paClient());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_control);
    SetBorderWidth(3);
}

void TQzWinControlDlgForm::PrepareSize() {
    // The list or text may want more room: the box starts at 320x270, or as wide as its title, and
    // the user may enlarge it.
    setMinimumSize(std::max(240, ButtonsPanel()->sizeHint().width() + 2 * BorderWidth()), 180);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // A title needing 500 pixels gives a width of 500, one needing 200 gives 320, and on a screen
    // 400 wide the 500 is cut to 400.
    resize(std::max(320, std::min(TitleBarWidth(windowTitle()), AvailableScreenArea(this).width())), 270);
    if (!HasPicture()) {
        Image()->setGeometry(0, 0, 0, 0);
        paLeft()->hide();
        SetLeftWidth(0);
    } else {
        Image()->move(3, Image()->y());
        // This relies on the move just above: with x at 3, a picture 48 wide gives 54, the same
        // margin on both sides.
        SetLeftWidth(2 * Image()->x() + Image()->width());
    }
    laText()->hide();
    AlignPanels();
}

void TQzWinControlDlgForm::showEvent(QShowEvent* event) {
    TQzDialog::showEvent(event);
    m_control->setFocus();
    SetButtons();
}

void TQzSelectFromListForm::AfterConstruction() {
    TQzWinControlDlgForm::AfterConstruction();
    connect(ListBox(), &QListWidget::itemSelectionChanged, this, [this] { SetButtons(); });
    connect(ListBox(), &QListWidget::itemDoubleClicked, this, [this] {
        if (ListBox()->currentRow() >= 0) SetModalResult(mrOk);
    });
}

TQzWinControlDlgForm::TWinControlClass TQzSelectFromListForm::GetWinControlClass() const {
    return [](QWidget* parent) -> QWidget* { return new QListWidget(parent); };
}

// Button 0 is treated as the confirming one and is enabled only while a row is selected. The count
// check covers a box without buttons.
void TQzSelectFromListForm::SetButtons() {
    TQzButtonItems& buttons = ButtonsPanel()->Buttons();
    if (buttons.Count() > 0) buttons[0]->SetEnabled(!ListBox()->selectedItems().isEmpty());
}

TQzDialogFormClass TQzSelectFromListDlg::GetDialogClass() const {
    return &QzCreateDialogForm<TQzSelectFromListForm>;
}

TQzBaseDialog* TQzSelectFromListDlg::DoCreateDialog(QObject* owner) {
    TQzBaseDialog* form = TCustomQzModalDialog::DoCreateDialog(owner);
    // The cast gives null for any other form class, which is then returned unfilled. Selecting the
    // first row means the user can confirm at once.
    if (auto* list = qobject_cast<TQzSelectFromListForm*>(form)) {
        list->ListBox()->addItems(m_items);
        if (!m_items.isEmpty()) list->ListBox()->setCurrentRow(0);
    }
    return form;
}

void TQzSelectFromListDlg::DoExecute(int& modalResult, QObject* owner) {
    // Resetting first means a cancelled box reports -1 and not the choice of an earlier run.
    m_itemIndex = -1;
    TCustomQzModalDialog::DoExecute(modalResult, owner);
    if (modalResult != mrOk) return;
    if (auto* list = qobject_cast<TQzSelectFromListForm*>(Form())) {
        const auto selected = list->ListBox()->selectedItems();
        m_itemIndex = selected.isEmpty() ? -1 : list->ListBox()->row(selected.first());
    }
}

TQzWinControlDlgForm::TWinControlClass TQzMemoDlgForm::GetWinControlClass() const {
    return [](QWidget* parent) -> QWidget* { return new QPlainTextEdit(parent); };
}

TQzDialogFormClass TQzMemoDlg::GetDialogClass() const {
    return &QzCreateDialogForm<TQzMemoDlgForm>;
}

TQzBaseDialog* TQzMemoDlg::DoCreateDialog(QObject* owner) {
    TQzBaseDialog* form = TCustomQzModalDialog::DoCreateDialog(owner);
    if (auto* memo = qobject_cast<TQzMemoDlgForm*>(form)) {
        memo->Memo()->setPlainText(m_lines.join(QLatin1Char('\n')));
        memo->Memo()->setLineWrapMode(m_wordWrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    }
    return form;
}

void TQzMemoDlg::DoExecute(int& modalResult, QObject* owner) {
    TCustomQzModalDialog::DoExecute(modalResult, owner);
    if (modalResult != mrOk) return;
    if (auto* memo = qobject_cast<TQzMemoDlgForm*>(Form())) {
        const QString text = memo->Memo()->toPlainText();
        // Splitting an empty text would give one empty line, so it is turned into an empty list. A
        // final line break does survive: "a" followed by a break comes back as two lines, the
        // second empty.
        m_lines = text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
    }
}
