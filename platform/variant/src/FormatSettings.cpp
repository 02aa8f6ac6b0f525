// The process-wide format settings and their Russian defaults.

#include "variant/SysUtils.h"

// Sets just the name lists; the other members keep what the class itself gives them. Month lists
// run from January and day lists from Sunday, and Invariant keeps the same order, so an index
// means the same name in both. Russian needs the genitive list because a month beside a day number
// changes its ending: Март, but 5 марта.
TFormatSettings::TFormatSettings()
    : ShortMonthNames{QStringLiteral("янв"), QStringLiteral("фев"), QStringLiteral("мар"), QStringLiteral("апр"),
                      QStringLiteral("май"), QStringLiteral("июн"), QStringLiteral("июл"), QStringLiteral("авг"),
                      QStringLiteral("сен"), QStringLiteral("окт"), QStringLiteral("ноя"), QStringLiteral("дек")},
      LongMonthNames{QStringLiteral("Январь"), QStringLiteral("Февраль"), QStringLiteral("Март"),
                     QStringLiteral("Апрель"), QStringLiteral("Май"), QStringLiteral("Июнь"),
                     QStringLiteral("Июль"), QStringLiteral("Август"), QStringLiteral("Сентябрь"),
                     QStringLiteral("Октябрь"), QStringLiteral("Ноябрь"), QStringLiteral("Декабрь")},
      LongMonthGenitiveNames{QStringLiteral("января"), QStringLiteral("февраля"), QStringLiteral("марта"),
                             QStringLiteral("апреля"), QStringLiteral("мая"), QStringLiteral("июня"),
                             QStringLiteral("июля"), QStringLiteral("августа"), QStringLiteral("сентября"),
                             QStringLiteral("октября"), QStringLiteral("ноября"), QStringLiteral("декабря")},
      ShortDayNames{QStringLiteral("Вс"), QStringLiteral("Пн"), QStringLiteral("Вт"), QStringLiteral("Ср"),
                    QStringLiteral("Чт"), QStringLiteral("Пт"), QStringLiteral("Сб")},
      LongDayNames{QStringLiteral("воскресенье"), QStringLiteral("понедельник"), QStringLiteral("вторник"),
                   QStringLiteral("среда"), QStringLiteral("четверг"), QStringLiteral("пятница"),
                   QStringLiteral("суббота")} {}

// Starts from a newly constructed object, not from FormatSettings(), so changes to the shared
// settings do not reach it. Members not assigned below, such as CurrencyDecimals, keep their
// constructed values; a new member that depends on language has to be set here too.
TFormatSettings TFormatSettings::Invariant() {
    TFormatSettings fs;
    fs.DecimalSeparator = QLatin1Char('.');
    fs.ThousandSeparator = QLatin1Char(',');
    fs.DateSeparator = QLatin1Char('-');
    fs.TimeSeparator = QLatin1Char(':');
    fs.ShortDateFormat = QStringLiteral("yyyy-mm-dd");
    fs.LongDateFormat = QStringLiteral("yyyy-mm-dd");
    // Minutes are written nn because mm already stands for the month in the date patterns.
    fs.ShortTimeFormat = QStringLiteral("hh:nn");
    fs.LongTimeFormat = QStringLiteral("hh:nn:ss");
    fs.TimeAMString = QStringLiteral("AM");
    fs.TimePMString = QStringLiteral("PM");
    // The generic currency sign, which names no particular currency.
    fs.CurrencyString = QStringLiteral("\u00A4");
    fs.CurrencyFormat = 0;
    fs.NegCurrFormat = 1;
    fs.ShortMonthNames = {QStringLiteral("Jan"), QStringLiteral("Feb"), QStringLiteral("Mar"), QStringLiteral("Apr"),
                          QStringLiteral("May"), QStringLiteral("Jun"), QStringLiteral("Jul"), QStringLiteral("Aug"),
                          QStringLiteral("Sep"), QStringLiteral("Oct"), QStringLiteral("Nov"), QStringLiteral("Dec")};
    fs.LongMonthNames = {QStringLiteral("January"), QStringLiteral("February"), QStringLiteral("March"),
                         QStringLiteral("April"), QStringLiteral("May"), QStringLiteral("June"),
                         QStringLiteral("July"), QStringLiteral("August"), QStringLiteral("September"),
                         QStringLiteral("October"), QStringLiteral("November"), QStringLiteral("December")};
    // English has no separate genitive form, and without the clear the Russian names from the
    // constructor would stay. Code that reads this list has to expect it empty.
    fs.LongMonthGenitiveNames.clear();
    fs.ShortDayNames = {QStringLiteral("Sun"), QStringLiteral("Mon"), QStringLiteral("Tue"), QStringLiteral("Wed"),
                        QStringLiteral("Thu"), QStringLiteral("Fri"), QStringLiteral("Sat")};
    fs.LongDayNames = {QStringLiteral("Sunday"), QStringLiteral("Monday"), QStringLiteral("Tuesday"),
                       QStringLiteral("Wednesday"), QStringLiteral("Thursday"), QStringLiteral("Friday"),
                       QStringLiteral("Saturday")};
    return fs;
}

// Returns the one shared object by reference, so a change made through it shows in later calls
// that use it; copy it to vary settings locally. The object is created on first use, and the
// language guards that creation against races but not later writes.
TFormatSettings& FormatSettings() {
    static TFormatSettings settings;
    return settings;
}
