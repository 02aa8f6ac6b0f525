/*
 * Builds the form view of a table node and moves values between its editors and the dataset.
 * PlanDocForm turns the columns into pages and fields without creating widgets;
 * ReCreateFormControls drops the old controls, takes a new plan and has MakeEditor create the
 * editors. From then on a data link carries the traffic: dataset events lead to RefreshValues, and
 * a coming post leads to WriteEditor, which CommitEditor also calls when focus leaves an editor.
 * The plan and the editors' handlers keep pointers to the node's columns, so the columns must
 * outlive the controls.
 */
#include "formrun/DocFormView.h"

#include "FormRunLog.h"
#include "PaneSplitter.h"
#include "formrun/MDGridColumns.h"

#include <catalog/MDTrees.h>
#include <coreui/QzDialogs.h>
#include <ctrlkit/QzGraphicClasses.h>
#include <ctrlkit/QzDBGrid.h>
#include <ctrlkit/QzEnterTab.h>
#include <dataset/DBErrors.h>
#include <dataset/DataSet.h>
#include <dataset/DataSource.h>
#include <dataset/Fields.h>
#include <modkit/NodeGridColumns.h>
#include <variant/Exceptions.h>
#include <widgets/DataEditors.h>

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <algorithm>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSet>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

// Indexed by layout minus one in GetCheckPageControls, so the order here has to follow the layout
// enumeration.
const std::array<QString, 5> cPgLayoutNames{QStringLiteral("Fields"), QStringLiteral("Bottom"),
                                             QStringLiteral("Top"), QStringLiteral("Left"),
                                             QStringLiteral("Right")};

QString IDocFormOwner::GetColCaption(TMDColumnItem* column) {
    return column ? column->Caption() : QString();
}

namespace {

// A constraint of blanks alone counts as none.
bool HasConstraint(const TMDColumnItem& column) {
    return !column.GetStrProp(csConstraint).trimmed().isEmpty();
}

// A view column shows its target column's constraint.
bool IsConstrained(const TMDColumns& columns, const TMDColumnItem& column) {
    if (HasConstraint(column)) return true;
    if (column.ColumnType() != ctView) return false;
    // The expression of a view column is looked up as a column name. An expression that names no
    // column gives null and leaves the column unconstrained. Only one step is followed, not a
    // chain of views.
    const TMDColumnItem* target = columns.ItemByName(column.GetStrProp(csSQLExpression));
    return target && HasConstraint(*target);
}

// An input column with details becomes a button edit even when it has a mask, because the details
// are tested first.
TDocEditorKind KindOf(const TMDColumnItem& column) {
    switch (column.EditControl()) {
    case ectInput:
        if (column.IsDetailsExists()) return dekButtonEdit;
        return column.EditMask().isEmpty() ? dekEdit : dekMaskEdit;
    case ectCalculator:
        return dekCalculator;
    case ectCalendar:
        return dekDate;
    case ectPickList:
        return dekImageCombo;
    case ectGraphics:
        return dekGraphic;
    case ectMemo:
        return dekMemo;
    case ectCheckBox:
        return dekCheckBox;
    case ectSpin:
        return dekSpin;
    case ectDictList:
    case ectCustomEditor:
    case ectGetFileName:
        return dekButtonEdit;
    }
    // Reached only by a control value outside the cases above, which gets a plain edit.
    return dekEdit;
}

// The editor's name, unique among the names given so far.
QString UniqueName(const QString& base, QSet<QString>& taken) {
    // Names are compared without case, and the number is added to the base, not to the last
    // attempt. With "EDIT_SUM" taken, the base "Edit_Sum" gives "Edit_Sum1", and the next one
    // "Edit_Sum2".
    QString name = base;
    for (int number = 1; taken.contains(name.toUpper()); ++number) name = base + QString::number(number);
    taken.insert(name.toUpper());
    return name;
}

// MakeEditor relies on this mapping: its cast for pictures holds only while dekGraphic leads to
// the image editor.
TDataColumnKind DataKindOf(TDocEditorKind kind) {
    switch (kind) {
    case dekEdit:
    case dekMaskEdit:
        return dckText;
    case dekButtonEdit:
        return dckButton;
    case dekCalculator:
        return dckCalculator;
    case dekDate:
        return dckDate;
    case dekImageCombo:
        return dckPickList;
    case dekGraphic:
        return dckImage;
    case dekMemo:
        return dckMemo;
    case dekCheckBox:
        return dckCheck;
    case dekSpin:
        return dckSpin;
    }
    return dckAuto;
}

} // namespace

