// Building band reports: expressions and their names, errors that leave the report printable,
// stretching, page overflow and the structure of bands.

#include "support/ReportFixture.h"

#include "reports/ReportFunctions.h"

#include <variant/SysUtils.h>

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>

namespace {

// The texts of the built sheets' objects named `name`, in order.
QStringList TextsOf(const TfrReport& report, const QString& name) {
    // Sheets are walked in order and objects in their order on each sheet, so a memo printed once
    // per record gives one entry per record. A name that was never printed gives an empty list,
    // which the tests use to prove that a band was skipped.
    QStringList texts;
    for (const TfrPreparedPage& page : report.PreparedPages().Pages())
        for (const TfrPreparedObject& object : page.Objects)
            if (object.Name == name) texts << object.Text();
    return texts;
}

// The result points into the report's prepared pages, so it must be fetched again after another
// PrepareReport. It is null when no object has the name.
const TfrPreparedObject* FirstOf(const TfrReport& report, const QString& name) {
    for (const TfrPreparedPage& page : report.PreparedPages().Pages())
        for (const TfrPreparedObject& object : page.Objects)
            if (object.Name == name) return &object;
    return nullptr;
}

// A report with one master band over the customers and one memo of `text` on it.
TfrMemoView& OneMemoReport(TfrReport& report, OrdersData& data, const QString& text) {
    // Clear removes the pages of the previous layout, so one report can serve many cases and the
    // new band is always Page(0).Band(0).
    report.Clear();
    report.Title = QStringLiteral("Проба");
    // The report is given only a pointer, so the data must outlive it. The tests declare
    // OrdersData before TfrReport for that reason, as locals are destroyed in reverse order.
    report.SetDataOwner(&data.owner);
    TfrBand& band = report.AddPage().AddBand(TfrBandType::btMasterData, QStringLiteral("MasterData1"), 6);
    band.DataSet = QStringLiteral("Customers_Source");
    // The returned memo is the one in the layout, so a caller can still change it before
    // PrepareReport. The reference is of no use after the next call, which clears the layout.
    return AddMemo(band, QStringLiteral("Memo"), QRectF(0, 0, 100, 6), text);
}

// Functions are told apart by the order of their AddFunction calls: Shout is number 0 and Twice is
// number 1. Reordering the calls means changing DoFunction as well.
class UpperLibrary : public TfrFunctionLibrary {
public:
    UpperLibrary() {
        AddFunction(QStringLiteral("Shout"), QStringLiteral("Проба"),
                    QStringLiteral("Shout(<Текст>)/Текст прописными"));
        AddFunction(QStringLiteral("Twice"), QStringLiteral("Проба"),
                    QStringLiteral("Twice(<Число>)/Удвоенное число"));
    }
    // Any number but 0 is handled as Twice. The arguments are read with at(), so a call without
    // arguments throws std::out_of_range instead of reading past the vector.
    void DoFunction(int number, const std::vector<Variant>& args, Variant& value) override {
        if (number == 0)
            value = Variant(args.at(0).ToString().toUpper() + QLatin1Char('!'));
        else
            value = Variant(args.at(0).ToInt() * 2);
    }
};

} // namespace

