/*
 * Reads SQL texts without a full parser and prepares them for running. ScanSQL walks a text once
 * and reports ":name" placeholders, "@name" server values and semicolons; the splitting, the
 * listing of placeholders and the replacing of server values are built on it, so they agree on
 * what counts as quoted or commented. MDParseParamsSQL also fills empty parameters with defaults
 * by type. MDExecuteBound runs one statement with its values bound by name.
 */
#include "formsvc/MDProvidersUtils.h"

#include <dataset/SqlQuoting.h>
#include <sqldb/SqlConnection.h>
#include <sqldb/SqlStatement.h>
#include <variant/SysUtils.h>

#include <functional>

namespace {

// A digit cannot start a name, so the ":30" in an unquoted 12:30 is no placeholder.
bool IsNameStart(QChar c) {
    return c.isLetter() || c == u'_';
}

bool IsNameChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_';
}

// What the pass meets outside quotes and comments.
enum class TMDToken { Placeholder, ServerValue, StatementEnd };

// One pass over `text`: `emit` hears of every placeholder, server value and statement end (with
// its position and length) and of nothing inside quotes, quoted names, comments or dollar-quoted
// bodies.
void ScanSQL(const QString& text, const std::function<void(TMDToken, qsizetype, qsizetype)>& emit) {
    const qsizetype n = text.size();
    qsizetype i = 0;
    // Starts with i on the opening quote and leaves it just after the closing one. In 'it''s' the
    // doubled quote in the middle does not end the text. Without a closing quote, i runs to the
    // end.
    auto skipQuoted = [&](QChar quote) {
        for (++i; i < n; ++i)
            if (text[i] == quote) {
                if (i + 1 < n && text[i + 1] == quote) {
                    ++i; // a doubled quote stands for itself
                    continue;
                }
                ++i;
                return;
            }
    };
    while (i < n) {
        const QChar c = text[i];
        if (c == u'\'' || c == u'"') {
            skipQuoted(c);
        } else if (c == u'[') {
            const qsizetype end = text.indexOf(u']', i + 1);
            i = end < 0 ? n : end + 1;
        } else if (c == u'-' && i + 1 < n && text[i + 1] == u'-') {
            const qsizetype end = text.indexOf(u'\n', i);
            i = end < 0 ? n : end + 1;
        } else if (c == u'/' && i + 1 < n && text[i + 1] == u'*') {
            const qsizetype end = text.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else if (c == u'$') {
            // A dollar-quoted body: $tag$ ... $tag$.
            qsizetype j = i + 1;
            // A digit ends the tag, so a parameter such as $1 opens no body and is passed over as
            // a plain character. For "$fn$" the tag is the whole "$fn$", and for "$$" it is "$$";
            // the search then looks for the same text again.
            while (j < n && IsNameChar(text[j]) && !text[j].isDigit())
                ++j;
            if (j < n && text[j] == u'$') {
                const QString tag = text.mid(i, j - i + 1);
                const qsizetype end = text.indexOf(tag, j + 1);
                i = end < 0 ? n : end + tag.size();
            } else {
                ++i;
            }
        } else if (c == u':' && i + 1 < n && text[i + 1] == u':') {
            i += 2; // a cast
        } else if ((c == u':' || c == u'@') && i + 1 < n && IsNameStart(text[i + 1]) &&
                   !(i > 0 && (IsNameChar(text[i - 1]) || text[i - 1] == u'@' || text[i - 1] == u':'))) {
            // A mark right after a name character or after another mark does not get here, so
            // "user@host" and "@@ROWCOUNT" yield no server value.
            qsizetype j = i + 1;
            while (j < n && IsNameChar(text[j]))
                ++j;
            // The length counts the mark as well, which is why the callers take the name from at +
            // 1 with length - 1.
            emit(c == u':' ? TMDToken::Placeholder : TMDToken::ServerValue, i, j - i);
            i = j;
        } else if (c == u';') {
            emit(TMDToken::StatementEnd, i, 1);
            ++i;
        } else {
            ++i;
        }
    }
}

// The C locale's digits and separators, whatever the process's format settings say.
const TFormatSettings& CFormat() {
    static const TFormatSettings settings = [] {
        TFormatSettings fs;
        fs.DecimalSeparator = u'.';
        fs.ThousandSeparator = u',';
        fs.DateSeparator = u'-';
        fs.TimeSeparator = u':';
        return fs;
    }();
    return settings;
}

bool IsEmptyValue(const TParam& param) {
    const Variant& v = param.Value();
    return v.IsEmptyOrNull() || param.AsString().isEmpty();
}

// Changes the parameter itself. Numbers default to 0, booleans to false, GUIDs to the null GUID as
// text, and other types to an empty text instead of Null.
void ApplyEmptyDefault(TParam& param, const QString& dateFormat) {
    const bool empty = IsEmptyValue(param);
    switch (param.DataType()) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftLargeint:
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
    case TFieldType::ftFMTBcd:
        if (empty) param.SetValue(Variant(0));
        break;
    case TFieldType::ftDate:
    case TFieldType::ftDateTime: {
        // Dates become text in the given format whether they were empty or not, and an empty one
        // becomes the present moment. The parameter's type changes to string with it.
        const double when = empty ? Now() : param.AsDateTime();
        param.SetDataType(TFieldType::ftString);
        param.SetAsString(FormatDateTime(dateFormat, when, CFormat()));
        break;
    }
    case TFieldType::ftBoolean:
        if (empty) param.SetAsBoolean(false);
        break;
    case TFieldType::ftGuid:
        if (empty) {
            param.SetDataType(TFieldType::ftString);
            param.SetAsString(MDNullGuidText);
        }
        break;
    default:
        if (empty) param.SetValue(Variant(QString()));
        break;
    }
}

