/*
 * Turns text and names into pieces of SQL: values go in single quotes, names stay bare when plain
 * and otherwise go in double quotes.
 */
#include "srvcore/SqlQuoting.h"

#include <corelib/Strings.h>
#include <dataset/DBErrors.h>

#include <QStringList>

namespace {

bool IsPlainName(const QString& part) {
    if (part.isEmpty()) return false;
    if (!part.front().isLetter() && part.front() != u'_') return false;
    for (const QChar c : part)
        if (!c.isLetterOrNumber() && c != u'_') return false;
    return true;
}

// An empty part or a control character throws, and the message shows the whole name, not just the
// part.
QString QuotedPart(const QString& part, const QString& whole) {
    if (IsPlainName(part)) return part;
    bool bad = part.isEmpty();
    for (const QChar c : part)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) bad = true;
    if (bad) throw EDatabaseError(QStringLiteral("Недопустимое имя в тексте SQL: '%1'").arg(whole));
    return QuotedStr(part, u'"');
}

} // namespace

QString SqlQuotedString(const QString& text) {
    return QuotedStr(text, u'\'');
}

QString SqlQuotedName(const QString& name, bool qualified) {
    if (!qualified) return QuotedPart(name, name);
    // Each part is judged alone: dbo.Order Items becomes dbo."Order Items", while a..b throws for
    // its empty middle part.
    QStringList parts = name.split(u'.');
    for (QString& part : parts)
        part = QuotedPart(part, name);
    return parts.join(u'.');
}
