// The layout file: a design read back equal to what was written, and damaged layouts refused
// without touching the report that reads them.

#include "LayoutFile.h"
#include "support/ReportFixture.h"

#include "reports/ReportLayout.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QtEndian>

namespace {

// A control of a dialog page as a package adds one: two texts of its own.
class TestLinkControl : public TfrNonVisualControl {
public:
    // Has to equal the name given to frRegisterObject, by which a reader finds the factory for the
    // class.
    QString ClassName() const override { return QStringLiteral("TTestLinkControl"); }
    QString Master, Detail;
    std::unique_ptr<TfrView> Clone() const override { return std::make_unique<TestLinkControl>(*this); }
    void SaveToStream(TfrLayoutWriter& writer) const override {
        TfrView::SaveToStream(writer);
        frWriteString(writer, Master);
        frWriteString(writer, Detail);
    }
    // Reads in the order SaveToStream writes: the base part, Master, Detail. A swapped pair would
    // still load, with the two texts exchanged.
    void LoadFromStream(TfrLayoutReader& reader) override {
        TfrView::LoadFromStream(reader);
        Master = frReadString(reader);
        Detail = frReadString(reader);
    }
};

// Registers the class for the length of a test. The destructor takes it out again even when an
// ASSERT leaves the test early, so other tests do not see it.
struct ControlClass {
    ControlClass() {
        frRegisterObject(QStringLiteral("TTestLinkControl"),
                         [] { return std::make_unique<TestLinkControl>(); });
    }
    ~ControlClass() { frUnRegisterObject(QStringLiteral("TTestLinkControl")); }
};

// The orders report with every kind of object, property and value set away from its default.
void BuildFullDesign(TfrReport& report) {
    // Supplies page 0 with the bands and objects looked up below; the pointers from FindBand and
    // FindObject are used without a check, so renaming "DetailData1" or "Amount" there breaks this
    // function.
    BuildOrdersReport(report);
    report.DefaultCopies = 3;
    TfrVariables& v = report.Variables();
    // Names with a leading blank are the ones the tests expect back as categories, and the order
    // of these calls decides which variables fall under them.
    v.Set(QStringLiteral(" Параметры представления"), Variant(QString()));
    v.Set(QStringLiteral("Params List"), Variant(QStringLiteral("'Период: 2024'")));
    v.Set(QStringLiteral("Count"), Variant(42));
    // Needs more than 32 bits, so a layout that stored it as a plain int would lose it. The cast
    // comes before the shift because an int cannot be shifted by 40.
    v.Set(QStringLiteral("Big"), Variant(static_cast<long long>(1) << 40));
    v.Set(QStringLiteral(" Прочее"), Variant(QString()));
    v.Set(QStringLiteral("Rate"), Variant(0.25));
    v.Set(QStringLiteral("Price"), Variant::FromCurrencyScaled(123456));
    v.Set(QStringLiteral("When"), Variant::FromDate(45000.5));
    v.Set(QStringLiteral("Flag"), Variant(true));
    // Null and empty are two different states and have to come back as such.
    v.Set(QStringLiteral("Nothing"), Variant::Null());
    v.Set(QStringLiteral("Unset"), Variant());
    TfrPage& page = report.Page(0);
    page.Width = 297;
    page.Height = 210;
    // The fraction shows that margins are not rounded to whole millimetres.
    page.Margins = QMarginsF(5, 6, 7, 8.5);
    TfrBand& band = *page.FindBand(QStringLiteral("DetailData1"));
    band.Stretched = true;
    auto& memo = static_cast<TfrMemoView&>(*band.FindObject(QStringLiteral("Amount")));
    memo.Tag = QStringLiteral("@DD?DD_NodeID='{1}'&N='[Orders.NUMBER]'");
    memo.Font = TfrFont{QStringLiteral("DejaVu Serif"), 11.5, true, true, true, true, QColor(10, 20, 30)};
    memo.Frame = TfrFrame{frLeft | frBottom, 0.5, QColor(200, 0, 0, 128)};
    memo.FillColor = QColor(255, 255, 200);
    memo.VAlign = TfrVAlign::vaBottom;
    memo.WordWrap = false;
    memo.Stretched = true;
    auto& line = band.Add<TfrLineView>();
    line.Name = QStringLiteral("Rule");
    line.Bounds = QRectF(0, 5.5, 190, 0);
    line.Width = 0.3;
    line.Color = QColor(Qt::blue);
    auto& picture = band.Add<TfrPictureView>();
    picture.Name = QStringLiteral("Logo");
    // A negative left edge has to survive too.
    picture.Bounds = QRectF(-2.5, 1, 20, 10);
    // Not a real image: the layout has to carry the bytes as they are, without opening them. The
    // length is 15, counting the first byte and the 14 characters after it.
    picture.Picture = QByteArray("\x89PNG not really", 15);
    picture.Source = QStringLiteral("Orders.PHOTO");
    picture.KeepAspect = false;
    picture.Stretch = false;
    picture.Frame.Lines = frAll;
    // Gives the report its second page, and with it a class that is known just through
    // registration.
    TfrPage& dialog = report.AddPage(TfrPageType::ptDialog, QStringLiteral("Диалог"));
    auto& control = dialog.AddControl(std::make_unique<TestLinkControl>());
    control.Name = QStringLiteral("Source1");
    control.Bounds = QRectF(10, 10, 24, 24);
    control.Master = QStringLiteral("Customers");
    control.Detail = QStringLiteral("Orders");
}

// Checks two things at once: the load throws ELayoutError, and the report saves to the same bytes
// as before. A reader that filled the report while still parsing would fail the second check.
void ExpectRefused(TfrReport& report, const QByteArray& bytes, const char* what) {
    const QByteArray before = report.SaveToBytes();
    EXPECT_THROW(report.LoadFromBytes(bytes), ELayoutError) << what;
    EXPECT_EQ(report.SaveToBytes(), before) << what << ": a refused layout changed the report";
}

} // namespace