// Each case rebuilds the layout in the same report and prints one memo for four customers, so a
// case checks both the text and its change from record to record.
TEST(BandReportBuild, ExpressionNamesAndFormats) {
    OrdersData data(1);
    TfrReport report;
    report.SetDataOwner(&data.owner);
    // The format goes to the memo's DisplayFormat. For customer 1, ID * 1.5 is 1.5, which "0.00"
    // prints as 1,50 with a decimal comma. The Copy case takes two letters of the name and adds
    // the length of the region: "Ал" and 5 for "Север" give "Ал5".
    struct Case {
        const char* text;
        const char* format;
        QStringList expected; // for the four customers, in their order
    } cases[] = {
        {"[Customers_Source.NAME]", "", {"Альфа", "Бета", "Гамма", "Дельта"}},
        {"[Customers['NAME']]/[Customers.\"REGION\"]",
         "",
         {"Альфа/Север", "Бета/Север", "Гамма/Юг", "Дельта/Юг"}},
        {"[Customers.ID * 1.5]", "0.00", {"1,50", "3,00", "4,50", "6,00"}},
        {"[Line].", "", {"1.", "2.", "3.", "4."}},
        {"[Greeting], [Params List]!",
         "",
         {"Здравствуйте, Все параметры!", "Здравствуйте, Все параметры!", "Здравствуйте, Все параметры!",
          "Здравствуйте, Все параметры!"}},
        {"[Doubled] [Rate]", "", {"2 0,5", "4 0,5", "6 0,5", "8 0,5"}},
        {"[ReportTitle] [Page]/[TotalPages]", "", {"Проба 1/1", "Проба 1/1", "Проба 1/1", "Проба 1/1"}},
        {"[When]", "dd.mm.yyyy", {"09.03.2024", "09.03.2024", "09.03.2024", "09.03.2024"}},
        {"[Copy(Customers.NAME, 1, 2) + IntToStr(Length(Customers.REGION))]",
         "",
         {"Ал5", "Бе5", "Га2", "Де2"}},
        {"[Customers['ID'] + 1] [Orders.NUMBER]", "", {"2 100", "3 103", "4 105", "5 106"}},
        {"нет выражения [ не закрыто",
         "",
         {"нет выражения [ не закрыто", "нет выражения [ не закрыто", "нет выражения [ не закрыто",
          "нет выражения [ не закрыто"}},
    };
    for (const Case& c : cases) {
        TfrMemoView& memo = OneMemoReport(report, data, QString::fromUtf8(c.text));
        memo.DisplayFormat = QString::fromUtf8(c.format);
        // The variables are set after OneMemoReport, which clears the report, and before
        // PrepareReport, which evaluates them.
        report.Variables().Set(QStringLiteral(" Общие"), Variant(QString()));
        // A text variable is evaluated as an expression, so literal text needs its own quotes
        // inside the string. They do not appear in the printed result.
        report.Variables().Set(QStringLiteral("Greeting"), Variant(QStringLiteral("'Здравствуйте'")));
        report.Variables().Set(QStringLiteral("Params List"), Variant(QStringLiteral("'Все параметры'")));
        // This expression is evaluated anew for each record, giving 2, 4, 6 and 8 for the IDs 1 to
        // 4.
        report.Variables().Set(QStringLiteral("Doubled"), Variant(QStringLiteral("[Customers.ID * 2]")));
        report.Variables().Set(QStringLiteral("Rate"), Variant(0.5));
        report.Variables().Set(QStringLiteral("When"), Variant::FromDate(EncodeDate(2024, 3, 9)));
        ASSERT_TRUE(report.PrepareReport()) << c.text;
        // PrepareReport also returns true when expressions fail, so the absence of errors has to
        // be checked separately.
        EXPECT_TRUE(report.Errors().empty())
            << c.text << ": " << report.ErrorTexts().join(QLatin1Char('\n')).toStdString();
        QStringList expected;
        for (const QString& line : c.expected)
            expected << line;
        EXPECT_EQ(TextsOf(report, QStringLiteral("Memo")), expected) << c.text;
    }
}

