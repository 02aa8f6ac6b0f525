#pragma once
// One build of a report: the bands of each report page walked over their datasets' records, the
// objects' texts evaluated and broken into lines, the results placed on sheets.

#include "ExpressionHost.h"
#include "MemoTemplate.h"
#include "TextMeasure.h"

#include "reports/BandReport.h"

#include <script/DCScripter.h>

#include <QHash>
#include <QSet>
#include <memory>
#include <unordered_map>
#include <vector>

namespace reports {

class ReportBuilder final : private ExpressionNames {
public:
    ReportBuilder(const TfrReport& report, TfrPreparedReport& out, std::vector<TfrReportError>& errors);
    ~ReportBuilder() override;

    // The value TotalPages gives (0 until a first build has counted the sheets).
    void SetTotalPages(int count) { m_totalPages = count; }
    std::function<void(int sheets)> OnProgress;
    // Whether errors go to the log as well as to the list (on by default).
    void SetLogErrors(bool log) { m_logErrors = log; }

    // False when the report has no report page.
    bool Run();

    // Whether an expression of the report names TotalPages (the report is then built twice).
    static bool NamesTotalPages(const TfrReport& report);

private:
    struct Part {
        enum class Kind { Literal, Expression, Variable, Failed };
        Kind kind = Kind::Literal;
        QString text;    // literal text, expression to evaluate, variable name or error message
        QString written; // the expression as written
    };
    struct Text {
        std::vector<Part> parts;
        bool IsLiteral() const {
            return parts.empty() || (parts.size() == 1 && parts[0].kind == Part::Kind::Literal);
        }
    };
    struct Aggregate {
        AggregateCall call;
        QString argument; // the aggregated expression, rewritten
        const TfrBand* data = nullptr;
        QString object; // path of the object that holds the call
        Variant total;
        qint64 count = 0;
        Variant least, most;
        void Reset();
        void Add(const Variant& value);
        Variant Result() const;
    };
    struct CompiledObject {
        const TfrView* view = nullptr;
        QString path;
        Text text; // memos
        Text tag;
        Text source; // pictures
        const TextMeasure::FontInfo* font = nullptr;
        QImage picture; // the layout's own picture, decoded once
    };
    struct DataNode {
        const TfrBand* band = nullptr;
        DataNode* master = nullptr;
        TfrDBDataSet* source = nullptr; // none: the band prints once
        bool failed = false;
        std::vector<const TfrBand*> headers; // outermost first
        std::vector<const TfrBand*> footers; // innermost first
        std::vector<Text> conditions;        // one per header
        std::vector<QString> conditionPaths;
        std::vector<std::unique_ptr<DataNode>> details;
    };
    struct PagePlan {
        const TfrPage* page = nullptr;
        int number = 0;
        const TfrBand* title = nullptr;
        const TfrBand* summary = nullptr;
        const TfrBand* header = nullptr;
        const TfrBand* footer = nullptr;
        std::vector<std::unique_ptr<DataNode>> roots;
        QHash<const TfrBand*, DataNode*> nodeOfGroup; // group bands and data bands to their node
    };
    struct RenderedBand {
        double height = 0;
        std::vector<TfrPreparedObject> objects;
    };

    bool NameValue(const QString& name, Variant& value) override;
    // The data source or dataset of that name as an object value; Empty when none.
    Variant SourceNamed(const QString& name);
    Variant VariableValue(int index);

    // Planning a page.
    void Plan(const TfrPage& page, int number, PagePlan& plan);
    void ResolveSource(DataNode& node);
    void CompileBand(const TfrBand& band);
    void CompileNode(DataNode& node);
    Text Compile(const QString& text, const TfrBand& owner, const QString& path);
    void ResolveAggregate(Aggregate& aggregate, const TfrBand& owner);
    QString BandPath(const TfrBand& band) const;

    // Walking the data.
    void BuildPage(const TfrPage& page, int number);
    void RunNode(DataNode& node);
    void PrintRow(DataNode& node);
    std::vector<Variant> Conditions(DataNode& node);
    void OpenGroups(DataNode& node, std::size_t from);
    void CloseGroups(DataNode& node, std::size_t downTo);
    void Accumulate(const TfrBand& band);

    // Sheets.
    void StartSheet(bool first);
    void FinishSheet();
    void PrintBand(const TfrBand* band);
    // Places a title, header or footer where it belongs, whatever room is left; its height.
    double PlaceFixed(const TfrBand* band, double top);
    void Place(RenderedBand& rendered, double top);
    RenderedBand RenderBand(const TfrBand& band);
    void ResetAggregatesOf(const TfrBand& band);

    // Values.
    QString Evaluate(const Text& text, const QString& format, const QString& path, bool& failed);
    Variant EvaluateValue(const Text& text, const QString& path);
    Variant EvaluatePart(const Part& part, const QString& path, QString& error);
    void AddError(const QString& object, const QString& expression, const QString& message);

    const TfrReport& m_report;
    TfrPreparedReport& m_out;
    std::vector<TfrReportError>& m_errors;
    QSet<QString> m_errorKeys;
    TDCScripter m_scripter;
    TextMeasure m_measure;

    // Names the report knows, by lower-case name.
    enum class NameKind { Aggregate, Variable, Page, TotalPages, Line, ReportTitle };
    struct NameEntry {
        NameKind kind;
        int index;
    };
    QHash<QString, NameEntry> m_names;
    std::vector<QString> m_variableExpressions; // per variable: its text as the engine reads it
    int m_variableDepth = 0;
    QHash<QString, Variant> m_sources;                       // by lower-case name; Empty: none of that name
    std::vector<std::unique_ptr<TfrDBDataSet>> m_ownSources; // over datasets named directly

    std::vector<std::unique_ptr<Aggregate>> m_aggregates;
    std::unordered_map<const TfrBand*, std::vector<Aggregate*>> m_aggregatesByOwner;
    std::unordered_map<const TfrBand*, std::vector<Aggregate*>> m_aggregatesByData;
    std::unordered_map<const TfrBand*, std::vector<CompiledObject>> m_objects;

    PagePlan* m_plan = nullptr;
    std::vector<int> m_lines; // record numbers of the data bands being walked
    int m_sheet = 0;
    int m_totalPages = 0;
    double m_y = 0;
    double m_limit = 0;
    bool m_sheetEmpty = true;
    bool m_logErrors = true;
};

} // namespace reports
