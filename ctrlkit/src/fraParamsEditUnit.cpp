/*
 * Edits a list of parameters in a tree with add, delete and properties buttons, and lets rows be
 * reordered by dragging. The frame owns the list and the tree model works on a bare pointer to it,
 * so a change to the list is followed by Refresh and then by FocusRow, which puts the cursor back.
 * Adding and editing share AddParam, which fills the modal TfrmParamProps and writes its rows to
 * the parameter after OK. A drop in the tree ends in MoveParam. The delete and properties buttons
 * follow FocusedParam.
 */
#include "ctrlkit/fraParamsEditUnit.h"

#include "ctrlkit/UserActions.h"
#include "ctrlkit/frmParamPropsUnit.h"

#include <corelib/ConsoleIntf.h>
#include <coreui/ModalResults.h>
#include <coreui/QzBtnsPnl.h>
#include <coreui/QzDialogs.h>

#include <variant/SysUtils.h>

#include <QDropEvent>
#include <QHeaderView>
#include <QVBoxLayout>

namespace {

// The tree of the frame: accepts a drop only of its own focused row onto another row.
class TParamsTree : public QTreeView {
public:
    TParamsTree(TfraParamsEdit* frame) : QTreeView(frame), m_frame(frame) {}

protected:
    // The empty area below the rows yields an invalid index and is refused, and so is the row
    // being dragged.
    bool CanDrop(QDropEvent* event) const {
        const QModelIndex target = indexAt(event->position().toPoint());
        return event->source() == this && currentIndex().isValid() && target.isValid() &&
               target.row() != currentIndex().row();
    }
    // The base class runs first for its own drag handling; its acceptance is then withdrawn where
    // CanDrop refuses, so this override never accepts more than the base does.
    void dragMoveEvent(QDragMoveEvent* event) override {
        QTreeView::dragMoveEvent(event);
        if (!CanDrop(event)) event->ignore();
    }
    void dropEvent(QDropEvent* event) override {
        if (!CanDrop(event)) {
            event->ignore();
            return;
        }
        // Both rows are read before MoveParam, which refreshes the model and moves the focus.
        const int from = currentIndex().row();
        const int to = indexAt(event->position().toPoint()).row();
        event->setDropAction(Qt::CopyAction); // the rows are moved here, not removed by the drag
        event->accept();
        m_frame->MoveParam(from, to);
    }

private:
    TfraParamsEdit* m_frame;
};

bool IsIntegerType(TFieldType type) {
    return type == TFieldType::ftSmallint || type == TFieldType::ftInteger || type == TFieldType::ftWord ||
           type == TFieldType::ftLargeint;
}

bool IsDateTimeType(TFieldType type) {
    return type == TFieldType::ftDate || type == TFieldType::ftTime || type == TFieldType::ftDateTime ||
           type == TFieldType::ftTimeStamp;
}

// The default value typed in the form, as a value of the data type.
Variant DefaultValue(TFieldType type, const QString& text) {
    // Must stand before the IsIntegerType test, which also holds for ftLargeint: otherwise a text
    // such as 5000000000 would go to StrToInt.
    if (type == TFieldType::ftLargeint) return Variant(StrToInt64(text));
    if (IsIntegerType(type)) return Variant(StrToInt(text));
    if (IsDateTimeType(type)) return Variant::FromDate(StrToDateTime(text));
    // The remaining types, Float and Guid among them, keep the typed text as a string.
    return Variant(text);
}

} // namespace

