// Formulas, defaults and constraints of the items (FormRunUtils.h): the expressions of a table
// node's columns worked out by the form's formula scripter, constraints in the filter language,
// the item's filter, the preparation of the fields, and the readable account of an edit.

#include "formrun/FormRunUtils.h"

#include "FormRunLog.h"
#include "FormulaScope.h"
#include "formrun/DocFormOwner.h"

#include <coreui/QzDialogs.h>
#include <dataclient/QzADOClient.h>
#include <dataclient/QzDBClient.h>
#include <dataset/DBErrors.h>
#include <dataset/Fields.h>
#include <script/DCScripter.h>
#include <variant/Exceptions.h>

#include <QLocale>
#include <QRegularExpression>

namespace {

const QString PartitionField = QStringLiteral("PARTITION");
const QString OwnerField = QStringLiteral("OWNER");
const QString PostIDField = QStringLiteral("POSTID");
const QString NullGuidText = QStringLiteral("{00000000-0000-0000-0000-000000000000}");
// The column text that makes an expression column a calculated field of the form.
const QString CalculatedColumn = QStringLiteral("#");

bool IsFloatField(const TField& field) {
    switch (field.DataType()) {
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
    case TFieldType::ftFMTBcd:
        return true;
    default:
        return false;
    }
}

// A display format that pictures a number ("#,##0.00", "0.###"), not a date or a text: its
// first section, quoted texts left out, holds a digit placeholder.
bool IsNumberPicture(const QString& format) {
    QString picture = format.section(u';', 0, 0);
    static const QRegularExpression quoted(QStringLiteral("\"[^\"]*\"|'[^']*'"));
    picture.remove(quoted);
    return picture.contains(u'0') || picture.contains(u'#');
}

// The formula lines "Name=Formula": name and formula.
std::pair<QString, QString> FormulaLine(const QString& line) {
    const qsizetype eq = line.indexOf(u'=');
    if (eq <= 0) return {};
    return {line.left(eq).trimmed(), line.mid(eq + 1)};
}

// Binds an expression's names to the fields of the dataset, or else to its parameters.
void BindToRecord(TFilterExpression& expression, TDataSet& dataSet) {
    expression.Bind([&](const QString& name) { return GetDatasetVarID(name, &dataSet, false, false); });
}

bool EvaluateOnRecord(const TFilterExpression& expression, TDataSet& dataSet) {
    return expression.Evaluate([&](int id) { return GetDatasetVarValue(id, &dataSet); });
}

} // namespace

// ---- formulas and defaults -------------------------------------------------------------------

void TMDBrowserItem::EvaluateCalcFields() {
    TMDBrowserItems* items = GetCollection();
    TQzADOClientDataSet* dataSet = DataSet();
    if (!items || !dataSet || m_calcFields.Count() == 0) return;
    const TFlagScope calculating(Calculating, true);
    const TFormulaScope scope(*items, dataSet);
    for (int i = 0; i < m_calcFields.Count(); ++i) {
        const auto [name, formula] = FormulaLine(m_calcFields.Get(i));
        // A formula column the dataset does not carry has nothing to work out (as with defaults);
        // a calculated field's value is worked out with each record (DoCalcFields).
        TField* field = name.isEmpty() ? nullptr : dataSet->FindField(name);
        if (!field || field->Calculated()) continue;
        field->SetValue(items->FormulaScripter().Evaluate(formula));
    }
}

void TMDBrowserItem::DoCalcFields(TDataSet& dataSet) {
    TMDBrowserItems* items = GetCollection();
    if (!items || m_calcFields.Count() == 0) return;
    const TFormulaScope scope(*items, &dataSet);
    for (int i = 0; i < m_calcFields.Count(); ++i) {
        const auto [name, formula] = FormulaLine(m_calcFields.Get(i));
        TField* field = name.isEmpty() ? nullptr : dataSet.FindField(name);
        if (!field || !field->Calculated()) continue;
        try {
            field->SetValue(items->FormulaScripter().Evaluate(formula));
        } catch (const Exception& e) {
            // A record the formula cannot work out shows nothing in that field; the form goes on.
            qCWarning(lcFormRun).noquote()
                << QStringLiteral("Формула поля %1 (%2): %3").arg(name, m_caption, e.Message());
            field->Clear();
        }
    }
}

