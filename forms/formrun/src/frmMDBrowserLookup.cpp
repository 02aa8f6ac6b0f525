// The dictionary window of the browser form: its controls and the handlers that need nothing of
// the browser (the extra filter, the query panel, grouping).

#include "formrun/frmMDBrowserLookup.h"

#include "BusyCursor.h"
#include "FormRunLog.h"
#include "formrun/GridPreparation.h"
#include "formrun/MDScriptHandler.h"
#include "formrun/QueryDialogs.h"

#include <catalog/MDQueryCondition.h>
#include <catalog/MDTrees.h>
#include <coreui/ModalResults.h>
#include <coreui/QzBtnsPnl.h>
#include <coreui/QzDialogs.h>
#include <ctrlkit/QzDBGrid.h>
#include <dataclient/QzADOClient.h>
#include <dataset/DataSource.h>
#include <dataset/Fields.h>
#include <dataset/FilterExpression.h>
#include <widgets/FilterBox.h>
#include <widgets/FilterBuilderDialog.h>

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Accepts null, so a FindField result can be passed in directly. Only these three types count as
// text; memo, number and date fields are refused and so never reach the list of the extra filter.
bool IsTextField(const TField* field) {
    if (!field) return false;
    const TFieldType type = field->DataType();
    return type == TFieldType::ftString || type == TFieldType::ftFixedChar ||
           type == TFieldType::ftWideString;
}

// The button becomes a child of the given parent, which deletes it, and takes its icon from the
// parent's style, so the parent must not be null.
QToolButton* GroupButton(QWidget* parent, const char* name, QStyle::StandardPixmap icon, const QString& hint,
                         bool checkable = false) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setIcon(parent->style()->standardIcon(icon));
    button->setToolTip(hint);
    button->setAutoRaise(true);
    button->setCheckable(checkable);
    return button;
}

} // namespace

// Members are built in the order the class declares them, not in the order of this list. The
// filter box and the saved filter combo take m_queryPanel as their parent, so the panel has to be
// declared before them.
TfrmMDBrowserLookup::TfrmMDBrowserLookup(QWidget* parent)
    : TSpeedForm(parent), m_grid(new TQzDBGrid(ScrollBox())), m_source(std::make_unique<TDataSource>()),
      m_buttons(new TQzButtonsPanel(ScrollBox())), m_fields(new QComboBox(ScrollBox())),
      m_filter(new QLineEdit(ScrollBox())), m_queryPanel(new QWidget(ScrollBox())),
      m_filterBox(new TFilterBox(m_queryPanel)), m_fltSelect(new QComboBox(m_queryPanel)),
      m_group(GroupButton(ScrollBox(), "sbGroup", QStyle::SP_FileDialogListView,
                          QStringLiteral("Панель группировки"), true)),
      m_expand(
          GroupButton(ScrollBox(), "SpeedButton1", QStyle::SP_ArrowDown, QStringLiteral("Развернуть все"))),
      m_collapse(
          GroupButton(ScrollBox(), "SpeedButton2", QStyle::SP_ArrowUp, QStringLiteral("Свернуть все"))) {
    setObjectName(QStringLiteral("frmLookup"));
    SetCaption(RSLookupCaption);
    SetHelpContext(282);
    SetBorderStyle(bsSizeable);
    SetKeyPreview(true);
    SetBounds(0, 0, 560, 420);
    BuildLayout();
    SetActiveControl(m_grid);
}

// m_source is a member and dies before the base class deletes the child widgets. The grid is still
// alive at that moment, so it lets go of the source first and is not left pointing at a destroyed
// one.
TfrmMDBrowserLookup::~TfrmMDBrowserLookup() {
    m_grid->SetDataSource(nullptr);
}