TEST(BandReportLayout, SaveAndLoadRoundTripEqual) {
    // Has to be there before loading, or the reader would not know the dialog's control.
    ControlClass control;
    TfrReport report;
    BuildFullDesign(report);
    const QByteArray saved = report.SaveToBytes();

    TfrReport loaded;
    loaded.LoadFromBytes(saved);
    // Equal bytes alone would not show a property that the writer leaves out, since both savings
    // would lack it. That is why single properties are compared below as well.
    EXPECT_EQ(loaded.SaveToBytes(), saved);
    EXPECT_EQ(loaded.Title, report.Title);
    EXPECT_EQ(loaded.DefaultCopies, 3);
    EXPECT_TRUE(loaded.Variables() == report.Variables());
    EXPECT_EQ(loaded.Variables().Categories(),
              (QStringList{QStringLiteral(" Параметры представления"), QStringLiteral(" Прочее")}));
    EXPECT_EQ(loaded.Variables().VariablesOf(QStringLiteral("Параметры представления")),
              (QStringList{QStringLiteral("Params List"), QStringLiteral("Count"), QStringLiteral("Big")}));
    // Asked for in lower case although it was set as "Price": the lookup ignores case after
    // loading too.
    EXPECT_EQ(loaded.Variables().Get(QStringLiteral("price")).VarType(), varCurrency);
    EXPECT_EQ(loaded.Variables().Get(QStringLiteral("When")).VarType(), varDate);
    EXPECT_TRUE(loaded.Variables().Get(QStringLiteral("Nothing")).IsNull());
    EXPECT_TRUE(loaded.Variables().Get(QStringLiteral("Unset")).IsEmpty());

    // An ASSERT, because the lines below would reach into a page that is not there.
    ASSERT_EQ(loaded.PageCount(), 2);
    const TfrPage& page = loaded.Page(0);
    EXPECT_EQ(page.Margins, QMarginsF(5, 6, 7, 8.5));
    ASSERT_EQ(page.BandCount(), report.Page(0).BandCount());
    for (int i = 0; i < page.BandCount(); ++i) {
        EXPECT_EQ(page.Band(i).Name, report.Page(0).Band(i).Name);
        EXPECT_EQ(page.Band(i).Type, report.Page(0).Band(i).Type);
        EXPECT_EQ(page.Band(i).Objects().size(), report.Page(0).Band(i).Objects().size());
    }
    // The new page flag and the condition are not set in BuildFullDesign; they come from the
    // orders report, as do the alignment and the display format of the memo below.
    EXPECT_TRUE(page.FindBand(QStringLiteral("GroupHeader1"))->NewPage);
    EXPECT_EQ(page.FindBand(QStringLiteral("GroupHeader1"))->Condition,
              QStringLiteral("Customers_Source.REGION"));
    const auto* memo = dynamic_cast<const TfrMemoView*>(loaded.FindObject(QStringLiteral("Amount")));
    ASSERT_TRUE(memo);
    EXPECT_EQ(memo->Font,
              (TfrFont{QStringLiteral("DejaVu Serif"), 11.5, true, true, true, true, QColor(10, 20, 30)}));
    EXPECT_EQ(memo->Frame, (TfrFrame{frLeft | frBottom, 0.5, QColor(200, 0, 0, 128)}));
    EXPECT_EQ(memo->HAlign, TfrHAlign::haRight);
    EXPECT_EQ(memo->VAlign, TfrVAlign::vaBottom);
    EXPECT_FALSE(memo->WordWrap);
    EXPECT_EQ(memo->DisplayFormat, QStringLiteral("0.00"));
    EXPECT_EQ(memo->Tag, QStringLiteral("@DD?DD_NodeID='{1}'&N='[Orders.NUMBER]'"));
    const auto* picture = dynamic_cast<const TfrPictureView*>(loaded.FindObject(QStringLiteral("Logo")));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->Bounds, QRectF(-2.5, 1, 20, 10));
    EXPECT_EQ(picture->Picture, QByteArray("\x89PNG not really", 15));
    EXPECT_FALSE(picture->Stretch);
    const auto* control2 = dynamic_cast<const TestLinkControl*>(loaded.FindObject(QStringLiteral("Source1")));
    ASSERT_TRUE(control2);
    EXPECT_EQ(control2->Master, QStringLiteral("Customers"));
    EXPECT_EQ(control2->Detail, QStringLiteral("Orders"));
    EXPECT_FALSE(control2->IsVisual());

    // Through a file as well.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("{0B2A}.frf"));
    // Saved from the loaded report, not from the first one, so these bytes have been through two
    // loads when they are compared.
    loaded.SaveToFile(file);
    TfrReport fromFile;
    fromFile.LoadFromFile(file);
    EXPECT_EQ(fromFile.SaveToBytes(), saved);
}

