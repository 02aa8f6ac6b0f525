// Import unit of the XML import.

#include "ImportUnits.h"

#include <dataset/DataSet.h>
#include <srvcore/XMLUtils.h>

void Register_XMLUtils_imp(TBindingUnit& u) {
    // XMLToInsertSQL (file, mapping = '', key field = 'Id', parent field = 'ParentId').
    u.Proc(
        QStringLiteral("XMLToInsertSQL"),
        [](TScriptArgs& a) {
            return Text(XMLToInsertSQL(a[0].ToString(), ArgText(a, 1), ArgText(a, 2, QStringLiteral("Id")),
                                       ArgText(a, 3, QStringLiteral("ParentId"))));
        },
        1, 4);
    // XMLToDataSets (file, array of datasets, mapping): the datasets are copied out of the
    // script's array before the call.
    u.Proc(
        QStringLiteral("XMLToDataSets"),
        [](TScriptArgs& a) {
            std::vector<TDataSet*> dataSets;
            for (const Variant& item : ArgArray(a, 1))
                dataSets.push_back(&ScriptObjectArg<TDataSet>(item, QStringLiteral("TDataSet")));
            return Text(XMLToDataSets(a[0].ToString(), dataSets, a[2].ToString()));
        },
        3, 3);
}
