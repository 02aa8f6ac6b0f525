// Lookups, pick lists and bind maps of the items (FormRunUtils.h): one dictionary dataset per
// lookup column (shared by the columns and items over the same dictionary), its binding to the
// current record, the check of a typed value, the assignments a pick makes, and the pick lists.

#include "formrun/FormRunUtils.h"

#include "BusyCursor.h"
#include "FormRunLog.h"
#include "FormulaScope.h"
#include "Guarded.h"

#include <clientkit/QzFormEventHandler.h>
#include <corelib/StringLists.h>
#include <dataclient/QzADOClient.h>
#include <dataclient/QzDBClient.h>
#include <dataset/DBErrors.h>
#include <dataset/Fields.h>
#include <dataset/SqlQuoting.h>
#include <modkit/ModuleUtils.h>
#include <script/DCScripter.h>
#include <script/ScriptValues.h>
#include <variant/SysUtils.h>

#include <QDateTime>
#include <QRegularExpression>

namespace {

// Gives lookup columns their dictionary datasets, checks typed values against them, copies values
// from the picked row, and builds pick lists and query parameters. AddCustomEditor makes one
// record per dataset and column and settles whether it reads its own rows or borrows those of
// another dataset. CheckReopenLookupDataSet has to run before a dictionary is used, since it binds
// the parameters, opens the rows and clones a borrowed cursor. CheckDictValue does this, finds the
// typed key and passes on to AssignFromDict, which reads the row the lookup stands on. Pick lists
// are cached apart from that, by lookup node.
const QString ForceQueryParam = QStringLiteral("_ForceQuery_");

// The sort of a dictionary's ordered columns.
QString SortOf(const TMDTableNode& node) {
    // Columns ordered neither way are left out, and the sequence of the node's columns is the
    // priority: Name ascending and Price descending give "Name ASC,Price DESC". With none the
    // result is empty and no sort is set.
    QStringList sort;
    for (int i = 0; i < node.Columns()->Count(); ++i) {
        const TMDColumnItem* column = node.Columns()->Item(i);
        if (column->OrderType() == otAsc || column->OrderType() == otDesc)
            sort << column->Name() +
                        (column->OrderType() == otAsc ? QStringLiteral(" ASC") : QStringLiteral(" DESC"));
    }
    return sort.join(u',');
}

// The dictionary of a lookup column: the node its custom editor links when that is a table or
// view node, else its lookup node.
TMDSimpleProviderNode* DictionaryOf(const TMDColumnItem& column, bool& viaCustomEditor) {
    viaCustomEditor = false;
    if (TMDCustomEditor* editor = column.CustomEditor(); editor && editor->ID() != TGUID{}) {
        TCustomQzDocumentNode* target = editor->GetLinkNode();
        // The casts prove that the node is a table or a view before it is treated as their common
        // base; any other link falls through to the lookup node, which may be null.
        if (dynamic_cast<TMDTableNode*>(target) || dynamic_cast<TMDViewNode*>(target)) {
            viaCustomEditor = true;
            return static_cast<TMDSimpleProviderNode*>(target);
        }
    }
    return column.GetLookupNode();
}

// A value as a literal of the filter language.
QString FilterLiteral(const Variant& value) {
    if (value.IsEmptyOrNull()) return QStringLiteral("NULL");
    if (value.VarType() == varDate)
        return SqlQuotedString(
            DateTimeToQDateTime(value.ToDouble()).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    if (value.VarType() == varBoolean)
        return value.ToBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    if (value.IsOrdinal() || value.IsFloatType()) return value.ToString();
    return SqlQuotedString(value.ToString());
}

// Brings a value to the type of the field that will receive it: a ftLargeint field gets a 64-bit
// integer. Null passes unchanged instead of being turned into a number.
Variant KeyValue(const TField& key, const Variant& value) {
    if (key.DataType() == TFieldType::ftLargeint && !value.IsEmptyOrNull())
        return Variant(static_cast<long long>(value.ToInt64()));
    return value;
}

} // namespace

TColumnEditorRec::TColumnEditorRec() = default;
TColumnEditorRec::~TColumnEditorRec() = default;

// The record keeps a guard and not a bare pointer, so the dataset is asked for at each use.
TDataSet* TColumnEditorRec::Target() const {
    return Guarded<TDataSet>(DataSet);
}

TQzADOClientDataSet* TColumnEditorRec::Shares() const {
    return Guarded<TQzADOClientDataSet>(SharedDataSet);
}

// ---- column editors --------------------------------------------------------------------------

TColumnEditorRec* TMDBrowserItems::AddCustomEditor(TDataSet* dataSet, const TMDColumnItem* column) {
    if (!dataSet || !column) return nullptr;
    // One record per dataset and column name, case ignored; a second request gets null, not the
    // existing record.
    for (const auto& rec : m_columnEditors)
        if (rec->Target() == dataSet && rec->Column->Name().compare(column->Name(), Qt::CaseInsensitive) == 0)
            return nullptr;
    auto rec = std::make_unique<TColumnEditorRec>();
    rec->DataSet = dataSet->Guard();
    // Other columns, and dictionary columns without a node, still get a record but no
    // LookupDataSet; the lookup methods test for that and return early.
    if (column->EditControl() == ectDictList) {
        if (TMDSimpleProviderNode* node = DictionaryOf(*column, rec->ViaCustomEditor)) {
            rec->LookupNodeID = node->ID();
            rec->Caption = column->Caption();
            // Made for borrowers too: theirs stays unconfigured until CheckReopenLookupDataSet
            // clones the lender's cursor into it, which gives the column its own position over the
            // same rows.
            rec->LookupDataSet = std::make_unique<TQzADOClientDataSet>();
            const QString provider = node->GetValidProviderName();
            const QString bindMap = rec->ViaCustomEditor ? column->CustomEditor()->BindMap()->Text()
                                                         : column->GetStrProp(csLookupBindMap);
            // One cursor per dictionary: an item of the form over it, or the column before that
            // reads the same dictionary the same way, lends its rows.
            TQzADOClientDataSet* lender = nullptr;
            if (TMDBrowserItem* item = ItemByProviderName(node->ProviderName())) lender = item->DataSet();
            for (const auto& other : m_columnEditors) {
                if (lender) break;
                // A lender must own its rows, so a borrower never lends on. The bind maps must
                // match, because the parameters of a shared dataset serve both columns, and a
                // csLookupFilter on either side rules this sharing out.
                if (other->LookupNodeID == node->ID() && !other->Shared && other->LookupDataSet &&
                    (other->ViaCustomEditor ? other->Column->CustomEditor()->BindMap()->Text()
                                            : other->Column->GetStrProp(csLookupBindMap)) == bindMap &&
                    other->Column->GetStrProp(csLookupFilter).isEmpty() &&
                    column->GetStrProp(csLookupFilter).isEmpty())
                    lender = other->LookupDataSet.get();
            }
            if (lender) {
                rec->Shared = true;
                rec->SharedDataSet = lender->Guard();
            } else {
                rec->LookupDataSet->SetRemoteServer(ConnectionBroker());
                rec->LookupDataSet->SetProviderName(provider);
                rec->LookupDataSet->SetName(QStringLiteral("ado") + provider + QStringLiteral("_") +
                                            column->Name());
                rec->LookupDataSet->SetParams(*node->Params());
                rec->ForceQuery = node->Params()->FindParam(ForceQueryParam) != nullptr;
                if (TQzFormEventHandler* handler = GetEventHandler();
                    handler && !handler->DataSetsOrder().Find(rec->LookupDataSet.get()))
                    handler->DataSetsOrder().AddEx(rec->LookupDataSet.get(),
                                                   DSOOption(dsoRefresh) | DSOOption(dsoConsoleHandled), 0,
                                                   rec->Caption);
                // Views get no sort from their columns. The text is only kept here, since
                // CheckReopenLookupDataSet sets it after the rows open.
                if (const auto* table = dynamic_cast<const TMDTableNode*>(node)) rec->Sort = SortOf(*table);
            }
        }
    }
    rec->Column = std::make_unique<TMDColumnItem>();
    rec->Column->Assign(*column);
    m_columnEditors.push_back(std::move(rec));
    return m_columnEditors.back().get();
}

TColumnEditorRec* TMDBrowserItems::FindCustomEditor(const TField* field) const {
    if (!field) return nullptr;
    for (const auto& rec : m_columnEditors)
        if (rec->Target() == field->DataSet() &&
            rec->Column->Name().compare(field->FieldName(), Qt::CaseInsensitive) == 0)
            return rec.get();
    return nullptr;
}

// Brings the lookup to rows that fit the current record of the source dataset. It can return with
// the lookup still closed, for example without a connection, so callers test Active afterwards.
void TMDBrowserItems::CheckReopenLookupDataSet(TColumnEditorRec& rec) {
    if (!rec.LookupDataSet) return;
    TDataSet* source = rec.Target();
    const QString bindMap = rec.ViaCustomEditor ? rec.Column->CustomEditor()->BindMap()->Text()
                                                : rec.Column->GetStrProp(csLookupBindMap);
    TQzADOClientDataSet* rows = rec.Shared ? rec.Shares() : rec.LookupDataSet.get();
    if (!rows) return;
    // The parameters are bound before the open state is looked at: when the binding reports true,
    // open rows are closed here and the block below opens them with the new values.
    if (!bindMap.trimmed().isEmpty() && FormRunUtils::ApplyBindMapToParams(rows->Params(), source, bindMap) &&
        rows->Active())
        rows->Close();
    if (!rows->Active()) {
        TQzConnectionBroker* broker = ConnectionBroker();
        if (broker && broker->GetConnected()) {
            const TBusyCursor busy;
            rows->Open();
            if (!rec.Sort.isEmpty()) rows->SetSort(rec.Sort);
        }
    }
    // Cloned once per source, so a repeated call leaves the existing clone alone. The lender has
    // to be open first.
    if (rec.Shared && rows->Active() && rec.LookupDataSet->CloneSource() != rows)
        rec.LookupDataSet->CloneCursor(*rows, TADOLockType::ltReadOnly);
}

void TMDBrowserItems::ProcessFilter(const QString& filterText, TDataSet& source, TDataSet& target) {
    if (filterText.trimmed().isEmpty()) {
        target.SetFiltered(false);
        return;
    }
    try {
        // One pass from left to right: a value put in is never read again as a placeholder.
        QString text;
        qsizetype from = 0;
        // A name starts with a letter of any script or an underscore, so the ":30" in a time is
        // not taken for a field. With Type holding 5, "Kind = :Type" becomes "Kind = 5".
        static const QRegularExpression placeholder(QStringLiteral(":([\\p{L}_][\\p{L}\\p{N}_$]*)"));
        QRegularExpressionMatchIterator it = placeholder.globalMatch(filterText);
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            const TField* field = source.FindField(match.captured(1));
            if (!field) throw EDatabaseError(QStringLiteral("Поле '%1' не найдено.").arg(match.captured(1)));
            text += filterText.mid(from, match.capturedStart() - from) + FilterLiteral(field->Value());
            from = match.capturedEnd();
        }
        text += filterText.mid(from);
        // Set only after the whole text is built, so an unknown field leaves the target with the
        // filter it had.
        target.SetFilter(text);
        target.SetFiltered(true);
    } catch (const Exception& e) {
        throw EDatabaseError(QStringLiteral("Ошибка в фильтре '%1'.\r\r%2").arg(filterText, e.Message()));
    }
}

