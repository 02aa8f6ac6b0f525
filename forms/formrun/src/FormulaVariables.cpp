/*
 * Translates names in expressions into integer ids and those ids back into values of the current
 * record or of the dataset's parameters. An id encodes a position, so it holds only while the
 * order of fields and parameters is unchanged. The formula module is kept here too, as a guard.
 */
#include "formrun/FormRunUtils.h"

#include "Guarded.h"

#include <dataclient/QzADOClient.h>
#include <dataset/Fields.h>
#include <script/DCScripter.h>

namespace {

constexpr int FieldRange = 1000;
// Ids 0 to 999 are fields, 1000 to 1999 parameter values, and from 2000 parameter display texts.
constexpr int ParamBase = 1000;
constexpr int DisplayBase = 2000;

TQzParams* ParamsOf(TDataSet* dataSet) {
    auto* client = dynamic_cast<TQzADOClientDataSet*>(dataSet);
    return client ? &client->Params() : nullptr;
}

int ParamIndex(const TQzParams* params, const QString& name) {
    for (int i = 0; params && i < params->Count() && i < FieldRange; ++i)
        if (params->Items(i)->Name().compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

int FieldIndex(const TDataSet* dataSet, const QString& name) {
    for (int i = 0; dataSet && i < dataSet->FieldCount() && i < FieldRange; ++i)
        if (dataSet->Fields(i)->FieldName().compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

} // namespace

// Falls back to the other kind when the preferred one lacks the name, and gives -1 when neither
// has it. The parameter at index 3 becomes 1003, or 2003 for display.
int GetDatasetVarID(const QString& name, TDataSet* dataSet, bool paramsFirst, bool display) {
    const QString key = name.trimmed();
    const int field = FieldIndex(dataSet, key);
    const int param = ParamIndex(ParamsOf(dataSet), key);
    const int paramID = param < 0 ? -1 : (display ? DisplayBase : ParamBase) + param;
    if (paramsFirst) return param >= 0 ? paramID : field;
    return field >= 0 ? field : paramID;
}

Variant GetDatasetVarValue(int id, TDataSet* dataSet) {
    if (id < 0 || !dataSet) return Variant::Null();
    if (id < FieldRange) return id < dataSet->FieldCount() ? dataSet->Fields(id)->Value() : Variant::Null();
    const TQzParams* params = ParamsOf(dataSet);
    // Strips the base: 2003 % 1000 is parameter 3.
    const int index = id % FieldRange;
    if (!params || index >= params->Count()) return Variant::Null();
    const TQzParam* param = params->Items(index);
    return id >= DisplayBase ? Variant(param->DisplayValue()) : param->Value();
}

TDataSet* TMDBrowserItems::FormulaModule() const {
    return Guarded<TDataSet>(m_formulaModule);
}

void TMDBrowserItems::SetFormulaModule(TDataSet* dataSet) {
    m_formulaModule = dataSet ? dataSet->Guard() : nullptr;
}
