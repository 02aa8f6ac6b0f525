/*
 * Turns a registry tree into the text form of a hive and back. The text is a header line, then
 * `[path]` lines, each followed by that key's values as `"name"=type:data`. Formatting walks the
 * tree depth first; parsing goes line by line, with the key of the latest `[path]` line as the
 * target for the values below it. The first bad line ends parsing and yields a message with its
 * number instead of a tree. An escape or value type added to one direction needs its match in the
 * other.
 */
#include "registry/HiveText.h"

#include <QList>
#include <QStringDecoder>
#include <cctype>

namespace {

const QByteArray Header = QByteArrayLiteral("VORNA registry hive 1");

void AppendQuoted(QByteArray& out, const QString& text) {
    out += '"';
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        const char16_t u = c.unicode();
        if (c.isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate()) {
            out += QStringView(text).mid(i, 2).toUtf8();
            ++i;
        } else if (u == '\\') {
            out += "\\\\";
        } else if (u == '"') {
            out += "\\\"";
        } else if (u == '\n') {
            out += "\\n";
        } else if (u == '\r') {
            out += "\\r";
        } else if (u == '\t') {
            out += "\\t";
        } else if (u < 0x20 || u == 0x7F || c.isSurrogate()) {
            out += "\\u" + QByteArray::number(u, 16).rightJustified(4, '0');
        } else {
            out += QStringView(&c, 1).toUtf8();
        }
    }
    out += '"';
}

void AppendValue(QByteArray& out, const QString& name, const RegValue& value) {
    AppendQuoted(out, name);
    switch (value.Type) {
    case rdString:
        out += "=string:";
        AppendQuoted(out, value.Text);
        break;
    case rdExpandString:
        out += "=expand:";
        AppendQuoted(out, value.Text);
        break;
    case rdInteger:
        out += "=dword:" + QByteArray::number(value.Number, 16).rightJustified(8, '0');
        break;
    case rdBinary:
        out += "=binary:" + value.Data.toHex();
        break;
    case rdUnknown:
        return;  // never stored
    }
    out += '\n';
}

// A key without values still gets its line, or it would be lost on reload. The top key, whose path
// is empty, is left out in that case; with values it is written as `[]`.
void AppendKey(QByteArray& out, const RegTree& key, const QString& path) {
    if (!path.isEmpty() || !key.Values.empty()) out += '[' + path.toUtf8() + "]\n";
    for (const auto& [name, value] : key.Values) AppendValue(out, name, value);
    for (const RegTree& sub : key.SubKeys)
        AppendKey(out, sub, path.isEmpty() ? sub.Name : path + u'\\' + sub.Name);
}

bool IsHexDigits(const QByteArray& text) {
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// Reads a quoted text starting at `pos` (the opening quote); `pos` ends after the closing quote.
std::optional<QString> ReadQuoted(const QByteArray& line, qsizetype& pos, QString& error) {
    if (pos >= line.size() || line[pos] != '"') {
        error = QStringLiteral("a quoted text expected");
        return std::nullopt;
    }
    ++pos;
    QString result;
    QByteArray run;  // raw UTF-8 bytes not yet decoded
    // Decodes the collected bytes together, since one character may take several. Stateless makes
    // a sequence cut off at the end of the run an error instead of holding it back for a next
    // call.
    auto flush = [&]() -> bool {
        if (run.isEmpty()) return true;
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString part = decoder(run);
        if (decoder.hasError()) return false;
        result += part;
        run.clear();
        return true;
    };
    while (pos < line.size()) {
        const char c = line[pos++];
        if (c == '"') {
            if (!flush()) break;
            return result;
        }
        // The cast matters where `char` is signed: UTF-8 bytes from 0x80 up would be negative and
        // pass for control characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            error = QStringLiteral("a control character inside a quoted text");
            return std::nullopt;
        }
        if (c != '\\') {
            run += c;
            continue;
        }
        // The bytes gathered so far must be appended before the escaped character, to keep the
        // order.
        if (!flush() || pos >= line.size()) break;
        const char e = line[pos++];
        switch (e) {
        case '\\': result += u'\\'; break;
        case '"': result += u'"'; break;
        case 'n': result += u'\n'; break;
        case 'r': result += u'\r'; break;
        case 't': result += u'\t'; break;
        case 'u': {
            const QByteArray digits = line.mid(pos, 4);
            if (digits.size() != 4 || !IsHexDigits(digits)) {
                error = QStringLiteral("a bad \\u escape");
                return std::nullopt;
            }
            // Appended as a bare UTF-16 unit, past the decoder, which is how a lone surrogate
            // survives the round trip.
            result += QChar(char16_t(digits.toUInt(nullptr, 16)));
            pos += 4;
            break;
        }
        default:
            error = QStringLiteral("an unknown escape");
            return std::nullopt;
        }
    }
    if (error.isEmpty()) error = QStringLiteral("a quoted text is not closed or not valid UTF-8");
    return std::nullopt;
}