TfraParamsEdit::TfraParamsEdit(QWidget* owner)
    : QWidget(owner), m_params(new TQzParams),
      m_model(new TQzParamsTreeModel({{QStringLiteral("Наименование"), TQzParamColumn::pcName},
                                      {QStringLiteral("Примечание"), TQzParamColumn::pcDisplayName}},
                                     this)),
      m_tree(new TParamsTree(this)), m_buttons(new TQzButtonsPanel(this)) {
    setObjectName(QStringLiteral("fraParamsEdit"));
    m_tree->setObjectName(QStringLiteral("VTParams"));
    m_tree->setModel(m_model);
    m_tree->setRootIsDecorated(false);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setDragEnabled(true);
    m_tree->setAcceptDrops(true);
    m_tree->setDropIndicatorShown(true);
    m_tree->setDragDropMode(QAbstractItemView::DragDrop);
    m_buttons->setObjectName(QStringLiteral("btnsParams"));
    // The order of the captions fixes the button indexes, so it must agree with the handlers given
    // to BindButtons below and with btnDelete and btnProps.
    for (const QString& caption :
         {QStringLiteral("Добавить..."), QStringLiteral("Удалить"), QStringLiteral("Свойства...")})
        m_buttons->Buttons().Add()->SetCaption(caption);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tree, 1);
    layout->addWidget(m_buttons);
    m_model->SetParams(m_params.get());

    BindButtons(*m_buttons, {[this] { AddClick(); }, [this] { DeleteClick(); }, [this] { PropsClick(); }});
    // A double click does not pass through BindButtons, so it needs its own RunShowingErrors to
    // turn an exception into a message.
    connect(m_tree, &QTreeView::doubleClicked, this, [this] { RunShowingErrors([this] { PropsClick(); }); });
    // Connected after setModel, because setModel gives the view a new selection model and a
    // connection to the earlier one would be lost.
    connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { UpdateParamsButtons(); });
    // A reset keeps the view's selection model, and with it the connection above.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { UpdateParamsButtons(); });
    UpdateParamsButtons();
}

// The model is a child object and is destroyed by the QWidget base after m_params is gone, so it
// has to let go of the list first.
TfraParamsEdit::~TfraParamsEdit() {
    m_model->SetParams(nullptr);
}