void TfrmMDBrowserLookup::BuildLayout() {
    m_grid->setObjectName(QStringLiteral("grLookup"));
    m_grid->SetDataSource(m_source.get());
    // The grid serves for finding and picking a row: it searches, sorts and selects whole rows,
    // and its cells can't be edited.
    m_grid->SetAutoSearch(true);
    m_grid->SetAutoSort(true);
    m_grid->SetEditingEnabled(false);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The form sees the grid's key presses first, in eventFilter, so that Enter can pick or add a
    // row before the grid uses the key itself.
    m_grid->installEventFilter(this);
    connect(m_grid, &QAbstractItemView::doubleClicked, this, [this] { grLookupDblClick(); });

    m_buttons->setObjectName(QStringLiteral("frmLookupButtonsPanel"));
    // UpdateButtons and ButtonsPanelButtonClick address the buttons by position, so the order of
    // creation here must agree with lbOk, lbCancel, lbAdd and lbAddAll. The help button comes last
    // and has no case of its own in the click handler.
    m_buttons->CreateButtons({btOk, btCancel}, btOk);
    m_buttons->Buttons().Add()->SetCaption(QStringLiteral("Добавить"));
    m_buttons->Buttons().Add()->SetCaption(QStringLiteral("Добавить все"));
    m_buttons->Buttons().Add(btHelp);
    // Every button goes through the form's handler, which sets the result itself.
    for (int i = 0; i < m_buttons->Buttons().Count(); ++i)
        m_buttons->Buttons().Items(i)->SetModalResult(mrNone);
    m_buttons->OnButtonClick = [this](QObject*, int index) { ButtonsPanelButtonClick(index); };

    m_fields->setObjectName(QStringLiteral("edtFields"));
    m_filter->setObjectName(QStringLiteral("edtFilter"));
    QAction* clear = m_filter->addAction(style()->standardIcon(QStyle::SP_LineEditClearButton),
                                         QLineEdit::TrailingPosition);
    clear->setObjectName(QStringLiteral("edtFilterButton"));
    // Clearing the text raises textChanged, so the handler doesn't have to touch the dataset's
    // filter itself.
    connect(clear, &QAction::triggered, this, [this] { edtFilterButtonClick(); });
    connect(m_filter, &QLineEdit::textChanged, this, [this] { edtFilterChange(); });
    // This signal also comes when code changes the index, not just the user. Whoever refills the
    // list must block it, as FillFields does, or the typed filter is lost.
    connect(m_fields, &QComboBox::currentIndexChanged, this, [this] { edtFieldsChange(); });

    // The query panel of dictionaries in query mode.
    m_queryPanel->setObjectName(QStringLiteral("pDictQuery"));
    m_fltSelect->setObjectName(QStringLiteral("edFltSelect"));
    m_fltSelect->setMinimumContentsLength(20);
    QToolButton* sbClear = QuerySpeedButton(m_queryPanel, "sbClear", QStyle::SP_DialogResetButton,
                                            QStringLiteral("Очистить условия запроса"));
    QToolButton* sbLoad = QuerySpeedButton(m_queryPanel, "sbLoadDict", QStyle::SP_MediaPlay,
                                           QStringLiteral("Выполнить запрос"));
    QToolButton* sbSave = QuerySpeedButton(m_queryPanel, "sbSaveAs", QStyle::SP_DialogSaveButton,
                                           QStringLiteral("Сохранить настройки запроса"));
    connect(sbClear, &QToolButton::clicked, this, [this] { sbClearClick(); });
    connect(sbLoad, &QToolButton::clicked, this, [this] { sbLoadDictClick(); });
    connect(sbSave, &QToolButton::clicked, this, [this] { sbSaveAsClick(); });
    // The activated signal comes from a choice by the user and not from setCurrentIndex, so
    // ReloadSavedNames can select a name without running its query.
    connect(m_fltSelect, &QComboBox::activated, this,
            [this](int index) { edFltSelectCloseUp(m_fltSelect->itemText(index)); });
    m_filterBox->setObjectName(QStringLiteral("FltBox"));
    m_filterBox->SetEmptyRowText(RSFilterBoxEmptyRow);
    // The box works on the form's own builder, the same one that sbLoadDictClick encodes and
    // sbSaveAsClick stores. Code that puts new contents into the builder calls Reload on the box
    // afterwards.
    m_filterBox->SetBuilder(&m_builder);
    auto* strip = new QHBoxLayout;
    strip->addWidget(new QLabel(QStringLiteral("Фильтр:"), m_queryPanel));
    strip->addWidget(m_fltSelect);
    strip->addWidget(sbClear);
    strip->addWidget(sbLoad);
    strip->addWidget(sbSave);
    strip->addStretch();
    auto* queryLayout = new QVBoxLayout(m_queryPanel);
    queryLayout->setContentsMargins(0, 0, 0, 0);
    queryLayout->addLayout(strip);
    queryLayout->addWidget(m_filterBox);
    // The panel stays hidden until ShowQueryPanel asks for it.
    m_queryPanel->setVisible(false);

    connect(m_group, &QToolButton::clicked, this, [this] { sbGroupClick(); });
    connect(m_expand, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(m_collapse, &QToolButton::clicked, this, [this] { SpeedButton2Click(); });

    auto* filterRow = new QHBoxLayout;
    auto* fieldsLabel = new QLabel(QStringLiteral("Поле:"), ScrollBox());
    fieldsLabel->setBuddy(m_fields);
    auto* filterLabel = new QLabel(QStringLiteral("Дополнительный фильтр:"), ScrollBox());
    filterLabel->setBuddy(m_filter);
    filterRow->addWidget(fieldsLabel);
    filterRow->addWidget(m_fields, 1);
    filterRow->addWidget(filterLabel);
    filterRow->addWidget(m_filter, 2);
    auto* dictButtons = new QWidget(ScrollBox());
    dictButtons->setObjectName(QStringLiteral("pDictButtons"));
    auto* dictLayout = new QHBoxLayout(dictButtons);
    dictLayout->setContentsMargins(0, 0, 0, 0);
    dictLayout->addWidget(m_group);
    dictLayout->addWidget(m_expand);
    dictLayout->addWidget(m_collapse);
    filterRow->addWidget(dictButtons);

    auto* layout = new QVBoxLayout(ScrollBox());
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(filterRow);
    layout->addWidget(m_queryPanel);
    layout->addWidget(m_grid, 1);
    layout->addWidget(m_buttons);
}

// Gives null both when no dataset is attached and when the attached one is of another class, so
// callers have to test the result.
TQzADOClientDataSet* TfrmMDBrowserLookup::LookupDataSet() const {
    return dynamic_cast<TQzADOClientDataSet*>(m_source->DataSet());
}

// Changes the source only. The field list still describes the former rows until FillFields is
// called.
void TfrmMDBrowserLookup::SetLookupDataSet(TQzADOClientDataSet* dataSet) {
    m_source->SetDataSet(dataSet);
}

// Builds the list from the grid's columns, so the columns must exist before the call. Hidden
// columns, columns without a field in the dataset and fields that are not text are left out: with
// visible columns for a string code, a date and a string name, the list gets two entries. The
// entry shows the caption and carries the field name as its data, which edtFilterChange reads.
void TfrmMDBrowserLookup::FillFields() {
    // Without the block, clearing and refilling the list would call edtFieldsChange and wipe the
    // text the user typed.
    const QSignalBlocker quiet(m_fields);
    m_fields->clear();
    TDataSet* rows = m_source->DataSet();
    for (int i = 0; rows && i < m_grid->ColumnCount(); ++i) {
        const TQzDBGridColumn& column = m_grid->Column(i);
        TField* field = rows->FindField(column.FieldName);
        if (!column.Visible || !IsTextField(field)) continue;
        m_fields->addItem(column.Caption.isEmpty() ? field->DisplayLabel() : column.Caption,
                          column.FieldName);
    }
    m_fields->setCurrentIndex(m_fields->count() > 0 ? 0 : -1);
}

// Reads DblClickMode, so it has to be called again after the mode changes. The two add buttons
// show only in dcmAddRecord, where Enter's default also moves from OK to the add button.
void TfrmMDBrowserLookup::UpdateButtons() {
    const bool add = DblClickMode == dcmAddRecord;
    TQzButtonItems& buttons = m_buttons->Buttons();
    buttons.Items(lbAdd)->SetVisible(add);
    buttons.Items(lbAddAll)->SetVisible(add);
    (add ? buttons.Items(lbAdd) : buttons.Items(lbOk))->SetDefault(true);
}

// Keeps its own copy of the node, so the caller's node need not outlive the call. Hiding the panel
// drops the copy and the list of names. Shown without a node, the panel has no saved filters, and
// saving or choosing one does nothing.
void TfrmMDBrowserLookup::ShowQueryPanel(bool show, const TMDTableNode* node, const QString& providerName) {
    m_queryShown = show;
    m_queryPanel->setVisible(show);
    m_queryProvider = providerName;
    m_queryNode.reset();
    const QSignalBlocker quiet(m_fltSelect);
    m_fltSelect->clear();
    if (!show) return;
    if (node) {
        m_queryNode = std::make_unique<TMDTableNode>();
        m_queryNode->Assign(*node);
        // The builder must know the node's fields before the box is redrawn from it.
        UpdateFilterFields(m_builder, *m_queryNode);
        m_filterBox->Reload();
    }
    ReloadSavedNames(QString());
}

// A temporary query dialog, which is not shown here, supplies the names saved for this node. An
// empty choice leaves nothing selected.
void TfrmMDBrowserLookup::ReloadSavedNames(const QString& choose) {
    const QSignalBlocker quiet(m_fltSelect);
    m_fltSelect->clear();
    if (!m_queryNode) return;
    m_fltSelect->addItems(TfrmQueryDialog(*m_queryNode, this).SavedNames());
    // The match ignores case, so "orders" selects a filter saved as "Orders". A name that is not
    // found gives -1, which also means no selection.
    m_fltSelect->setCurrentIndex(choose.isEmpty() ? -1 : m_fltSelect->findText(choose, Qt::MatchFixedString));
}

// ---- handlers --------------------------------------------------------------------------------

void TfrmMDBrowserLookup::grLookupDblClick() {
    // In dcmSelectValue the double click accepts the row and ends the window. In any other mode it
    // calls the owner's callback, if set, and the window stays open for further rows.
    if (DblClickMode == dcmSelectValue) {
        SetModalResult(mrOk);
        return;
    }
    if (OnAddRecord) OnAddRecord();
}

// Returns true when the key is used up. Ctrl+Enter accepts the window in either mode; plain Enter
// adds a row in dcmAddRecord and is otherwise left to the grid.
bool TfrmMDBrowserLookup::grLookupKeyDown(int key, Qt::KeyboardModifiers modifiers) {
    if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
    // Enter on the keypad carries the keypad modifier as well. Masking it out makes Ctrl with
    // either Enter key compare equal to Ctrl alone, while Ctrl+Shift+Enter still does not.
    if ((modifiers & ~Qt::KeypadModifier) == Qt::ControlModifier) {
        SetModalResult(mrOk);
        return true;
    }
    if (DblClickMode != dcmAddRecord) return false;
    grLookupDblClick();
    return true;
}

// Returning true keeps the key from the grid. All other events go on to the base class.
bool TfrmMDBrowserLookup::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_grid && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (grLookupKeyDown(key->key(), key->modifiers())) return true;
    }
    return TSpeedForm::eventFilter(watched, event);
}