void TMDBrowserItem::ApplyDefaultValues() {
    TMDBrowserItems* items = GetCollection();
    TQzADOClientDataSet* dataSet = DataSet();
    const TMDTableNode* table = TableNode();
    if (!items || !dataSet || !table) return;
    if (TField* partition = dataSet->FindField(PartitionField))
        partition->SetAsString(table->GetStrProp(tsPartition));
    if (TField* owner = dataSet->FindField(OwnerField)) {
        TQzConnectionBroker* broker = items->ConnectionBroker();
        owner->SetAsString(broker ? broker->GetNames(0) : QString());
    }
    if (TField* post = dataSet->FindField(PostIDField); post && dataSet != items->MasterDataSet())
        post->SetAsString(NullGuidText);

    const TFlagScope calculating(Calculating, true);
    const TFormulaScope scope(*items, dataSet, 1);
    for (int i = 0; i < m_defValues.Count(); ++i) {
        const auto [name, expression] = FormulaLine(m_defValues.Get(i));
        TField* field = name.isEmpty() ? nullptr : dataSet->FindField(name);
        if (!field || expression.trimmed().isEmpty()) continue;
        const QString source = expression.trimmed();
        if (const TParam* param = dataSet->Params().FindParam(source)) {
            field->SetValue(param->DataType() == TFieldType::ftLargeint && !param->Value().IsEmptyOrNull()
                                ? Variant(static_cast<long long>(param->Value().ToInt64()))
                                : param->Value());
        } else if (const TField* other = dataSet->FindField(source)) {
            field->SetValue(other->Value());
        } else {
            const Variant value = items->FormulaScripter().Evaluate(expression);
            // An empty text leaves the field Null, whatever its type.
            if (value.IsString() && value.ToString().isEmpty())
                field->Clear();
            else
                field->SetValue(value);
        }
        if (field->AsString().isEmpty()) field->Clear();
    }
}

// ---- constraints -----------------------------------------------------------------------------

void TMDBrowserItem::SetupConstraints() {
    TQzADOClientDataSet* dataSet = DataSet();
    const TMDTableNode* table = TableNode();
    if (!dataSet || !table || !table->Columns()->GetHasConstraints()) return;
    for (int i = 0; i < table->Columns()->Count(); ++i) {
        const TMDColumnItem* column = table->Columns()->Item(i);
        const QString constraint = column->GetStrProp(csConstraint);
        if (constraint.trimmed().isEmpty()) continue;
        TField* field = dataSet->FieldByName(column->Name());
        field->SetCustomConstraint(constraint);
        field->SetConstraintErrorMessage(column->GetStrProp(csConstraintErrMsg));
    }
}

namespace {

// The constraint of a field on the current record; "Неправильное ограничение" when it cannot
// be read.
bool ConstraintHolds(TField& field, TDataSet& dataSet) {
    try {
        TFilterExpression expression = TFilterExpression::Parse(field.CustomConstraint());
        BindToRecord(expression, dataSet);
        return EvaluateOnRecord(expression, dataSet);
    } catch (const EFilterError&) {
        throw EDatabaseError(
            QStringLiteral("Неправильное ограничение для поля \"%1\".").arg(field.FieldName()));
    }
}

} // namespace

bool TMDBrowserItem::CheckConstraints() {
    TMDBrowserItems* items = GetCollection();
    TQzADOClientDataSet* dataSet = DataSet();
    ConstraintMessage.clear();
    if (!items || !dataSet) return true;
    QStringList messages;
    for (int i = 0; i < dataSet->FieldCount(); ++i) {
        TField* field = dataSet->Fields(i);
        if (field->CustomConstraint().trimmed().isEmpty() || ConstraintHolds(*field, *dataSet)) continue;
        QString message = field->ConstraintErrorMessage();
        if (!message.isEmpty() && EvalErrorMessages) {
            const TFormulaScope scope(*items, dataSet);
            message = items->FormulaScripter().Evaluate(message).ToString();
        }
        if (message.isEmpty())
            message = QStringLiteral("Неправильное значение для поля %1").arg(field->DisplayName());
        messages << message;
    }
    ConstraintMessage = messages.join(QStringLiteral("\r\n"));
    return messages.isEmpty();
}

