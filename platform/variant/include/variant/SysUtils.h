#pragma once
// The platform's text and date-time conversions: the process-wide format settings, number and
// date-time formatting and parsing, and Format with the platform's format specifiers.
//
// Date-times are doubles of days since 1899-12-30 (the fraction is the time of day), as on the
// wire and in stored formats; QDateTime only at the edges.

#include "variant/Variant.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <vector>

// Locale-dependent formats. The defaults are the Russian conventions the system's users expect;
// the "Formats" section of a settings ini file overrides them at start-up. Set them before
// threads start: readers take no lock.
struct TFormatSettings {
    QChar DecimalSeparator = QLatin1Char(',');
    QChar ThousandSeparator = QChar(0x00A0);
    QChar DateSeparator = QLatin1Char('.');
    QChar TimeSeparator = QLatin1Char(':');
    QString ShortDateFormat = QStringLiteral("dd.mm.yyyy");
    QString LongDateFormat = QStringLiteral("d mmmm yyyy 'г.'");
    QString ShortTimeFormat = QStringLiteral("h:nn");
    QString LongTimeFormat = QStringLiteral("h:nn:ss");
    QString TimeAMString;
    QString TimePMString;
    QString CurrencyString = QStringLiteral("р.");
    int CurrencyFormat = 1;   // 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $"
    int NegCurrFormat = 5;    // the platform's 0..15 patterns
    int CurrencyDecimals = 2;
    int TwoDigitYearCenturyWindow = 50;
    QStringList ShortMonthNames;  // 12 each; filled by the constructor
    QStringList LongMonthNames;
    // Month names as they read after a day number ("13 декабря"): "mmmm" uses them when a day
    // specifier comes before it in the format; empty means LongMonthNames.
    QStringList LongMonthGenitiveNames;
    QStringList ShortDayNames;    // 7 each, Sunday first
    QStringList LongDayNames;

    TFormatSettings();
    // Settings with '.' as the decimal separator and ISO dates, for stored formats.
    static TFormatSettings Invariant();
};

TFormatSettings& FormatSettings();

enum class TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

// Numbers.
QString IntToStr(qint64 value);
QString IntToHex(qint64 value, int digits);
// Integers: decimal with an optional sign, or hexadecimal after '$' or "0x".
bool TryStrToInt64(const QString& text, qint64& value);
bool TryStrToInt(const QString& text, int& value);
qint64 StrToInt64(const QString& text);  // EConvertError "'%s' is not a valid integer value"
int StrToInt(const QString& text);
int StrToIntDef(const QString& text, int def);
// The general form with 15 significant digits ("1,5", "1E20", "1,5E-7").
QString FloatToStr(double value, const TFormatSettings& fs = FormatSettings());
QString FloatToStrF(double value, TFloatFormat format, int precision, int digits,
                    const TFormatSettings& fs = FormatSettings());
// Picture formats "0", "#", ".", ",", "E+", "E-", quoted text and ";" sections.
QString FormatFloat(const QString& format, double value, const TFormatSettings& fs = FormatSettings());
QString CurrToStr(qint64 scaled, const TFormatSettings& fs = FormatSettings());
// Accepts the settings' decimal separator and '.', an optional exponent, surrounding blanks.
bool TryStrToFloat(const QString& text, double& value, const TFormatSettings& fs = FormatSettings());
double StrToFloat(const QString& text, const TFormatSettings& fs = FormatSettings());  // EConvertError
double StrToFloatDef(const QString& text, double def, const TFormatSettings& fs = FormatSettings());

// Date-times.
double EncodeDate(int year, int month, int day);                // EConvertError on a bad date
double EncodeTime(int hour, int minute, int second, int msec);  // EConvertError on a bad time
bool TryEncodeDate(int year, int month, int day, double& result);
bool TryEncodeTime(int hour, int minute, int second, int msec, double& result);
void DecodeDate(double dateTime, int& year, int& month, int& day);
void DecodeTime(double dateTime, int& hour, int& minute, int& second, int& msec);
int DayOfWeek(double dateTime);  // 1 = Sunday
bool IsLeapYear(int year);
double Now();
double Date();
double Time();
QDateTime DateTimeToQDateTime(double dateTime);  // local time
double QDateTimeToDateTime(const QDateTime& value);
// Specifiers: c d dd ddd dddd ddddd dddddd e m mm mmm mmmm yy yyyy h hh n nn s ss z zzz t tt
// am/pm a/p ampm / : and quoted text; "m" after "h" means minutes.
QString FormatDateTime(const QString& format, double dateTime, const TFormatSettings& fs = FormatSettings());
QString DateToStr(double dateTime, const TFormatSettings& fs = FormatSettings());
QString TimeToStr(double dateTime, const TFormatSettings& fs = FormatSettings());
// The date alone at midnight, the time alone on day 0, else both.
QString DateTimeToStr(double dateTime, const TFormatSettings& fs = FormatSettings());
// Parse in the order of the short date format's fields; EConvertError
// "'%s' is not a valid date" / "... time" / "... date and time".
bool TryStrToDate(const QString& text, double& value, const TFormatSettings& fs = FormatSettings());
bool TryStrToTime(const QString& text, double& value, const TFormatSettings& fs = FormatSettings());
bool TryStrToDateTime(const QString& text, double& value, const TFormatSettings& fs = FormatSettings());
double StrToDate(const QString& text, const TFormatSettings& fs = FormatSettings());
double StrToTime(const QString& text, const TFormatSettings& fs = FormatSettings());
double StrToDateTime(const QString& text, const TFormatSettings& fs = FormatSettings());

// Format with the platform's specifiers: "%" [index ":"] ["-"] [width] ["." precision] type,
// types d u e f g n m p s x (either case) and "%%"; '*' takes width or precision from the
// arguments. A mismatch raises EConvertError "Format '%s' invalid or incompatible with argument".
QString Format(const QString& format, const std::vector<Variant>& args,
               const TFormatSettings& fs = FormatSettings());