// Accepts a typed key only if the dictionary has it, then fills the dependent fields; otherwise it
// restores the field and throws. A column without a dictionary is not checked.
void TMDBrowserItems::CheckDictValue(TMDBrowserItem& item, TField& field) {
    TColumnEditorRec* rec = FindCustomEditor(&field);
    if (!rec || !rec->LookupDataSet) return;
    item.InDictCheck = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{item.InDictCheck};
    CheckReopenLookupDataSet(*rec);
    TQzADOClientDataSet& lookup = *rec->LookupDataSet;
    // With the dictionary closed or the field cleared there is nothing to compare, and the value
    // stands.
    if (!lookup.Active() || field.IsNull()) return;
    if (TDataSet* source = rec->Target())
        ProcessFilter(rec->Column->GetStrProp(csLookupFilter), *source, lookup);
    const QString keyName = rec->Column->GetStrProp(csLookupKeyField);
    TField* key = lookup.FieldByName(keyName);
    const QString typed = field.AsString();
    // The typed text is looked for as a value of the key's type, never as a pattern.
    Variant wanted(typed);
    if (key->DataType() == TFieldType::ftInteger || key->DataType() == TFieldType::ftSmallint ||
        key->DataType() == TFieldType::ftLargeint || key->DataType() == TFieldType::ftWord) {
        // The whole text must be a number that fits 64 bits: " 12 " gives 12, while "12a" gives an
        // empty value and so ends as not found.
        bool ok = false;
        const qlonglong number = typed.trimmed().toLongLong(&ok);
        wanted = ok ? Variant(static_cast<long long>(number)) : Variant();
    }
    if (!wanted.IsEmptyOrNull() && lookup.Locate(keyName, wanted)) {
        field.SetValue(KeyValue(field, key->Value()));
        AssignFromDict(field, rec);
        return;
    }
    // The field keeps what it held before the typing.
    field.SetValue(field.OldValue());
    throw EDatabaseError(
        QStringLiteral("Значение \"%1\" не найдено для поля \"%2\".").arg(typed, rec->Column->Caption()));
}