// The memo holds one expression that works and four that fail: an unknown field, an unknown name,
// a circular variable and SUM without an argument. The tag adds a fifth failure, the division by
// zero.
TEST(BandReportBuild, FailingExpressionsShowTheirErrorAndTheReportStillRenders) {
    OrdersData data(1);
    TfrReport report;
    TfrMemoView& memo = OneMemoReport(
        report, data, QStringLiteral("[Customers.NAME]: [Customers.Missing] [Nobody] [Loop] [SUM()]"));
    memo.Tag = QStringLiteral("@DD?DD_NodeID='[Customers.ID]'&X='[1 div 0]'");
    // Loop refers to itself. The build has to detect the circle and report it rather than recurse
    // without end.
    report.Variables().Set(QStringLiteral("Loop"), Variant(QStringLiteral("Loop + 1")));
    ASSERT_TRUE(report.PrepareReport());
    const QStringList texts = TextsOf(report, QStringLiteral("Memo"));
    ASSERT_EQ(texts.size(), 4);
    for (const QString& text : texts) {
        // Each failing expression leaves its own mark in place, and the rest of the text is still
        // printed, so four failures give four marks in every record.
        EXPECT_EQ(text.count(QStringLiteral("#Ошибка: ")), 4) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Поле 'Missing' не найдено"))) << text.toStdString();
    }
    EXPECT_TRUE(texts[0].startsWith(QStringLiteral("Альфа: ")));
    EXPECT_TRUE(FirstOf(report, QStringLiteral("Memo"))->HasError);
    // One entry per object and expression, however many records printed it.
    const QStringList errors = report.ErrorTexts();
    // Four expressions in the text and one in the tag make 5 entries. Counting each of the four
    // records separately would give 20.
    ASSERT_EQ(errors.size(), 5) << errors.join(QLatin1Char('\n')).toStdString();
    // An entry starts with the path of page, band and object, then the expression. The page was
    // added without a name, so this also fixes the default name that a page receives.
    EXPECT_TRUE(errors.filter(QStringLiteral("Страница1.MasterData1.Memo: [Customers.Missing]")).size() == 1);
    EXPECT_EQ(errors.filter(QStringLiteral("[Nobody]: Неизвестный идентификатор: Nobody")).size(), 1);
    EXPECT_EQ(errors.filter(QStringLiteral("[Loop]: Переменные ссылаются друг на друга по кругу")).size(), 1);
    EXPECT_EQ(errors.filter(QStringLiteral("[SUM()]")).size(), 1);
    EXPECT_EQ(errors.filter(QStringLiteral("[1 div 0]")).size(), 1);
    // The tag keeps the values that evaluated.
    EXPECT_TRUE(FirstOf(report, QStringLiteral("Memo"))
                    ->Tag.startsWith(QStringLiteral("@DD?DD_NodeID='1'&X='#Ошибка: ")));
}

TEST(BandReportBuild, FunctionLibrariesJoinAndLeave) {
    OrdersData data(1);
    TfrReport report;
    // The names are written in a different case from the registered Shout and Twice, so the lookup
    // has to ignore case. The memo is created before the library is registered, which works
    // because names are resolved during the build.
    OneMemoReport(report, data, QStringLiteral("[shout(Customers.NAME)] [TWICE(Customers.ID)]"));
    // The registry is reached through free functions and takes a factory, not an instance. It is
    // not tied to this report, so the test removes the library again below.
    frRegisterFunctionLibrary(QStringLiteral("TUpperLibrary"),
                              [] { return std::make_unique<UpperLibrary>(); });
    EXPECT_TRUE(frFunctionLibraryNames().contains(QStringLiteral("TUpperLibrary")));
    ASSERT_TRUE(report.PrepareReport());
    EXPECT_EQ(TextsOf(report, QStringLiteral("Memo")).front(), QStringLiteral("АЛЬФА! 2"));
    frUnRegisterFunctionLibrary(QStringLiteral("TUpperLibrary"));
    EXPECT_FALSE(frFunctionLibraryNames().contains(QStringLiteral("TUpperLibrary")));
    // The layout is unchanged, so this second build shows that a function found earlier is not
    // kept once its library has left.
    ASSERT_TRUE(report.PrepareReport());
    EXPECT_TRUE(TextsOf(report, QStringLiteral("Memo")).front().startsWith(QStringLiteral("#Ошибка: ")));
}

