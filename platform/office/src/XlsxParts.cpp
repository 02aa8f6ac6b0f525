/*
 * Helpers for reading workbook parts: they tell which cell formats show dates, convert ISO dates
 * into day numbers and unquote sheet names. ReadDateStyles combines the file's own format codes,
 * judged by IsDateFormatCode, with the built-in format numbers.
 */
#include "XlsxParts.h"

#include "XmlTree.h"

#include "office/OfficeErrors.h"

#include <variant/SysUtils.h>

#include <QXmlStreamReader>
#include <cmath>
#include <limits>
#include <map>

namespace {

// Built-in number formats that show dates or times.
bool IsBuiltInDateFormat(int id) {
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
}

} // namespace

// Looks for a date or time letter that is really part of the pattern. Quoted text and escaped
// characters do not count, so 0.00" d" is no date, while "dd.mm" is one at its first letter.
bool IsDateFormatCode(QStringView code) {
    bool quoted = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (c == u'"') {
            quoted = !quoted;
            continue;
        }
        if (quoted) continue;
        if (c == u'\\' || c == u'_' || c == u'*') {
            ++i; // the next character is shown as it is
            continue;
        }
        if (c == u'[') {
            const auto close = code.indexOf(u']', i);
            if (close < 0) return false;
            const QStringView inside = code.mid(i + 1, close - i - 1);
            // Elapsed hours, minutes or seconds are times; colours and conditions are not.
            if (!inside.isEmpty() && QStringView(u"hHmMsS").contains(inside[0])) return true;
            i = close;
            continue;
        }
        if (QStringView(u"dDmMyYhHsS").contains(c)) return true;
    }
    return false;
}

// The result is indexed by the position of a format within cellXfs, which is what a cell's style
// attribute refers to.
std::vector<bool> ReadDateStyles(const QByteArray& xml, const QString& part) {
    std::map<int, bool> customIsDate;
    std::vector<bool> styles;
    QXmlStreamReader r(xml);
    int depth = 0;
    // The same xf elements also occur in cellStyleXfs; counting those would shift all the indexes.
    bool inCellXfs = false;
    while (ReadNextChecked(r, depth, part)) {
        if (r.isEndElement() && r.name() == u"cellXfs") inCellXfs = false;
        if (!r.isStartElement()) continue;
        const auto a = r.attributes();
        if (r.name() == u"numFmt") {
            customIsDate[a.value(QLatin1String("numFmtId")).toInt()] =
                IsDateFormatCode(a.value(QLatin1String("formatCode")));
        } else if (r.name() == u"cellXfs") {
            inCellXfs = true;
        } else if (r.name() == u"xf" && inCellXfs) {
            if (styles.size() >= 65536) throw EOfficeError(QStringLiteral("часть %1: слишком много форматов").arg(part));
            const int id = a.value(QLatin1String("numFmtId")).toInt();
            const auto custom = customIsDate.find(id);
            // A code given in the file takes precedence over the built-in meaning of its number.
            styles.push_back(custom != customIsDate.end() ? custom->second : IsBuiltInDateFormat(id));
        }
    }
    return styles;
}

double IsoDateToSerial(const QString& text) {
    QDateTime value = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
    if (!value.isValid()) {
        // A time alone becomes a fraction of a day: "12:00:00" gives 43,200,000 / 86,400,000 =
        // 0.5.
        const QTime time = QTime::fromString(text.trimmed(), Qt::ISODateWithMs);
        if (!time.isValid()) return std::numeric_limits<double>::quiet_NaN();
        return time.msecsSinceStartOfDay() / 86400000.0;
    }
    // Rebuilt from date and time to drop a zone suffix, so the clock time stays as written.
    return QDateTimeToDateTime(QDateTime(value.date(), value.time()));
}

QString UnquoteSheetName(QStringView text) {
    if (text.size() >= 2 && text.startsWith(u'\'') && text.endsWith(u'\''))
        return text.mid(1, text.size() - 2).toString().replace(QLatin1String("''"), QLatin1String("'"));
    return text.toString();
}