// The parent must not be null. It owns the new frame, and the returned pointer is for access. A
// parent without a layout gets one without margins; an existing layout is kept and the frame is
// appended to it.
TfraParamsEdit* TfraParamsEdit::CreateParamsFrame(QWidget* parent, const TQzParams& params) {
    auto* frame = new TfraParamsEdit(parent);
    if (!parent->layout()) {
        auto* layout = new QVBoxLayout(parent);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    parent->layout()->addWidget(frame);
    frame->SetParams(params);
    return frame;
}

// Replaces the contents but keeps the list object, so the model's pointer stays valid. The buttons
// are updated explicitly because currentChanged does not fire when there was no current row before
// and there is none after, as with an empty list.
void TfraParamsEdit::SetParams(const TQzParams& params) {
    m_params->Assign(params);
    m_model->Refresh();
    FocusRow(0);
    UpdateParamsButtons();
}

// Gives null when no row is current. The parameter stays owned by the frame's list, so the pointer
// must not be used after that row is deleted.
TQzParam* TfraParamsEdit::FocusedParam() const {
    const QModelIndex current = m_tree->currentIndex();
    return current.isValid() ? m_model->ParamAt(current.row()) : nullptr;
}

// Makes the row current and selects it across its columns. A row outside the list, such as 0 or -1
// in an empty one, gives an invalid index and selects nothing.
void TfraParamsEdit::FocusRow(int row) {
    const QModelIndex index = m_model->index(row, 0);
    m_tree->setCurrentIndex(index);
    if (index.isValid())
        m_tree->selectionModel()->select(index,
                                         QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TfraParamsEdit::UpdateParamsButtons() {
    const bool focused = FocusedParam() != nullptr;
    TQzButtonItems& buttons = m_buttons->Buttons();
    buttons[btnDelete]->SetEnabled(focused);
    buttons[btnProps]->SetEnabled(focused);
}

// Edits the given parameter, or creates one when it is null. Returns false when the form is
// cancelled, with nothing changed; after true the caller must refresh the model and restore the
// focus.
bool TfraParamsEdit::AddParam(TQzParam* param) {
    QStringList dictionaries;
    TDictionaryItems items;
    DictionaryList()->GetDictionaryNames(dictionaries, items);
    TfrmParamProps form(this, &dictionaries);
    if (param) {
        form.dxiName()->SetText(param->Name());
        form.dxiDisplayName()->SetText(param->OwnDisplayName());
        form.dxiBindParamName()->SetText(param->BindParamName());
        // The type travels as its decimal number, the form in which the row's value list holds it,
        // and is turned back into TFieldType after OK.
        form.dxiFieldType()->SetText(QString::number(int(param->DataType())));
        form.dxiTag()->SetText(param->DictID());
        form.dxiHidden()->SetText((param->Options() & poHidden) ? QStringLiteral("True")
                                                                : QStringLiteral("False"));
        form.dxiValue()->SetText(param->AsString());
        form.SetValueDisplayText(param->DisplayValue());
        form.dxiParamEditMask()->SetText(param->EditMask());
    }
    if (form.ShowModal() != mrOk) return false;

    // FormCloseQuery lets OK through only with a type chosen, so the text is not empty here.
    const TFieldType type = TFieldType(form.dxiFieldType()->Text().toInt());
    const QString valueText = form.dxiValue()->Text();
    // Converted first, so that a value that does not fit its type leaves the parameter as it was.
    const Variant value = valueText.isEmpty() ? Variant::Null() : DefaultValue(type, valueText);
    // Created after the conversion above, so a default value that fails to convert adds no
    // half-filled parameter to the list.
    if (!param) param = static_cast<TQzParam*>(m_params->CreateParam(type, QString(), TParamType::ptInput));
    param->SetName(form.dxiName()->Text());
    param->SetDisplayName(form.dxiDisplayName()->Text());
    param->SetBindParamName(form.dxiBindParamName()->Text());
    param->SetEditMask(form.dxiParamEditMask()->Text());
    param->SetDataType(type);
    const QString dictID = form.dxiTag()->Text();
    // Both an empty text and "0" stand for no dictionary, as in the form's dxiValueButtonClick,
    // and are stored as an empty ID.
    param->SetDictID(dictID == QStringLiteral("0") ? QString() : dictID);
    param->SetGroupName(QString());
    const bool hidden = form.dxiHidden()->Text() == QStringLiteral("True");
    // Changes the poHidden bit alone; the other options have no row in the form and must survive
    // the edit.
    param->SetOptions(hidden ? param->Options() | poHidden : param->Options() & ~poHidden);
    if (valueText.isEmpty()) {
        param->Clear();
        param->SetDisplayValue(QString());
    } else {
        param->SetValue(value);
        if (!form.ValueDisplayText().isEmpty()) param->SetDisplayValue(form.ValueDisplayText());
    }
    return true;
}

void TfraParamsEdit::AddClick() {
    if (!AddParam(nullptr)) return;
    m_model->Refresh();
    // The new parameter is the last one: with three parameters after the addition, row 2 gets the
    // focus.
    FocusRow(m_params->Count() - 1);
}

void TfraParamsEdit::DeleteClick() {
    TQzParam* param = FocusedParam();
    if (!param || !ConfirmMsg(QStringLiteral("Удалить параметр?"))) return;
    const int row = m_tree->currentIndex().row();
    m_params->Delete(row);
    m_model->Refresh();
    // The focus stays at the same position, or moves up when the last row went. Deleting row 2 of
    // three leaves a count of 2 and focuses row 1; deleting the only row gives -1, which leaves no
    // focus.
    FocusRow(std::min(row, m_params->Count() - 1));
    UpdateParamsButtons();
}

void TfraParamsEdit::PropsClick() {
    TQzParam* param = FocusedParam();
    if (!param) return;
    // Remembered before Refresh, since a model reset clears the view's current index.
    const int row = m_tree->currentIndex().row();
    if (!AddParam(param)) return;
    m_model->Refresh();
    FocusRow(row);
}

// Takes all the parameters out, reorders them in a vector and adds them back, so ownership passes
// through the vector and the objects themselves survive. Rows out of range or equal leave the list
// untouched.
void TfraParamsEdit::MoveParam(int from, int to) {
    const int count = m_params->Count();
    if (from < 0 || from >= count || to < 0 || to >= count || from == to) return;
    // Held by pointer because the row of the target changes when the moved parameter passes it.
    const TQzParam* target = m_params->Items(to);
    std::vector<std::unique_ptr<TParam>> items;
    while (m_params->Count() > 0)
        items.push_back(m_params->RemoveParam(m_params->Items(0)));
    std::unique_ptr<TParam> moved = std::move(items[size_t(from)]);
    items.erase(items.begin() + from);
    // The index applies to the vector already shortened by one. Moving 0 to 2 in A, B, C leaves B,
    // C and gives B, C, A; moving 2 to 0 gives C, A, B. Since both rows are below the old count,
    // the position is at most the end of the vector.
    items.insert(items.begin() + to, std::move(moved));
    for (auto& item : items)
        m_params->AddParam(std::move(item));
    m_model->Refresh();
    FocusRow(m_params->IndexOf(target));
}