// The first colon ends the type, so later colons in a quoted text do no harm: `string:"a:b"` has
// the type `string`.
std::optional<RegValue> ReadValueData(const QByteArray& line, qsizetype pos, QString& error) {
    const qsizetype colon = line.indexOf(':', pos);
    if (colon < 0) {
        error = QStringLiteral("a value type expected");
        return std::nullopt;
    }
    const QByteArray type = line.mid(pos, colon - pos);
    const QByteArray data = line.mid(colon + 1);
    qsizetype end = colon + 1;
    if (type == "string" || type == "expand") {
        auto text = ReadQuoted(line, end, error);
        if (!text) return std::nullopt;
        if (end != line.size()) {
            error = QStringLiteral("text after the value");
            return std::nullopt;
        }
        return type == "string" ? RegValue::String(*text) : RegValue::ExpandString(*text);
    }
    if (type == "dword") {
        // The digits are tested separately because `toUInt` in base 16 would also take a `0x`
        // prefix.
        if (data.size() != 8 || !IsHexDigits(data)) {
            error = QStringLiteral("a dword value needs 8 hexadecimal digits");
            return std::nullopt;
        }
        return RegValue::Integer(data.toUInt(nullptr, 16));
    }
    if (type == "binary") {
        // `fromHex` skips characters that are not digits instead of reporting them, so the check
        // comes first. No digits at all gives an empty binary.
        if (data.size() % 2 != 0 || !IsHexDigits(data)) {
            error = QStringLiteral("a binary value needs pairs of hexadecimal digits");
            return std::nullopt;
        }
        return RegValue::Binary(QByteArray::fromHex(data));
    }
    error = QStringLiteral("an unknown value type");
    return std::nullopt;
}

}  // namespace

QByteArray FormatHiveText(const RegTree& root) {
    QByteArray out = Header + '\n';
    AppendKey(out, root, QString());
    return out;
}

std::optional<RegTree> ParseHiveText(const QByteArray& text, QString* error) {
    RegTree root;
    // Points into the subkey vectors of `root` and is valid until the next insertion there, which
    // is why a key line starts over from `root`.
    RegTree* current = nullptr;
    bool headerSeen = false;
    int lineNo = 0;
    QString why;
    auto fail = [&]() -> std::optional<RegTree> {
        if (error) *error = QStringLiteral("line %1: %2").arg(lineNo).arg(why);
        return std::nullopt;
    };
    const QList<QByteArray> lines = text.split('\n');
    for (QByteArray line : lines) {
        ++lineNo;
        if (line.endsWith('\r')) line.chop(1);
        if (line.isEmpty() || line.startsWith(';')) continue;
        if (!headerSeen) {
            if (line != Header) {
                why = QStringLiteral("not a registry hive");
                return fail();
            }
            headerSeen = true;
            continue;
        }
        if (line.startsWith('[')) {
            if (!line.endsWith(']')) {
                why = QStringLiteral("a key line must end with \"]\"");
                return fail();
            }
            QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            const QString path = decoder(line.mid(1, line.size() - 2));
            const auto names = SplitRegKeyPath(path);
            // The error flag can be read here because the conversion to `path` has already run the
            // decoder. SplitRegKeyPath would accept a backslash at either end; a hive may not have
            // one.
            if (decoder.hasError() || !names || (path.startsWith(u'\\') || path.endsWith(u'\\'))) {
                why = QStringLiteral("a bad key path");
                return fail();
            }
            current = &root;
            for (const QString& name : *names) current = &current->AddSubKey(name);
            continue;
        }
        if (!current) {
            why = QStringLiteral("a value before any key");
            return fail();
        }
        qsizetype pos = 0;
        const auto name = ReadQuoted(line, pos, why);
        if (!name) return fail();
        if (pos >= line.size() || line[pos] != '=') {
            why = QStringLiteral("\"=\" expected after the value name");
            return fail();
        }
        const auto value = ReadValueData(line, pos + 1, why);
        if (!value) return fail();
        current->SetValue(*name, *value);
    }
    // Reached without a header when there were just blank or comment lines. Blank text is an empty
    // hive, while `; x` alone is refused.
    if (!headerSeen && !text.trimmed().isEmpty()) {
        why = QStringLiteral("not a registry hive");
        return fail();
    }
    return root;
}
