/*
 * Holds a sheet row as parsed XML plus a sorted list of values set over it, and writes it out as
 * markup at whatever row number the caller gives. The parsed element is broken once into
 * ready-made text pieces and then shared, unchanged, between copies of a row, so a copy costs
 * little and writing needs no walk of the tree. Setting a value only records it; writing and
 * measuring merge the recorded values with the element's cells by column. A structural edit
 * instead clones the tree, folds the recorded values into it, and builds a new shared element from
 * the result.
 */
#include "XlsxSheetRows.h"

#include "office/XlsxCellRef.h"

#include <algorithm>
#include <cmath>

// Makes a string storable in XML 1.0, which has no way to hold most control characters. Those
// become an underscore, x, four hex digits and an underscore, so U+000B turns into _x000B_. Tab,
// line feed and carriage return are legal and pass through.
QString CellText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A valid pair is copied as two units and the index moves past the second, or the next
        // round would take the low half for a stray one and drop it.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out += c;
            out += text[++i];
        } else if (c.isSurrogate()) {
            continue; // half a pair is no character
        } else if ((c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || c.unicode() == 0xFFFE ||
                   c.unicode() == 0xFFFF) {
            out += QStringLiteral("_x%1_").arg(QString::number(c.unicode(), 16).toUpper().rightJustified(4, u'0'));
        } else {
            out += c;
        }
    }
    return out;
}

// Finds the cell at a column or makes it in place, relying on the row's cells ascending by column.
// The search stops at the first cell further right, which is where the new one goes in; with none
// further right it goes to the end. Children that are not cells, and cells whose address cannot be
// read (column -1), are stepped over.
TXmlNode& CellOf(TXmlNode& row, const QString& prefix, int rowNumber, int col) {
    std::size_t at = 0;
    for (; at < row.children.size(); ++at) {
        const TXmlNode& c = *row.children[at];
        if (!c.Is(u"c")) continue;
        const int cellCol = CellColumn(c);
        if (cellCol == col) return *row.children[at];
        if (cellCol > col) break;
    }
    auto cell = TXmlNode::NewElement(prefix + QStringLiteral("c"));
    cell->SetAttribute(QStringLiteral("r"), CellRefText(rowNumber, col));
    return *row.InsertAt(at, std::move(cell));
}

namespace {

// A cheap test that lets WriteTo skip the copy CellText makes. It may say yes needlessly: a valid
// surrogate pair counts too, and CellText then returns the text unchanged.
bool NeedsCellEscape(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        return (c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || c.isSurrogate() || c.unicode() >= 0xFFFE;
    });
}

// Seventeen significant digits are enough for a double to read back as exactly the same value, at
// the price of texts such as 0.10000000000000001 for 0.1.
QString NumberText(double v) { return QString::number(v, 'g', 17); }

// Digits come out lowest first, so they are buffered and copied in reverse. Zero or a negative
// number writes nothing, so callers must pass at least 1. The largest qint64 has 19 digits, which
// fits the buffer.
void AppendDigits(QString& out, qint64 n) {
    char16_t digits[20];
    int d = 0;
    for (; n > 0; n /= 10) digits[d++] = char16_t(u'0' + n % 10);
    while (d > 0) out += QChar(digits[--d]);
}

// Takes zero-based row and column. Column letters are base 26 without a zero digit, hence the
// minus one at each step: column 27 starts as 28, gives B, leaves 1, gives A, and reads AB. Four
// letters reach column index 475253.
void AppendCellRef(QString& out, int row, int col) {
    char16_t letters[4];
    int n = 0;
    for (int c = col + 1; c > 0; c = (c - 1) / 26) letters[n++] = char16_t(u'A' + (c - 1) % 26);
    while (n > 0) out += QChar(letters[--n]);
    AppendDigits(out, row + 1);
}

// As NumberText writes it; whole numbers (counts, keys, dates) without a text made for each.
void AppendNumber(QString& out, double v) {
    // Zero must take the slow path because AppendDigits writes nothing for it. Below 1e15 a whole
    // number is exact in a double and has at most 15 digits, so NumberText would not use an
    // exponent either and both paths give the same text.
    const double magnitude = std::fabs(v);
    if (magnitude >= 1 && magnitude < 1e15 && std::trunc(v) == v) {
        if (v < 0) out += u'-';
        AppendDigits(out, qint64(magnitude));
        return;
    }
    out += NumberText(v);
}

