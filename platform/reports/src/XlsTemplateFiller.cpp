/*
 * Fills a spreadsheet template: "#alias.name" in a cell becomes a parameter or a field value, and
 * the rows of a source's range are repeated for each of its records. Building a Filling checks the
 * sources, takes the cells apart and nests the ranges as bands. Run then fills the start sheet, or
 * one sheet per record of the multi-sheet source. For each sheet the result rows are first
 * gathered in m_out while the data sets are stepped through, and Apply then moves template rows
 * and writes the values. The data sets' cursors are shared state, so the order of steps matters.
 */
#include "reports/XlsTemplateFiller.h"

#include "reports/ReportErrors.h"

#include <dataset/DataSet.h>
#include <dataset/Fields.h>
#include <office/XlsxBook.h>
#include <office/XlsxPatcher.h>

#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <map>
#include <memory>

Q_LOGGING_CATEGORY(lcXlsFiller, "vorna.reports")

namespace {

const QString cParamsAlias = QStringLiteral("params");
// Excel takes no longer sheet names.
constexpr int cMaxSheetName = 31;

// With Unicode properties \w matches Cyrillic letters too, so aliases and field names may be in
// Russian.
const QRegularExpression& ReferencePattern() {
    static const QRegularExpression pattern(QStringLiteral("#([\\w]+)\\.([\\w]+)"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

// A template cell that holds references, taken apart once: literal texts and references in turn.
struct TemplatePart {
    QString literal;
    QString alias; // empty: the literal alone
    QString name;
    // What the reference names, found once: a parameter's value, or a source with its field.
    const Variant* param = nullptr;
    const TxlFillSource* source = nullptr;
    TField* field = nullptr;
};
struct TemplateCell {
    int col = 0;
    bool whole = false; // the text is one reference alone
    std::vector<TemplatePart> parts;
};

// Both rows are inclusive. A band takes whole rows: cells beside the source's range are repeated
// along with it.
struct Band {
    const TxlFillSource* source = nullptr;
    int first = 0;
    int last = 0;
    std::vector<Band> children; // in row order
};

// One row of the result: the template row it copies and the values of its references.
struct OutRow {
    int templateRow = 0;
    std::vector<std::pair<int, TXlsxValue>> values;
};

class Filling {
public:
    // The sources and parameters must be in their maps before CollectCells resolves references,
    // and m_multiSheet must be known before BuildBands, which gives that source no band.
    Filling(const TxlTemplateFiller& filler, TXlsxPatcher& patcher)
        : m_filler(filler), m_patcher(patcher), m_book(patcher.Template()) {
        for (const TxlFillSource& s : filler.Sources) {
            const QString key = s.Alias.toLower();
            if (!s.DataSet)
                throw EReportError(QStringLiteral("У источника %1 отчета Excel нет набора данных").arg(s.Alias));
            if (key == cParamsAlias || key.isEmpty() || m_sources.contains(key))
                throw EReportError(QStringLiteral("Недопустимый псевдоним источника отчета Excel: \"%1\"").arg(s.Alias));
            // Points into filler.Sources, so that list must not change while the filling lives.
            m_sources.insert(key, &s);
        }
        for (const auto& [name, value] : filler.Params) {
            const QString key = name.toLower();
            // Of two names that differ just in letter case the first one counts.
            if (!m_params.contains(key)) m_params.insert(key, value);
        }
        const int sheets = int(m_book.Sheets().size());
        if (filler.StartSheet < 0 || filler.StartSheet >= sheets)
            throw EReportError(QStringLiteral("В шаблоне %1 нет листа %2")
                                   .arg(QFileInfo(filler.TemplateFile).fileName())
                                   .arg(filler.StartSheet + 1));
        if (!filler.MultiSheetAlias.isEmpty()) {
            m_multiSheet = m_sources.value(filler.MultiSheetAlias.toLower());
            if (!m_multiSheet)
                throw EReportError(QStringLiteral("Источник %1 отчета Excel не найден").arg(filler.MultiSheetAlias));
        }
        CollectCells();
        BuildBands();
    }

    void Run() {
        const int start = m_filler.StartSheet;
        if (!m_multiSheet) {
            FillSheet(start);
            return;
        }
        TDataSet* sheetsData = m_multiSheet->DataSet;
        TField* nameField = sheetsData->FieldByName(m_filler.MultiSheetField);
        // Copies are made of the template sheet before any of them is filled.
        std::vector<int> targets{start};
        // Sheet names are compared in lower case because Excel does not tell "Data" from "data".
        QSet<QString> taken;
        for (const TXlsxSheetData& s : m_book.Sheets()) taken.insert(s.name.toLower());
        sheetsData->First();
        // Starts from the second record: the first one fills the template sheet itself, which
        // keeps its name. Three records give the start sheet and two copies; no records still give
        // the start sheet, with that source's references empty.
        for (sheetsData->Next(); !sheetsData->Eof(); sheetsData->Next())
            targets.push_back(m_patcher.AddSheetCopy(start, UniqueSheetName(nameField->Value(), taken)));
        sheetsData->First();
        // Sheets and records advance together, so FillSheet must leave the cursor of the
        // multi-sheet source alone.
        for (int target : targets) {
            FillSheet(target);
            sheetsData->Next();
        }
    }

private:
    void CollectCells() {
        const TXlsxSheetData& sheet = m_book.Sheets()[std::size_t(m_filler.StartSheet)];
        for (const auto& [pos, cell] : sheet.cells) {
            // Formulas and cells that are not text stay as the template has them.
            if (cell.value.kind != TXlsxValue::Text || !cell.formula.isEmpty()) continue;
            const QString& text = cell.value.text;
            TemplateCell parsed{pos.second, false, {}};
            qsizetype done = 0;
            QRegularExpressionMatchIterator it = ReferencePattern().globalMatch(text);
            while (it.hasNext()) {
                const QRegularExpressionMatch m = it.next();
                // An unknown alias is no reference: "#foo.bar" stays in the text, and as done does
                // not move, it joins the literal of the next part.
                if (!IsKnownAlias(m.captured(1))) continue;
                parsed.parts.push_back(Reference(text.mid(done, m.capturedStart() - done), m.captured(1), m.captured(2)));
                // Can hold just when the match covers the text from end to end, so a whole cell
                // has exactly one part.
                parsed.whole = m.capturedStart() == 0 && m.capturedLength() == text.size();
                done = m.capturedEnd();
            }
            if (parsed.parts.empty()) continue;
            if (done < text.size()) parsed.parts.push_back({text.mid(done), {}, {}});
            m_cells[pos.first].push_back(std::move(parsed));
            m_lastRow = std::max(m_lastRow, pos.first);
        }
        m_lastRow = std::max(m_lastRow, sheet.LastRow());
    }

    bool IsKnownAlias(const QString& alias) const {
        const QString key = alias.toLower();
        return key == cParamsAlias || m_sources.contains(key);
    }

    // Names are resolved while the template is read, so an unknown parameter or field stops the
    // report before a row is made.
    TemplatePart Reference(const QString& literal, const QString& alias, const QString& name) const {
        TemplatePart part{literal, alias.toLower(), name};
        if (part.alias == cParamsAlias) {
            const auto param = m_params.constFind(name.toLower());
            if (param == m_params.cend())
                throw EReportError(QStringLiteral("Параметр %1 отчета Excel не найден").arg(name));
            // Points into m_params, which must therefore stay unchanged from here on.
            part.param = &param.value();
            return part;
        }
        part.source = m_sources.value(part.alias);
        part.field = part.source->DataSet->FindField(name);
        if (!part.field)
            throw EReportError(QStringLiteral("Поле %1 источника %2 отчета Excel не найдено").arg(name, part.source->Alias));
        return part;
    }

    void BuildBands() {
        std::map<const TxlFillSource*, Band> bands;
        for (const TxlFillSource& s : m_filler.Sources) {
            // A source without a range repeats nothing; its references take whatever record it
            // stands on.
            if (s.Range.isEmpty() || &s == m_multiSheet) continue;
            TXlsxArea area;
            if (!m_book.Resolve(s.Range, m_filler.StartSheet, area) || area.sheet != m_filler.StartSheet)
                throw EReportError(QStringLiteral("Область %1 источника %2 не найдена на стартовом листе шаблона")
                                       .arg(s.Range, s.Alias));
            bands[&s] = Band{&s, area.first.Row, area.last.Row, {}};
            m_lastRow = std::max(m_lastRow, area.last.Row);
        }
        // Details go into their masters, deepest first, so that a band is complete when moved.
        std::function<int(const TxlFillSource*)> depth = [&](const TxlFillSource* s) {
            int d = 0;
            for (const TxlFillSource* m = s; !m->MasterAlias.isEmpty(); ++d) {
                m = m_sources.value(m->MasterAlias.toLower());
                if (!m || d > int(m_filler.Sources.size()))
                    throw EReportError(QStringLiteral("Главный источник %1 источника %2 не найден").arg(s->MasterAlias, s->Alias));
            }
            return d;
        };
        std::vector<const TxlFillSource*> order;
        for (const auto& [source, band] : bands) order.push_back(source);
        // With customers, orders and items nested in that order, items go into orders first, and
        // orders then take them along into customers.
        std::stable_sort(order.begin(), order.end(), [&](auto a, auto b) { return depth(a) > depth(b); });
        for (const TxlFillSource* s : order) {
            Band band = std::move(bands[s]);
            bands.erase(s);
            const TxlFillSource* masterSource = m_sources.value(s->MasterAlias.toLower());
            // The details of the multi-sheet source are bands of their own on each sheet.
            if (s->MasterAlias.isEmpty() || masterSource == m_multiSheet) {
                Insert(m_tops, std::move(band));
                continue;
            }
            auto master = bands.find(masterSource);
            // A master without a range has no band to hold its details, so it is refused here as
            // well. A detail may cover the same rows as its master.
            if (master == bands.end() || band.first < master->second.first || band.last > master->second.last)
                throw EReportError(QStringLiteral("Область источника %1 должна лежать внутри области источника %2")
                                       .arg(s->Alias, s->MasterAlias));
            Insert(master->second.children, std::move(band));
        }
    }

    // The list is sorted and free of overlaps, so checking the two neighbours is enough. Sharing
    // one row counts as overlap: 4..6 is refused beside 2..4.
    static void Insert(std::vector<Band>& list, Band band) {
        auto at = std::lower_bound(list.begin(), list.end(), band.first,
                                   [](const Band& b, int row) { return b.first < row; });
        if ((at != list.end() && at->first <= band.last) || (at != list.begin() && std::prev(at)->last >= band.first))
            throw EReportError(QStringLiteral("Области источников отчета Excel пересекаются (%1)").arg(band.source->Alias));
        list.insert(at, std::move(band));
    }

    void FillSheet(int sheet) {
        m_out.clear();
        // Rows above or outside a band may refer to these sources, so they need a current record
        // before the first row is made. On later sheets this also undoes the stepping of the
        // previous one.
        for (const TxlFillSource& s : m_filler.Sources)
            if (&s != m_multiSheet && s.MasterAlias.isEmpty()) s.DataSet->First();
        m_topRows.clear();
        int row = 0;
        for (const Band& band : m_tops) {
            for (; row < band.first; ++row) EmitRow(row);
            const std::size_t before = m_out.size();
            EmitBand(band);
            // Apply needs the number of result rows of each top band to know how far the rows
            // below it move.
            m_topRows.push_back(int(m_out.size() - before));
            row = band.last + 1;
        }
        for (; row <= m_lastRow; ++row) EmitRow(row);
        Apply(sheet);
    }

    // Emits the rows once for the current record, handing the rows of nested bands to EmitBand,
    // which calls back here for each of their records.
    void EmitRange(int from, int to, const std::vector<Band>& bands) {
        int row = from;
        for (const Band& band : bands) {
            for (; row < band.first; ++row) EmitRow(row);
            EmitBand(band);
            row = band.last + 1;
        }
        for (; row <= to; ++row) EmitRow(row);
    }

    void EmitBand(const Band& band) {
        TDataSet* data = band.source->DataSet;
        // Repeated for each master record, because a detail band is emitted anew inside every one.
        data->First();
        // Without records the band still appears once, with its references empty, so the sheet
        // keeps its shape. The mark is taken off again because the next master record may have
        // details.
        if (data->Eof()) {
            m_blank.insert(band.source);
            EmitRange(band.first, band.last, band.children);
            m_blank.remove(band.source);
            return;
        }
        for (; !data->Eof(); data->Next()) {
            EmitRange(band.first, band.last, band.children);
            // Rows are counted per sheet, so the number starts again with each one.
            if (m_filler.OnProgress) m_filler.OnProgress(int(m_out.size()));
        }
    }

    // Values are read at once, since the cursors move on before anything is written. The row's
    // place in m_out is its row on the result sheet.
    void EmitRow(int row) {
        OutRow out{row, {}};
        auto cells = m_cells.find(row);
        if (cells != m_cells.end())
            for (const TemplateCell& cell : cells->second) out.values.emplace_back(cell.col, CellValue(cell));
        m_out.push_back(std::move(out));
    }

    Variant ReferenceValue(const TemplatePart& part) const {
        if (part.param) return *part.param;
        // Stepping through a band leaves its source at the end, so a reference to it in a row
        // below the band comes out empty.
        if (m_blank.contains(part.source) || part.source->DataSet->Eof()) return Variant();
        return part.field->Value();
    }

    TXlsxValue CellValue(const TemplateCell& cell) const {
        // A reference alone in its cell keeps the type of its value, so a number stays a number;
        // mixed with other text it becomes text.
        if (cell.whole) {
            const TemplatePart& part = cell.parts.front();
            TXlsxValue value = TXlsxValue::FromVariant(ReferenceValue(part));
            // A leading apostrophe marks a text, as when typed into the spreadsheet program.
            if (value.kind == TXlsxValue::Text && value.text.startsWith(u'\'')) value.text.remove(0, 1);
            return value;
        }
        QString text;
        for (const TemplatePart& part : cell.parts) {
            text += part.literal;
            if (part.alias.isEmpty()) continue;
            const Variant v = ReferenceValue(part);
            if (!v.IsEmptyOrNull()) text += v.ToString();
        }
        return TXlsxValue::OfText(text);
    }

    // Rows below each top band move down by what it grew; then every result row that stands
    // elsewhere than its template row is copied from it, bottom up: a template row never lies
    // below a row of the result made from it, so no source is overwritten before it is copied.
    void Apply(int sheet) {
        std::vector<int> shiftAt(std::size_t(m_lastRow) + 2, 0); // of template rows
        int shift = 0;
        int templateRow = 0;
        for (std::size_t b = 0; b < m_tops.size(); ++b) {
            const Band& band = m_tops[b];
            for (; templateRow <= band.last; ++templateRow) shiftAt[std::size_t(templateRow)] = shift;
            // Not below zero: a band yields its template rows at least once, even without records.
            const int extra = m_topRows[b] - (band.last - band.first + 1);
            // The rows inserted for earlier bands have already pushed this one down by shift.
            if (extra > 0) m_patcher.InsertRows(sheet, band.last + 1 + shift, extra);
            shift += extra;
        }
        for (; templateRow <= m_lastRow + 1; ++templateRow) shiftAt[std::size_t(templateRow)] = shift;

        auto position = [&](int t) { return t + shiftAt[std::size_t(t)]; };
        for (int i = int(m_out.size()) - 1; i >= 0;) {
            const int source = position(m_out[std::size_t(i)].templateRow);
            if (source == i) {
                --i;
                continue;
            }
            if (source > i) throw EReportError(QStringLiteral("Внутренняя ошибка заполнения отчета Excel"));
            // Neighbouring template rows are gathered into one copy. The run stops at a row that
            // already stands in place.
            int j = i;
            while (j > 0 && m_out[std::size_t(j - 1)].templateRow == m_out[std::size_t(j)].templateRow - 1 &&
                   position(m_out[std::size_t(j - 1)].templateRow) != j - 1)
                --j;
            m_patcher.CopyRows(sheet, position(m_out[std::size_t(j)].templateRow), source, j);
            i = j - 1;
        }
        // Written after all copying: a value set earlier could land in a template row that is
        // still to be copied.
        for (std::size_t i = 0; i < m_out.size(); ++i)
            for (const auto& [col, value] : m_out[i].values) m_patcher.SetValue(sheet, int(i), col, value);
    }

    static QString UniqueSheetName(const Variant& value, QSet<QString>& taken) {
        QString base = value.IsEmptyOrNull() ? QString() : value.ToString();
        // Excel does not accept these characters in a sheet name.
        static const QRegularExpression forbidden(QStringLiteral("[\\[\\]:*?/\\\\]"));
        base.replace(forbidden, QStringLiteral("_"));
        base = base.trimmed().left(cMaxSheetName);
        if (base.startsWith(u'\'')) base[0] = u'_';
        if (base.isEmpty()) base = QStringLiteral("Лист");
        QString name = base;
        for (int n = 2; taken.contains(name.toLower()); ++n) {
            const QString suffix = QStringLiteral(" (%1)").arg(n);
            // The base is shortened to make room for the number: a taken name of 31 characters
            // keeps 27 and gets " (2)".
            name = base.left(cMaxSheetName - suffix.size()) + suffix;
        }
        taken.insert(name.toLower());
        return name;
    }

    const TxlTemplateFiller& m_filler;
    TXlsxPatcher& m_patcher;
    const TXlsxBook& m_book;
    QHash<QString, const TxlFillSource*> m_sources; // by alias, lower case
    QHash<QString, Variant> m_params;
    const TxlFillSource* m_multiSheet = nullptr;
    std::map<int, std::vector<TemplateCell>> m_cells; // template row -> cells with references
    // The last template row that has content or belongs to a band; -1 for an empty sheet.
    int m_lastRow = -1;
    // Sorted by row without overlaps, and used for each target sheet, as the copies have the same
    // rows as the template.
    std::vector<Band> m_tops;
    // Sources whose band is being emitted without a record.
    QSet<const TxlFillSource*> m_blank;
    std::vector<OutRow> m_out;
    std::vector<int> m_topRows; // result rows of each top band
};

} // namespace

// Saving comes last, so an exception during the filling leaves the output file unwritten. The
// method is const, yet it moves the cursors of the data sets.
void TxlTemplateFiller::FillTo(const QString& outputFile) const {
    TXlsxPatcher patcher(TemplateFile);
    Filling(*this, patcher).Run();
    patcher.SaveAs(outputFile);
    qCInfo(lcXlsFiller) << "spreadsheet report written:" << outputFile;
}
