// The preview of built reports, printing, and the export formats read back.

#include "support/ReportFixture.h"

#include "reports/ReportPreview.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QImageReader>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QXmlStreamReader>

#include <algorithm>

namespace {

// Two sheets of texts that exports must keep whole: separators, quotes, markup, line breaks.
void BuildTrickyReport(TfrReport& report, TClientDataSet& data, TfrDataOwner& owner) {
    data.SetName(QStringLiteral("Firms"));
    data.FieldDefs().Add(QStringLiteral("NAME"), TFieldType::ftString, 60);
    data.FieldDefs().Add(QStringLiteral("NOTE"), TFieldType::ftString, 60);
    data.CreateDataSet();
    // Three records are needed to get two sheets. A sheet 60 mm high with 5 mm margins leaves 50
    // mm: the 6 mm header and two 20 mm bands take 46, and a third band would need 66. The third
    // record's empty note also lets the readers meet a text with nothing in it.
    data.AppendRecord(
        {Variant(QStringLiteral("ООО \"Рога; и копыта\"")), Variant(QStringLiteral("первая\nвторая"))});
    data.AppendRecord({Variant(QStringLiteral("<Альфа & Ко>")), Variant(QStringLiteral("просто"))});
    data.AppendRecord({Variant(QStringLiteral("Бета")), Variant(QString())});
    // The owner is handed the address of the caller's data set, and the report that of the owner,
    // so the tests declare data, owner and report in that order: locals die in reverse, and the
    // report goes first.
    owner.AddDataSet(&data);
    report.Clear();
    report.Title = QStringLiteral("Фирмы <и> заметки");
    report.SetDataOwner(&owner);
    TfrPage& page = report.AddPage(TfrPageType::ptReport, QStringLiteral("Лист"));
    page.Height = 60;
    page.Margins = QMarginsF(5, 5, 5, 5);
    AddMemo(page.AddBand(TfrBandType::btPageHeader, QStringLiteral("Head"), 6), QStringLiteral("Head"),
            QRectF(0, 0, 150, 6), QStringLiteral("Фирмы, лист [Page]"));
    TfrBand& rows = page.AddBand(TfrBandType::btMasterData, QStringLiteral("Rows"), 20);
    rows.DataSet = QStringLiteral("Firms");
    auto& name = AddMemo(rows, QStringLiteral("Name"), QRectF(0, 0, 90, 10), QStringLiteral("[Firms.NAME]"));
    // The field in brackets is filled in when the report is built, while {1} comes through as it
    // stands. The click and HTML tests both compare the finished tag.
    name.Tag = QStringLiteral("@DD?DD_NodeID='{1}'&Firm='[Firms.NAME]'");
    name.Frame.Lines = frAll;
    // The picture exports sample this yellow to see that a fill lands in its place, so another
    // colour here means other limits there.
    name.FillColor = QColor(255, 255, 0);
    auto& note =
        AddMemo(rows, QStringLiteral("Note"), QRectF(100, 0, 90, 10), QStringLiteral("[Firms.NOTE]"));
    note.HAlign = TfrHAlign::haRight;
    auto& rule = rows.Add<TfrLineView>();
    rule.Name = QStringLiteral("Rule");
    // A rectangle of no height, 15 mm below the band's top and under both memos. It can only be
    // hit with some tolerance, which the hover test checks.
    rule.Bounds = QRectF(0, 15, 190, 0);
}

// Texts of each sheet's text objects by rows (tops that meet), left to right.
std::vector<QStringList> ExpectedRows(const TfrReport& report) {
    std::vector<QStringList> rows;
    for (const TfrPreparedPage& page : report.PreparedPages().Pages()) {
        std::vector<const TfrPreparedObject*> texts;
        for (const TfrPreparedObject& o : page.Objects)
            if (o.Kind == TfrPreparedKind::pkText) texts.push_back(&o);
        // Tops are compared exactly, without a tolerance. That works because memos placed at the
        // same offset in one band come out with the same top.
        std::stable_sort(texts.begin(), texts.end(), [](auto* a, auto* b) {
            return a->Rect.top() != b->Rect.top() ? a->Rect.top() < b->Rect.top()
                                                  : a->Rect.left() < b->Rect.left();
        });
        // Reset for each sheet, below any top on the paper, so the first text of a sheet starts a
        // new row even where the previous sheet ended at the same height.
        double top = -1;
        for (const TfrPreparedObject* o : texts) {
            // The check for no rows comes first, so that back() below always has a row to add to.
            if (rows.empty() || o->Rect.top() != top) rows.emplace_back();
            top = o->Rect.top();
            rows.back() << o->Text();
        }
    }
    return rows;
}

// A CSV file as rows of fields (";", quoted fields with doubled quotes, CR LF rows).
std::vector<QStringList> ReadCsv(const QString& text) {
    // Starts with one open row, so that rows.back() is valid from the first character on.
    std::vector<QStringList> rows(1);
    QString field;
    bool quoted = false;
    bool wasQuoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            // Looks one character ahead, since a quote inside quotes is either half of a pair or
            // the end of the field. In a field ending with three quotes the first two give one
            // quote character and the third closes the field.
            if (c == QLatin1Char('"') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                field += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                // Separators and line breaks inside quotes are plain text here, which is how a
                // note of two lines stays one field.
                field += c;
            }
        } else if (c == QLatin1Char('"') && field.isEmpty() && !wasQuoted) {
            quoted = wasQuoted = true;
        } else if (c == QLatin1Char(';')) {
            rows.back() << field;
            field.clear();
            wasQuoted = false;
        } else if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) {
            // Only the pair CR LF ends a row. A lone CR or LF falls through to the last branch and
            // becomes part of the field.
            rows.back() << field;
            field.clear();
            wasQuoted = false;
            rows.emplace_back();
            ++i;
        } else {
            field += c;
        }
    }
    // The CR LF that ends the last row has already opened another one, which is dropped here. An
    // empty text gives no rows at all for the same reason.
    if (rows.back().isEmpty() && field.isEmpty()) rows.pop_back();
    return rows;
}

