/*
 * Turns an .xlsx archive into plain structs that tests can query by row and column. ReadXlsx opens
 * the zip once and loads the styles and shared strings first, because sheet cells hold only
 * indexes into those two tables. It then lists the sheets from the workbook and streams each
 * sheet's XML, resolving every index as the cell is met. Failures that are detected surface as
 * std::runtime_error.
 */
#include "support/XlsxProbe.h"

#include <zip.h>

#include <QFile>
#include <QXmlStreamReader>
#include <memory>
#include <stdexcept>

namespace {

// Discarding closes the archive without writing anything back, and as a deleter it also runs when
// a later read throws.
struct ZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};

// Returns the whole uncompressed entry. Only absence is excused by required = false, giving an
// empty array; an oversized, unopenable or short entry throws either way.
QByteArray Entry(zip_t* zip, const char* name, bool required = true) {
    zip_stat_t st;
    if (zip_stat(zip, name, 0, &st) != 0) {
        if (required) throw std::runtime_error(std::string("missing ") + name);
        return {};
    }
    // Checked before the buffer is allocated, so the size stated in the archive cannot demand more
    // than 64 MiB.
    if (st.size > 64u * 1024 * 1024) throw std::runtime_error("entry too large");
    zip_file_t* file = zip_fopen(zip, name, 0);
    if (!file) throw std::runtime_error("cannot open entry");
    QByteArray bytes(qsizetype(st.size), '\0');
    const zip_int64_t read = zip_fread(file, bytes.data(), st.size);
    // Closed before the length check, so the throw below does not leak the handle; a read error
    // returns -1 and fails that same check.
    zip_fclose(file);
    if (read != zip_int64_t(st.size)) throw std::runtime_error("short entry");
    return bytes;
}

// "B12" -> (11, 1)
std::pair<int, int> CellRef(QStringView ref) {
    // Letters are base-26 digits with A = 1, not 0: "AB12" gives 1 * 26 + 2 = 28, so column 27 and
    // row 11 after both are made 0-based.
    int col = 0, i = 0;
    while (i < ref.size() && ref[i].isLetter())
        col = col * 26 + (ref[i++].toUpper().unicode() - 'A' + 1);
    return {ref.mid(i).toInt() - 1, col - 1};
}

struct Style {
    bool Bold = false;
    bool Border = false;
    QString NumberFormat;
};

std::vector<Style> ReadStyles(const QByteArray& xml) {
    // Formats 3 and 4 are built in, so a file may use them without a numFmt element; an id found
    // neither here nor in the file yields an empty format.
    std::map<int, QString> numFmts{{4, QStringLiteral("#,##0.00")}, {3, QStringLiteral("#,##0")}};
    std::vector<bool> fontBold, borderOn;
    std::vector<Style> styles;
    QXmlStreamReader r(xml);
    // The last container opened, never reset at its end. cellStyleXfs is tracked as well so that
    // its xf elements are not taken for cell styles, which would shift every style index.
    QString section;
    while (!r.atEnd()) {
        r.readNext();
        if (!r.isStartElement()) continue;
        const auto n = r.name();
        const auto a = r.attributes();
        if (n == u"numFmt")
            numFmts[a.value(QLatin1String("numFmtId")).toInt()] =
                a.value(QLatin1String("formatCode")).toString();
        else if (n == u"fonts" || n == u"borders" || n == u"cellXfs" || n == u"cellStyleXfs")
            section = n.toString();
        else if (n == u"font" && section == u"fonts")
            fontBold.push_back(false);
        else if (n == u"b" && section == u"fonts" && !fontBold.empty())
            fontBold.back() = true;
        else if (n == u"border" && section == u"borders")
            borderOn.push_back(false);
        else if ((n == u"left" || n == u"top") && section == u"borders" && !borderOn.empty() &&
                 a.hasAttribute(QLatin1String("style")))
            borderOn.back() = true;
        else if (n == u"xf" && section == u"cellXfs") {
            Style s;
            // A missing attribute reads as 0, the first font; a negative one wraps to a huge index
            // and fails the bounds test. Fonts and borders must precede cellXfs, since each xf is
            // resolved at once.
            const auto font = std::size_t(a.value(QLatin1String("fontId")).toInt());
            const auto border = std::size_t(a.value(QLatin1String("borderId")).toInt());
            s.Bold = font < fontBold.size() && fontBold[font];
            s.Border = border < borderOn.size() && borderOn[border];
            s.NumberFormat = numFmts[a.value(QLatin1String("numFmtId")).toInt()];
            styles.push_back(s);
        }
    }
    return styles;
}