void AppendAttributes(QString& out, const TXmlNode& node, std::initializer_list<QStringView> leftOut) {
    for (const auto& [name, value] : node.attributes) {
        if (std::find(leftOut.begin(), leftOut.end(), QStringView(name)) != leftOut.end()) continue;
        out += u' ';
        out += name;
        out += QLatin1String("=\"");
        AppendXmlEscaped(out, value, true);
        out += u'"';
    }
}

// The tree counterpart of the value branch in WriteTo, used when Edit needs real nodes. The two
// must agree on what each kind of value turns into.
void ApplyValue(TXmlNode& row, const QString& prefix, int rowNumber, int col, const TXlsxValue& value) {
    TXmlNode& cell = CellOf(row, prefix, rowNumber, col);
    // Old content goes first, a formula included, and the old type with it; otherwise a former
    // text type would make a new number be read wrongly.
    cell.children.clear();
    cell.RemoveAttribute(u"t");
    const auto addValue = [&](const QString& text) {
        cell.Append(TXmlNode::NewElement(prefix + QStringLiteral("v")))->Append(TXmlNode::NewText(text));
    };
    switch (value.kind) {
    case TXlsxValue::Empty:
        // An emptied cell survives only if it carries a style. This also takes away a cell that
        // CellOf has just made, since a new one has no style.
        if (!cell.HasAttribute(u"s")) row.Detach(&cell);
        break;
    case TXlsxValue::Number: addValue(NumberText(value.number)); break;
    case TXlsxValue::Boolean:
        cell.SetAttribute(QStringLiteral("t"), QStringLiteral("b"));
        addValue(value.number != 0.0 ? QStringLiteral("1") : QStringLiteral("0"));
        break;
    case TXlsxValue::Error:
        cell.SetAttribute(QStringLiteral("t"), QStringLiteral("e"));
        addValue(value.text);
        break;
    case TXlsxValue::Text: {
        // An inline string is a text whatever it starts with: "=1+1" stays those four characters.
        cell.SetAttribute(QStringLiteral("t"), QStringLiteral("inlineStr"));
        TXmlNode* t = cell.Append(TXmlNode::NewElement(prefix + QStringLiteral("is")))
                          ->Append(TXmlNode::NewElement(prefix + QStringLiteral("t")));
        // Without this attribute a reader may strip leading and trailing spaces from the text.
        t->SetAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
        t->Append(TXmlNode::NewText(CellText(value.text)));
        break;
    }
    }
}

} // namespace

// Gives the zero-based column, or -1 when the address is absent or unreadable; callers treat -1 as
// not being a placeable cell.
int CellColumn(const TXmlNode& cell) {
    const auto pos = ParseCellRef(cell.Attribute(u"r"));
    return pos ? pos->Col : -1;
}

// A row element taken apart once into the texts its copies are written from.
struct TRowElement {
    struct Item {
        int col = -1;     // -1: no cell (text between cells, another element), written as is
        QString name;     // the cell's qualified name
        QString head;     // the attributes but the address, and for `type` the type too
        QString typeless; // the attributes but the address and the type
        QString inner;    // the children as written; the whole markup when no cell
        // Has a style attribute, so the cell is still written when an Empty value is set over it.
        bool formatted = false;
    };

    std::unique_ptr<TXmlNode> node; // cells' addresses may be stale; only their columns count
    QString name;
    QString attributes; // but the number and the span hint
    QString spans;      // the span hint as an attribute, or empty
    std::vector<Item> items;
    int firstCol = -1;
    int lastCol = -1;
    bool hasSharedFormula = false;
    mutable std::shared_ptr<const TRowElement> elsewhere; // made once for the copies of a row