void TfrmMDBrowserLookup::ButtonsPanelButtonClick(int index) {
    switch (index) {
    case lbOk:
        SetModalResult(mrOk);
        break;
    case lbCancel:
        SetModalResult(mrCancel);
        break;
    case lbAdd:
        // The add button shares the double click's path. It is visible only in dcmAddRecord, so
        // here that path leads to OnAddRecord.
        grLookupDblClick();
        break;
    case lbAddAll:
        if (OnAddAll) OnAddAll();
        break;
    default:
        break;
    }
}

// Runs on each change of the text and replaces the whole filter of the dataset, so BaseFilter has
// to be joined in again every time.
void TfrmMDBrowserLookup::edtFilterChange() {
    TDataSet* rows = m_source->DataSet();
    // While m_clearing is set, changes of the text leave the dataset's filter alone.
    if (!rows || m_clearing) return;
    const QString text = m_filter->text();
    const QString field = m_fields->currentData().toString();
    try {
        // With nothing typed or no field to search, the rows go back to BaseFilter, and filtering
        // is switched off if that is empty too.
        if (text.isEmpty() || field.isEmpty()) {
            rows->SetFilter(BaseFilter);
            rows->SetFiltered(!BaseFilter.isEmpty());
            return;
        }
        // The typed text is looked for literally: quotes and pattern characters included.
        const QString condition = FilterContainsCondition(field, text);
        // The brackets keep an "or" inside BaseFilter from taking in the typed condition: a base
        // of A=1 or A=2 with condition C gives (A=1 or A=2) and (C).
        rows->SetFilter(BaseFilter.isEmpty()
                            ? condition
                            : u'(' + BaseFilter + QStringLiteral(") and (") + condition + u')');
        rows->SetFiltered(true);
    } catch (const Exception& e) {
        qCWarning(lcFormRun) << "extra filter of the dictionary not set:" << e.Message();
        ErrorMsg(e.Message());
    }
}

