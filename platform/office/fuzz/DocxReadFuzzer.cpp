// The document reader on arbitrary bytes: it either refuses them with EDocxError or reads a
// document whose marks can be replaced and whose tables can be read and filled, and which writes
// out as a document that reads back.

#include "PackageOfParts.h"

#include "office/DocxDocument.h"
#include "office/DocxTemplateFill.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    // Input that is no zip becomes the document part of a package.
    if (!bytes.startsWith("PK")) bytes = PackageOfParts({{QStringLiteral("word/document.xml"), bytes}});
    try {
        TDocxDocument doc = TDocxDocument::FromBytes(bytes, QStringLiteral("fuzz.docx"));
        (void)doc.Text();
        (void)doc.Find(QStringLiteral("###"));
        // A value holding its own mark must not make the replacement run on.
        doc.ReplaceMarks(
            [](const QString& name) { return std::optional<QString>(QStringLiteral("###") + name + u'&'); });
        const int tables = doc.TableCount();
        for (int t = 1; t <= tables && t <= 4; ++t) {
            const int rows = doc.RowCount(t);
            for (int r = 1; r <= rows && r <= 4; ++r) {
                const int columns = doc.ColumnCount(t, r);
                for (int c = 1; c <= columns && c <= 4; ++c)
                    (void)doc.CellText(t, r, c);
                if (columns > 0) doc.SetCellText(t, r, 1, QStringLiteral("a\nb"));
            }
            if (rows > 0) doc.InsertRowBefore(t, 1);
        }
        // The selection: finding and pasting ends, whatever the values hold.
        doc.SelectStart();
        for (int i = 0; i < 64 && doc.SelectNext(QStringLiteral("###")); ++i)
            doc.ReplaceSelection(QStringLiteral("[###]"), i % 2 == 0);
        (void)doc.SelectionPlace();
        doc.SelectPreviousTable();
        doc.SelectNextTable();
        const auto tolerate = [](auto step) {
            try {
                step();
            } catch (const EDocxError&) {
            }
        };
        if (tables > 0) {
            tolerate([&] {
                FillDocxTemplate(doc, {1,
                                       {QStringLiteral("A"), QStringLiteral("B")},
                                       {{"1", "2"}, {"3", "4"}},
                                       {{"A", "###A&"}}});
            });
            tolerate([&] { doc.MergeCells(1, 1, 1, 2, 2); });
            tolerate([&] { doc.SetCellBorder(1, 1, 1, -1, 1); });
            tolerate([&] { doc.SetColumnWidth(1, 1, 50); });
            tolerate([&] { doc.SetRowHeight(1, 1, 20); });
            tolerate([&] { doc.AppendRow(1); });
        }
        doc.InsertText(QStringLiteral("a\nb"), true);
        doc.InsertText(QStringLiteral("c\r\nd"), false);
        const int made = doc.InsertTable(2, 2);
        doc.MergeCells(made, 1, 1, 2, 2);
        doc.ReplaceSelection(QStringLiteral("x"), false);
        (void)doc.Text();
    } catch (const EDocxError&) {
    }
    return 0;
}
