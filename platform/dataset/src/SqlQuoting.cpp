/*
 * Turns names and text into SQL tokens. A qualified name is split at its dots, each part is quoted
 * as needed, and an error cites the whole name.
 */
#include "dataset/SqlQuoting.h"

#include "dataset/DBErrors.h"

#include <QStringList>
#include <algorithm>

namespace {

bool IsControl(QChar c) {
    return c.unicode() < 0x20 || c.unicode() == 0x7F;
}

QString QuotedPart(const QString& part, const QString& whole, const TSqlNameQuoting& quoting) {
    const bool plain = IsPlainIdentifier(part);
    // An empty Quote means no quoting, so only plain names can pass then.
    if (plain && (!quoting.Always || quoting.Quote.isEmpty())) return part;
    if (part.isEmpty() || quoting.Quote.isEmpty() || std::any_of(part.begin(), part.end(), IsControl))
        throw EDatabaseError(QStringLiteral("Недопустимое имя в тексте SQL: '%1'").arg(whole));
    QString inner = part;
    // Doubling keeps an inner quote from ending the name: a"b becomes "a""b".
    inner.replace(quoting.Quote, quoting.Quote + quoting.Quote);
    return quoting.Quote + inner + quoting.Quote;
}

} // namespace

bool IsPlainIdentifier(const QString& name) {
    if (name.isEmpty()) return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        // A digit may not come first: A1 is plain, 1A is not. Letters of any alphabet count.
        if (!(c.isLetter() || c == u'_' || (i > 0 && c.isDigit()))) return false;
    }
    return true;
}

QString SqlQuotedString(const QString& text) {
    QString inner = text;
    inner.replace(u'\'', QStringLiteral("''"));
    return u'\'' + inner + u'\'';
}

QString SqlQuotedName(const QString& name, const TSqlNameQuoting& quoting) {
    if (!quoting.Qualified) return QuotedPart(name, name, quoting);
    QStringList parts = name.split(u'.');
    for (QString& part : parts)
        part = QuotedPart(part, name, quoting);
    return parts.join(u'.');
}