TEST(BandReportBuild, StretchedMemosGrowTheirBandAndOverflowMovesToTheNextSheet) {
    OrdersData data(1);
    TfrReport report;
    TfrMemoView& memo = OneMemoReport(report, data, QString());
    // The repeated word adds 900 characters, far more than fit in a memo 60 wide and 5 high.
    memo.Text = QStringLiteral("[Customers.NAME] ") + QStringLiteral("слово ").repeated(150);
    memo.Stretched = true;
    memo.Bounds = QRectF(0, 0, 60, 5);
    // This is the band that OneMemoReport added. The memo reference is used again after another
    // memo joins the band, so adding objects must not move the existing ones.
    TfrBand& band = report.Page(0).Band(0);
    band.Stretched = true;
    band.Height = 5;
    // This memo stands beside the long one and does not stretch, so its top marks where the band
    // of each record begins.
    AddMemo(band, QStringLiteral("Next"), QRectF(70, 0, 40, 5), QStringLiteral("[Customers.ID]"));
    ASSERT_TRUE(report.PrepareReport());
    const TfrPreparedObject* first = FirstOf(report, QStringLiteral("Memo"));
    ASSERT_TRUE(first);
    EXPECT_GT(first->Lines.size(), 5);
    EXPECT_FALSE(first->Clipped);
    // The height follows the number of lines plus a fixed 0.6: 20 lines of height 4 would give
    // 80.6.
    EXPECT_NEAR(first->Rect.height(), first->Lines.size() * first->LineHeight + 0.6, 1e-6);
    // The next record starts below the grown band, and records that no longer fit go on.
    std::vector<double> tops;
    for (const TfrPreparedPage& page : report.PreparedPages().Pages())
        for (const TfrPreparedObject& object : page.Objects)
            if (object.Name == QLatin1String("Next")) tops.push_back(object.Rect.top());
    // The count is asserted because tops[1] is read next. It also shows that no record is lost or
    // repeated when the output moves to another sheet.
    ASSERT_EQ(tops.size(), 4u);
    // Tops are measured within a sheet, so this needs the first two records to share one. The
    // grown memo is the tallest object of its band, so the distance between the records equals its
    // height.
    EXPECT_NEAR(tops[1] - tops[0], first->Rect.height(), 1e-6);
    EXPECT_GE(report.PreparedPages().Count(), 2);
    // Every object must end at least 10 above the lower edge of its sheet, with a small tolerance
    // for rounding.
    for (const TfrPreparedPage& page : report.PreparedPages().Pages())
        for (const TfrPreparedObject& object : page.Objects)
            EXPECT_LE(object.Rect.bottom(), page.Height - 10 + 1e-6);
    // A memo that does not stretch keeps its height and cuts its lines.
    memo.Stretched = false;
    // The build replaces the prepared pages, so the earlier pointer is not used from here on and
    // FirstOf is asked again.
    ASSERT_TRUE(report.PrepareReport());
    EXPECT_TRUE(FirstOf(report, QStringLiteral("Memo"))->Clipped);
    EXPECT_DOUBLE_EQ(FirstOf(report, QStringLiteral("Memo"))->Rect.height(), 5);
}

