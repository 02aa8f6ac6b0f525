/*
 * Adds number-to-words, currency form and system folder functions to the report language. The
 * constructor registers them, and DoFunction tells them apart by number, so the order of
 * registration and the numbers there must change together. Arguments are checked for presence and
 * range before use, and a failure raises EConvertError. Numbers are spoken in groups of three
 * digits, from trillions down to units, each group agreeing in gender and form with the word after
 * it.
 */
#include "viewrun/ReportFunctionLibrary.h"

#include <corelib/ConsoleSettings.h>
#include <variant/Exceptions.h>

#include <array>
#include <cmath>

namespace {

const QString kExtraCategory = QStringLiteral("Дополнительные функции");
const QString kServiceCategory = QStringLiteral("Сервис");

// The folder functions: described name, the word of the folder, its common folder.
struct FolderFunction {
    const char* name;
    const char* word;
    TDeskValue folder;
};
// The position gives the function number: entry i answers to number i + 2, so GetPublicDir, entry
// 2, is number 4. Reordering the table is harmless, as registration and dispatch both read it.
constexpr std::array<FolderFunction, 6> kFolders{{
    {"GetAppDataDir", "AppData", TDeskValue::AppDataDir},
    {"GetDatabaseDir", "Db", TDeskValue::DatabaseDir},
    {"GetPublicDir", "Public", TDeskValue::PublicDir},
    {"GetReportsDir", "Reports", TDeskValue::ReportsDir},
    {"GetTempDir", "Temp", TDeskValue::TempDir},
    {"GetUnitsDir", "Units", TDeskValue::UnitsDir},
}};

// Fifteen nines: above this the trillions would no longer fit a group of 1..999.
constexpr qint64 kSpokenLimit = 999'999'999'999'999;

const char* const kUnits[] = {"один",        "два",        "три",          "четыре",       "пять",
                              "шесть",       "семь",       "восемь",       "девять",       "десять",
                              "одиннадцать", "двенадцать", "тринадцать",   "четырнадцать", "пятнадцать",
                              "шестнадцать", "семнадцать", "восемнадцать", "девятнадцать"};
const char* const kTens[] = {"двадцать",   "тридцать",  "сорок",       "пятьдесят",
                             "шестьдесят", "семьдесят", "восемьдесят", "девяносто"};
const char* const kHundreds[] = {"сто",      "двести",  "триста",    "четыреста", "пятьсот",
                                 "шестьсот", "семьсот", "восемьсот", "девятьсот"};

// The gender picks "одна" and "две" instead of "один" and "два" before the word, as thousands
// need.
struct Scale {
    qint64 value;
    bool feminine;
    const char* forms[3]; // for 1; 2-4; the rest
};
// Must run from large to small, since NumberToStr takes each group off the rest before trying the
// next scale.
const Scale kScales[] = {
    {1'000'000'000'000, false, {"триллион", "триллиона", "триллионов"}},
    {1'000'000'000, false, {"миллиард", "миллиарда", "миллиардов"}},
    {1'000'000, false, {"миллион", "миллиона", "миллионов"}},
    {1'000, true, {"тысяча", "тысячи", "тысяч"}},
};

// Appends a word: capitalised when it is the first, each followed by one blank.
void Say(QString& text, const char* word) {
    QString w = QString::fromUtf8(word);
    if (text.isEmpty()) w[0] = w[0].toUpper();
    text += w + QLatin1Char(' ');
}

// Speaks 1..999; answers what is left of the group after hundreds and tens (0..19).
int SayGroup(QString& text, qint64 group, bool feminine) {
    int q = int(group);
    if (q / 100 >= 1 && q / 100 <= 9) Say(text, kHundreds[q / 100 - 1]);
    q %= 100;
    // Numbers up to 19 have one word each and are left whole: 342 says "триста сорок два" and
    // answers 2, while 315 says "триста пятнадцать" and answers 15, so that the word after it
    // takes the form for 15 and not for 5.
    if (q > 19) {
        Say(text, kTens[q / 10 - 2]);
        q %= 10;
    }
    if (q >= 1 && q <= 19) {
        if (feminine && q == 1)
            Say(text, "одна");
        else if (feminine && q == 2)
            Say(text, "две");
        else
            Say(text, kUnits[q - 1]);
    }
    return q;
}

// Zero falls to the last form, as in "сто тысяч", where nothing is left after the hundreds.
int FormIndex(int last) {
    if (last == 1) return 0;
    if (last >= 2 && last <= 4) return 1;
    return 2;
}

qint64 WholeNumber(const Variant& value) {
    // The fraction is cut off towards zero: 12.9 gives 12, -0.5 gives 0.
    const double number = std::trunc(value.ToDouble());
    // Written as a negated "within" so that NaN, which fails every comparison, is refused too. The
    // test comes before the cast, which is undefined for a double out of range.
    if (!(std::fabs(number) <= double(kSpokenLimit)))
        throw EConvertError(QStringLiteral("Число %1 вне пределов записи прописью").arg(value.ToString()));
    return qint64(number);
}

const Variant& Argument(const std::vector<Variant>& args, std::size_t index, const char* function) {
    if (index >= args.size())
        throw EConvertError(QStringLiteral("Функции %1 не хватает параметров").arg(QLatin1String(function)));
    return args[index];
}

} // namespace

TVORNAFunctionLibrary::TVORNAFunctionLibrary() {
    AddFunction(QStringLiteral("NumberToStr"), kExtraCategory,
                QStringLiteral("NumberToStr(<Число>)/Возвращает Число прописью"));
    AddFunction(QStringLiteral("CurrencyToStr"), kExtraCategory,
                QStringLiteral("CurrencyToStr(<Число>,<рубль;рубля;рублей>)/Возвращает валюту прописью"));
    for (const FolderFunction& f : kFolders)
        AddFunction(QString::fromLatin1(f.name), kServiceCategory,
                    QStringLiteral("%1/Возвращает путь с системной папке <%2> платформы VORNA")
                        .arg(QLatin1String(f.name), QLatin1String(f.word)));
}

void TVORNAFunctionLibrary::DoFunction(int number, const std::vector<Variant>& args, Variant& value) {
    // The answer for a number that matches no function.
    value = Variant(0);
    switch (number) {
    case 0:
        value = Variant(NumberToStr(WholeNumber(Argument(args, 0, "NumberToStr"))));
        return;
    case 1:
        value = Variant(CurrencyToStr(WholeNumber(Argument(args, 0, "CurrencyToStr")),
                                      Argument(args, 1, "CurrencyToStr").ToString()));
        return;
    default:
        if (number >= 2 && number < 2 + int(kFolders.size()))
            value = Variant(
                DeskClientSettings().GetCommonFullPath(int(kFolders[std::size_t(number - 2)].folder)));
        return;
    }
}

// For 21045 the thousands group is 21, spoken "Двадцать одна" with 1 left, so "тысяча" follows;
// the rest, 45, adds "сорок пять". The result ends with a blank and starts with a capital, but
// zero is answered early as a plain lower-case word.
QString TVORNAFunctionLibrary::NumberToStr(qint64 value) {
    if (value == 0) return QStringLiteral("ноль");
    if (value > kSpokenLimit || value < -kSpokenLimit)
        throw EConvertError(QStringLiteral("Число %1 вне пределов записи прописью").arg(value));
    QString text;
    if (value < 0) Say(text, "минус");
    // Negating is free of overflow because the range was checked above.
    qint64 rest = value < 0 ? -value : value;
    for (const Scale& scale : kScales) {
        if (rest < scale.value) continue;
        const qint64 group = rest / scale.value;
        // SayGroup runs as an argument, so the numeral is in the text before Say appends the scale
        // word.
        Say(text, scale.forms[FormIndex(SayGroup(text, group, scale.feminine))]);
        rest -= group * scale.value;
    }
    SayGroup(text, rest, false);
    return text;
}

// Missing parts come back as empty strings, parts after the third are ignored.
void TVORNAFunctionLibrary::Fst(const QString& forms, QString& first, QString& second, QString& third) {
    const QStringList parts = forms.split(QLatin1Char(';'));
    first = parts.value(0);
    second = parts.value(1);
    third = parts.value(2);
}

// Answers just the word, not the amount. With "рубль;рубля;рублей", 21 gives "рубль", 103 gives
// "рубля", and 112 gives "рублей", because its last two digits, 12, fall in 11..19.
QString TVORNAFunctionLibrary::CurrencyToStr(qint64 value, const QString& forms) {
    QString first, second, third;
    Fst(forms, first, second, third);
    // A negative amount takes the form of its absolute value ("минус два рубля").
    const qint64 tens = value % 100 < 0 ? -(value % 100) : value % 100;
    const qint64 units = tens % 10;
    if (tens >= 11 && tens <= 19) return third;
    if (units == 1) return first;
    if (units >= 2 && units <= 4) return second;
    return third;
}