void TMDBrowserItem::DoOnValidate(TField& field) {
    TDataSet* dataSet = field.DataSet();
    if (!dataSet || field.CustomConstraint().trimmed().isEmpty() || ConstraintHolds(field, *dataSet)) return;
    const QString message = field.ConstraintErrorMessage();
    throw EDatabaseError(message.isEmpty() ? QStringLiteral("Неправильное значение для поля.") : message);
}

// ---- the account of an edit ------------------------------------------------------------------

namespace {

// The columns an edit never sets: the journal and owner marks and the key.
bool IsProtectedColumn(const QString& name, const QString& keyField) {
    const QString upper = name.toUpper();
    return upper == PostIDField || upper == PartitionField || upper == OwnerField ||
           (!keyField.isEmpty() && upper == keyField.toUpper());
}

} // namespace

QString TMDBrowserItem::GetUpdateScript() const {
    const TQzADOClientDataSet* dataSet = DataSet();
    const TMDTableNode* table = TableNode();
    const QString own = dataSet ? dataSet->UpdateSQL().Text().trimmed() : QString();
    if (!SmartUpdate || !table || !dataSet) return own;
    const QString key = table->GetStrProp(tsKeyField).trimmed();
    QString text;
    for (int i = 0; i < table->Columns()->Count(); ++i) {
        const TMDColumnItem* column = table->Columns()->Item(i);
        const QString expression = column->GetStrProp(csSQLExpression);
        if (column->ColumnType() != ctDataField || expression.isEmpty()) continue;
        const TField* field = dataSet->FindField(column->Name());
        if (!field || field->Tag() != 1 || IsProtectedColumn(expression, key)) continue;
        text += text.isEmpty() ? QStringLiteral("UPDATE ") + table->GetStrProp(tsDBTable) +
                                     QStringLiteral(" SET   %1 = :%2").arg(expression, column->Name())
                               : QStringLiteral("\r\n  ,%1 = :%2").arg(expression, column->Name());
    }
    if (text.isEmpty()) return text;
    QString where = m_updateWhere;
    if (const QString conditions = m_updateConditions.FilterText(); !conditions.isEmpty())
        where += (where.trimmed().isEmpty() ? QStringLiteral("\r\nWHERE ") : QStringLiteral(" AND ")) +
                 QStringLiteral("(") + conditions + QStringLiteral(")");
    return text + where + u';';
}

QString TMDBrowserItem::MissingValueMessage() const {
    const TQzADOClientDataSet* dataSet = DataSet();
    const TMDTableNode* table = TableNode();
    if (!dataSet || !table) return QString();
    const QString key = table->GetStrProp(tsKeyField).trimmed();
    for (int i = 0; i < dataSet->FieldCount(); ++i) {
        const TField* field = dataSet->Fields(i);
        if (field->FieldKind() != TFieldKind::fkData || field->DataType() == TFieldType::ftAutoInc) continue;
        const bool text = field->DataType() == TFieldType::ftString || field->DataType() == TFieldType::ftWideString ||
                          field->DataType() == TFieldType::ftFixedChar || field->DataType() == TFieldType::ftGuid;
        // A text key is the row's name on the server: nothing makes it there. A number key the
        // database may number itself, so it is required only where the database says so.
        const bool isKey = !key.isEmpty() && field->FieldName().compare(key, Qt::CaseInsensitive) == 0;
        if (!field->Required() && !(isKey && text)) continue;
        // A text the user cleared is no value either.
        const bool missing = field->IsNull() || (text && field->AsString().trimmed().isEmpty());
        if (!missing) continue;
        const int row = dataSet->RecNo() > 0 ? dataSet->RecNo() : dataSet->RecordCount() + 1;
        return QStringLiteral("Поле '%1' должно иметь значение (запись %2).").arg(field->DisplayName()).arg(row);
    }
    return QString();
}

