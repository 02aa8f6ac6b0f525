/*
 * Turns a report design and its data into sheets of positioned objects. For a report page the
 * bands are first arranged into a tree of data bands with their groups, then their texts are
 * compiled into parts with the aggregate calls taken out, and then the tree is walked record by
 * record, with bands placed down the sheet and a new sheet begun when one does not fit.
 * Expressions are evaluated against the state of that moment (dataset position, sheet number, line
 * counter, running aggregates), so the order of printing, accumulating and resetting decides what
 * a total shows. Failed expressions are collected as errors and the run goes on.
 */
#include "ReportBuilder.h"

#include "ReportLog.h"

#include <dataset/DataSet.h>
#include <script/ScriptError.h>
#include <variant/SysUtils.h>

#include <algorithm>

namespace reports {

namespace {

// Bounds the recursion of variables that refer to one another, which would otherwise run until the
// stack is used up.
constexpr int kMaxVariableDepth = 16;
// Heights are sums of doubles, so a band that fits exactly may come out a hair too tall;
// differences this small do not count as overflow.
constexpr double kEpsilon = 1e-6;
const QString kErrorMark = QStringLiteral("#Ошибка: ");

QString AggregateName(int index) {
    // Must stay in lower case: NameValue lowers a name before it looks it up in m_names.
    return QStringLiteral("__agg%1").arg(index);
}

QString MessageOf(const Exception& error) {
    if (const auto* script = dynamic_cast<const EScriptError*>(&error)) return script->ErrorText();
    return error.Message();
}

QString FormatValue(const Variant& value, const QString& format) {
    // Null prints as nothing. A format applies only to dates and numbers, so a text value in a
    // memo with a number format comes out unchanged.
    if (value.IsEmptyOrNull()) return QString();
    if (!format.isEmpty()) {
        if (value.VarType() == varDate) return FormatDateTime(format, value.ToDate());
        if (value.IsNumeric()) return FormatFloat(format, value.ToDouble());
    }
    return VarToStr(value);
}

// Whether two group values are the same group.
bool SameGroup(const Variant& a, const Variant& b) {
    // Nulls are settled before the comparison: two of them form one group, while a null and a
    // value are different groups.
    if (a.IsEmptyOrNull() || b.IsEmptyOrNull()) return a.IsEmptyOrNull() && b.IsEmptyOrNull();
    try {
        return a == b;
    } catch (const Exception&) {
        return VarToStr(a) == VarToStr(b); // values that do not compare (a text and a number)
    }
}

QString BandTypeName(TfrBandType type) {
    switch (type) {
    case TfrBandType::btReportTitle:
        return QStringLiteral("Заголовок отчета");
    case TfrBandType::btReportSummary:
        return QStringLiteral("Итог отчета");
    case TfrBandType::btPageHeader:
        return QStringLiteral("Заголовок страницы");
    case TfrBandType::btPageFooter:
        return QStringLiteral("Подвал страницы");
    case TfrBandType::btMasterData:
        return QStringLiteral("Главная полоса");
    case TfrBandType::btDetailData:
        return QStringLiteral("Подчиненная полоса");
    case TfrBandType::btGroupHeader:
        return QStringLiteral("Заголовок группы");
    case TfrBandType::btGroupFooter:
        return QStringLiteral("Подвал группы");
    }
    return QString();
}

bool TextNamesTotalPages(const QString& text) {
    // A plain substring search, so the word also counts when it stands in literal text outside the
    // brackets.
    return text.contains(QLatin1String("totalpages"), Qt::CaseInsensitive);
}

} // namespace

// ---- aggregates --------------------------------------------------------------------------------

void ReportBuilder::Aggregate::Reset() {
    total = Variant();
    count = 0;
    least = most = Variant();
}

// COUNT counts the calls, nulls included; the other kinds skip nulls. The average of 10, null and
// 20 is therefore 15, while COUNT over the same records gives 3.
void ReportBuilder::Aggregate::Add(const Variant& value) {
    if (call.kind == AggregateKind::Count) {
        ++count;
        return;
    }
    if (value.IsEmptyOrNull()) return;
    ++count;
    switch (call.kind) {
    case AggregateKind::Sum:
    case AggregateKind::Avg:
        // The first value becomes the total itself instead of being added to a zero, so the total
        // starts with that value's own type.
        total = total.IsEmpty() ? value : total + value;
        break;
    case AggregateKind::Min:
        if (least.IsEmpty() || value < least) least = value;
        break;
    case AggregateKind::Max:
        if (most.IsEmpty() || value > most) most = value;
        break;
    case AggregateKind::Count:
        break;
    }
}

// Without any values a sum is 0 and a count is 0, but an average, least or greatest value is Null,
// which prints as an empty text. The check on count also keeps the average from dividing by zero.
Variant ReportBuilder::Aggregate::Result() const {
    switch (call.kind) {
    case AggregateKind::Sum:
        return total.IsEmpty() ? Variant(0) : total;
    case AggregateKind::Avg:
        return count == 0 ? Variant::Null() : total / Variant(static_cast<long long>(count));
    case AggregateKind::Min:
        return least.IsEmpty() ? Variant::Null() : least;
    case AggregateKind::Max:
        return most.IsEmpty() ? Variant::Null() : most;
    case AggregateKind::Count:
        return Variant(static_cast<long long>(count));
    }
    return Variant();
}

// ---- set-up ------------------------------------------------------------------------------------

ReportBuilder::ReportBuilder(const TfrReport& report, TfrPreparedReport& out,
                             std::vector<TfrReportError>& errors)
    : m_report(report), m_out(out), m_errors(errors) {
    // Keys are in lower case, which makes names case-insensitive. The variables are inserted after
    // these, so a variable called Page takes the place of the built-in name.
    m_names.insert(QStringLiteral("page"), {NameKind::Page, 0});
    m_names.insert(QStringLiteral("totalpages"), {NameKind::TotalPages, 0});
    m_names.insert(QStringLiteral("line"), {NameKind::Line, 0});
    m_names.insert(QStringLiteral("reporttitle"), {NameKind::ReportTitle, 0});
    const TfrVariables& variables = report.Variables();
    // Sized for categories too, so that an expression has the same index as its variable.
    m_variableExpressions.resize(std::size_t(variables.Count()));
    for (int i = 0; i < variables.Count(); ++i) {
        if (variables.IsCategory(i)) continue;
        m_names.insert(variables.Name(i).toLower(), {NameKind::Variable, i});
        // Only a string value is an expression; other values are handed out as they are by
        // VariableValue.
        if (variables.Value(i).IsString())
            m_variableExpressions[std::size_t(i)] =
                RewriteQuotedFields(WithoutOuterBrackets(variables.Value(i).ToString()));
    }
}

ReportBuilder::~ReportBuilder() = default;

// Searches the places an expression can be written in: variable values, group conditions, tags,
// memo texts and picture sources. A new property that holds expressions has to be added here as
// well.
bool ReportBuilder::NamesTotalPages(const TfrReport& report) {
    const TfrVariables& variables = report.Variables();
    for (int i = 0; i < variables.Count(); ++i)
        if (variables.Value(i).IsString() && TextNamesTotalPages(variables.Value(i).ToString())) return true;
    for (int p = 0; p < report.PageCount(); ++p) {
        const TfrPage& page = report.Page(p);
        for (int b = 0; b < page.BandCount(); ++b) {
            const TfrBand& band = page.Band(b);
            if (TextNamesTotalPages(band.Condition)) return true;
            for (const auto& object : band.Objects()) {
                if (TextNamesTotalPages(object->Tag)) return true;
                if (const auto* memo = dynamic_cast<const TfrMemoView*>(object.get());
                    memo && TextNamesTotalPages(memo->Text))
                    return true;
                if (const auto* picture = dynamic_cast<const TfrPictureView*>(object.get());
                    picture && TextNamesTotalPages(picture->Source))
                    return true;
            }
        }
    }
    return false;
}

bool ReportBuilder::Run() {
    ExpressionNames& names = *this;
    // The builder hands itself to the script host as the source of names, so an expression can
    // lead back into the builder while it is being evaluated, as variables do.
    m_scripter.SetHost(std::make_shared<ExpressionHost>(names, frFunctionLibraries()));
    bool printed = false;
    for (int p = 0; p < m_report.PageCount(); ++p) {
        const TfrPage& page = m_report.Page(p);
        if (page.Type != TfrPageType::ptReport) continue;
        printed = true;
        // The number counts the pages of every type, so an unnamed page keeps its place in the
        // design in error paths: a report page after one other page is Страница2.
        BuildPage(page, p + 1);
    }
    if (!printed) AddError(QString(), QString(), QStringLiteral("В отчете нет страниц для печати"));
    return printed;
}

QString ReportBuilder::BandPath(const TfrBand& band) const {
    // Needs m_plan, so it can be called only from Plan until the end of BuildPage. An unnamed
    // master band on an unnamed first page gives "Страница1.Главная полоса".
    const TfrPage& page = *m_plan->page;
    const QString pageName =
        page.Name.isEmpty() ? QStringLiteral("Страница%1").arg(m_plan->number) : page.Name;
    return pageName + QLatin1Char('.') + (band.Name.isEmpty() ? BandTypeName(band.Type) : band.Name);
}

void ReportBuilder::AddError(const QString& object, const QString& expression, const QString& message) {
    TfrReportError error{object, expression, message};
    const QString text = error.Text();
    // An expression that fails on a thousand records gives the same text each time and is listed
    // and logged once. This also hides the repeat when PrintBand renders a band twice.
    if (m_errorKeys.contains(text)) return;
    m_errorKeys.insert(text);
    if (m_logErrors) qCWarning(lcReports).noquote() << "Ошибка в отчете" << m_report.Title << ":" << text;
    m_errors.push_back(std::move(error));
}

// ---- planning ----------------------------------------------------------------------------------

void ReportBuilder::Plan(const TfrPage& page, int number, PagePlan& plan) {
    plan.page = &page;
    plan.number = number;
    // Set before the bands are read, because the errors raised below call BandPath.
    m_plan = &plan;
    std::vector<const TfrBand*> pending; // group headers waiting for their data band
    DataNode* current = nullptr;
    DataNode* currentMaster = nullptr;
    // The first band of a kind is kept; a second one is reported and not printed.
    auto single = [&](const TfrBand*& slot, const TfrBand& band) {
        if (slot)
            AddError(BandPath(band), QString(), QStringLiteral("Вторая полоса этого вида не печатается"));
        else
            slot = &band;
    };
    auto dropPending = [&](const QString& why) {
        for (const TfrBand* header : pending)
            AddError(BandPath(*header), QString(), why);
        pending.clear();
    };
    for (int i = 0; i < page.BandCount(); ++i) {
        const TfrBand& band = page.Band(i);
        switch (band.Type) {
        case TfrBandType::btReportTitle:
            single(plan.title, band);
            break;
        case TfrBandType::btReportSummary:
            single(plan.summary, band);
            break;
        case TfrBandType::btPageHeader:
            single(plan.header, band);
            break;
        case TfrBandType::btPageFooter:
            single(plan.footer, band);
            break;
        case TfrBandType::btGroupHeader:
            pending.push_back(&band);
            break;
        case TfrBandType::btMasterData: {
            auto node = std::make_unique<DataNode>();
            node->band = &band;
            node->headers = std::move(pending);
            // A moved-from vector is valid but its content is not specified, so it is emptied
            // explicitly before the next headers are gathered.
            pending.clear();
            current = currentMaster = node.get();
            plan.roots.push_back(std::move(node));
            break;
        }
        case TfrBandType::btDetailData: {
            if (!currentMaster) {
                AddError(BandPath(band), QString(),
                         QStringLiteral("Подчиненная полоса без главной полосы над ней"));
                // Without a master the detail band gets no node, so the headers gathered for it
                // are dropped too; otherwise they would attach to the next data band.
                dropPending(QStringLiteral("Заголовок группы без полосы данных под ним"));
                break;
            }
            auto node = std::make_unique<DataNode>();
            node->band = &band;
            node->master = currentMaster;
            node->headers = std::move(pending);
            pending.clear();
            current = node.get();
            currentMaster->details.push_back(std::move(node));
            break;
        }
        case TfrBandType::btGroupFooter: {
            // A footer goes to the latest data band that still has a header without a footer,
            // climbing from a detail to its master. With the bands header, master, header, detail,
            // footer, footer the first footer belongs to the detail and the second to the master.
            DataNode* owner = current;
            while (owner && owner->footers.size() >= owner->headers.size())
                owner = owner->master;
            if (!owner)
                AddError(BandPath(band), QString(), QStringLiteral("Подвал группы без заголовка группы"));
            else
                owner->footers.push_back(&band);
            break;
        }
        }
    }
    dropPending(QStringLiteral("Заголовок группы без полосы данных под ним"));
    // Runs after the loop because footers join their nodes late. nodeOfGroup ends up holding the
    // data bands, headers and footers that have a place in the tree, which ResolveAggregate uses
    // to find and check bands.
    std::function<void(DataNode&)> settle = [&](DataNode& node) {
        ResolveSource(node);
        plan.nodeOfGroup.insert(node.band, &node);
        for (const TfrBand* header : node.headers)
            plan.nodeOfGroup.insert(header, &node);
        for (const TfrBand* footer : node.footers)
            plan.nodeOfGroup.insert(footer, &node);
        for (auto& detail : node.details)
            settle(*detail);
    };
    for (auto& root : plan.roots)
        settle(*root);
}

void ReportBuilder::ResolveSource(DataNode& node) {
    const QString& name = node.band->DataSet;
    // A band that names no dataset keeps an empty source and is printed once by RunNode. A name
    // that is not found marks the node as failed instead, and it is skipped together with its
    // details.
    if (name.trimmed().isEmpty()) return;
    if (auto* source = SourceNamed(name).ToObjectAs<TfrDBDataSet>()) {
        node.source = source;
        return;
    }
    node.failed = true;
    AddError(BandPath(*node.band), name, QStringLiteral("Источник данных %1 не найден").arg(name));
}

ReportBuilder::Text ReportBuilder::Compile(const QString& text, const TfrBand& owner, const QString& path) {
    Text compiled;
    for (const TemplatePart& part : SplitTemplate(text)) {
        if (!part.expression) {
            compiled.parts.push_back({Part::Kind::Literal, part.text, QString()});
            continue;
        }
        const QString trimmed = part.text.trimmed();
        // Brackets holding just a variable's name bypass the script engine, so a name that is no
        // valid identifier there, such as one with a space, works too.
        if (m_report.Variables().IndexOf(trimmed) >= 0 && !TfrVariables::IsCategoryName(trimmed)) {
            compiled.parts.push_back({Part::Kind::Variable, trimmed, part.text});
            continue;
        }
        try {
            std::vector<AggregateCall> calls;
            // ExtractAggregates numbers the calls of this part from 0, while the names must be
            // unique for the whole run. With three aggregates already registered, SUM(a) / COUNT()
            // becomes __agg3 / __agg4.
            const int base = int(m_aggregates.size());
            // Quoted fields are rewritten first so that the arguments cut out of the calls are
            // already in the form the script engine reads. If a call is malformed this throws
            // before anything is registered, so no half-made aggregates remain.
            const QString expression =
                ExtractAggregates(RewriteQuotedFields(part.text), calls,
                                  [base](int index) { return AggregateName(base + index); });
            for (const AggregateCall& call : calls) {
                auto aggregate = std::make_unique<Aggregate>();
                aggregate->call = call;
                aggregate->argument = call.argument;
                aggregate->object = path;
                // The index is the size before the push_back below, so the name, the entry and the
                // position in m_aggregates agree. The maps keep raw pointers, which stay good
                // because the aggregates are owned by unique_ptr.
                m_names.insert(AggregateName(int(m_aggregates.size())),
                               {NameKind::Aggregate, int(m_aggregates.size())});
                ResolveAggregate(*aggregate, owner);
                m_aggregatesByOwner[&owner].push_back(aggregate.get());
                m_aggregates.push_back(std::move(aggregate));
            }
            compiled.parts.push_back({Part::Kind::Expression, expression, part.text});
        } catch (const EReportError& error) {
            AddError(path, part.text, error.Message());
            // The message is kept as a part, so the error is printed in the text's place wherever
            // the band appears.
            compiled.parts.push_back({Part::Kind::Failed, error.Message(), part.text});
        }
    }
    return compiled;
}

void ReportBuilder::ResolveAggregate(Aggregate& aggregate, const TfrBand& owner) {
    // Chooses the data band whose records feed the aggregate: the one named in the call, else the
    // group's own band for a group header or footer, else the first master band of the page. When
    // none is found the aggregate stays registered but is never fed, so its name still evaluates,
    // to the result for no values.
    const TfrBand* data = nullptr;
    if (!aggregate.call.band.isEmpty()) {
        data = m_plan->page->FindBand(aggregate.call.band);
        if (!data || !data->IsData() || !m_plan->nodeOfGroup.contains(data)) {
            AddError(aggregate.object, aggregate.call.band,
                     QStringLiteral("Полоса данных %1 не найдена на странице").arg(aggregate.call.band));
            return;
        }
    } else if (owner.Type == TfrBandType::btGroupHeader || owner.Type == TfrBandType::btGroupFooter) {
        if (DataNode* node = m_plan->nodeOfGroup.value(&owner)) data = node->band;
    } else if (!m_plan->roots.empty()) {
        data = m_plan->roots.front()->band;
    }
    if (!data) {
        AddError(aggregate.object, QString(), QStringLiteral("Нет полосы данных для итога"));
        return;
    }
    aggregate.data = data;
    m_aggregatesByData[data].push_back(&aggregate);
}

void ReportBuilder::CompileBand(const TfrBand& band) {
    // Keyed by the band's address, as are the aggregate maps, so the report's bands must stay in
    // place during the run.
    std::vector<CompiledObject>& objects = m_objects[&band];
    const QString bandPath = BandPath(band);
    for (const auto& view : band.Objects()) {
        if (!view->IsVisual()) continue;
        CompiledObject compiled;
        compiled.view = view.get();
        compiled.path = bandPath + QLatin1Char('.') + (view->Name.isEmpty() ? view->ClassName() : view->Name);
        compiled.tag = Compile(view->Tag, band, compiled.path);
        if (const auto* memo = dynamic_cast<const TfrMemoView*>(view.get())) {
            compiled.text = Compile(memo->Text, band, compiled.path);
            // A pointer to the entry is kept, so what m_measure returns has to stay put as long as
            // the compiled objects are used.
            compiled.font = &m_measure.Info(memo->Font);
        } else if (const auto* picture = dynamic_cast<const TfrPictureView*>(view.get())) {
            // A source expression takes precedence over the stored picture. Outer brackets are
            // removed and put back, so Photo.Data and [Photo.Data] both compile to one expression
            // part, and EvaluateValue can then return the raw bytes instead of a text.
            if (!picture->Source.trimmed().isEmpty())
                compiled.source =
                    Compile(QLatin1Char('[') + WithoutOuterBrackets(picture->Source) + QLatin1Char(']'), band,
                            compiled.path);
            else if (!picture->Picture.isEmpty() && !compiled.picture.loadFromData(picture->Picture))
                AddError(compiled.path, QString(), QStringLiteral("Рисунок не читается"));
        }
        objects.push_back(std::move(compiled));
    }
}

void ReportBuilder::CompileNode(DataNode& node) {
    for (const TfrBand* header : node.headers) {
        CompileBand(*header);
        const QString condition = header->Condition.trimmed();
        if (condition.isEmpty())
            AddError(BandPath(*header), QString(), QStringLiteral("У заголовка группы нет условия"));
        node.conditionPaths.push_back(BandPath(*header));
        // A condition may be written bare or as a template: City becomes [City], while "[City],
        // [Street]" is left alone and compares as text. Conditions, their paths and the headers
        // share one index, from the outermost group to the innermost.
        node.conditions.push_back(Compile(condition.contains(QLatin1Char('['))
                                              ? condition
                                              : QLatin1Char('[') + condition + QLatin1Char(']'),
                                          *header, BandPath(*header)));
    }
    CompileBand(*node.band);
    for (auto& detail : node.details)
        CompileNode(*detail);
    for (const TfrBand* footer : node.footers)
        CompileBand(*footer);
}

// ---- names -------------------------------------------------------------------------------------

bool ReportBuilder::NameValue(const QString& name, Variant& value) {
    const QString key = name.toLower();
    // The builder's own names come before the data sources, so a variable hides a source of the
    // same name. False is returned when neither knows the name.
    if (const auto entry = m_names.constFind(key); entry != m_names.cend()) {
        switch (entry->kind) {
        case NameKind::Aggregate:
            value = m_aggregates[std::size_t(entry->index)]->Result();
            return true;
        case NameKind::Variable:
            value = VariableValue(entry->index);
            return true;
        case NameKind::Page:
            value = Variant(m_sheet);
            return true;
        case NameKind::TotalPages:
            value = Variant(m_totalPages);
            return true;
        case NameKind::Line:
            // The innermost running data band gives the line number; outside the data, as in a
            // page title, it is 0.
            value = Variant(m_lines.empty() ? 0 : m_lines.back());
            return true;
        case NameKind::ReportTitle:
            value = Variant(m_report.Title);
            return true;
        }
    }
    value = SourceNamed(name);
    return !value.IsEmpty();
}

Variant ReportBuilder::SourceNamed(const QString& name) {
    const QString key = name.toLower();
    auto source = m_sources.constFind(key);
    // Failed searches are cached too, so an unknown name asks the data owner only once per run.
    if (source == m_sources.cend()) {
        Variant found;
        if (const TfrDataOwner* owner = m_report.DataOwner()) {
            if (TfrDBDataSet* s = owner->FindSource(name)) {
                found = Variant::FromObject(s);
            } else if (TDataSet* dataSet = owner->FindDataSet(name)) {
                // A bare dataset is wrapped in a source of its own. The wrapper is stored for the
                // builder's lifetime, since the cached value is given out again on later lookups.
                m_ownSources.push_back(std::make_unique<TfrDBDataSet>(dataSet->Name(), dataSet));
                found = Variant::FromObject(m_ownSources.back().get());
            }
        }
        source = m_sources.insert(key, found);
    }
    return *source;
}

Variant ReportBuilder::VariableValue(int index) {
    const Variant& stored = m_report.Variables().Value(index);
    if (!stored.IsString()) return stored;
    const QString& expression = m_variableExpressions[std::size_t(index)];
    if (expression.trimmed().isEmpty()) return Variant(QString());
    // A variable's expression can name another variable, which comes back here through NameValue.
    // With two variables naming each other, sixteen calls get in and the seventeenth throws;
    // EvaluatePart or Accumulate reports it.
    if (m_variableDepth >= kMaxVariableDepth)
        throw EReportError(QStringLiteral("Переменные ссылаются друг на друга по кругу (%1)")
                               .arg(m_report.Variables().Name(index)));
    ++m_variableDepth;
    // Lowers the depth again when the evaluation throws as well, so one failed variable does not
    // use up the limit for later ones.
    struct Leave {
        int& depth;
        ~Leave() { --depth; }
    } leave{m_variableDepth};
    return m_scripter.Evaluate(expression);
}

// ---- values ------------------------------------------------------------------------------------

Variant ReportBuilder::EvaluatePart(const Part& part, const QString& path, QString& error) {
    try {
        if (part.kind == Part::Kind::Variable) {
            // Looked up by name at each evaluation; a name no longer in the list gives an empty
            // value.
            const int index = m_report.Variables().IndexOf(part.text);
            return index < 0 ? Variant() : VariableValue(index);
        }
        return m_scripter.Evaluate(part.text);
    } catch (const Exception& e) {
        error = MessageOf(e);
        // Reports the expression as it was typed, not the rewritten form with its __agg names.
        AddError(path, part.written, error);
        return Variant();
    }
}

// One bad part does not stop the rest: the error text is printed where the value would stand and
// the other parts follow. The flag is only ever set here, so the caller has to start it at false.
QString ReportBuilder::Evaluate(const Text& text, const QString& format, const QString& path, bool& failed) {
    QString out;
    for (const Part& part : text.parts) {
        switch (part.kind) {
        case Part::Kind::Literal:
            out += part.text;
            break;
        case Part::Kind::Failed:
            out += kErrorMark + part.text;
            failed = true;
            break;
        case Part::Kind::Expression:
        case Part::Kind::Variable: {
            QString error;
            const Variant value = EvaluatePart(part, path, error);
            if (!error.isEmpty()) {
                out += kErrorMark + error;
                failed = true;
                break;
            }
            // A value may evaluate well and still fail to format, for instance with an unsuitable
            // format, so this has its own handler.
            try {
                out += FormatValue(value, format);
            } catch (const Exception& e) {
                AddError(path, part.written, MessageOf(e));
                out += kErrorMark + MessageOf(e);
                failed = true;
            }
            break;
        }
        }
    }
    return out;
}

Variant ReportBuilder::EvaluateValue(const Text& text, const QString& path) {
    // A single expression keeps its type: group conditions then compare as numbers or dates, and a
    // picture's bytes stay bytes. Anything more, even one space beside the brackets, is joined
    // into a text.
    if (text.parts.size() == 1 &&
        (text.parts[0].kind == Part::Kind::Expression || text.parts[0].kind == Part::Kind::Variable)) {
        QString error;
        return EvaluatePart(text.parts[0], path, error);
    }
    bool failed = false;
    return Variant(Evaluate(text, QString(), path, failed));
}

// ---- walking the data --------------------------------------------------------------------------

void ReportBuilder::BuildPage(const TfrPage& page, int number) {
    // The plan lives only for this call and m_plan points at it, hence the reset at the end. All
    // bands are compiled before the first sheet starts, because StartSheet already prints the
    // title and the header, and because an aggregate must be registered before the first record to
    // count it.
    PagePlan plan;
    Plan(page, number, plan);
    for (const TfrBand* band : {plan.title, plan.summary, plan.header, plan.footer})
        if (band) CompileBand(*band);
    for (auto& root : plan.roots)
        CompileNode(*root);
    StartSheet(true);
    for (auto& root : plan.roots)
        RunNode(*root);
    // The summary flows after the data like any other band, so it may begin a new sheet; a page
    // without one passes null, which PrintBand ignores.
    PrintBand(plan.summary);
    FinishSheet();
    m_plan = nullptr;
}

void ReportBuilder::RunNode(DataNode& node) {
    if (node.failed) return;
    // A fresh line counter for this run of the band: a detail band starts again at 1 under each
    // master record, and the master's own count is back once the detail is done. Pop removes it on
    // every way out, exceptions included.
    m_lines.push_back(0);
    struct Pop {
        std::vector<int>& lines;
        ~Pop() { lines.pop_back(); }
    } pop{m_lines};
    // A band without a dataset prints once, with its group headers and footers around it.
    if (!node.source) {
        OpenGroups(node, 0);
        PrintRow(node);
        CloseGroups(node, 0);
        return;
    }
    TDataSet* dataSet = node.source->DataSet();
    if (!dataSet || !dataSet->Active()) {
        AddError(BandPath(*node.band), node.band->DataSet,
                 QStringLiteral("Набор данных %1 закрыт").arg(node.source->Name()));
        return;
    }
    // A top band leaves its dataset on the record it found; details follow their master anyway.
    const TBookmark kept = node.master ? TBookmark() : dataSet->Bookmark();
    dataSet->First();
    // An empty dataset prints nothing at all, not even the group headers.
    if (!dataSet->Eof()) {
        std::vector<Variant> values = Conditions(node);
        OpenGroups(node, 0);
        for (;;) {
            PrintRow(node);
            dataSet->Next();
            if (dataSet->Eof()) break;
            std::vector<Variant> next = Conditions(node);
            // Finds the outermost group whose value changed; the groups inside it end with it.
            // Going from (Moscow, 1) to (Tver, 1) stops at 0, so both groups close and reopen
            // although the second value is the same.
            std::size_t changed = 0;
            while (changed < next.size() && SameGroup(values[changed], next[changed]))
                ++changed;
            if (changed < next.size()) {
                // The footers belong to the group that ends: they are printed on its last record.
                dataSet->Prior();
                CloseGroups(node, changed);
                // Back to the first record of the new group before its headers are printed, so
                // that they show the new values.
                dataSet->Next();
                OpenGroups(node, changed);
            }
            values = std::move(next);
        }
        CloseGroups(node, 0);
    }
    // The record may be gone by now, so the bookmark is checked before it is used.
    if (!kept.isEmpty() && dataSet->BookmarkValid(kept)) dataSet->GotoBookmark(kept);
}

std::vector<Variant> ReportBuilder::Conditions(DataNode& node) {
    std::vector<Variant> values;
    values.reserve(node.conditions.size());
    for (std::size_t i = 0; i < node.conditions.size(); ++i)
        values.push_back(EvaluateValue(node.conditions[i], node.conditionPaths[i]));
    return values;
}

// Prints headers from the given level inwards, outermost first; level 0 opens them all.
void ReportBuilder::OpenGroups(DataNode& node, std::size_t from) {
    for (std::size_t i = from; i < node.headers.size(); ++i)
        PrintBand(node.headers[i]);
}

void ReportBuilder::CloseGroups(DataNode& node, std::size_t downTo) {
    const std::size_t levels = node.headers.size();
    // Footers are stored innermost first, the reverse of the headers. With three headers and
    // downTo 1, level 2 prints footers[0] and level 1 prints footers[1], while the outermost group
    // stays open. When there are fewer footers than headers, the outer levels simply have none.
    for (std::size_t i = levels; i-- > downTo;) {
        const std::size_t footer = levels - 1 - i;
        if (footer < node.footers.size()) PrintBand(node.footers[footer]);
    }
}

void ReportBuilder::PrintRow(DataNode& node) {
    ++m_lines.back();
    PrintBand(node.band);
    // Added only after the band is placed: if this record moves to a new sheet, the old sheet's
    // page footer is printed inside PrintBand and must not include it yet.
    Accumulate(*node.band);
    for (auto& detail : node.details)
        RunNode(*detail);
}

void ReportBuilder::Accumulate(const TfrBand& band) {
    const auto found = m_aggregatesByData.find(&band);
    if (found == m_aggregatesByData.end()) return;
    for (Aggregate* aggregate : found->second) {
        if (aggregate->call.kind == AggregateKind::Count) {
            // COUNT has no argument to evaluate, so the value passed is a mere placeholder.
            aggregate->Add(Variant());
            continue;
        }
        try {
            aggregate->Add(m_scripter.Evaluate(aggregate->argument));
        } catch (const Exception& e) {
            // A record whose argument fails is left out of the aggregate; the records after it are
            // still added.
            AddError(aggregate->object, aggregate->call.argument, MessageOf(e));
        }
    }
}

void ReportBuilder::ResetAggregatesOf(const TfrBand& band) {
    // An aggregate belongs to the band that prints it and starts anew once that band is placed.
    // The same SUM written in a group footer and in the summary makes two separate aggregates, so
    // resetting the group's total leaves the report's alone.
    const auto found = m_aggregatesByOwner.find(&band);
    if (found == m_aggregatesByOwner.end()) return;
    for (Aggregate* aggregate : found->second)
        aggregate->Reset();
}

// ---- sheets ------------------------------------------------------------------------------------

void ReportBuilder::StartSheet(bool first) {
    const TfrPage& page = *m_plan->page;
    TfrPreparedPage sheet;
    sheet.Width = page.Width;
    sheet.Height = page.Height;
    // Sheets of one page tend to hold as many objects as the one before.
    if (!first && !m_out.Pages().empty()) sheet.Objects.reserve(m_out.Pages().back().Objects.size());
    m_out.Pages().push_back(std::move(sheet));
    // Raised before the header is rendered, so that Page already gives the new sheet's number
    // there. It is not reset between pages of the design, so sheets are numbered through the whole
    // report.
    ++m_sheet;
    m_y = page.Margins.top();
    // The lowest position the flowing bands may reach: height 297, bottom margin 10 and a footer
    // of 15 give 272.
    m_limit = page.Height - page.Margins.bottom() - (m_plan->footer ? m_plan->footer->Height : 0.0);
    if (first && m_plan->title) m_y += PlaceFixed(m_plan->title, m_y);
    if (m_plan->header) m_y += PlaceFixed(m_plan->header, m_y);
    // Title and header do not count as content. PrintBand breaks only a sheet that has some, which
    // keeps a band too tall for any sheet from starting new ones for nothing.
    m_sheetEmpty = true;
}

void ReportBuilder::FinishSheet() {
    const TfrPage& page = *m_plan->page;
    // Rendered when the sheet is full, so that its totals cover the records printed on it.
    if (m_plan->footer)
        PlaceFixed(m_plan->footer, page.Height - page.Margins.bottom() - m_plan->footer->Height);
    if (OnProgress) OnProgress(m_sheet);
}

// Places a band without checking the limit or starting a sheet, which lets StartSheet and
// FinishSheet use it without calling themselves again through PrintBand. The height returned may
// exceed the design's when the band stretches.
double ReportBuilder::PlaceFixed(const TfrBand* band, double top) {
    RenderedBand rendered = RenderBand(*band);
    Place(rendered, top);
    ResetAggregatesOf(*band);
    return rendered.height;
}

void ReportBuilder::PrintBand(const TfrBand* band) {
    if (!band) return;
    // Rendered before the decision, because the height of a stretched band depends on its text.
    RenderedBand rendered = RenderBand(*band);
    // At position 265 with the limit at 272, a band 8 high would end at 273 and moves to a new
    // sheet. NewPage is ignored on a sheet without content, so it does not leave a blank one
    // behind.
    if (!m_sheetEmpty && (band->NewPage || m_y + rendered.height > m_limit + kEpsilon)) {
        FinishSheet();
        StartSheet(false);
        rendered = RenderBand(*band); // Page and page totals are the new sheet's now
    }
    Place(rendered, m_y);
    m_y += rendered.height;
    m_sheetEmpty = false;
    // Only after the final rendering: a reset between the two would print empty totals on the new
    // sheet.
    ResetAggregatesOf(*band);
}

void ReportBuilder::Place(RenderedBand& rendered, double top) {
    const double left = m_plan->page->Margins.left();
    std::vector<TfrPreparedObject>& objects = m_out.Pages().back().Objects;
    for (TfrPreparedObject& object : rendered.objects) {
        // RenderBand gives positions relative to the band; here they become positions on the
        // sheet. The objects are moved out, but rendered.height stays for the caller.
        object.Rect.translate(left, top);
        objects.push_back(std::move(object));
    }
    rendered.objects.clear();
}

// Evaluates the band's texts on the current record and measures them, without placing anything or
// touching the aggregates, which is why PrintBand can call it twice for one band.
ReportBuilder::RenderedBand ReportBuilder::RenderBand(const TfrBand& band) {
    RenderedBand rendered;
    rendered.height = band.Height;
    const auto found = m_objects.find(&band);
    if (found == m_objects.end()) return rendered;
    rendered.objects.reserve(found->second.size());
    for (const CompiledObject& compiled : found->second) {
        const TfrView& view = *compiled.view;
        TfrPreparedObject object;
        object.Name = view.Name;
        object.Rect = view.Bounds;
        bool tagFailed = false; // told in the error list; the tag itself carries the error text
        if (!compiled.tag.parts.empty())
            object.Tag = Evaluate(compiled.tag, QString(), compiled.path, tagFailed);
        if (const auto* memo = dynamic_cast<const TfrMemoView*>(&view)) {
            object.Kind = TfrPreparedKind::pkText;
            bool textFailed = false;
            const QString text = Evaluate(compiled.text, memo->DisplayFormat, compiled.path, textFailed);
            // The width left for text between the insets, not below 0 for a memo narrower than
            // both of them.
            const double width = std::max(0.0, view.Bounds.width() - 2 * kTextInsetX);
            double widest = 0;
            object.Lines = m_measure.Break(text, *compiled.font, width, memo->WordWrap, widest);
            object.LineHeight = compiled.font->lineHeight;
            object.Ascent = compiled.font->ascent;
            const double textHeight = object.Lines.size() * object.LineHeight + 2 * kTextInsetY;
            // A stretched memo only grows, never shrinks below its design height. Since it then
            // holds its whole text, it is clipped only when a line is too wide.
            if (memo->Stretched) object.Rect.setHeight(std::max(view.Bounds.height(), textHeight));
            object.Clipped = textHeight > object.Rect.height() + kEpsilon || widest > width + kEpsilon;
            object.HasError = textFailed;
            object.Font = memo->Font;
            object.HAlign = memo->HAlign;
            object.VAlign = memo->VAlign;
            object.Frame = memo->Frame;
            object.FillColor = memo->FillColor;
        } else if (const auto* line = dynamic_cast<const TfrLineView*>(&view)) {
            object.Kind = TfrPreparedKind::pkLine;
            object.LineWidth = line->Width;
            object.LineColor = line->Color;
        } else if (const auto* picture = dynamic_cast<const TfrPictureView*>(&view)) {
            object.Kind = TfrPreparedKind::pkPicture;
            object.KeepAspect = picture->KeepAspect;
            object.Stretch = picture->Stretch;
            object.Frame = picture->Frame;
            if (compiled.source.parts.empty()) {
                object.Picture = compiled.picture;
            } else {
                const Variant value = EvaluateValue(compiled.source, compiled.path);
                // Only bytes can become a picture. Null leaves the picture blank without an error,
                // as for a record that has none; any other value is reported.
                if (value.IsByteArray()) {
                    if (!object.Picture.loadFromData(value.Bytes()))
                        AddError(compiled.path, picture->Source,
                                 QStringLiteral("Данные не являются рисунком"));
                } else if (!value.IsEmptyOrNull()) {
                    AddError(compiled.path, picture->Source, QStringLiteral("Значение не является рисунком"));
                }
            }
        } else {
            continue;
        }
        // The band grows to its lowest object: height 10 with a memo at 2 that stretched to 14
        // becomes 16. This works because the rectangles are still relative to the band's top.
        if (band.Stretched) rendered.height = std::max(rendered.height, object.Rect.bottom());
        rendered.objects.push_back(std::move(object));
    }
    return rendered;
}

} // namespace reports