// Four bands lack what they need: a detail without a master before it, a group footer without a
// header, a master with an unknown dataset and a group header with no data band after it. Each
// costs one error, and the title still prints.
TEST(BandReportBuild, BandsLeftWithoutTheirPartnersAreReportedAndSkipped) {
    OrdersData data(1);
    TfrReport report;
    report.Clear();
    report.SetDataOwner(&data.owner);
    TfrPage& page = report.AddPage(TfrPageType::ptReport, QStringLiteral("Лист"));
    AddMemo(page.AddBand(TfrBandType::btDetailData, QStringLiteral("Orphan")), QStringLiteral("A"),
            QRectF(0, 0, 50, 5), QStringLiteral("сирота"));
    AddMemo(page.AddBand(TfrBandType::btGroupFooter, QStringLiteral("LoneFooter")), QStringLiteral("B"),
            QRectF(0, 0, 50, 5), QStringLiteral("подвал"));
    TfrBand& master = page.AddBand(TfrBandType::btMasterData, QStringLiteral("Master"));
    master.DataSet = QStringLiteral("NoSuchData");
    AddMemo(master, QStringLiteral("C"), QRectF(0, 0, 50, 5), QStringLiteral("данные"));
    AddMemo(page.AddBand(TfrBandType::btReportTitle, QStringLiteral("Title")), QStringLiteral("D"),
            QRectF(0, 0, 50, 5), QStringLiteral("заголовок"));
    // The header has to come last. Placed before the master band, it would have a data band to
    // belong to.
    page.AddBand(TfrBandType::btGroupHeader, QStringLiteral("LoneHeader"));
    ASSERT_TRUE(report.PrepareReport());
    EXPECT_EQ(TextsOf(report, QStringLiteral("D")), QStringList{QStringLiteral("заголовок")});
    EXPECT_TRUE(TextsOf(report, QStringLiteral("A")).isEmpty());
    EXPECT_TRUE(TextsOf(report, QStringLiteral("B")).isEmpty());
    EXPECT_TRUE(TextsOf(report, QStringLiteral("C")).isEmpty());
    const QStringList errors = report.ErrorTexts();
    EXPECT_EQ(errors.size(), 4) << errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(errors.filter(QStringLiteral("Лист.Orphan")).size(), 1);
    EXPECT_EQ(errors.filter(QStringLiteral("Лист.LoneFooter")).size(), 1);
    EXPECT_EQ(errors.filter(QStringLiteral("Источник данных NoSuchData не найден")).size(), 1);
    EXPECT_EQ(errors.filter(QStringLiteral("Лист.LoneHeader")).size(), 1);

    // Without any report page nothing is built.
    report.Clear();
    // A dialog page does not count as a report page, so PrepareReport returns false, and the sheet
    // from the build above must be gone too.
    report.AddPage(TfrPageType::ptDialog);
    EXPECT_FALSE(report.PrepareReport());
    EXPECT_EQ(report.PreparedPages().Count(), 0);
}