void TMDBrowserItem::DoBeforePost(TDataSet& dataSet) {
    auto* client = dynamic_cast<TQzADOClientDataSet*>(&dataSet);
    // Nothing leaves the form with a value the document needs missing.
    // Whoever posts (the grid, the save, an import) shows the reason once.
    if (const QString missing = MissingValueMessage(); !missing.isEmpty())
        throw EDatabaseError(dataSet.ErrorCaption().isEmpty()
                                 ? missing
                                 : QStringLiteral("«%1»: %2").arg(dataSet.ErrorCaption(), missing));
    if (!CheckConstraints()) {
        ErrorMsg(ConstraintMessage);
        throw EAbort(ConstraintMessage);
    }
    const TMDTableNode* table = TableNode();
    if (!client || !table || dataSet.State() != TDataSetState::dsEdit ||
        client->RecordStatus() == TUpdateStatus::usInserted)
        return;
    // The row travels as it is: what an edit may not set goes back to what it was, and an edit
    // that sets nothing else is no change at all.
    const QString key = table->GetStrProp(tsKeyField).trimmed();
    bool settable = false;
    for (int i = 0; i < dataSet.FieldCount(); ++i) {
        TField* field = dataSet.Fields(i);
        if (field->FieldKind() != TFieldKind::fkData || field->Value().Identical(field->OldValue())) continue;
        if (IsProtectedColumn(field->FieldName(), key)) {
            qCInfo(lcFormRun).noquote() << QStringLiteral("Поле %1 документа \"%2\" правкой не меняется")
                                               .arg(field->FieldName(), m_caption);
            field->SetValue(field->OldValue());
            continue;
        }
        const TMDColumnItem* column = table->Columns()->ItemByName(field->FieldName());
        if (!column ||
            (column->ColumnType() == ctDataField && !column->GetStrProp(csSQLExpression).isEmpty()))
            settable = true;
    }
    if (!settable) {
        dataSet.Cancel();
        throw EAbort(QStringLiteral("Нечего сохранять"));
    }
}

// ---- the item's filter -----------------------------------------------------------------------

void TMDBrowserItem::SetFilter(const QString& text) {
    if (text == m_filter) return;
    m_filter = text;
    CheckFilterEval();
    // A dataset already filtered shows the rows of the new filter at once.
    if (TQzADOClientDataSet* dataSet = DataSet();
        dataSet && dataSet->Active() && dataSet->Filtered() && dataSet->State() == TDataSetState::dsBrowse)
        dataSet->Resync();
}

void TMDBrowserItem::SetFiltered(bool value) {
    m_filtered = value;
    if (TQzADOClientDataSet* dataSet = DataSet()) dataSet->SetFiltered(value);
}

void TMDBrowserItem::FilterByValue(const TField& field) {
    // The value is compared as it shows, its quotes doubled so that it stays one literal.
    QString value = field.AsString();
    value.replace(u'\'', QStringLiteral("''"));
    const QString condition = QStringLiteral("%1 = '%2'").arg(field.FieldName(), value);
    const QString existing = m_filter.trimmed();
    SetFilter(existing.isEmpty() ? condition : existing + QStringLiteral(" AND ") + condition);
    SetFiltered(true);
}

void TMDBrowserItem::CheckFilterEval() {
    TQzADOClientDataSet* dataSet = DataSet();
    if (!dataSet) return;
    auto expression = std::make_unique<TFilterExpression>(TFilterExpression::Parse(m_filter));
    BindToRecord(*expression, *dataSet);
    m_filterEval = std::move(expression);
    if (dataSet->OnFilterRecord) return;
    if (m_dataSetHooks.Get() != dataSet) m_dataSetHooks.Bind(dataSet);
    m_dataSetHooks.Set(&TDataSet::OnFilterRecord,
                       [this](TDataSet& ds, bool& accept) { DoOnFilterRecord(ds, accept); });
}

void TMDBrowserItem::DoOnFilterRecord(TDataSet& dataSet, bool& accept) {
    if (m_filterEval && !m_filterEval->IsEmpty()) accept = EvaluateOnRecord(*m_filterEval, dataSet);
}

// ---- the collection's part -------------------------------------------------------------------

