// The report function library: numbers in words, currency forms, folders, and calls from reports.

#include "viewrun/ReportFunctionLibrary.h"

#include <corelib/ConsoleSettings.h>
#include <reports/BandReport.h>

#include <gtest/gtest.h>

namespace {

// Checks the library that spells numbers in words, first by calling its static functions over
// tables of values, then through expressions in a band report. The direct calls pin the wording,
// the grammatical form of the currency word and the range that is accepted. The report test has to
// register the library before the report is prepared and takes it off again at the end, since
// registration is shared by the process. Expected words carry their trailing space, because a
// report puts the currency straight after them.
const QString kRubles = QStringLiteral("рубль;рубля;рублей");

// Turns the text into UTF-8 bytes, so that a comparison with the tables' char literals goes by
// content and a failure prints readable text.
std::string Text(const QString& text) {
    return text.toStdString();
}

} // namespace

// The last two digits choose the currency form: 11 to 14 take the third; otherwise a last digit of
// 1 takes the first, 2 to 4 the second, and the rest the third. So 101 gives "рубль", 111 gives
// "рублей" and 22042 gives "рубля".
TEST(ReportFunctions, AmountsInWordsAndTheirCurrencyForms) {
    const struct {
        qint64 value;
        // A capital first letter and a space at the end, except for zero, which is a bare
        // lower-case "ноль". Thousands are feminine ("Одна тысяча", "Две тысячи"), while millions
        // and above are masculine ("Два миллиарда").
        const char* words;
        const char* currency;
    } cases[] = {
        {0, "ноль", "рублей"},
        {1, "Один ", "рубль"},
        {2, "Два ", "рубля"},
        {4, "Четыре ", "рубля"},
        {5, "Пять ", "рублей"},
        {10, "Десять ", "рублей"},
        {11, "Одиннадцать ", "рублей"},
        {12, "Двенадцать ", "рублей"},
        {14, "Четырнадцать ", "рублей"},
        {19, "Девятнадцать ", "рублей"},
        {20, "Двадцать ", "рублей"},
        {21, "Двадцать один ", "рубль"},
        {22, "Двадцать два ", "рубля"},
        {101, "Сто один ", "рубль"},
        {104, "Сто четыре ", "рубля"},
        {111, "Сто одиннадцать ", "рублей"},
        {114, "Сто четырнадцать ", "рублей"},
        {215, "Двести пятнадцать ", "рублей"},
        {1000, "Одна тысяча ", "рублей"},
        {2000, "Две тысячи ", "рублей"},
        {2001, "Две тысячи один ", "рубль"},
        {5000, "Пять тысяч ", "рублей"},
        {11000, "Одиннадцать тысяч ", "рублей"},
        {21000, "Двадцать одна тысяча ", "рублей"},
        {22042, "Двадцать две тысячи сорок два ", "рубля"},
        {100000, "Сто тысяч ", "рублей"},
        {1000005, "Один миллион пять ", "рублей"},
        {3000000, "Три миллиона ", "рублей"},
        {12000000, "Двенадцать миллионов ", "рублей"},
        {2000000000, "Два миллиарда ", "рублей"},
        {1000000000000, "Один триллион ", "рублей"},
        {5000000000003, "Пять триллионов три ", "рубля"},
        {999999999999999,
         "Девятьсот девяносто девять триллионов девятьсот девяносто девять миллиардов девятьсот девяносто "
         "девять миллионов девятьсот девяносто девять тысяч девятьсот девяносто девять ",
         "рублей"},
        {-2, "Минус два ", "рубля"},
        {-21, "Минус двадцать один ", "рубль"},
        {-111, "Минус сто одиннадцать ", "рублей"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Text(TVORNAFunctionLibrary::NumberToStr(c.value)), c.words) << c.value;
        EXPECT_EQ(Text(TVORNAFunctionLibrary::CurrencyToStr(c.value, kRubles)), c.currency) << c.value;
    }
    // Ten to the fifteenth is the first value refused: the words go up to trillions, so
    // 999999999999999 is the largest amount.
    EXPECT_THROW(TVORNAFunctionLibrary::NumberToStr(1000000000000000), EConvertError);
    // The lowest qint64 has no positive counterpart, so it has to be refused without relying on
    // its negation.
    EXPECT_THROW(TVORNAFunctionLibrary::NumberToStr(std::numeric_limits<qint64>::min()), EConvertError);
    // The currency form has no such limit. The value ends in 808, so the last digit 8 picks the
    // third form.
    EXPECT_EQ(Text(TVORNAFunctionLibrary::CurrencyToStr(std::numeric_limits<qint64>::min(), kRubles)),
              "рублей");
}

