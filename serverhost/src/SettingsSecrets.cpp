#include "SettingsSecrets.h"

#include <QHash>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace {

// Latin-1 keeps every byte as it is, whatever code page the file was written in.
QStringList LinesOf(const QByteArray& text) {
    return QString::fromLatin1(text).split(u'\n');
}

QByteArray TextOf(const QStringList& lines) {
    return lines.join(u'\n').toLatin1();
}

bool IsSecretKey(const QString& key) {
    return key.endsWith(QLatin1String("password"), Qt::CaseInsensitive) ||
           key.endsWith(QLatin1String("pwd"), Qt::CaseInsensitive);
}

// One line of an ini file, with its line end kept apart.
struct TIniLine {
    QString section; // set for a "[section]" line
    QString key;     // set for a key line ("key=value" or a bare "key")
    QString value;
    bool hasEquals = false;
    QString end; // "\r" or nothing
};

TIniLine ParseLine(const QString& raw) {
    TIniLine line;
    QString text = raw;
    if (text.endsWith(u'\r')) {
        text.chop(1);
        line.end = QStringLiteral("\r");
    }
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(u';') || trimmed.startsWith(u'#')) return line;
    if (trimmed.startsWith(u'[') && trimmed.endsWith(u']')) {
        line.section = trimmed.mid(1, trimmed.size() - 2).trimmed();
        return line;
    }
    const qsizetype equals = text.indexOf(u'=');
    line.hasEquals = equals >= 0;
    line.key = (equals < 0 ? text : text.left(equals)).trimmed();
    if (equals >= 0) line.value = text.mid(equals + 1);
    return line;
}

QString SectionKey(const QString& section, const QString& key) {
    return section.toLower() + u'\x1f' + key.toLower();
}

// The secret entries of a value, each as the span of its value.
struct TSpan {
    qsizetype start = 0;
    qsizetype length = 0;
};

bool IsPostgreSQL(const QString& value) {
    static const QRegularExpression postgres(QStringLiteral("provider\\s*=\\s*postgresql"),
                                             QRegularExpression::CaseInsensitiveOption);
    return value.contains(postgres);
}

std::vector<TSpan> SecretEntries(const QString& value) {
    static const QRegularExpression semicolonEntry(
        QStringLiteral("(?:^|;)\\s*(?:password|pwd)\\s*=\\s*(\"[^\"]*\"|'[^']*'|[^;]*)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression blankEntry(
        QStringLiteral("(?:^|[;\\s])(?:password|pwd)\\s*=\\s*('(?:[^'\\\\]|\\\\.)*'|[^;\\s]*)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpression& entry = IsPostgreSQL(value) ? blankEntry : semicolonEntry;
    std::vector<TSpan> spans;
    for (auto it = entry.globalMatch(value); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        spans.push_back({match.capturedStart(1), match.capturedLength(1)});
    }
    return spans;
}

// The blank value of a secret entry: a PostgreSQL string needs quotes, or the next entry would
// be read as the password.
QString BlankValue(const QString& value) {
    return IsPostgreSQL(value) ? QStringLiteral("''") : QString();
}

bool IsBlank(const QString& text) {
    return text.isEmpty() || text == QLatin1String("''") || text == QLatin1String("\"\"");
}

QString BlankEntries(const QString& value) {
    QString result = value;
    const std::vector<TSpan> spans = SecretEntries(value);
    for (auto it = spans.rbegin(); it != spans.rend(); ++it)
        result.replace(it->start, it->length, BlankValue(value));
    return result;
}

QString Rebuild(const TIniLine& line, const QString& value) {
    return line.key + u'=' + value + line.end;
}

} // namespace

QByteArray BlankSettingsSecrets(const QByteArray& text) {
    QStringList lines = LinesOf(text);
    for (QString& raw : lines) {
        const TIniLine line = ParseLine(raw);
        if (line.key.isEmpty() || !line.hasEquals) continue;
        if (IsSecretKey(line.key))
            raw = Rebuild(line, QString());
        else if (const QString blanked = BlankEntries(line.value); blanked != line.value)
            raw = Rebuild(line, blanked);
    }
    return TextOf(lines);
}

QByteArray KeepBlankSettingsSecrets(const QByteArray& incoming, const QByteArray& stored) {
    // The stored values by section and key (the first of a key), and the secret keys per section.
    QHash<QString, QString> storedValues;
    QHash<QString, QStringList> storedSecretKeys; // lower-case section -> keys in file order
    QString section;
    for (const QString& raw : LinesOf(stored)) {
        const TIniLine line = ParseLine(raw);
        if (!line.section.isNull()) {
            section = line.section;
            continue;
        }
        if (line.key.isEmpty() || !line.hasEquals) continue;
        const QString id = SectionKey(section, line.key);
        if (storedValues.contains(id)) continue;
        storedValues.insert(id, line.value);
        if (IsSecretKey(line.key)) storedSecretKeys[section.toLower()] << line.key;
    }

    QStringList result;
    QStringList seenKeys; // secret keys of the current section met in the incoming text
    section.clear();
    bool inSection = false;
    // Secret keys of the section just left that the incoming text dropped come back at its end.
    const auto closeSection = [&] {
        if (!inSection) return;
        // Before the blank lines that end the section.
        qsizetype at = result.size();
        while (at > 0 && result[at - 1].trimmed().isEmpty())
            --at;
        for (const QString& key : storedSecretKeys.value(section.toLower()))
            if (!seenKeys.contains(key, Qt::CaseInsensitive))
                result.insert(at++, key + u'=' + storedValues.value(SectionKey(section, key)));
        seenKeys.clear();
    };
    for (const QString& raw : LinesOf(incoming)) {
        const TIniLine line = ParseLine(raw);
        if (!line.section.isNull()) {
            closeSection();
            section = line.section;
            inSection = true;
            result << raw;
            continue;
        }
        if (line.key.isEmpty()) {
            result << raw;
            continue;
        }
        const QString id = SectionKey(section, line.key);
        if (IsSecretKey(line.key)) {
            seenKeys << line.key;
            if (line.value.trimmed().isEmpty() && storedValues.contains(id)) {
                result << Rebuild(line, storedValues.value(id));
                continue;
            }
            result << raw;
            continue;
        }
        const std::vector<TSpan> spans = SecretEntries(line.value);
        if (spans.empty() || !storedValues.contains(id)) {
            result << raw;
            continue;
        }
        const QString storedValue = storedValues.value(id);
        const std::vector<TSpan> storedSpans = SecretEntries(storedValue);
        QString value = line.value;
        for (std::size_t i = spans.size(); i-- > 0;)
            if (IsBlank(value.mid(spans[i].start, spans[i].length)) && i < storedSpans.size())
                value.replace(spans[i].start, spans[i].length,
                              storedValue.mid(storedSpans[i].start, storedSpans[i].length));
        result << Rebuild(line, value);
    }
    closeSection();
    return TextOf(result);
}