// One string per si element, keeping positions equal to the indexes cells use. Rich text splits a
// string over several t elements, so the runs "Ab" and "cd" join to "Abcd".
std::vector<QString> ReadStrings(const QByteArray& xml) {
    std::vector<QString> strings;
    QXmlStreamReader r(xml);
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == u"si")
            strings.emplace_back();
        else if (r.isStartElement() && r.name() == u"t" && !strings.empty())
            strings.back() += r.readElementText();
    }
    return strings;
}

} // namespace

// A cell present in the XML without a value is still found, with its formatting; nullptr means the
// sheet has no such c element.
const TXlsxProbeCell* TXlsxProbeSheet::Cell(int row, int col) const {
    const auto it = Cells.find({row, col});
    return it == Cells.end() ? nullptr : &it->second;
}

QString TXlsxProbeSheet::Text(int row, int col) const {
    const TXlsxProbeCell* c = Cell(row, col);
    return c ? c->Text : QString();
}

std::vector<TXlsxProbeSheet> ReadXlsx(const QString& fileName) {
    int error = 0;
    std::unique_ptr<zip_t, ZipCloser> zip(
        zip_open(QFile::encodeName(fileName).constData(), ZIP_RDONLY, &error));
    if (!zip) throw std::runtime_error("not a zip archive");
    const std::vector<Style> styles = ReadStyles(Entry(zip.get(), "xl/styles.xml"));
    const std::vector<QString> strings = ReadStrings(Entry(zip.get(), "xl/sharedStrings.xml", false));
    std::vector<TXlsxProbeSheet> sheets;
    {
        QXmlStreamReader r(Entry(zip.get(), "xl/workbook.xml"));
        while (!r.atEnd())
            if (r.readNext() == QXmlStreamReader::StartElement && r.name() == u"sheet")
                sheets.push_back({r.attributes().value(QLatin1String("name")).toString(), {}, {}});
    }
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        // Sheets are matched to entries by position: the third sheet listed in the workbook is
        // read from sheet3.xml.
        const std::string name = "xl/worksheets/sheet" + std::to_string(i + 1) + ".xml";
        QXmlStreamReader r(Entry(zip.get(), name.c_str()));
        TXlsxProbeSheet& sheet = sheets[i];
        TXlsxProbeCell* cell = nullptr;
        QString type;
        while (!r.atEnd()) {
            r.readNext();
            if (!r.isStartElement()) continue;
            const auto a = r.attributes();
            if (r.name() == u"c") {
                const auto place = CellRef(a.value(QLatin1String("r")));
                // Map nodes do not move on insertion, so the pointer stays good for the v or t
                // elements that follow.
                cell = &sheet.Cells[place];
                type = a.value(QLatin1String("t")).toString();
                const auto s = std::size_t(a.value(QLatin1String("s")).toInt());
                if (s < styles.size()) {
                    cell->Bold = styles[s].Bold;
                    cell->Border = styles[s].Border;
                    cell->NumberFormat = styles[s].NumberFormat;
                }
            } else if (r.name() == u"v" && cell) {
                const QString v = r.readElementText();
                if (type == u"s") {
                    const auto index = std::size_t(v.toInt());
                    cell->Text = index < strings.size() ? strings[index] : QString();
                } else {
                    cell->Text = v;
                    // A cell without a type is numeric by default; other types, such as booleans,
                    // keep their raw text but are not flagged as numbers.
                    cell->IsNumber = type.isEmpty() || type == u"n";
                    cell->Number = v.toDouble();
                }
            } else if (r.name() == u"t" && cell && type == u"inlineStr") {
                cell->Text += r.readElementText();
            } else if (r.name() == u"col") {
                // One col element covers a 1-based inclusive range: min 2 and max 4 set the widths
                // of columns 1, 2 and 3.
                for (int c = a.value(QLatin1String("min")).toInt();
                     c <= a.value(QLatin1String("max")).toInt(); ++c)
                    sheet.Widths[c - 1] = a.value(QLatin1String("width")).toDouble();
            }
        }
        // Malformed XML also ends the loop, so without this test a truncated sheet would pass as a
        // shorter one.
        if (r.hasError()) throw std::runtime_error("bad sheet XML");
    }
    return sheets;
}