// One sheet wider than any view of the tests (297 by 420 mm: 1123 pixels wide at 100 %), with
// a text at its right edge, where the sums of a report stand.
void BuildWideReport(TfrReport& report) {
    report.Clear();
    TfrPage& page = report.AddPage(TfrPageType::ptReport, QStringLiteral("Лист"));
    page.Width = 297;
    page.Height = 420;
    TfrBand& title = page.AddBand(TfrBandType::btReportTitle, QStringLiteral("Title"), 20);
    AddMemo(title, QStringLiteral("Left"), QRectF(0, 0, 60, 10), QStringLiteral("Покупатель"));
    // The zoom test finds this object by its name and aims the mouse at its middle.
    AddMemo(title, QStringLiteral("Sum"), QRectF(217, 0, 60, 10), QStringLiteral("Итого"));
}

// The columns of a row of the picture of `widget` that the white paper covers: first and last.
std::pair<int, int> PaperColumns(QWidget* widget, int row) {
    const QImage image = widget->grab().toImage();
    int first = -1, last = -1;
    // Only the outermost white pixels count, so dark text or lines crossing the row do not shorten
    // the result. The match is exact: a shade next to white is not paper. A row without white
    // gives -1 for both.
    for (int x = 0; x < image.width(); ++x)
        if (image.pixelColor(x, row) == Qt::white) {
            if (first < 0) first = x;
            last = x;
        }
    return {first, last};
}

QString ReadAll(const QString& fileName) {
    QFile file(fileName);
    // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
    // function that returns one. After a failed open the result is an empty string and the
    // caller's own checks go on. The file is opened without text mode, so CR LF pairs reach the
    // CSV checks unchanged.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << fileName.toStdString();
    return QString::fromUtf8(file.readAll());
}

} // namespace