    // Builds all the text pieces up front; the element is held as const afterwards, which is what
    // lets copies of a row share it. The node has to be non-null.
    explicit TRowElement(std::unique_ptr<TXmlNode> element) : node(std::move(element)) {
        name = node->name;
        AppendAttributes(attributes, *node, {u"r", u"spans"});
        if (node->HasAttribute(u"spans")) {
            spans = QStringLiteral(" spans=\"");
            AppendXmlEscaped(spans, node->Attribute(u"spans"), true);
            spans += u'"';
        }
        for (const auto& child : node->children) {
            Item item;
            if (child->Is(u"c")) item.col = CellColumn(*child);
            // A cell with an unreadable address lands here too and is kept word for word, its own
            // address included.
            if (item.col < 0) {
                AppendXml(item.inner, *child);
                items.push_back(std::move(item));
                continue;
            }
            item.name = child->name;
            item.formatted = child->HasAttribute(u"s");
            AppendAttributes(item.head, *child, {u"r"});
            AppendAttributes(item.typeless, *child, {u"r", u"t"});
            for (const auto& part : child->children) AppendXml(item.inner, *part);
            if (const TXmlNode* f = child->Child(u"f"); f && f->Attribute(u"t") == u"shared") hasSharedFormula = true;
            // -1 means no cell seen yet, so it must not enter the minimum; for the maximum it does
            // no harm.
            firstCol = firstCol < 0 ? item.col : std::min(firstCol, item.col);
            lastCol = std::max(lastCol, item.col);
            items.push_back(std::move(item));
        }
    }
};

TSheetRow::TSheetRow(std::unique_ptr<TXmlNode> element) : m_element(std::make_shared<const TRowElement>(std::move(element))) {}

// Returns a copy fit for another place in the sheet. A shared formula is tied to its group by an
// index and a range, which would be wrong or ambiguous once duplicated, so such links are cut.
// Values set on this row come along, as the copy starts from the whole object.
TSheetRow TSheetRow::CopiedElsewhere() const {
    TSheetRow copy = *this;
    if (!m_element->hasSharedFormula) return copy;
    // The converted element depends only on m_element, not on the values set, so further copies of
    // the row can reuse it.
    if (m_element->elsewhere) {
        copy.m_element = m_element->elsewhere;
        return copy;
    }
    auto node = m_element->node->Clone();
    for (auto& cell : node->children) {
        if (!cell->Is(u"c")) continue;
        if (TXmlNode* f = cell->Child(u"f"); f && f->Attribute(u"t") == u"shared") {
            // A member of the group with no formula text of its own has nothing to stand on alone,
            // so it loses the formula and keeps its stored value. The one that has the text
            // becomes an ordinary formula.
            if (f->InnerText().isEmpty()) cell->Detach(f);
            else
                for (const char16_t* a : {u"t", u"ref", u"si"}) f->RemoveAttribute(a);
        }
    }
    copy.m_element = std::make_shared<const TRowElement>(std::move(node));
    m_element->elsewhere = copy.m_element;
    return copy;
}

// Keeps m_values ascending with one entry per column, which ForEachItem relies on; setting a
// column twice keeps the later value. The element itself is left alone, as other rows may share
// it.
void TSheetRow::SetValue(int col, const TXlsxValue& value) {
    m_edited = true;
    auto at = std::lower_bound(m_values.begin(), m_values.end(), col,
                               [](const auto& v, int c) { return v.first < c; });
    if (at != m_values.end() && at->first == col) at->second = value;
    else m_values.insert(at, {col, value});
}

// Works on a clone because the current element may be shared with copies. Recorded values are
// written into the tree before the callback runs, so it sees the row as it stands, and are then
// cleared so that they cannot override what it changes.
void TSheetRow::Edit(int rowNumber, const QString& prefix, const std::function<void(TXmlNode& row)>& change) {
    auto node = m_element->node->Clone();
    node->RemoveAttribute(u"spans"); // a hint of the cells' columns that may no longer hold
    for (const auto& [col, value] : m_values) ApplyValue(*node, prefix, rowNumber, col, value);
    m_values.clear();
    change(*node);
    m_element = std::make_shared<const TRowElement>(std::move(node));
    m_edited = true;
}

namespace {

// Walks the cells a row writes in order: those of the element, with or without a value set over
// them, and those made for values, where their columns put them (after the items before).
template <class Item, class Visit>
void ForEachItem(const std::vector<Item>& items, const std::vector<std::pair<int, TXlsxValue>>& values, Visit&& visit) {
    auto v = values.begin();
    for (const Item& item : items) {
        if (item.col >= 0) {
            for (; v != values.end() && v->first < item.col; ++v) visit(nullptr, v->first, &v->second);
            if (v != values.end() && v->first == item.col) {
                visit(&item, item.col, &v->second);
                ++v;
                continue;
            }
        }
        visit(&item, item.col, nullptr);
    }
    for (; v != values.end(); ++v) visit(nullptr, v->first, &v->second);
}

} // namespace