TEST(BandReportLayout, DamagedLayoutsAreRefusedAndLeaveTheReportAsItWas) {
    ControlClass control;
    TfrReport source;
    BuildFullDesign(source);
    const QByteArray good = source.SaveToBytes();
    TfrReport report;
    // Unlike the title of the source, so a title taken over from a refused layout would show.
    report.Title = QStringLiteral("прежний");

    // Cut short anywhere.
    for (qsizetype size = 0; size < good.size(); size += 7)
        ExpectRefused(report, good.left(size), "cut short");
    // A reader has to end exactly at the last byte; data left over is refused like data cut off.
    ExpectRefused(report, good + QByteArray(1, '\0'), "a byte too many");

    // Overwrites as many bytes as it is given, so the length and the later offsets stay the same
    // and nothing but the chosen value is wrong.
    auto patched = [&](qsizetype at, QByteArray bytes) {
        QByteArray copy = good;
        copy.replace(at, bytes.size(), bytes);
        return copy;
    };
    // Numbers in the layout are stored with the low byte first.
    auto u32 = [](quint32 v) {
        QByteArray b(4, '\0');
        qToLittleEndian(v, b.data());
        return b;
    };
    // The offsets used here follow the start of the file: the magic at 0, the version at 4, the
    // flags at 6, the length of the title at 8 and its text from 12.
    ExpectRefused(report, patched(0, "VRBX"), "another magic");
    ExpectRefused(report, patched(4, QByteArray("\x02\x00", 2)), "a later version");
    ExpectRefused(report, patched(4, QByteArray("\x00\x00", 2)), "version 0");
    ExpectRefused(report, patched(6, QByteArray("\x01\x00", 2)), "an unknown flag");
    ExpectRefused(report, patched(8, u32(0xFFFFFFF0u)), "a title longer than the file");
    // Not larger than the file, yet 12 bytes are already used up before the text. A check against
    // the whole size instead of the bytes left would let this through.
    ExpectRefused(report, patched(8, u32(std::uint32_t(good.size()))), "a title running past the end");

    // The title is followed by copies (2 bytes) and the count of variables.
    const qsizetype afterTitle = 8 + 4 + source.Title.toUtf8().size();
    ExpectRefused(report, patched(afterTitle, QByteArray("\x00\x00", 2)), "no copies");
    ExpectRefused(report, patched(afterTitle + 2, u32(0x7FFFFFFFu)), "a count no bytes could hold");

    // Values inside objects: a class nobody registered, bits and numbers out of range.
    auto at = [&](const QByteArray& what) {
        const qsizetype found = good.indexOf(what);
        EXPECT_GE(found, 0) << what.constData();
        return found;
    };
    QByteArray renamed = good;
    renamed.replace("TTestLinkControl", "TTestLinkControX");
    ExpectRefused(report, renamed, "an unknown class");
    QByteArray badText = good;
    // Two bytes replace two letters, so the stored length still fits and the encoding alone is
    // wrong; 0xC0 never occurs in UTF-8.
    badText.replace("Customers_Source.REGION", QByteArray("Customers_Source.\xC0\xC0GION"));
    ExpectRefused(report, badText, "a text that is not UTF-8");
    // The picture's flags byte comes right after its source text.
    const qsizetype pictureFlags = at("Orders.PHOTO") + 12;
    ExpectRefused(report, patched(pictureFlags, QByteArray("\x04", 1)), "an unknown picture flag");
    // The line's width (8 bytes after its bounds and empty tag) made NaN, then negative.
    const qsizetype lineWidth = at("Rule") + 4 + 8 * 4 + 4;
    // NaN gets a case of its own because comparisons with it are false, so a plain test for a
    // width below zero would accept it.
    ExpectRefused(report, patched(lineWidth, QByteArray("\x00\x00\x00\x00\x00\x00\xF8\x7F", 8)), "NaN");
    ExpectRefused(report, patched(lineWidth, QByteArray("\x00\x00\x00\x00\x00\x00\xF0\xBF", 8)),
                  "a negative width");
    // An object's size that its class does not use up, or that runs past the band.
    const qsizetype lineSize = at("TfrLineView") + 11;
    QByteArray grown = good;
    // One less than the true size, so the object's data would end a byte before its class has read
    // everything.
    grown.replace(lineSize, 4, u32(qFromLittleEndian<quint32>(good.constData() + lineSize) - 1));
    ExpectRefused(report, grown, "an object shorter than its data");

    EXPECT_EQ(report.Title, QStringLiteral("прежний"));
    // Still the single page a new report starts with, although the refused design has two.
    EXPECT_EQ(report.PageCount(), 1);
    // Unregistered, the control's class is unknown to readers.
    frUnRegisterObject(QStringLiteral("TTestLinkControl"));
    // The same bytes that were good before: what a layout may contain depends on the classes
    // registered when it is read.
    ExpectRefused(report, good, "a class unregistered since");
}

