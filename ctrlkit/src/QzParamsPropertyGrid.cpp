/*
 * Presents a set of parameters as inspector rows and writes the edited values back into the
 * inspector's own set, not into the one passed to SetParams. AddItems builds a row per parameter,
 * with DoCreateItemRow choosing its kind and UpdateRowValue filling it, and gathers rows under
 * category rows by group name. Each row's tag points at its parameter in m_params, and the lookups
 * and SaveChanges rely on that link.
 */
#include "ctrlkit/QzParamsPropertyGrid.h"

#include <algorithm>

TQzParamsInspector::TQzParamsInspector(QWidget* parent) : TQzInspector(parent), m_params(new TQzParams) {}

TQzParamsInspector::~TQzParamsInspector() = default;

void TQzParamsInspector::SetParams(const TQzParams& params) {
    m_params->Assign(params);
    AddItems();
}

TQzRowKind TQzParamsInspector::RowKindOf(TFieldType dataType) {
    switch (dataType) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftLargeint:
        return TQzRowKind::rkSpin;
    case TFieldType::ftBoolean:
        return TQzRowKind::rkCheck;
    case TFieldType::ftFloat:
    case TFieldType::ftBCD:
        return TQzRowKind::rkCalc;
    case TFieldType::ftCurrency:
        return TQzRowKind::rkCurrency;
    case TFieldType::ftDate:
    case TFieldType::ftDateTime:
        return TQzRowKind::rkDate;
    case TFieldType::ftTime:
        return TQzRowKind::rkTime;
    case TFieldType::ftMemo:
    case TFieldType::ftFmtMemo:
        return TQzRowKind::rkMemo;
    case TFieldType::ftGraphic:
        return TQzRowKind::rkGraphic;
    default:
        return TQzRowKind::rkText;
    }
}

void TQzParamsInspector::AddItems() {
    TQzInspectorModel& model = Model();
    // The outer update turns the clearing, adding and moving below into a single model reset.
    model.BeginUpdate();
    model.Clear();
    std::vector<TQzInspectorRow*> categories;
    for (int i = 0; i < m_params->Count(); ++i) {
        TQzParam& param = *m_params->Items(i);
        TQzInspectorRow* row = DoCreateItemRow(param);
        if (!row || param.GroupName().isEmpty()) continue;
        // Group names match regardless of case, and the first spelling met becomes the caption.
        // Parameters A in "Main", B in no group and C in "main" give a category Main with A and C,
        // followed by B at the top level.
        const auto it = std::find_if(categories.begin(), categories.end(), [&param](TQzInspectorRow* c) {
            return c->Caption().compare(param.GroupName(), Qt::CaseInsensitive) == 0;
        });
        TQzInspectorRow* category = it != categories.end() ? *it : nullptr;
        if (!category) {
            category = model.AddRow(TQzRowKind::rkCategory);
            category->SetCaption(param.GroupName());
            categories.push_back(category);
        }
        model.MoveRow(row, category);
    }
    model.EndUpdate();
}

TQzInspectorRow* TQzParamsInspector::DoCreateItemRow(TQzParam& param) {
    TQzRowKind kind = RowKindOf(param.DataType());
    // The handler may replace the kind found from the data type; rkNone or rkCategory leaves the
    // parameter without a row.
    if (OnGetItemRowClass) OnGetItemRowClass(*this, param, kind);
    if (kind == TQzRowKind::rkNone || kind == TQzRowKind::rkCategory) return nullptr;
    TQzInspectorRow* row = Model().AddRow(kind);
    // The tag is set before OnItemRowCreated runs, so the handler can already get from the row to
    // its parameter.
    row->SetTag(&param);
    if (OnItemRowCreated) OnItemRowCreated(*this, param, *row);
    if (kind == TQzRowKind::rkButton) row->SetHideEditCursor(true);
    // This runs after the handler, so a caption, text or visibility set there is overwritten by
    // the parameter's own.
    UpdateRowValue(*row, param);
    row->SetVisible((param.Options() & poHidden) == 0);
    return row;
}

void TQzParamsInspector::UpdateRowValue(TQzInspectorRow& row, TQzParam& param) {
    if (row.Kind() == TQzRowKind::rkCheck)
        row.SetChecked(param.AsBoolean());
    else
        row.SetText(param.DisplayValue().isEmpty() ? param.AsString() : param.DisplayValue());
    row.SetCaption(param.DisplayName());
    row.SetTag(&param);
}

TQzParam* TQzParamsInspector::ParamOf(const TQzInspectorRow* row) {
    // Categories and rows tagged with an object of another class give null.
    return row && !row->IsCategory() ? dynamic_cast<TQzParam*>(row->Tag()) : nullptr;
}

std::vector<TQzInspectorRow*> TQzParamsInspector::ParamRows() const {
    std::vector<TQzInspectorRow*> rows;
    for (TQzInspectorRow* row : Model().AllRows())
        if (IsParamRow(row)) rows.push_back(row);
    return rows;
}

int TQzParamsInspector::GetParamRowCount() const {
    return int(ParamRows().size());
}

TQzInspectorRow* TQzParamsInspector::GetParamRows(int index) const {
    const std::vector<TQzInspectorRow*> rows = ParamRows();
    return index >= 0 && index < int(rows.size()) ? rows[size_t(index)] : nullptr;
}

TQzInspectorRow* TQzParamsInspector::FindParamRow(const TQzParam* param) const {
    for (TQzInspectorRow* row : ParamRows())
        if (ParamOf(row) == param) return row;
    return nullptr;
}

void TQzParamsInspector::SaveChanges() {
    // Text still in an open editor has to reach its row first, or the old value would be saved.
    PostEditor();
    for (TQzInspectorRow* row : ParamRows()) {
        TQzParam& param = *ParamOf(row);
        if (row->Kind() == TQzRowKind::rkCheck)
            param.SetValue(Variant(row->Checked()));
        else
            param.SetValue(Variant(row->Text()));
    }
}
