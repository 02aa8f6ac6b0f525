#pragma once
// Unit QzParamsInspector: an inspector over a parameter list, one row per parameter with the
// editor of its data type, parameters of a group under a category row captioned with the group
// name. The inspector keeps its own copy of the list; each parameter row holds its parameter
// (of that copy) in its tag.
//
// Row kind by data type: the integer types a spin row, Boolean a check row, float and BCD a
// calculator row, currency a currency row, date and date-time a date row, time a time row,
// the memo types a memo row, graphic a graphic row, every other type a text row.

#include "ctrlkit/QzPropertyGrid.h"

#include <corelib/QzParams.h>

#include <functional>
#include <memory>

class TQzParamsInspector;

// May change the row kind chosen for the parameter, or answer rkNone for no row.
using TQzParamItemRowGetClassEvent =
    std::function<void(TQzParamsInspector& sender, TQzParam& param, TQzRowKind& kind)>;
// Called after the row of the parameter was made.
using TQzParamItemRowEvent =
    std::function<void(TQzParamsInspector& sender, TQzParam& param, TQzInspectorRow& row)>;

class TQzParamsInspector : public TQzInspector {
    Q_OBJECT
public:
    explicit TQzParamsInspector(QWidget* parent = nullptr);
    ~TQzParamsInspector() override;

    TQzParams& Params() const noexcept { return *m_params; }
    // Copies the list and builds the rows.
    void SetParams(const TQzParams& params);

    TQzParamItemRowGetClassEvent OnGetItemRowClass;
    TQzParamItemRowEvent OnItemRowCreated;

    // The row kind of a data type (see the top of this file).
    static TQzRowKind RowKindOf(TFieldType dataType);

    // Rebuilds every row from Params, in one update.
    void AddItems();
    // Makes the row of one parameter (nullptr when the row-class event answers rkNone).
    virtual TQzInspectorRow* DoCreateItemRow(TQzParam& param);
    // The row shows the parameter: a check row its Boolean value, any other row the display
    // value when there is one, else the value as text; the caption is the display name.
    void UpdateRowValue(TQzInspectorRow& row, TQzParam& param);

    // The parameter of a row; nullptr for a category row or a row of no parameter.
    static TQzParam* ParamOf(const TQzInspectorRow* row);
    static bool IsParamRow(const TQzInspectorRow* row) { return ParamOf(row) != nullptr; }
    // Parameter rows in row order.
    int GetParamRowCount() const;
    TQzInspectorRow* GetParamRows(int index) const;
    // The row of a parameter, nullptr when it has none.
    TQzInspectorRow* FindParamRow(const TQzParam* param) const;

    // Every parameter row writes back: a check row its Boolean, any other row its text.
    void SaveChanges();

private:
    std::vector<TQzInspectorRow*> ParamRows() const;

    std::unique_ptr<TQzParams> m_params;
};
