/*
 * Shows a checkable tree of a cube's fields with their values beneath, and writes the chosen
 * visibility back to the cube's engine. Fill builds the tree and remembers the cube; ApplyChanges,
 * run by the OK and Apply buttons, compares the check marks with the values and refreshes the cube
 * once if something differed. Execute ties the steps together for a modal run. Tree items carry
 * bare addresses of the engine's values, so those values must outlive the tree's contents.
 */
#include "pivotlib/QzDCubeFilterDlg.h"

#include "pivotlib/QzDCube.h"

#include <coreui/ModalResults.h>
#include <coreui/QzBtnsPnl.h>

#include <QAction>
#include <QMenu>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int ValueRole = Qt::UserRole + 1;

// Data that was never set converts to 0, so an item without an address, such as a field's root,
// gives a null pointer.
TPivotFieldValue* ValueOf(const QTreeWidgetItem* item) {
    return reinterpret_cast<TPivotFieldValue*>(item->data(0, ValueRole).value<quintptr>());
}

} // namespace

TfrmDCubeFilterDlg::TfrmDCubeFilterDlg(QWidget* parent) : TForm(parent) {
    SetCaption(QStringLiteral("Фильтр"));
    SetCenterOnScreen(true);
    auto* layout = new QVBoxLayout(this);
    VT = new QTreeWidget(this);
    VT->setObjectName(QStringLiteral("VT"));
    VT->setHeaderHidden(true);
    VT->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(VT, 1);
    pmnTree = new QMenu(this);
    pmnTree->setObjectName(QStringLiteral("pmnTree"));
    const struct {
        const char* Caption;
        int Tag;
    } commands[] = {{"Отметить все", 1}, {"Очистить отметки", 2}, {"Развернуть все", 3}, {"Свернуть все", 4}};
    for (const auto& command : commands) {
        QAction* action = pmnTree->addAction(QString::fromUtf8(command.Caption));
        action->setProperty("Tag", command.Tag);
        connect(action, &QAction::triggered, this, [this, tag = command.Tag] { DoTreeCommand(tag); });
    }
    connect(VT, &QTreeWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { pmnTree->popup(VT->viewport()->mapToGlobal(pos)); });
    // A double click toggles the check box.
    connect(VT, &QTreeWidget::itemDoubleClicked, this, [](QTreeWidgetItem* item) {
        // A partly checked root becomes fully checked.
        item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    });
    ButtonsPanel = new TQzButtonsPanel(this);
    ButtonsPanel->CreateButtons({btOk, btCancel, btApply}, btOk);
    // mrNone keeps the dialog open after the third button (index 2, btApply), so filters can be
    // tried repeatedly.
    ButtonsPanel->Buttons().Items(2)->SetModalResult(mrNone);
    ButtonsPanel->OnButtonClick = [this](QObject*, int index) {
        // OK applies before the dialog closes. Cancel (index 1) does nothing here, so changes
        // already applied stay.
        if (index == 0 || index == 2) ApplyChanges();
    };
    layout->addWidget(ButtonsPanel);
    setFixedSize(320, 400);
}

TfrmDCubeFilterDlg::~TfrmDCubeFilterDlg() = default;

void TfrmDCubeFilterDlg::Fill(TQzDcube& cube) {
    m_cube = &cube;
    VT->setUpdatesEnabled(false);
    VT->clear();
    TPivotCube& engine = cube.Cube();
    for (int i = 0; i < engine.FieldCount(); ++i) {
        TPivotField* field = engine.Field(i);
        auto* root = new QTreeWidgetItem(VT, {field->Caption()});
        const TPivotFieldValues values = field->Values();
        // A field without values keeps a hidden root, so top-level positions still match the
        // engine's field indexes.
        if (values.Count() == 0) {
            root->setHidden(true);
            continue;
        }
        // The root's mark follows from its children, and setting it passes the state down to them;
        // DoTreeCommand depends on that.
        root->setFlags(root->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
        for (int v = 0; v < values.Count(); ++v) {
            TPivotFieldValue* value = values.Item(v);
            auto* child = new QTreeWidgetItem(root, {value->Text()});
            child->setFlags(child->flags() | Qt::ItemIsUserCheckable);
            child->setData(0, ValueRole, QVariant::fromValue(quintptr(value)));
            child->setCheckState(0, value->Visible() ? Qt::Checked : Qt::Unchecked);
        }
    }
    VT->setUpdatesEnabled(true);
}

void TfrmDCubeFilterDlg::ApplyChanges() {
    if (!m_cube) return;
    bool changed = false;
    for (QTreeWidgetItemIterator it(VT); *it; ++it) {
        QTreeWidgetItem* item = *it;
        if (!item->parent()) {
            // A field cannot be switched off completely: if all its values are unchecked, the
            // first one is checked again. The iterator visits a parent before its children, so
            // that value is then read as checked.
            if (item->childCount() > 0 && item->checkState(0) == Qt::Unchecked)
                item->child(0)->setCheckState(0, Qt::Checked);
            continue;
        }
        TPivotFieldValue* value = ValueOf(item);
        const bool visible = item->checkState(0) == Qt::Checked;
        if (value && value->Visible() != visible) {
            value->SetVisible(visible);
            changed = true;
        }
    }
    // One refresh covers all edits; none happens when the marks already match the cube.
    if (changed) m_cube->Refresh();
}

void TfrmDCubeFilterDlg::DoTreeCommand(int tag) {
    for (int i = 0; i < VT->topLevelItemCount(); ++i) {
        QTreeWidgetItem* root = VT->topLevelItem(i);
        if (root->isHidden()) continue;
        switch (tag) {
        case 1:
            root->setCheckState(0, Qt::Checked);
            break;
        case 2:
            root->setCheckState(0, Qt::Unchecked);
            break;
        case 3:
            root->setExpanded(true);
            break;
        case 4:
            root->setExpanded(false);
            break;
        default:
            break;
        }
    }
}

bool TfrmDCubeFilterDlg::Execute(const TFilterDlgClass& dialogClass, TQzDcube& cube) {
    std::unique_ptr<TfrmDCubeFilterDlg> dialog = dialogClass(&cube);
    dialog->Fill(cube);
    return dialog->ShowModal() == mrOk;
}