// Copies from the row the lookup stands on, so the caller positions it first. A null rec is looked
// up by the field.
void TMDBrowserItems::AssignFromDict(TField& field, TColumnEditorRec* rec) {
    if (!rec) rec = FindCustomEditor(&field);
    if (!rec || !rec->LookupDataSet) return;
    TDataSet* target = field.DataSet();
    TMDBrowserItem* item = ItemByDataSet(target);
    TQzADOClientDataSet& lookup = *rec->LookupDataSet;
    if (!target || !lookup.Active()) return;
    {
        // This local only gives the scope a flag to hold when the dataset belongs to no item.
        // CalcEnabled is off while the fields below are written, and the braces end before the
        // single EvaluateCalcFields.
        bool none = true;
        const TFlagScope calcOff(item ? item->CalcEnabled : none, false);
        if (rec->Column->ColumnType() == ctView && !rec->ViaCustomEditor)
            if (TField* shown = target->FindField(rec->Column->Name()))
                shown->SetValue(KeyValue(
                    *shown, lookup.FieldByName(rec->Column->GetStrProp(csLookupResultField))->Value()));
        const QString assignments = rec->Column->GetStrProp(csPickList);
        if (!assignments.trimmed().isEmpty()) {
            TStringList lines;
            lines.SetText(assignments);
            const TFormulaScope scope(*this, &lookup);
            for (int i = 0; i < lines.Count(); ++i) {
                const QString line = lines.Get(i);
                // Split at the first equals sign, so the formula itself may contain more:
                // "Price=Cost*2" sets Price from Cost*2. Lines without a name before the sign or
                // with an unknown field are skipped.
                const qsizetype eq = line.indexOf(u'=');
                TField* to = eq > 0 ? target->FindField(line.left(eq).trimmed()) : nullptr;
                if (to) to->SetValue(m_formulaScripter->Evaluate(line.mid(eq + 1)));
            }
        }
    }
    if (item) item->EvaluateCalcFields();
}