TEST(BandReportBuild, NestedGroupsWithPageTotals) {
    // Orders grouped by customer inside region, straight from the orders dataset, with a page
    // footer that totals its own sheet.
    OrdersData data(30);
    // Without its master the dataset runs through the orders of all customers: 3, 2, 1 and 30 of
    // them, 36 rows in all.
    data.orders.SetMasterSource(nullptr);
    TfrReport report;
    report.Clear();
    report.SetDataOwner(&data.owner);
    TfrPage& page = report.AddPage(TfrPageType::ptReport, QStringLiteral("Лист"));
    // The rows alone take 36 * 5 = 180, so a sheet of 100 forces several sheets and gives the page
    // footer something to separate.
    page.Height = 100;
    TfrBand& outer = page.AddBand(TfrBandType::btGroupHeader, QStringLiteral("Big"), 5);
    // A group changes when the value of its condition changes. This one is False for customers 1
    // and 2 and True for 3 and 4, giving two outer groups.
    outer.Condition = QStringLiteral("[Orders.CUSTOMER_ID > 2]");
    AddMemo(outer, QStringLiteral("BigHeader"), QRectF(0, 0, 90, 5),
            QStringLiteral("крупные: [Orders.CUSTOMER_ID > 2]"));
    TfrBand& inner = page.AddBand(TfrBandType::btGroupHeader, QStringLiteral("Customer"), 5);
    inner.Condition = QStringLiteral("Orders.CUSTOMER_ID");
    AddMemo(inner, QStringLiteral("CustomerHeader"), QRectF(0, 0, 90, 5),
            QStringLiteral("клиент [Orders.CUSTOMER_ID]"));
    TfrBand& rows = page.AddBand(TfrBandType::btMasterData, QStringLiteral("Rows"), 5);
    rows.DataSet = QStringLiteral("Orders");
    AddMemo(rows, QStringLiteral("Row"), QRectF(0, 0, 90, 5), QStringLiteral("[Orders.NUMBER]"));
    // Headers are added from the outer group to the inner and footers from the inner to the outer,
    // so the first footer closes the customer group and the second closes the outer one.
    AddMemo(page.AddBand(TfrBandType::btGroupFooter, QStringLiteral("CustomerFooter"), 5),
            QStringLiteral("CustomerTotal"), QRectF(0, 0, 90, 5),
            QStringLiteral("[COUNT()] [SUM(Orders.AMOUNT)] [MIN(Orders.NUMBER)]-[MAX(Orders.NUMBER)]"));
    AddMemo(page.AddBand(TfrBandType::btGroupFooter, QStringLiteral("BigFooter"), 5),
            QStringLiteral("BigTotal"), QRectF(0, 0, 90, 5),
            QStringLiteral("[COUNT(Rows)] [AVG(Orders.CUSTOMER_ID)]"));
    AddMemo(page.AddBand(TfrBandType::btPageFooter, QStringLiteral("Foot"), 5), QStringLiteral("PageTotal"),
            QRectF(0, 0, 90, 5), QStringLiteral("[COUNT()]"));
    ASSERT_TRUE(report.PrepareReport());
    EXPECT_TRUE(report.Errors().empty()) << report.ErrorTexts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(TextsOf(report, QStringLiteral("BigHeader")),
              (QStringList{QStringLiteral("крупные: False"), QStringLiteral("крупные: True")}));
    // A footer is printed only once its group has ended, yet its totals must leave out the record
    // that started the next group: the first covers 100-102 and not 103.
    EXPECT_EQ(TextsOf(report, QStringLiteral("CustomerTotal")),
              (QStringList{QStringLiteral("3 3033 100-102"), QStringLiteral("2 2074 103-104"),
                           QStringLiteral("1 1053 105-105"), QStringLiteral("30 36270 106-135")}));
    // The averages run over rows, not over customers: (3 * 1 + 2 * 2) / 5 = 1.4, and (1 * 3 + 30 *
    // 4) / 31 = 123 / 31 = 3.9677.
    EXPECT_EQ(TextsOf(report, QStringLiteral("BigTotal")),
              (QStringList{QStringLiteral("5 1,4"), QStringLiteral("31 3,96774193548387")}));
    // Page totals add up to every row, each counting its own sheet.
    int rowsOnSheets = 0;
    for (const QString& text : TextsOf(report, QStringLiteral("PageTotal")))
        rowsOnSheets += text.toInt();
    EXPECT_EQ(rowsOnSheets, 36);
    EXPECT_EQ(TextsOf(report, QStringLiteral("PageTotal")).size(), report.PreparedPages().Count());
    for (int i = 0; i < report.PreparedPages().Count(); ++i) {
        int rowsHere = 0;
        for (const TfrPreparedObject& object : report.PreparedPages().Page(i).Objects)
            rowsHere += object.Name == QLatin1String("Row");
        // Starting from 0 makes a sheet that has rows but no footer fail the comparison.
        int told = 0;
        for (const TfrPreparedObject& object : report.PreparedPages().Page(i).Objects)
            if (object.Name == QLatin1String("PageTotal")) told = object.Text().toInt();
        EXPECT_EQ(told, rowsHere) << "sheet " << i;
    }
}