QString TMDBrowserItems::EvaluateMasterDataSetExpr(const QString& expression) {
    TQzADOClientDataSet* master = MasterDataSet();
    if (!master || !master->Active() || master->IsEmpty()) return QString();
    const TFormulaScope scope(*this, master);
    const TFlagScope display(m_formulaDisplay, true);
    const Variant value = m_formulaScripter->Evaluate(expression);
    return value.IsEmptyOrNull() ? QString() : value.ToString();
}

void TMDBrowserItems::EvaluateAdditionalCaption() {
    const TMDTableNode* table = TableNode();
    auto* owner = dynamic_cast<IDocFormOwner*>(m_form.data());
    if (!table || !owner || table->GetStrProp(tsCaptionExpr).trimmed().isEmpty() ||
        !owner->CanSetAdditionalCaption())
        return;
    QString caption;
    try {
        caption = EvaluateMasterDataSetExpr(table->GetStrProp(tsCaptionExpr));
    } catch (const Exception& e) {
        // A record the expression cannot read yet (a new one, still empty) has no caption; the
        // record itself goes on.
        qCWarning(lcFormRun).noquote()
            << QStringLiteral("Дополнительный заголовок (%1): %2").arg(table->GetText(), e.Message());
    }
    m_scriptHandler->DoGetAdditionalCaption(caption);
    owner->SetAdditionalCaption(caption);
}

void TMDBrowserItems::CheckDataSetFields(TDataSet* dataSet, TMDTableNode* tableNode) {
    if (!dataSet || !tableNode) return;
    if (TField* unique = dataSet->FindField(tableNode->GetStrProp(tsSecondField)))
        if (!tableNode->GetStrProp(tsSecondField).isEmpty()) unique->SetVisible(false);
    const TMDColumns* columns = tableNode->Columns();
    for (int i = 0; i < columns->Count(); ++i) {
        const TMDColumnItem* column = columns->Item(i);
        TField* field = dataSet->FindField(column->Name());
        if (!field) continue;
        field->SetVisible(!column->Hidden());
        if (!column->Caption().isEmpty()) field->SetDisplayLabel(column->Caption());
        field->SetReadOnly(field->Calculated());
        if (!column->DisplayFormat().isEmpty()) field->SetDisplayFormat(column->DisplayFormat());
        if (IsFloatField(*field))
            field->OnSetText = [this](TField& f, const QString& text) { DoFloatSetText(f, text); };
        // A memo picked from a dictionary shows its text in grids, not "(memo)".
        if (column->EditControl() == ectDictList && IsBlobFieldType(field->DataType()))
            field->OnGetText = [](TField& f, QString& text, bool) { text = f.AsString(); };
        field->SetTag(0);
        field->OnChange = [this](TField& f) { DoFieldChange(f); };
    }
}

void TMDBrowserItems::CheckDataSetCalcFields(TDataSet* dataSet, TMDTableNode* tableNode) {
    if (!dataSet || !tableNode || dataSet->Active()) return;
    const TMDColumns* columns = tableNode->Columns();
    for (int i = 0; i < columns->Count(); ++i) {
        const TMDColumnItem* column = columns->Item(i);
        if (column->ColumnType() != ctExpression ||
            column->GetStrProp(csSQLExpression).trimmed() != CalculatedColumn ||
            dataSet->FindField(column->Name()))
            continue;
        // A formula whose column pictures a number (a sum in money) holds a number: it shows by
        // the picture, sorts and sums as a number.
        const bool number = IsNumberPicture(column->DisplayFormat());
        TField* field =
            dataSet->CreateField(column->Name(), number ? TFieldType::ftFloat : TFieldType::ftString,
                                 number ? -1 : 255, TFieldKind::fkCalculated);
        field->SetDisplayLabel(column->Caption().isEmpty() ? column->Name() : column->Caption());
    }
}

void TMDBrowserItems::DoFieldChange(TField& field) {
    field.SetTag(1);
}

void TMDBrowserItems::DoFloatSetText(TField& field, const QString& text) {
    if (text.trimmed().isEmpty()) {
        field.Clear();
        return;
    }
    QString normal = text.trimmed();
    normal.replace(u',', u'.');
    bool ok = false;
    const double value = normal.toDouble(&ok);
    if (!ok) throw EConvertError(QStringLiteral("\"%1\" не является числом").arg(text));
    field.SetValue(Variant(value));
}