// Runs the same csPickList lines as AssignFromDict, but over the edited record itself, with no
// dictionary row and without touching CalcEnabled.
void TMDBrowserItems::AssignFormulas(TField& field, TColumnEditorRec* rec) {
    if (!rec) rec = FindCustomEditor(&field);
    TDataSet* target = field.DataSet();
    if (!rec || !target) return;
    TStringList lines;
    lines.SetText(rec->Column->GetStrProp(csPickList));
    const TFormulaScope scope(*this, target);
    for (int i = 0; i < lines.Count(); ++i) {
        const QString line = lines.Get(i);
        const qsizetype eq = line.indexOf(u'=');
        if (TField* to = eq > 0 ? target->FindField(line.left(eq).trimmed()) : nullptr)
            to->SetValue(m_formulaScripter->Evaluate(line.mid(eq + 1)));
    }
}

// ---- pick lists ------------------------------------------------------------------------------

QString TMDBrowserItems::SetColPickList(const TMDColumnItem& column) {
    TMDTableNode* node = column.GetLookupNode();
    if (!node || !column.GetStrProp(csPickList).isEmpty()) return column.GetStrProp(csPickList);
    TQzADOClientDataSet rows;
    rows.SetRemoteServer(ConnectionBroker());
    rows.SetProviderName(node->GetValidProviderName());
    rows.SetParams(*node->Params());
    rows.Open();
    ++m_pickListReads;
    const QString result = column.GetStrProp(csLookupResultField);
    const QString key = column.GetStrProp(csLookupKeyField);
    QStringList lines;
    // The shown text comes first and the key after it: the name Box with key 7 gives "Box=7".
    for (rows.First(); !rows.Eof(); rows.Next())
        lines << rows.FieldByName(result)->AsString() + u'=' + rows.FieldByName(key)->AsString();
    rows.Close();
    return lines.join(QStringLiteral("\r\n"));
}