QString ServerLiteral(const TParam& param) {
    switch (param.DataType()) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftLargeint:
        // Whole numbers go into the text bare; other types are quoted, so a user name becomes a
        // string literal.
        return QString::number(param.AsLargeInt());
    default:
        return SqlQuotedString(param.AsString());
    }
}

} // namespace

QString MDParseParamsSQL(const QString& sqlText, TParams* params, const QString& dateFormat,
                         const TParams* serverValues) {
    if (params)
        for (int i = 0; i < params->Count(); ++i) {
            TParam* param = params->Items(i);
            // This one parameter keeps its value as it came, even when empty.
            if (param->Name().compare(MDExecSQLParam, Qt::CaseInsensitive) != 0)
                ApplyEmptyDefault(*param, dateFormat);
        }
    if (!serverValues || serverValues->Count() == 0) return sqlText;
    QString result;
    qsizetype copied = 0;
    ScanSQL(sqlText, [&](TMDToken token, qsizetype at, qsizetype length) {
        if (token != TMDToken::ServerValue) return;
        const TParam* value = serverValues->FindParam(sqlText.mid(at + 1, length - 1));
        // A server value with an unknown name stays in the text as written.
        if (!value) return;
        // For "a = @OWNER" the mark is at 4 with length 6: the first four characters are copied,
        // the literal follows, and copying resumes at 10. Positions refer to the source text, so
        // the inserted literal is not scanned.
        result += QStringView(sqlText).mid(copied, at - copied);
        result += ServerLiteral(*value);
        copied = at + length;
    });
    result += QStringView(sqlText).mid(copied);
    return result;
}

QStringList MDSplitStatements(const QString& sqlText) {
    QStringList statements;
    qsizetype start = 0;
    auto add = [&](qsizetype end) {
        const QString statement = sqlText.mid(start, end - start).trimmed();
        // Blank pieces are dropped: "a;;b;" gives two statements.
        if (!statement.isEmpty()) statements << statement;
    };
    ScanSQL(sqlText, [&](TMDToken token, qsizetype at, qsizetype) {
        if (token != TMDToken::StatementEnd) return;
        add(at);
        start = at + 1;
    });
    // The last statement needs no semicolon after it.
    add(sqlText.size());
    return statements;
}

QStringList MDPlaceholderNames(const QString& sqlText) {
    QStringList names;
    ScanSQL(sqlText, [&](TMDToken token, qsizetype at, qsizetype length) {
        if (token != TMDToken::Placeholder) return;
        const QString name = sqlText.mid(at + 1, length - 1);
        // Names differing only in case count as one, and the first spelling is kept.
        if (!names.contains(name, Qt::CaseInsensitive)) names << name;
    });
    return names;
}

qint64 MDExecuteBound(TSqlConnection& connection, const QString& statement, const TParams& params) {
    TSqlStatement sql(connection, statement);
    for (int i = 0; i < sql.ParamCount(); ++i) {
        const TParam* param = params.FindParam(sql.ParamNames()[i]);
        // A name without a parameter, or with an empty value, is bound as Null and is no error.
        sql.SetParam(i, param && !param->Value().IsEmpty() ? param->Value() : Variant::Null());
    }
    return sql.Execute();
}