// Reports the columns that WriteTo would write cells for, returning false with both set to -1 when
// there are none. Without values the bounds found at construction serve directly.
bool TSheetRow::ColumnSpan(int& first, int& last) const {
    if (m_values.empty()) {
        first = m_element->firstCol;
        last = m_element->lastCol;
        return first >= 0;
    }
    first = -1;
    last = -1;
    ForEachItem(m_element->items, m_values, [&](const TRowElement::Item* item, int col, const TXlsxValue* value) {
        if (col < 0) return;
        // Has to stay the same test as in WriteTo, or the span would count cells that are not
        // written.
        if (value && value->kind == TXlsxValue::Empty && !(item && item->formatted)) return;
        first = first < 0 ? col : std::min(first, col);
        last = std::max(last, col);
    });
    return first >= 0;
}

// The row number is zero-based. Addresses are made afresh from it and from each column, so one
// shared element can be written at any row whatever its nodes say.
void TSheetRow::WriteTo(QString& out, int rowNumber, const QString& prefix) const {
    const TRowElement& e = *m_element;
    out += u'<';
    out += e.name;
    out += QLatin1String(" r=\"");
    AppendDigits(out, rowNumber + 1);
    out += u'"';
    out += e.attributes;
    // Once edited, the row may have cells outside the old hint, so the hint is left out.
    if (!m_edited) out += e.spans;
    out += u'>';
    // Marks the end of the start tag, to tell later whether anything was written inside the row.
    const qsizetype open = out.size();
    const QString cellName = prefix + u'c';
    ForEachItem(e.items, m_values, [&](const TRowElement::Item* item, int col, const TXlsxValue* value) {
        if (col < 0) {
            out += item->inner;
            return;
        }
        if (value && value->kind == TXlsxValue::Empty && !(item && item->formatted)) return;
        const QString& name = item ? item->name : cellName;
        out += u'<';
        out += name;
        out += QLatin1String(" r=\"");
        AppendCellRef(out, rowNumber, col);
        out += u'"';
        if (!value) {
            out += item->head;
            if (item->inner.isEmpty()) {
                out += QLatin1String("/>");
                return;
            }
            out += u'>';
            out += item->inner;
        } else {
            // The old type is left out because the value brings its own. The start tag is still
            // open at this point: each case below adds its type, if it has one, and closes the tag
            // itself.
            if (item) out += item->typeless;
            const auto element = [&](QLatin1String local, const QString& text) {
                out += QLatin1String("><") + prefix + local + u'>';
                AppendXmlEscaped(out, text, false);
                out += QLatin1String("</") + prefix + local + u'>';
            };
            switch (value->kind) {
            // Reached only for a cell with a style, which stays as a blank; returning skips the
            // end tag, as the cell is already closed.
            case TXlsxValue::Empty: out += QLatin1String("/>"); return;
            case TXlsxValue::Number:
                out += QLatin1String("><") + prefix + QLatin1String("v>");
                AppendNumber(out, value->number);
                out += QLatin1String("</") + prefix + QLatin1String("v>");
                break;
            case TXlsxValue::Boolean:
                out += QLatin1String(" t=\"b\"");
                element(QLatin1String("v"), value->number != 0.0 ? QStringLiteral("1") : QStringLiteral("0"));
                break;
            case TXlsxValue::Error:
                out += QLatin1String(" t=\"e\"");
                element(QLatin1String("v"), value->text);
                break;
            case TXlsxValue::Text:
                out += QLatin1String(" t=\"inlineStr\"><") + prefix + QLatin1String("is><") + prefix +
                       QLatin1String("t xml:space=\"preserve\">");
                AppendXmlEscaped(out, NeedsCellEscape(value->text) ? CellText(value->text) : value->text, false);
                out += QLatin1String("</") + prefix + QLatin1String("t></") + prefix + QLatin1String("is>");
                break;
            }
        }
        out += QLatin1String("</");
        out += name;
        out += u'>';
    });
    // Nothing was written inside, so the closing bracket of the start tag, still the last
    // character, is swapped for a self-closing end.
    if (out.size() == open) {
        out.chop(1);
        out += QLatin1String("/>");
        return;
    }
    out += QLatin1String("</");
    out += e.name;
    out += u'>';
}
