/*
 * Turns a database's refusal of a change into a Russian sentence for the user. The native error
 * code picks the kind of refusal, patterns pull a column, limit or value out of the engine's
 * English message, and the statement's parameters supply the field's spelling and the value to
 * blame. A pattern that finds nothing leads to a more general wording, not to an error. Parameters
 * whose names begin with OLD_ identify the record; the others carry the values written. The
 * engine's full message goes to the log.
 */
#include "sqldb/SqlErrorText.h"

#include <QLoggingCategory>
#include <QRegularExpression>
#include <cmath>

namespace {

Q_LOGGING_CATEGORY(lcSqlDb, "vorna.sqldb")

enum class TRefusal { Other, Overflow, TooLong, Required, Duplicate, MissingReference, BadDate, Check };

const QLatin1String OldPrefix("OLD_");

// The parameters that carry values written (not those that found the row).
std::vector<const TParam*> Written(const TParams& params) {
    // The pointers are borrowed from params; nothing is copied.
    std::vector<const TParam*> out;
    for (int i = 0; i < params.Count(); ++i)
        if (!params[i]->Name().startsWith(OldPrefix, Qt::CaseInsensitive)) out.push_back(params[i]);
    return out;
}

// The field as the statement spells it, for a column the engine names (folded to lower case by
// PostgreSQL).
QString FieldNamed(const QString& column, const TParams& params) {
    // OLD_ parameters are searched too, without their prefix: column name finds OLD_Name and gives
    // Name. A composite key such as "a, b" matches none and is returned as the engine wrote it.
    if (column.isEmpty()) return column;
    for (int i = 0; i < params.Count(); ++i) {
        QString name = params[i]->Name();
        if (name.startsWith(OldPrefix, Qt::CaseInsensitive)) name = name.mid(OldPrefix.size());
        if (name.compare(column, Qt::CaseInsensitive) == 0) return name;
    }
    return column;
}

// Gives the first group of the pattern; an empty result means the message did not tell, and
// callers test for that.
QString Captured(const QString& text, const QString& pattern) {
    const QRegularExpressionMatch m = QRegularExpression(pattern).match(text);
    return m.hasMatch() ? m.captured(1) : QString();
}

// One function serves both engines because the codes cannot collide: an SQLSTATE has five
// characters, the SQLite codes here three or four digits.
TRefusal Classify(const QString& code) {
    // PostgreSQL's SQLSTATE
    if (code == QLatin1String("22003")) return TRefusal::Overflow;
    if (code == QLatin1String("22001")) return TRefusal::TooLong;
    if (code == QLatin1String("23502")) return TRefusal::Required;
    if (code == QLatin1String("23505")) return TRefusal::Duplicate;
    if (code == QLatin1String("23503")) return TRefusal::MissingReference;
    if (code == QLatin1String("22007") || code == QLatin1String("22008")) return TRefusal::BadDate;
    if (code == QLatin1String("23514")) return TRefusal::Check;
    // SQLite's extended result codes
    if (code == QLatin1String("1299")) return TRefusal::Required;
    // An extended code is 19, a constraint, plus 256 times its kind: 2067 = 19 + 8 * 256 is a
    // unique index, 1555 = 19 + 6 * 256 a primary key. A bare 19 falls to Other.
    if (code == QLatin1String("2067") || code == QLatin1String("1555")) return TRefusal::Duplicate;
    if (code == QLatin1String("787")) return TRefusal::MissingReference;
    if (code == QLatin1String("275")) return TRefusal::Check;
    return TRefusal::Other;
}

QString Quoted(const QString& field) {
    return QStringLiteral("«%1»").arg(field);
}

// The parameter written holds the OLD_ values as well: Written drops them where a value is to be
// blamed, while FieldNamed uses them for spelling.
QString RefusalText(const ESqlError& error, const TParams& written) {
    const QString& engine = error.Message();
    qCWarning(lcSqlDb).noquote()
        << QStringLiteral("База данных отклонила изменение (%1): %2").arg(error.NativeError(), engine);
    TRefusal refusal = Classify(error.NativeError());
    switch (refusal) {
    case TRefusal::Overflow: {
        // "… must round to an absolute value less than 10^10": the first value that does not.
        const QString power = Captured(engine, QStringLiteral("less than 10\\^(\\d+)"));
        // A limit of 0 means the message gave none, as when an integer column overflows.
        const double limit = power.isEmpty() ? 0 : std::pow(10.0, power.toInt());
        const TParam* worst = nullptr;
        for (const TParam* p : Written(written)) {
            if (!p->Value().IsNumeric()) continue;
            const double v = std::fabs(p->Value().ToDouble());
            // With a limit the first value to reach it is blamed: for 10^3, 1500 and not 12.
            // Without one it is the largest by magnitude: of 12, -40 and 7, -40.
            if (limit > 0 ? v >= limit : (!worst || v > std::fabs(worst->Value().ToDouble()))) {
                worst = p;
                if (limit > 0) break;
            }
        }
        // The power is also the number of digits allowed before the decimal point: below 10^10
        // means at most 10.
        const QString digits =
            power.isEmpty() ? QString() : QStringLiteral(" (не больше %1 цифр до запятой)").arg(power);
        return worst ? QStringLiteral("значение %1 поля %2 слишком велико%3")
                           .arg(worst->Value().ToString(), Quoted(worst->Name()), digits)
                     : QStringLiteral("числовое значение слишком велико%1").arg(digits);
    }
    case TRefusal::TooLong: {
        // From "character varying(50)" this takes 50; the first longer text is blamed, and if none
        // is longer the size alone is told.
        const QString size = Captured(engine, QStringLiteral("\\((\\d+)\\)"));
        for (const TParam* p : Written(written))
            if (!size.isEmpty() && p->Value().IsString() && p->Value().ToString().size() > size.toInt())
                return QStringLiteral("текст поля %1 длиннее %2 знаков").arg(Quoted(p->Name()), size);
        return size.isEmpty() ? QStringLiteral("текст длиннее, чем допускает поле")
                              : QStringLiteral("текст длиннее %1 знаков, которые допускает поле").arg(size);
    }
    case TRefusal::Required: {
        QString column = Captured(engine, QStringLiteral("column \"([^\"]+)\""));
        // SQLite writes table and column, as in "NOT NULL constraint failed: person.name", which
        // gives name.
        if (column.isEmpty())
            column = Captured(engine, QStringLiteral("NOT NULL constraint failed: [^.]+\\.(\\S+)"));
        return column.isEmpty()
                   ? QStringLiteral("не заполнено обязательное поле")
                   : QStringLiteral("поле %1 должно быть заполнено").arg(Quoted(FieldNamed(column, written)));
    }
    case TRefusal::Duplicate: {
        QString column = Captured(engine, QStringLiteral("Key \\(([^)]+)\\)="));
        if (column.isEmpty()) column = Captured(engine, QStringLiteral("constraint failed: [^.]+\\.(\\S+)"));
        return column.isEmpty() ? QStringLiteral("такая запись уже есть")
                                : QStringLiteral("запись с таким значением поля %1 уже есть")
                                      .arg(Quoted(FieldNamed(column, written)));
    }
    case TRefusal::MissingReference: {
        // This test must come first: here the Key part names the column of the row being
        // referenced, and the code below would report it as a reference to a missing record.
        if (engine.contains(QLatin1String("still referenced"))) {
            const QString table = Captured(engine, QStringLiteral("referenced from table \"([^\"]+)\""));
            return table.isEmpty()
                       ? QStringLiteral("на запись ссылаются другие данные, ее нельзя удалить")
                       : QStringLiteral("на запись ссылаются данные таблицы %1, ее нельзя удалить")
                             .arg(Quoted(table));
        }
        const QString column = Captured(engine, QStringLiteral("Key \\(([^)]+)\\)="));
        // SQLite's message names no column and does not tell the two cases apart, so this wording
        // covers both.
        return column.isEmpty()
                   ? QStringLiteral(
                         "значение ссылается на запись, которой нет, или на запись ссылаются другие данные")
                   : QStringLiteral("значение поля %1 ссылается на запись, которой нет")
                         .arg(Quoted(FieldNamed(column, written)));
    }
    case TRefusal::BadDate: {
        const QString value = Captured(engine, QStringLiteral("\"([^\"]*)\""));
        // The field is named only if its value reads exactly as the engine quoted it; otherwise
        // the date is told alone.
        for (const TParam* p : Written(written))
            if (!value.isEmpty() && p->Value().ToString() == value)
                return QStringLiteral("в поле %1 несуществующая дата «%2»").arg(Quoted(p->Name()), value);
        return value.isEmpty() ? QStringLiteral("несуществующая дата")
                               : QStringLiteral("несуществующая дата «%1»").arg(value);
    }
    case TRefusal::Check: {
        // The quoted name is PostgreSQL's form; SQLite does not quote it and gets the general
        // wording.
        const QString rule = Captured(engine, QStringLiteral("constraint \"([^\"]+)\""));
        return rule.isEmpty() ? QStringLiteral("значение не прошло проверку базы данных")
                              : QStringLiteral("значение не прошло проверку %1").arg(Quoted(rule));
    }
    case TRefusal::Other:
        break;
    }
    return QStringLiteral("база данных отклонила изменение (подробности в журнале сервера)");
}

// The record the change was for, by the first value that found it: "Запись ID = 4: ", or
// "Новая запись: " for an insert.
QString RecordText(const TParams& params) {
    for (int i = 0; i < params.Count(); ++i) {
        const TParam* p = params[i];
        if (!p->Name().startsWith(OldPrefix, Qt::CaseInsensitive)) continue;
        // A null key is told by a word, or the text would have nothing after the equals sign.
        const QString value = p->Value().IsEmptyOrNull() ? QStringLiteral("пусто") : VarToStr(p->Value());
        return QStringLiteral("Запись %1 = %2: ").arg(p->Name().mid(OldPrefix.size()), value);
    }
    return QStringLiteral("Новая запись: ");
}

} // namespace

// An outage says nothing about the record, so its ready text is returned alone and nothing is
// logged here.
QString SqlChangeErrorText(const ESqlError& error, const TParams& written) {
    if (error.Outage()) return error.Message();
    return RecordText(written) + RefusalText(error, written);
}