void TfrmMDBrowserLookup::edtFilterButtonClick() {
    m_filter->clear();
}

// Text typed for one field makes no sense for another. Clearing it also removes the old condition,
// through edtFilterChange.
void TfrmMDBrowserLookup::edtFieldsChange() {
    m_filter->clear();
}

// Empties the conditions and the chosen name but doesn't reopen the dictionary here; the rows
// change when the query is next run.
void TfrmMDBrowserLookup::sbClearClick() {
    m_filterBox->ClearConditions();
    m_fltSelect->setCurrentIndex(-1);
}

void TfrmMDBrowserLookup::sbLoadDictClick() {
    TQzADOClientDataSet* rows = LookupDataSet();
    if (!rows) return;
    QString text;
    // Encoding comes before Close, so conditions that cannot be encoded are reported while the
    // rows are still open.
    try {
        // The conditions travel as data; the server checks each field against the dictionary.
        text = EncodeMDQuery(MDQueryFromBuilder(m_builder));
    } catch (const EMDQueryError& e) {
        ErrorMsg(e.Message());
        return;
    }
    // No conditions means no query to send, and the current rows stay as they are.
    if (text.isEmpty()) return;
    const TBusyCursor busy;
    try {
        // The dataset is closed first, so that Open fetches anew with the changed parameter. The
        // parameter is created on the first query and reused by later ones.
        rows->Close();
        TParam* query = rows->Params().FindParam(MDForceQueryParam);
        if (!query)
            query =
                rows->Params().CreateParam(TFieldType::ftWideString, MDForceQueryParam, TParamType::ptInput);
        query->SetAsString(text);
        rows->Open();
    } catch (const Exception& e) {
        qCWarning(lcFormRun) << "dictionary query failed:" << e.Message();
        ErrorMsg(e.Message());
    }
}