TEST(BandReportBuild, PicturesLinesAndFillsAreDrawn) {
    // A picture kept in the layout, one from a blob field of each record, a line and a filled memo.
    auto png = [](QColor color, int width, int height) {
        // The picture is encoded to PNG in memory, so the tests need no image files. The lambda
        // returns its own QByteArray, which stays valid after the buffer is gone.
        QImage image(width, height, QImage::Format_ARGB32);
        image.fill(color);
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return buffer.data();
    };
    TClientDataSet photos;
    photos.SetName(QStringLiteral("Photos"));
    photos.FieldDefs().Add(QStringLiteral("PHOTO"), TFieldType::ftBlob);
    photos.CreateDataSet();
    photos.AppendRecord({Variant::FromBytes(png(Qt::green, 4, 2))});
    // These bytes are plain text, not an image. The second record therefore gives the one expected
    // error, while its other objects are still printed.
    photos.AppendRecord({Variant::FromBytes(QByteArray("не рисунок"))});
    TfrDataOwner owner;
    owner.AddDataSet(&photos);
    TfrReport report;
    report.SetDataOwner(&owner);
    // A new report already has a page, so none is added here. Zero margins below make sheet
    // coordinates equal to band coordinates for the first record.
    TfrPage& page = report.Page(0);
    page.Width = 100;
    page.Height = 50;
    page.Margins = QMarginsF(0, 0, 0, 0);
    TfrBand& band = page.AddBand(TfrBandType::btMasterData, QStringLiteral("Rows"), 20);
    band.DataSet = QStringLiteral("Photos");
    auto& fixed = band.Add<TfrPictureView>();
    fixed.Name = QStringLiteral("Fixed");
    fixed.Bounds = QRectF(0, 0, 20, 20);
    fixed.Picture = png(Qt::blue, 8, 8);
    auto& field = band.Add<TfrPictureView>();
    field.Name = QStringLiteral("Field");
    field.Bounds = QRectF(30, 0, 20, 10);
    field.Source = QStringLiteral("[Photos.PHOTO]");
    field.KeepAspect = false;
    auto& line = band.Add<TfrLineView>();
    line.Name = QStringLiteral("Rule");
    line.Bounds = QRectF(0, 19, 100, 0);
    line.Width = 1;
    line.Color = Qt::black;
    auto& memo = AddMemo(band, QStringLiteral("Filled"), QRectF(60, 0, 30, 10), QString());
    memo.FillColor = Qt::red;
    ASSERT_TRUE(report.PrepareReport());
    ASSERT_EQ(report.PreparedPages().Count(), 1);
    const TfrPreparedObject* picture = FirstOf(report, QStringLiteral("Field"));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->Picture.size(), QSize(4, 2));
    // The source already contains brackets and the error entry adds its own pair, hence the
    // doubled ones.
    EXPECT_EQ(
        report.ErrorTexts(),
        QStringList{QStringLiteral("Страница1.Rows.Field: [[Photos.PHOTO]]: Данные не являются рисунком")});

    // Drawn at 2 pixels to the millimetre.
    QImage sheet(200, 100, QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    {
        // The block ends the painter before the pixels are read.
        QPainter painter(&sheet);
        frDrawPage(painter, report.PreparedPages().Page(0), 2.0);
    }
    // Pixel coordinates are millimetres times 2, so (20, 20) is the point 10, 10, the middle of
    // the 20 by 20 picture.
    EXPECT_EQ(sheet.pixelColor(20, 20), QColor(Qt::blue));   // the layout's picture, stretched
    EXPECT_EQ(sheet.pixelColor(80, 10), QColor(Qt::green));  // the first record's photo
    EXPECT_EQ(sheet.pixelColor(150, 10), QColor(Qt::red));   // the fill
    EXPECT_EQ(sheet.pixelColor(150, 38), QColor(Qt::black)); // the line along the band's foot
    // The second band starts at 20 mm, so its photo would cover 20 to 30 mm. Pixel row 50 is 25
    // mm, the middle of that empty place, where the white background must remain.
    EXPECT_EQ(sheet.pixelColor(80, 50), QColor(Qt::white));  // the second record has no photo
}
