#include "NodeRules.h"

#include <catalog/MDTrees.h>
#include <catalog/QzContentsRoot.h>
#include <corelib/QzParams.h>
#include <variant/Exceptions.h>

#include <QRegularExpression>
#include <optional>

namespace {

const QString SmartUpdateParam = QStringLiteral("_SmartUpdate_");
const QString IgnoreDefUpdCondParam = QStringLiteral("_IgnoreDefUpdCond_");
const QString EvalErrMesParam = QStringLiteral("_EvalErrMes_");
const QString GridHeaderLinesParam = QStringLiteral("_GridHeaderLines_");

// The integer of a parameter: nullopt when absent, `invalid` when it is no integer.
std::optional<int> IntParam(const TQzParams* params, const QString& name, int invalid) {
    const TQzParam* param = params ? params->FindParam(name) : nullptr;
    if (!param) return std::nullopt;
    const Variant& value = param->Value();
    bool ok = false;
    const int result = value.ToString().trimmed().toInt(&ok);
    return ok ? result : invalid;
}

} // namespace

TNameValue SplitNameValue(const QString& line) {
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0) return {line.trimmed(), QString()};
    return {line.left(eq).trimmed(), line.mid(eq + 1).trimmed()};
}

bool IsPlainName(const QString& name) {
    static const QRegularExpression plain(QStringLiteral("^[\\p{L}_][\\p{L}\\p{N}_$]*$"));
    return plain.match(name).hasMatch();
}

void CheckPlainName(const QString& name, const QString& what, const QString& document) {
    if (!IsPlainName(name))
        throw EConvertError(
            QStringLiteral("%1 \"%2\" документа \"%3\" должен быть именем из букв, цифр и \"_\"")
                .arg(what, name, document));
}

QStringList SortFieldNames(const QString& sort) {
    QStringList names;
    for (const QString& part : sort.split(u',', Qt::SkipEmptyParts))
        if (const QString name = part.trimmed().section(u' ', 0, 0); !name.isEmpty()) names << name;
    return names;
}

TMDNodeRules DeriveNodeRules(const TMDSimpleProviderNode& node) {
    TMDNodeRules rules;
    auto& source = const_cast<TMDSimpleProviderNode&>(node);
    const QString caption = source.GetText();
    const TQzParams* params = node.Params();
    if (const auto* table = dynamic_cast<const TMDTableNode*>(&node)) {
        const TMDColumns* columns = table->Columns();
        QStringList sort;
        for (int i = 0; i < columns->Count(); ++i) {
            const TMDColumnItem* column = columns->Item(i);
            const QString& name = column->Name();
            if (const QString value = column->GetStrProp(csDefaultValue); !value.isEmpty())
                rules.DefValues << name + u'=' + value;
            if (const QString formula = column->GetStrProp(csFormula); !formula.isEmpty())
                rules.CalcFields << name + u'=' + formula;
            if (column->EditControl() == ectDictList && column->ColumnType() != ctView &&
                column->DictValidate())
                rules.DictFields << name;
            if (column->OrderType() == otAsc || column->OrderType() == otDesc) {
                CheckPlainName(name, QStringLiteral("Поле сортировки"), caption);
                sort << name +
                            (column->OrderType() == otAsc ? QStringLiteral(" ASC") : QStringLiteral(" DESC"));
            }
        }
        rules.Sort = sort.join(u',');

        const TQzContentsRootNode* root = node.GetContentsRootNode();
        const bool off = IntParam(params, SmartUpdateParam, -1) == 0 ||
                         (root && IntParam(root->Params(), SmartUpdateParam, -1) == 0) ||
                         (table->ProtectSQLKinds() & pskUpdate);
        rules.SmartUpdate = !off;
        if (rules.SmartUpdate) {
            const QString key = table->GetStrProp(tsKeyField).trimmed();
            if (!key.isEmpty()) {
                CheckPlainName(key, QStringLiteral("Ключевое поле"), caption);
                rules.UpdateWhere = QStringLiteral("\r\nWHERE %1 = :%1 ").arg(key);
            }
            if (!table->UpdConditionsData().isEmpty()) {
                if (params && params->FindParam(IgnoreDefUpdCondParam)) rules.UpdateWhere.clear();
                rules.UpdateConditions = table->UpdConditionsData();
            }
        }
        rules.EvalErrorMessages = IntParam(params, EvalErrMesParam, 0) == 1;
        if (const std::optional<int> lines = IntParam(params, GridHeaderLinesParam, 1))
            rules.GridHeaderLines = *lines;
    }
    return rules;
}