// The chosen name is offered as the default, so saving under it again needs no typing; cancelling
// the prompt saves nothing.
void TfrmMDBrowserLookup::sbSaveAsClick() {
    if (!m_queryNode) return;
    QString name = m_fltSelect->currentText();
    if (!InputValue(QStringLiteral("Введите имя фильтра"), QStringLiteral("Имя фильтра"), name)) return;
    TfrmQueryDialog named(*m_queryNode, this);
    // The temporary dialog has a builder of its own, so the conditions are copied into it as bytes
    // before it saves them.
    named.Builder().LoadFromBytes(m_builder.SaveToBytes());
    if (!named.SaveAs(name)) return;
    ReloadSavedNames(name);
}

// The reverse of saving: the dialog loads the named filter into its builder, the bytes are copied
// into the form's builder, the box is redrawn and the query runs at once. If the dialog cannot
// load the name, the current conditions stay.
void TfrmMDBrowserLookup::edFltSelectCloseUp(const QString& name) {
    if (!m_queryNode || name.isEmpty()) return;
    TfrmQueryDialog named(*m_queryNode, this);
    if (!named.edFltSelectCloseUp(name)) return;
    m_builder.LoadFromBytes(named.Builder().SaveToBytes());
    m_filterBox->Reload();
    sbLoadDictClick();
}

void TfrmMDBrowserLookup::sbGroupClick() {
    m_grid->SetShowGroupPanel(!m_grid->ShowGroupPanel());
    // The click has already toggled the checkable button by itself, so its mark is set again from
    // what the grid really shows.
    m_group->setChecked(m_grid->ShowGroupPanel());
}

void TfrmMDBrowserLookup::SpeedButton1Click() {
    // Without group columns there is nothing to expand, and the grid is left alone.
    if (m_grid->GroupColumnCount() > 0) m_grid->FullExpand();
}

void TfrmMDBrowserLookup::SpeedButton2Click() {
    if (m_grid->GroupColumnCount() > 0) m_grid->FullCollapse();
}