TEST(BandPreview, ObjectUnderThePointHoverAndClick) {
    TClientDataSet data;
    TfrDataOwner owner;
    TfrReport report;
    BuildTrickyReport(report, data, owner);
    ASSERT_TRUE(report.PrepareReport());
    // The navigation steps at the end count on exactly two sheets.
    ASSERT_EQ(report.PreparedPages().Count(), 2);

    TfrPreview preview;
    preview.resize(900, 700);
    preview.show();
    report.SetPreview(&preview);
    report.ShowPreparedReport();
    EXPECT_EQ(preview.Report(), &report);
    // A fixed zoom of 100 % is what lets canvasPoint below turn millimetres into pixels by the
    // screen's resolution alone.
    preview.SetZoom(100);
    EXPECT_NEAR(preview.Zoom(), 100, 1e-9);

    // Sheet objects under points: the framed name, the line (within a millimetre), nothing.
    const TfrPreparedPage& sheet = report.PreparedPages().Page(0);
    const double px = preview.logicalDpiX() / 25.4;
    // The paper starts 10 pixels into the canvas on both axes. At 96 dpi a millimetre is about
    // 3.78 pixels, so a point 5 mm from the edge falls on pixel 28.
    auto canvasPoint = [&](QPointF mm) { return QPoint(int(10 + mm.x() * px), int(10 + mm.y() * px)); };
    const TfrPreparedObject* name = nullptr;
    // Each record makes its own object called Name, so the first one found is kept. The pointer
    // leads into the report's built pages, and the check below compares it by identity, not by
    // contents.
    for (const TfrPreparedObject& o : sheet.Objects)
        if (!name && o.Name == QLatin1String("Name")) name = &o;
    ASSERT_TRUE(name);
    EXPECT_EQ(preview.ObjectAt(canvasPoint(name->Rect.center())), name);
    // The memo lies at the top of its band, so its top serves as the band's. The rule is 15 mm
    // below that and the point 15.6, a miss by 0.6 mm that must still find the line.
    const TfrPreparedObject* rule = sheet.ObjectAt(QPointF(50, name->Rect.top() + 15.6));
    ASSERT_TRUE(rule);
    EXPECT_EQ(rule->Name, QStringLiteral("Rule"));
    // Falls into the 10 mm gap between the two memos, above the rule.
    EXPECT_EQ(sheet.ObjectAt(QPointF(97, name->Rect.top() + 5)), nullptr);
    // On the grey border, before the paper begins at pixel 10.
    EXPECT_EQ(preview.ObjectAt(QPoint(2, 2)), nullptr);

    // Hovering a drill-down tag asks for the cursor; a left click hands the object over.
    QStringList hovered, clicked;
    // The handler answers through the cursor reference; the preview then has to put that shape on
    // the canvas.
    report.OnMouseOverObject = [&](const TfrPreparedObject& o, Qt::CursorShape& cursor) {
        hovered << o.Name;
        if (o.Tag.startsWith(QLatin1String("@DD"), Qt::CaseInsensitive)) cursor = Qt::PointingHandCursor;
    };
    report.OnObjectClick = [&](const TfrPreparedObject& o) { clicked << o.Tag; };
    QWidget* canvas = preview.Canvas();
    QTest::mouseMove(canvas, canvasPoint(name->Rect.center()));
    EXPECT_EQ(hovered, QStringList{QStringLiteral("Name")});
    EXPECT_EQ(canvas->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(canvas, Qt::LeftButton, {}, canvasPoint(name->Rect.center()));
    // The right click must add nothing: the list checked next holds the one entry made by the left
    // click.
    QTest::mouseClick(canvas, Qt::RightButton, {}, canvasPoint(name->Rect.center()));
    EXPECT_EQ(clicked, QStringList{QStringLiteral("@DD?DD_NodeID='{1}'&Firm='ООО \"Рога; и копыта\"'")});

    // Navigation.
    QSignalSpy pages(&preview, &TfrPreview::PageChanged);
    preview.Next();
    // Already on the last sheet, so this call neither moves nor signals. The three signals counted
    // below come from the first Next, the Page Up key and Last.
    preview.Next();
    EXPECT_EQ(preview.CurrentPage(), 1);
    QTest::keyClick(&preview, Qt::Key_PageUp);
    EXPECT_EQ(preview.CurrentPage(), 0);
    preview.Last();
    EXPECT_EQ(pages.count(), 3);
    preview.SetZoomMode(TfrPreview::TfrZoomMode::zmWholePage);
    EXPECT_LT(canvas->height(), preview.height());
    // Clearing drops the built sheets that name, rule and sheet refer to, so nothing after this
    // line may use them. The preview has to cope with a report without pages: the current page
    // becomes -1, not 0.
    report.Clear();
    preview.Refresh();
    EXPECT_EQ(preview.PageCount(), 0);
    EXPECT_EQ(preview.CurrentPage(), -1);
}

TEST(BandPreview, ExportsReadBackEqualTheReportsTexts) {
    TClientDataSet data;
    TfrDataOwner owner;
    TfrReport report;
    BuildTrickyReport(report, data, owner);
    ASSERT_TRUE(report.PrepareReport());
    const TfrPreparedReport& built = report.PreparedPages();
    // The CSV and HTML are compared with these rows as a whole, the text export line by line.
    const std::vector<QStringList> expected = ExpectedRows(report);
    QTemporaryDir dir;

    // CSV: the rows and their fields, quotes and separators kept.
    const QString csv = dir.filePath(QStringLiteral("r.csv"));
    frExportReport(built, TfrExportFormat::efCsv, csv);
    const QString csvText = ReadAll(csv);
    // The name is quoted for its quotes and its semicolon, the note for its line break, which
    // stays a bare LF inside the field while the row ends with CR LF.
    EXPECT_TRUE(csvText.contains(QStringLiteral("\"ООО \"\"Рога; и копыта\"\"\";\"первая\nвторая\"\r\n")));
    EXPECT_EQ(ReadCsv(csvText), expected);

    // HTML: well-formed, every text escaped and in place, tags kept.
    const QString html = dir.filePath(QStringLiteral("r.html"));
    frExportReport(built, TfrExportFormat::efHtml, html, TfrExportOptions{report.Title});
    const QString htmlText = ReadAll(html);
    EXPECT_TRUE(htmlText.contains(QStringLiteral("&lt;Альфа &amp; Ко&gt;")));
    EXPECT_FALSE(htmlText.contains(QStringLiteral("<Альфа")));
    QXmlStreamReader xml(htmlText);
    std::vector<QStringList> htmlRows;
    QString lastTop;
    int lastSheet = -1;
    QStringList tags;
    int sheets = 0;
    QString title;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) continue;
        // Taken before readElementText below, which moves the reader on to the closing tag, where
        // the attributes are gone.
        const QString cls = xml.attributes().value(QLatin1String("class")).toString();
        if (xml.name() == QLatin1String("title")) title = xml.readElementText();
        if (cls == QLatin1String("s")) ++sheets;
        if (cls != QLatin1String("t")) continue;
        if (xml.attributes().hasAttribute(QLatin1String("data-tag")))
            tags << xml.attributes().value(QLatin1String("data-tag")).toString();
        const QString style = xml.attributes().value(QLatin1String("style")).toString();
        // Cuts out what stands between "top:" and the next semicolon. It is compared only as a
        // string, to tell whether two texts share a row, so its unit does not matter.
        const QString top = style.section(QLatin1String("top:"), 1).section(QLatin1Char(';'), 0, 0);
        QString text;
        // Gathers everything up to the first closing div, so a text's div must not contain another
        // one. Each br counts as a line break, which makes a note of two lines equal to the
        // report's own text.
        while (!(xml.isEndElement() && xml.name() == QLatin1String("div"))) {
            xml.readNext();
            if (xml.isCharacters()) text += xml.text();
            if (xml.isStartElement() && xml.name() == QLatin1String("br")) text += QLatin1Char('\n');
        }
        // The sheet number is compared as well as the top, since the page header stands at the
        // same height on every sheet. Texts are taken in document order without sorting, so the
        // export itself must write them row by row, left to right.
        if (htmlRows.empty() || top != lastTop || sheets != lastSheet) htmlRows.emplace_back();
        lastTop = top;
        lastSheet = sheets;
        htmlRows.back() << text;
    }
    // The loop above also ends on a parse error, so only this check tells a complete file from a
    // broken one.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(title, report.Title);
    EXPECT_EQ(sheets, built.Count());
    EXPECT_EQ(htmlRows, expected);
    // One tag for each of the three records; the header and the notes carry none.
    EXPECT_EQ(tags.size(), 3);
    EXPECT_EQ(tags.front(), QStringLiteral("@DD?DD_NodeID='{1}'&Firm='ООО \"Рога; и копыта\"'"));

    // Text: every line of every text, in order, sheets ended by form feeds.
    const QString txt = dir.filePath(QStringLiteral("r.txt"));
    frExportReport(built, TfrExportFormat::efText, txt);
    // The form feed after the last sheet would leave an empty part behind it, hence the skipping.
    const QStringList textSheets = ReadAll(txt).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    ASSERT_EQ(textSheets.size(), built.Count());
    qsizetype at = 0;
    const QString flat = ReadAll(txt);
    for (const QStringList& row : expected)
        for (const QString& text : row)
            for (const QString& line : text.split(QLatin1Char('\n'))) {
                // An empty string is found anywhere, so the empty note would prove nothing.
                if (line.isEmpty()) continue;
                const qsizetype found = flat.indexOf(line, at);
                EXPECT_GE(found, 0) << line.toStdString();
                // The next search starts after this match, which is what checks the order. After a
                // miss the position stays, so one lost line does not fail all those behind it.
                if (found >= 0) at = found + line.size();
            }

    // Pictures: one per sheet, the sheet's size at 96 dpi, the yellow fill where it was.
    for (auto [format, extension] :
         {std::pair{TfrExportFormat::efJpeg, "jpg"}, std::pair{TfrExportFormat::efTiff, "tif"},
          std::pair{TfrExportFormat::efBmp, "bmp"}}) {
        const QString file = dir.filePath(QStringLiteral("r.%1").arg(QLatin1String(extension)));
        const QStringList files = frExportReport(built, format, file);
        ASSERT_EQ(files.size(), built.Count()) << extension;
        EXPECT_EQ(files[0], file);
        // The first picture has the name asked for; the next sheet gets its number put before the
        // extension.
        EXPECT_EQ(files[1], dir.filePath(QStringLiteral("r_2.%1").arg(QLatin1String(extension))));
        for (int i = 0; i < files.size(); ++i) {
            QImageReader reader(files[i]);
            const QImage image = reader.read();
            ASSERT_FALSE(image.isNull())
                << files[i].toStdString() << ": " << reader.errorString().toStdString();
            // For example, a sheet 60 mm high gives 60 * 96 / 25.4 = 226.8, so 227 pixels.
            EXPECT_EQ(image.size(), QSize(qRound(built.Page(i).Width * 96 / 25.4),
                                          qRound(built.Page(i).Height * 96 / 25.4)));
        }
        const QImage first(files[0]);
        // The 5 mm margin and the 6 mm header put the first row at 11 mm, and its name memo
        // reaches down to 21, so this point lies inside the yellow fill.
        const TfrPreparedObject* fill = built.Page(0).ObjectAt(QPointF(30, 20));
        ASSERT_TRUE(fill);
        // Five pixels in from the lower left corner, to stay clear of the frame. The limits below
        // are loose because JPEG does not keep colours exactly.
        const QColor sample = first.pixelColor(qRound(fill->Rect.left() * 96 / 25.4) + 5,
                                               qRound(fill->Rect.bottom() * 96 / 25.4) - 5);
        EXPECT_GT(sample.red(), 230) << extension;
        EXPECT_GT(sample.green(), 230) << extension;
        EXPECT_LT(sample.blue(), 40) << extension;
    }
}