// A form missing from the text gives an empty string and not a neighbouring form: 2 with "рубль"
// alone yields nothing. Empty leading parts keep their places, so ";;лет" serves 7 but not 1, and
// a fourth part is ignored.
TEST(ReportFunctions, CurrencyTextsWithoutSeparators) {
    const struct {
        qint64 value;
        const char* forms;
        const char* currency;
    } cases[] = {
        {1, "рубль", "рубль"}, {21, "рубль", "рубль"},      {2, "рубль", ""},       {5, "рубль", ""},
        {11, "рубль", ""},     {2, "штука;штуки", "штуки"}, {5, "штука;штуки", ""}, {7, ";;лет", "лет"},
        {1, ";;лет", ""},      {9, "a;b;c;d", "c"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Text(TVORNAFunctionLibrary::CurrencyToStr(c.value, QString::fromUtf8(c.forms))), c.currency)
            << c.value << " " << c.forms;
}

TEST(ReportFunctions, CalledFromReportExpressions) {
    frRegisterFunctionLibrary(QString::fromLatin1(VORNAFunctionLibraryName),
                              [] { return std::make_unique<TVORNAFunctionLibrary>(); });
    // A destructor does the unregistering because a failed ASSERT returns from the test at once;
    // the library would otherwise stay registered for the tests that follow.
    struct Unregister {
        ~Unregister() { frUnRegisterFunctionLibrary(QString::fromLatin1(VORNAFunctionLibraryName)); }
    } unregister;
    const auto libraries = frFunctionLibraries();
    // An ASSERT, as the lines below index the first library. It also requires that no other test
    // has left one registered.
    ASSERT_EQ(libraries.size(), 1u);
    // The list holds upper-case names, while the descriptions keep mixed case. Both follow one
    // order, so index 5 is GetReportsDir and index 1 is CurrencyToStr.
    EXPECT_EQ(libraries[0]->List(),
              (QStringList{"NUMBERTOSTR", "CURRENCYTOSTR", "GETAPPDATADIR", "GETDATABASEDIR", "GETPUBLICDIR",
                           "GETREPORTSDIR", "GETTEMPDIR", "GETUNITSDIR"}));
    const TfrFunctionDescription& reports = libraries[0]->Descriptions()[5];
    EXPECT_EQ(reports.Name, QStringLiteral("GetReportsDir"));
    EXPECT_EQ(reports.Category, QStringLiteral("Сервис"));
    EXPECT_EQ(reports.Text,
              QStringLiteral("GetReportsDir/Возвращает путь с системной папке <Reports> платформы VORNA"));
    EXPECT_EQ(libraries[0]->Descriptions()[1].Text,
              QStringLiteral("CurrencyToStr(<Число>,<рубль;рубля;рублей>)/Возвращает валюту прописью"));

    TfrReport report;
    TfrBand& band = report.Page(0).AddBand(TfrBandType::btReportTitle, QStringLiteral("Title"), 10);
    // Text i fills memo i and is checked as out[i]. Together they cover fractions, names in
    // another case, calls with and without parentheses, and two calls that fail.
    const QStringList texts = {
        QStringLiteral("[NumberToStr(12.7)]|[numbertostr(-12.7)]"),
        QStringLiteral("[NumberToStr(21000)][CurrencyToStr(21000, 'рубль;рубля;рублей')]"),
        QStringLiteral("[CurrencyToStr(-2.9, 'рубль;рубля;рублей')]"),
        QStringLiteral("[GetReportsDir]|[GetTempDir()]|[GetUnitsDir]"),
        QStringLiteral("[NumberToStr('много')]"),
        QStringLiteral("[NumberToStr(1e15)]"),
    };
    for (int i = 0; i < texts.size(); ++i) {
        auto& memo = band.Add<TfrMemoView>();
        memo.Name = QStringLiteral("M%1").arg(i);
        memo.Bounds = QRectF(0, 0, 180, 10);
        memo.Text = texts[i];
    }
    // Preparation succeeds although two expressions fail: an error goes into its memo's text and
    // into the report's error list.
    ASSERT_TRUE(report.PrepareReport());
    QStringList out;
    for (const TfrPreparedObject& object : report.PreparedPages().Page(0).Objects)
        out << object.Lines.join(QString());
    const TDeskClientSettings& settings = DeskClientSettings();
    // Fractions are cut toward zero, so -12.7 is spelled as minus twelve and not minus thirteen.
    EXPECT_EQ(out[0], QStringLiteral("Двенадцать |Минус двенадцать "));
    EXPECT_EQ(out[1], QStringLiteral("Двадцать одна тысяча рублей"));
    EXPECT_EQ(out[2], QStringLiteral("рубля"));
    // The expected paths come from the same settings object, so the check holds on whatever
    // machine it runs.
    EXPECT_EQ(out[3], settings.GetCommonFullPath(int(TDeskValue::ReportsDir)) + QLatin1Char('|') +
                          settings.GetCommonFullPath(int(TDeskValue::TempDir)) + QLatin1Char('|') +
                          settings.GetCommonFullPath(int(TDeskValue::UnitsDir)));
    EXPECT_TRUE(out[4].startsWith(QStringLiteral("#Ошибка: "))) << Text(out[4]);
    EXPECT_TRUE(out[5].startsWith(QStringLiteral("#Ошибка: Число"))) << Text(out[5]);
    // One error for each of the last two memos; the four before them add none.
    EXPECT_EQ(report.Errors().size(), 2u);
}