TEST(BandReportLayout, VariablesKeepTheirCategories) {
    TfrVariables v;
    v.Set(QStringLiteral("Loose"), Variant(1));
    v.Set(QStringLiteral(" Первая"), Variant(QString()));
    v.Set(QStringLiteral("A"), Variant(QStringLiteral("'a'")));
    v.Set(QStringLiteral("B"), Variant(2));
    v.Set(QStringLiteral(" Вторая"), Variant(QString()));
    v.Set(QStringLiteral("C"), Variant(3));
    // The list now holds Loose at 0, the first category at 1, A at 2, B at 3, the second category
    // at 4 and C at 5. An empty name asks for what stands before the first category.
    EXPECT_EQ(v.VariablesOf(QString()), QStringList{QStringLiteral("Loose")});
    EXPECT_EQ(v.VariablesOf(QStringLiteral(" первая")),
              (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_EQ(v.VariablesOf(QStringLiteral("Вторая")), QStringList{QStringLiteral("C")});
    EXPECT_EQ(v.IndexOf(QStringLiteral("b")), 3);
    // "A" is already there, and names differing in case alone count as the same.
    EXPECT_THROW(v.Insert(0, QStringLiteral("a"), Variant(0)), EReportError);
    // Removing a category and the run of variables after it, as a view removes its parameters.
    const int at = v.IndexOf(QStringLiteral(" Первая"));
    v.Delete(at);
    while (at < v.Count() && !v.IsCategory(at))
        v.Delete(at);
    EXPECT_EQ(v.Categories(), QStringList{QStringLiteral(" Вторая")});
    // From 5 down to 2 after three deletions, which shows that positions are looked up afresh and
    // not taken from before.
    EXPECT_EQ(v.IndexOf(QStringLiteral("C")), 2);
    EXPECT_EQ(v.IndexOf(QStringLiteral("A")), -1);
}