TEST(BandPreview, PrintingChoosesSheetsCopiesAndOrder) {
    OrdersData data(50);
    TfrReport report;
    BuildOrdersReport(report);
    report.SetDataOwner(&data.owner);
    ASSERT_TRUE(report.PrepareReport());
    ASSERT_EQ(report.PreparedPages().Count(), 3);
    QTemporaryDir dir;
    // Prints to a PDF and returns the last line of each of its sheets. That line is the sheet's
    // own number, so the list shows which sheets came out and in what order. Each call writes the
    // same file anew.
    auto printed = [&](const TfrPrintOptions& options) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        const QString file = dir.filePath(QStringLiteral("printed.pdf"));
        printer.setOutputFileName(file);
        frPrintReport(report.PreparedPages(), printer, options);
        QStringList lastLines;
        for (const QStringList& sheet : PdfSheets(file))
            lastLines << (sheet.isEmpty() ? QString() : sheet.back());
        return lastLines;
    };
    const QString s1 = QStringLiteral("Лист 1 из 3"), s2 = QStringLiteral("Лист 2 из 3"),
                  s3 = QStringLiteral("Лист 3 из 3");
    EXPECT_EQ(printed({}), (QStringList{s1, s2, s3}));
    // Sheets come in the order typed, not sorted. With true the whole choice is repeated for the
    // second copy; with false, as in the next check, each sheet is repeated before the following
    // one.
    EXPECT_EQ(printed({QStringLiteral("3, 1"), 2, true}), (QStringList{s3, s1, s3, s1}));
    EXPECT_EQ(printed({QStringLiteral("2-3"), 2, false}), (QStringList{s2, s2, s3, s3}));

    // Numbers outside 1 to 3, a range running backwards, a letter, an empty item and a range
    // without an end are each refused, not skipped or trimmed.
    for (const char* bad : {"0", "4", "2-1", "a", "1,,2", "1-"})
        EXPECT_THROW(frParsePageList(QString::fromUtf8(bad), 3), EReportError) << bad;
    // The list counts sheets from 1 and the result from 0. Spaces are ignored, and a sheet named
    // twice stays twice: 2 gives 1, then 1-3 gives 0, 1, 2.
    EXPECT_EQ(frParsePageList(QStringLiteral(" 2 , 1-3"), 3), (std::vector<int>{1, 0, 1, 2}));

    // Through the preview, with its questions answered.
    TfrPreview preview;
    preview.SetReport(&report);
    const QString file = dir.filePath(QStringLiteral("from-preview.pdf"));
    // Stands in for the print dialog: it may change the printer and the options, and its answer
    // decides whether printing goes on. The copies arrive already set from the report.
    preview.OnPrintDialog = [&](QPrinter& printer, TfrPrintOptions& options) {
        EXPECT_EQ(options.Copies, report.DefaultCopies);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        options.Pages = QStringLiteral("2");
        return true;
    };
    EXPECT_TRUE(preview.Print());
    EXPECT_EQ(PdfSheets(file).size(), 1u);
    // A refused dialog makes Print return false.
    preview.OnPrintDialog = [](QPrinter&, TfrPrintOptions&) { return false; };
    EXPECT_FALSE(preview.Print());

    QString asked;
    // The name is returned without an extension. The filter chosen through the second argument
    // decides both the format and the ending, so the file read below is saved.csv.
    preview.OnAskFileName = [&](const QString& filters, QString& selected) {
        asked = filters;
        selected = QStringLiteral("Таблица CSV (*.csv)");
        return dir.filePath(QStringLiteral("saved"));
    };
    EXPECT_TRUE(preview.SaveToFile());
    EXPECT_TRUE(
        asked.startsWith(QStringLiteral("Файл PDF (*.pdf);;Страница HTML (*.html);;Таблица CSV (*.csv)")));
    EXPECT_FALSE(asked.contains(QStringLiteral("rtf"), Qt::CaseInsensitive));
    EXPECT_TRUE(
        ReadAll(dir.filePath(QStringLiteral("saved.csv"))).startsWith(QStringLiteral("Заказы клиентов\r\n")));
    QString error;
    preview.OnError = [&](const QString& message) { error = message; };
    // A failed save is reported through OnError and a false result, not by an exception reaching
    // the caller.
    preview.OnAskFileName = [&](const QString&, QString&) {
        return dir.filePath(QStringLiteral("no/such/folder/r.pdf"));
    };
    EXPECT_FALSE(preview.SaveToFile());
    // The user reads the file's name and why, not its folder.
    EXPECT_EQ(error, QStringLiteral("Не удалось создать файл «r.pdf»: папка не найдена"));
    // Emptied so that the message checked after Print cannot be the one left from saving.
    error.clear();
    preview.OnPrintDialog = [&](QPrinter& printer, TfrPrintOptions&) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath(QStringLiteral("no/such/folder/printed.pdf")));
        return true;
    };
    EXPECT_FALSE(preview.Print());
    EXPECT_EQ(error, QStringLiteral("Не удалось создать файл «printed.pdf»: папка не найдена"));

    // Printing without asking, on a machine without a printer, says so.
    if (QPrinterInfo::availablePrinterNames().isEmpty()) {
        // A try block, since the message is checked as well as the type. It runs only where no
        // printer is installed, so the test never puts paper through a real one.
        try {
            report.PrintPreparedReport(QString(), 1, true);
            ADD_FAILURE() << "printed without a printer";
        } catch (const EReportError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Принтер не найден"));
        }
    }
}