// Pages come from the owner's comma-separated list or, when that is empty, from the columns
// themselves. If neither names a page, a single page takes the columns that have an empty page
// name. The grid-only style gives a plan without pages.
TDocFormPlan PlanDocForm(const TMDTableNode& node, TMDTableNodeViewStyle viewStyle, IDocFormOwner* owner) {
    TDocFormPlan plan;
    if (viewStyle == tvsGridOnly) return plan;
    const TMDColumns& columns = *node.Columns();
    QStringList pageNames;
    if (owner)
        for (const QString& name : owner->GetVisPages().split(u',', Qt::SkipEmptyParts))
            pageNames << name.trimmed();
    if (pageNames.isEmpty()) columns.GetPageNames(pageNames);

    // Shared by all pages of the plan, so an editor name is unique in the whole form and not just
    // on its page.
    QSet<QString> taken;
    auto planPage = [&](const QString& sheetName, const QString& caption, const QString& pageName) {
        std::vector<TMDColumnItem*> onPage;
        columns.GetColumnsByPageName(onPage, pageName);
        std::vector<TMDColumnItem*> shown;
        for (TMDColumnItem* column : onPage)
            if (!owner || owner->CheckVisCond(column)) shown.push_back(column);
        // A page with no visible column is left out, but the sheet numbers still follow the list:
        // of pages A, B, C with B empty, the sheets are tshFields0 and tshFields2.
        if (shown.empty()) return;
        TDocFormPagePlan page{sheetName, caption, {}};
        for (TMDColumnItem* column : shown) {
            TDocFormFieldPlan field;
            field.Column = column;
            field.Kind = KindOf(*column);
            field.EditorName = UniqueName(QStringLiteral("Edit_") + GetValidName(column->Name()), taken);
            // Counted over the visible columns, so a memo beside one hidden column still fills the
            // page.
            field.FillsPage = field.Kind == dekMemo && shown.size() == 1;
            // A check box with a non-zero column width and a memo that fills its page go without a
            // label.
            field.Labelled = !(field.Kind == dekCheckBox && column->Width() != 0) && !field.FillsPage;
            field.LabelText = (owner ? owner->GetColCaption(column) : column->Caption()) + u':';
            field.Bold = IsConstrained(columns, *column);
            field.ReadOnly = !column->AllowEdit();
            // An input column is a button edit only for its details, so it gets no clear button;
            // neither does a read-only column.
            field.ClearButton = field.Kind == dekButtonEdit && column->EditControl() != ectInput && !field.ReadOnly;
            field.RunButton = column->EditControl() == ectGetFileName || column->IsDetailsExists();
            // An entry ends at a line feed with or without a carriage return, and blank entries
            // are dropped. MakeEditor splits each entry into its text and value.
            if (field.Kind == dekImageCombo)
                field.PickItems = column->GetStrProp(csPickList).split(QRegularExpression(QStringLiteral("\r?\n")),
                                                                       Qt::SkipEmptyParts);
            page.Fields.push_back(field);
        }
        plan.Pages.push_back(std::move(page));
    };
    if (pageNames.isEmpty()) {
        planPage(QStringLiteral("tshFormView"), QStringLiteral("Форма"), QString());
    } else {
        for (qsizetype i = 0; i < pageNames.size(); ++i)
            planPage(QStringLiteral("tshFields") + QString::number(i), pageNames[i], pageNames[i]);
    }
    // A lone tab is hidden only in the form-only style; in the other styles the tab stays even for
    // one page.
    plan.TabsHidden = viewStyle == tvsFormOnly && plan.Pages.size() == 1;
    return plan;
}

// The view's link on its data: the record shown, and the editors' values written before a post.
class TDocFormView::TFormDataLink : public TDataLink {
public:
    explicit TFormDataLink(TDocFormView& view) : m_view(view) {}

protected:
    void ActiveChanged() override { m_view.RefreshValues(); }
    // Edit() and the field assignment in WriteEditor raise record events too. Refreshing on them
    // would put field values over the editors in the middle of the write.
    void RecordChanged(TField* field) override {
        if (!m_view.m_writing) m_view.RefreshValues(field);
    }
    // Errors of WriteEditor are not caught here, so a refused value reaches whoever started the
    // post. CommitEditor is the variant that reports and rolls back.
    void UpdateData() override {
        for (const QPointer<TDataEditor>& editor : m_view.m_editors)
            if (editor) m_view.WriteEditor(*editor);
    }

private:
    TDocFormView& m_view;
};