// Keeps one text per lookup node, so columns over the same node get the text built for the first
// of them.
void TMDBrowserItems::AddPickList(const TMDColumnItem& column) {
    TMDTableNode* node = column.GetLookupNode();
    if (!node) return;
    for (TPickList& cached : m_pickLists)
        if (cached.Node == node->ID()) {
            // A node changed since (a newer catalog) gives its list again.
            if (cached.NodeTime != node->GetUpTime()) {
                // The text is built before the stamp moves, so a failed read leaves the old stamp
                // and the next call tries again.
                cached.Text = SetColPickList(column);
                cached.NodeTime = node->GetUpTime();
            }
            return;
        }
    m_pickLists.push_back({node->ID(), node->GetUpTime(), SetColPickList(column)});
}

QString TMDBrowserItems::GetColPickList(const TMDColumnItem* column) {
    if (!column) return QString();
    AddPickList(*column);
    for (const TPickList& cached : m_pickLists)
        if (cached.Node == column->LookupNodeID()) return cached.Text;
    return column->GetStrProp(csPickList);
}

// ---- bind maps -------------------------------------------------------------------------------

bool FormRunUtils::ApplyBindMapToParams(TQzParams& params, TDataSet* dataSet, const QStringList& bindMap) {
    // The items travel inside the parameters under MDBrowserItemsName; without them no rule for
    // the fields of other items is set.
    const TQzParam* carried = params.FindParam(MDBrowserItemsName);
    TMDBrowserItems* items = carried ? carried->Value().ToObjectAs<TMDBrowserItems>() : nullptr;
    TMDBrowserItem* item = items ? items->ItemByDataSet(dataSet) : nullptr;
    TBindMapRules rules;
    rules.Forms = true;
    if (items)
        rules.FindField = [items](const QString& source) -> TField* {
            // A source such as Orders_ClientID is split by provider name into the item Orders and
            // its field ClientID. A prefix that fits without the field does not end the search,
            // since one provider name may begin another.
            for (int i = 0; i < items->Count(); ++i) {
                TMDBrowserItem* other = items->GetItem(i);
                TQzADOClientDataSet* rows = other->DataSet();
                const QString prefix = rows ? rows->ProviderName() + u'_' : QString();
                if (!rows || !source.startsWith(prefix, Qt::CaseInsensitive)) continue;
                if (TField* field = rows->FindField(source.mid(prefix.size()))) return field;
            }
            return nullptr;
        };
    const bool view = item && (dynamic_cast<TMDViewNode*>(item->Node()) ||
                               dynamic_cast<TMDExternalViewNode*>(item->Node()));
    // Over a view whose grid is filtering, the value comes from the grid's focus and not from the
    // dataset's field.
    if (view && item->Grid() && item->Grid()->FilterActive())
        rules.FieldValue = [grid = item->Grid()](TField& field) {
            return grid->FocusedValue(field.FieldName());
        };
    return ::ApplyBindMapToParams(params, dataSet, bindMap, rules);
}

bool FormRunUtils::ApplyBindMapToParams(TQzParams& params, TDataSet* dataSet, const QString& bindMap) {
    return FormRunUtils::ApplyBindMapToParams(params, dataSet, CommaTextItems(bindMap));
}