// The zoom box as the user picks in it, on a sheet wider than the view, in a window shown after
// the report was built (as the console opens a report): the sheet is painted at the size it is
// laid out at, and the scroll bars reach every part of it.
TEST(BandPreview, ZoomModesFitTheSheetIntoTheView) {
    // One choice in the zoom box with the window it is made in, and the scroll bars that must then
    // show.
    struct Case {
        const char* zoom;
        QSize window;
        bool horizontalBar;
        bool verticalBar;
        double percent; // of the natural size; 0 for the fitting modes
    };
    // At 96 dpi the sheet is 1123 by 1587 pixels. At 50 % it is about 561 wide and fits a window
    // of 640, but 794 high, so only the vertical bar shows; at 75 % it is 842 wide and needs both.
    const Case cases[] = {
        {"По ширине", {640, 480}, false, true, 0},
        {"По ширине", {1000, 700}, false, true, 0},
        {"Страница целиком", {640, 480}, false, false, 0},
        {"50%", {640, 480}, false, true, 50},
        {"75%", {640, 480}, true, true, 75},
        {"100%", {640, 480}, true, true, 100},
        {"200%", {1000, 700}, true, true, 200},
    };
    TfrReport report;
    BuildWideReport(report);
    ASSERT_TRUE(report.PrepareReport());
    const TfrPreparedPage& sheet = report.PreparedPages().Page(0);
    for (const Case& c : cases) {
        const QString zoom = QString::fromUtf8(c.zoom);
        SCOPED_TRACE(zoom.toStdString() + " " + std::to_string(c.window.width()));
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        // A child of the window, which deletes it at the end of each round.
        auto* previewWidget = new TfrPreview(&window);
        TfrPreview& preview = *previewWidget;
        layout->addWidget(previewWidget);
        report.SetPreview(&preview);
        report.ShowPreparedReport();
        // The size is set after the report was opened, so the fit has to be worked out again for
        // the real view.
        window.resize(c.window);
        window.show();
        QCoreApplication::processEvents();
        auto* box = preview.findChild<QComboBox*>();
        ASSERT_TRUE(box);
        EXPECT_EQ(box->currentText(), QStringLiteral("По ширине")); // what a report opens at
        const int item = box->findText(zoom);
        ASSERT_GE(item, 0);
        box->setCurrentIndex(item);
        // Setting the index from code does not emit activated, which Qt keeps for a choice made by
        // the user, so it is sent by hand.
        Q_EMIT box->activated(item);
        QCoreApplication::processEvents();

        auto* scroll = preview.findChild<QScrollArea*>();
        QWidget* view = scroll->viewport();
        QWidget* canvas = preview.Canvas();
        EXPECT_EQ(scroll->horizontalScrollBar()->isVisible(), c.horizontalBar);
        EXPECT_EQ(scroll->verticalScrollBar()->isVisible(), c.verticalBar);
        // The paper is painted as wide as the canvas is laid out: 10 pixels of grey before it,
        // its shadow and the grey after it.
        const auto [left, right] = PaperColumns(canvas, 12);
        EXPECT_EQ(left, 10);
        EXPECT_NEAR(right, canvas->width() - 14, 1);
        const double natural = preview.logicalDpiX() / 25.4;
        if (c.percent > 0) {
            EXPECT_NEAR(preview.Zoom(), c.percent, 1e-9);
            // Both columns belong to the paper, hence the added one. At 50 % and 96 dpi the
            // expected width is 561.3 pixels, and the tolerance allows for rounding at both edges.
            EXPECT_NEAR(right - left + 1, sheet.Width * natural * c.percent / 100, 1.5);
        } else {
            // The whole width in the view, filling it (by width) or as much as the height lets
            // it (the whole page), but for the grey round the paper.
            EXPECT_LE(canvas->width(), view->width());
            if (zoom == QStringLiteral("По ширине")) {
                EXPECT_GE(canvas->width(), view->width() - 26);
            } else {
                EXPECT_LE(canvas->height(), view->height());
                EXPECT_GE(canvas->height(), view->height() - 26);
            }
            // Its right edge, with the sums, is on the screen.
            const auto [shownLeft, shownRight] = PaperColumns(view, 12);
            EXPECT_GT(shownLeft, 0);
            EXPECT_EQ(shownRight - shownLeft, right - left);
        }
        // The text at the right edge is where the mouse finds it.
        const TfrPreparedObject* sum = nullptr;
        for (const TfrPreparedObject& o : sheet.Objects)
            if (o.Name == QLatin1String("Sum")) sum = &o;
        ASSERT_TRUE(sum);
        // Pixels for a millimetre at the current zoom, which the fitting modes choose for
        // themselves.
        const double px = preview.Zoom() / 100 * natural;
        const QPoint at(int(10 + sum->Rect.center().x() * px), int(10 + sum->Rect.center().y() * px));
        // The point is in canvas coordinates, so the check also holds where the text is scrolled
        // out of view, as at 200 %.
        EXPECT_EQ(preview.ObjectAt(at), sum);
        // The report outlives the window of this round, so it must let go of the preview before
        // the window deletes it.
        report.SetPreview(nullptr);
    }
}