TDocFormView::TDocFormView(const TMDTableNode& node, IDocFormOwner* owner, QWidget* parent,
                           TDataSource* source)
    : QWidget(parent),
      FieldNotFoundText(QStringLiteral(
          "Поле с именем \"%1\" не найдено. \r\nПроверьте правильность настройки поля \"%2\".")),
      m_node(node), m_owner(owner), m_link(std::make_unique<TFormDataLink>(*this)) {
    setObjectName(QStringLiteral("DocFormView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Without a source from the caller the view owns one over the owner's current dataset, or over
    // none when there is no owner.
    if (!source) {
        m_ownSource = std::make_unique<TDataSource>(owner ? owner->GetCurrentDataSet() : nullptr);
        source = m_ownSource.get();
    }
    m_link->SetDataSource(source);
    // The signal is application-wide, so FocusChanged also hears of widgets outside this view and
    // has to find out whether one of its editors was left.
    connect(qApp, &QApplication::focusChanged, this, &TDocFormView::FocusChanged);
}

TDocFormView::~TDocFormView() {
    // The link calls back into the view, so it is taken off the source before the members go.
    m_link->SetDataSource(nullptr);
}

TDataSet* TDocFormView::GetDataSet() const {
    return m_link->DataSet();
}

// With a field given, only the editors of that field are refreshed; with null, all are. A closed
// or empty dataset shows as null values.
void TDocFormView::RefreshValues(TField* changed) {
    TDataSet* dataSet = GetDataSet();
    const bool shown = dataSet && dataSet->Active() && !dataSet->IsEmpty();
    // The dictionary names are loaded before the values below, so that a key set into an editor
    // can be shown by its name.
    for (const auto& [editor, column] : m_namedEditors) {
        if (!editor) continue;
        const TField* field = shown ? dataSet->FindField(column->Name()) : nullptr;
        if (changed && field != changed) continue;
        QStringList keys, names;
        LookupNames(*column, field ? field->AsString() : QString(), keys, names);
        editor->SetNames(keys, names);
    }
    for (const QPointer<TDataEditor>& editor : m_editors) {
        if (!editor) continue;
        // The value the user is typing stays until it is written.
        if (editor->Modified() && editor->isAncestorOf(QApplication::focusWidget())) continue;
        TField* field = dataSet ? dataSet->FindField(editor->Column().FieldName) : nullptr;
        if (changed && field != changed) continue;
        if (field && shown)
            editor->SetValue(field->Value(), field->AsString());
        else
            editor->SetValue(Variant::Null(), QString());
        // Marks the value as coming from the dataset, so that WriteEditor does not write it back.
        editor->SetModified(false);
    }
}

// Writes only a modified, editable value and throws when it is refused. Without an open dataset or
// a matching field it returns quietly, and the editor stays marked as modified.
void TDocFormView::WriteEditor(TDataEditor& editor) {
    if (!editor.Modified() || editor.ReadOnly()) return;
    TDataSet* dataSet = GetDataSet();
    TField* field = dataSet && dataSet->Active() ? dataSet->FindField(editor.Column().FieldName) : nullptr;
    if (!field) return;
    const TDataEditValue value = editor.Value();
    // Both checks come before Edit(), so a value they refuse does not put the record into edit
    // state.
    CheckNamedKey(editor, value);
    if (value.IsText) CheckTextFits(*field, editor.Column().MaxLength, value.Text);
    m_writing = true;
    try {
        if (dataSet->State() == TDataSetState::dsBrowse) m_link->DataSource()->Edit();
        // Cleared before the assignment, so that an UpdateData raised by it does not write the
        // same editor again.
        editor.SetModified(false);
        if (value.IsText)
            field->SetText(value.Text);
        else
            field->SetValue(value.Value);
    } catch (...) {
        m_writing = false;
        throw;
    }
    m_writing = false;
    // Shows the value as the field holds it now, which may be formatted differently from what was
    // typed.
    editor.SetValue(field->Value(), field->AsString());
}

// Applies only to editors with dictionary names whose column asks for validation. Empty text
// passes, so a value can be cleared.
void TDocFormView::CheckNamedKey(TDataEditor& editor, const TDataEditValue& value) {
    if (!value.IsText || value.Text.isEmpty()) return;
    const auto named = std::find_if(m_namedEditors.begin(), m_namedEditors.end(),
                                    [&editor](const auto& pair) { return pair.first == &editor; });
    if (named == m_namedEditors.end() || !named->second->GetBoolValue(cbDictValidate)) return;
    // A text that is no name and no key of the dictionary is told as the dictionary tells it,
    // not as a text the key's type cannot take; the names are read again for a key made since.
    QStringList keys, names;
    LookupNames(*named->second, value.Text, keys, names);
    named->first->SetNames(keys, names);
    if (keys.contains(value.Text)) return;
    // With the flag cleared, a later post or focus change does not try the refused text again.
    editor.SetModified(false);
    throw EDatabaseError(QStringLiteral("Значение \"%1\" не найдено для поля \"%2\".")
                             .arg(value.Text, named->second->Caption()));
}

// Both kinds of failure fall through to the rollback below; an abort only goes without a message.
bool TDocFormView::CommitEditor(TDataEditor& editor) {
    try {
        WriteEditor(editor);
        return true;
    } catch (const EAbort&) {
        // Whoever aborted has told the user why.
    } catch (const Exception& e) {
        qCInfo(lcFormRun) << "value of" << editor.objectName() << "refused:" << e.Message();
        ErrorMsg(e.Message());
    }
    // Cleared first, because RefreshValues passes over a modified editor that has the focus inside
    // it, and the refused text would stay.
    editor.SetModified(false);
    RefreshValues();
    return false;
}

// Goes on after a refusal, so one bad value does not keep the remaining editors from being
// visited; the result is false if one was refused.
bool TDocFormView::CommitEdits() {
    bool all = true;
    for (const QPointer<TDataEditor>& editor : m_editors)
        if (editor && !CommitEditor(*editor)) all = false;
    return all;
}

// Moving between the parts of one editor, say from its text to its button, is not leaving it. When
// the application loses focus, the new widget is null and the editor that was left is committed as
// well.
void TDocFormView::FocusChanged(QWidget* old, QWidget* now) {
    for (const QPointer<TDataEditor>& editor : m_editors)
        if (editor && (editor == old || editor->isAncestorOf(old)) && editor != now && !editor->isAncestorOf(now)) {
            CommitEditor(*editor);
            return;
        }
}

// Looks up a side pane without creating it; null when the layout has no pane yet or is not one of
// the four sides.
QTabWidget* TDocFormView::GetPageControls(TMDLinkPageLayout layout) const {
    return layout >= lplBottom && layout <= lplRight ? m_sidePages[layout].data() : nullptr;
}

// Creates the pane on first use, as a sibling of this view in its parent. A view without a parent
// therefore gets null.
QTabWidget* TDocFormView::GetCheckPageControls(TMDLinkPageLayout layout) {
    if (layout < lplBottom || layout > lplRight) return nullptr;
    if (m_sidePages[layout]) return m_sidePages[layout];
    QWidget* parent = parentWidget();
    if (!parent) return nullptr;
    static const Qt::Edge edges[] = {Qt::BottomEdge, Qt::BottomEdge, Qt::BottomEdge, Qt::TopEdge, Qt::LeftEdge,
                                     Qt::RightEdge};
    // The names start one layout value later than the edges: value 3 takes name 2, "Top", and edge
    // 3, the top edge.
    const QString name = cPgLayoutNames[std::size_t(layout - 1)];
    auto* panel = new QFrame(parent);
    panel->setObjectName(QStringLiteral("pnl") + name);
    panel->setFrameShape(QFrame::NoFrame);
    if (layout == lplBottom || layout == lplTop) panel->setFixedHeight(160);
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    auto* pages = new QTabWidget(panel);
    pages->setObjectName(QStringLiteral("pgc") + name);
    static const QTabWidget::TabPosition positions[] = {QTabWidget::North, QTabWidget::South, QTabWidget::West,
                                                        QTabWidget::East};
    // The pages style is the index: 0 puts the tabs on top, 1 below, 2 left, 3 right. A new style
    // needs an entry here and in CheckPgControl.
    pages->setTabPosition(positions[m_node.PagesStyle()]);
    panelLayout->addWidget(pages);
    auto* splitter = new TPaneSplitter(panel, edges[layout], 3, parent);
    splitter->setObjectName(QStringLiteral("spl") + name);
    PlaceSidePane(parent, this, panel, splitter, edges[layout]);
    panel->setVisible(true);
    m_sidePages[layout] = pages;
    return pages;
}

// Creates and fills one editor, connects its buttons to the owner and adds it to m_editors, which
// is what the refresh and write loops go through.
QWidget* TDocFormView::MakeEditor(const TDocFormFieldPlan& field, QWidget* parent) {
    TDataColumn column;
    column.FieldName = field.Column->Name();
    column.Caption = field.Column->Caption();
    column.Kind = DataKindOf(field.Kind);
    column.EditMask = field.Column->EditMask();
    // The text before the first equals sign is shown and the rest is stored: "Yes=1" gives "Yes"
    // and "1", "A=B=C" gives "A" and "B=C". An entry without the sign stores an empty value.
    for (const QString& line : field.PickItems) {
        column.Descriptions << line.section(u'=', 0, 0);
        column.Values << line.section(u'=', 1);
    }
    if (field.Kind == dekButtonEdit) {
        TDataEditorButton pick;
        if (field.Column->EditControl() == ectInput) {
            pick.Kind = TDataEditorButton::bkGlyph;
            pick.Glyph = PlayGlyph();
        }
        // The order is fixed: first pick, then clear, then run. A missing clear button moves run
        // up a place, as on a read-only file name column.
        column.Buttons.push_back(pick);
        if (field.ClearButton)
            column.Buttons.push_back({TDataEditorButton::bkGlyph, ClearValueGlyph(), QString()});
        if (field.RunButton && field.Column->EditControl() != ectInput)
            column.Buttons.push_back({TDataEditorButton::bkGlyph, PlayGlyph(), QString()});
    }
    TDataSet* dataSet = GetDataSet();
    TField* data = dataSet ? dataSet->FindField(field.Column->Name()) : nullptr;
    // Only data that is open can lack a field: data that failed to open has none, and its
    // failure was told once already, not once more per editor.
    if (dataSet && dataSet->Active() && !data)
        ErrorMsg(FieldNotFoundText.arg(field.Column->Name(), field.Column->Caption()));
    TDataEditor* editor = TDataEditorFactory::Create(column, column.Kind, data, parent);
    editor->setObjectName(field.EditorName);
    // A key is shown by its name; the editor takes the name or the key.
    if (auto* named = qobject_cast<TDataButtonEditor*>(editor); named && LookupNames && HasLookupNames(*field.Column))
        m_namedEditors.emplace_back(named, field.Column);
    // The picture reader is installed before the first value is set below, so that this value is
    // already read through it.
    if (field.Kind == dekGraphic) ShowPicture(*static_cast<TDataImageEditor*>(editor));
    editor->SetReadOnly(field.ReadOnly);
    if (!field.Column->Hint().isEmpty()) editor->setToolTip(field.Column->Hint());
    if (field.Bold) editor->setStyleSheet(QStringLiteral("background-color: palette(tooltip-base);"));
    if (data && dataSet->Active()) editor->SetValue(data->Value(), data->AsString());
    m_editors.emplace_back(editor);
    // Covers memos made after SetEnterTab; that method covers those made before it, so the two may
    // be called in either order.
    if (field.Kind == dekMemo && m_enterTab) m_enterTab->AddControl(editor);
    if (m_owner) {
        const bool isDict = field.Column->EditControl() == ectDictList;
        TMDColumnItem* column = field.Column;
        connect(editor, &TDataEditor::ButtonClicked, this, [this, editor, isDict, column](int button) {
            // The owner gets the editor's field as a grid column's button gives it.
            TDataSet* data = GetDataSet();
            // Lives only for this call, so the owner must not keep a pointer to it.
            TMDGridColumnSender sender(nullptr, data, column->Name(), column, editor->ReadOnly());
            if (isDict)
                m_owner->DoDictLookup(&sender, button);
            else
                m_owner->DoCustomEditor(&sender, button);
            qCDebug(lcFormRun) << "button" << button << "of" << editor->objectName();
        });
        // The kinds left are the plain, masked, button, calculator, date and spin editors; they
        // are announced to the owner only when there is a dataset.
        if (field.Kind != dekCheckBox && field.Kind != dekGraphic && field.Kind != dekMemo &&
            field.Kind != dekImageCombo && dataSet)
            m_owner->AddColumnEditorItem(dataSet, field.Column);
    }
    return editor;
}

void TDocFormView::ShowPicture(TDataImageEditor& editor) {
    // The graphic class is worked out from the bytes on each read, by the owner if there is one,
    // so records may hold pictures of different formats.
    editor.SetPictureReader([this](const QByteArray& bytes) {
        QString graphicClass;
        const Variant value = Variant::FromBytes(bytes);
        if (m_owner)
            m_owner->GetGraphicClassByValue(value, graphicClass);
        else
            GetGraphicClassByValue(value, graphicClass);
        return LoadGraphicOfClass(bytes, graphicClass);
    });
    editor.ShowPictureInline();
}

void TDocFormView::SetEnterTab(TQzEnterTab* enterTab) {
    m_enterTab = enterTab;
    if (!enterTab) return;
    for (const auto& editor : m_editors)
        if (qobject_cast<TDataMemoEditor*>(editor.data())) enterTab->AddControl(editor);
}

TQzEnterTab* TDocFormView::EnterTab() const {
    return m_enterTab;
}

QTabWidget* TDocFormView::CheckPgControl() {
    if (m_pages) return m_pages;
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("Fields"));
    static const QTabWidget::TabPosition positions[] = {QTabWidget::North, QTabWidget::South,
                                                        QTabWidget::West, QTabWidget::East};
    m_pages->setTabPosition(positions[m_node.PagesStyle()]);
    layout()->addWidget(m_pages);
    return m_pages;
}

// Deleting the pages deletes the editors on them. The lists are emptied first, so a focus change
// raised by the deletion finds no editor to commit. Text not yet written is lost; call CommitEdits
// beforehand to keep it.
void TDocFormView::DropFormControls() {
    m_editors.clear();
    m_namedEditors.clear();
    delete m_pages;
    m_pages = nullptr;
}

// Rebuilds the form from a new plan. The height returned is that of the tallest page's content, or
// 0 in the grid-only style, which leaves the view without a tab control.
void TDocFormView::ReCreateFormControls(TMDTableNodeViewStyle viewStyle, int& height) {
    DropFormControls();
    height = 0;
    m_plan = PlanDocForm(m_node, viewStyle, m_owner);
    if (viewStyle == tvsGridOnly) return;
    CheckPgControl();
    for (const TDocFormPagePlan& page : m_plan.Pages) {
        auto* sheet = new QWidget;
        sheet->setObjectName(page.Name);
        auto* sheetLayout = new QVBoxLayout(sheet);
        sheetLayout->setContentsMargins(3, 3, 3, 3);
        auto* scroll = new QScrollArea(sheet);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        sheetLayout->addWidget(scroll);
        auto* box = new QWidget;
        auto* grid = new QGridLayout(box);
        int row = 0;
        for (const TDocFormFieldPlan& field : page.Fields) {
            QWidget* editor = MakeEditor(field, box);
            if (field.FillsPage) {
                // Spans the label and editor columns, as this memo has no label.
                grid->addWidget(editor, row++, 0, 1, 2);
                continue;
            }
            if (field.Labelled) {
                auto* label = new QLabel(field.LabelText, box);
                // Cuts off the five characters of "Edit_", so "Edit_Sum1" gets the label
                // "Label_Sum1".
                label->setObjectName(QStringLiteral("Label_") + field.EditorName.mid(5));
                label->setWordWrap(true);
                label->setBuddy(editor);
                if (field.Bold) {
                    QFont font = label->font();
                    font.setBold(true);
                    label->setFont(font);
                }
                grid->addWidget(label, row, 0);
            }
            // A picture takes the height the page has to spare.
            if (field.Kind == dekGraphic) grid->setRowStretch(row, 1);
            grid->addWidget(editor, row++, 1);
        }
        // The empty row after the last field stretches and keeps the fields at the top: three
        // fields take rows 0 to 2 and row 3 stretches. A memo that fills the page needs the height
        // itself.
        if (!page.Fields.empty() && !page.Fields.front().FillsPage) grid->setRowStretch(row, 1);
        grid->setColumnStretch(1, 1);
        scroll->setWidget(box);
        m_pages->addTab(sheet, page.Caption);
        height = std::max(height, box->sizeHint().height());
    }
    m_pages->tabBar()->setVisible(!m_plan.TabsHidden);
    // MakeEditor sets values but loads no dictionary names; this pass loads them and sets the
    // values again.
    RefreshValues();
}
