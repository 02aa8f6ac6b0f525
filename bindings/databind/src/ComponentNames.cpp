/*
 * Turns a prefix and a node's name into a Latin identifier that is still free. The joined text is
 * transliterated character by character; then, while the caller's predicate reports the name as
 * taken, its trailing number is raised and the name tried again.
 */
#include "databind/ComponentNames.h"

namespace {

// The characters a blank or a Cyrillic capital stands for, at the same place of the row.
const QString kFrom = QString::fromUtf8(" ЁАБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ");
// Must stay as long as kFrom, since a position found there is the index here.
const QString kTo = QStringLiteral("_YABVGDEGZIYKLMNOPRSTUFHCCSSXYXEUJ");

bool IsLatinLetter(QChar c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

QString Transliterated(const QString& text) {
    static const QString fromLower = kFrom.toLower();
    static const QString toLower = kTo.toLower();
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        if (IsLatinLetter(c) || c == u'_') {
            result += c;
        } else if (c >= u'0' && c <= u'9') {
            // A digit cannot open the name, so a leading one becomes an underscore: "12" gives
            // "_2".
            result += result.isEmpty() ? QChar(u'_') : c;
        } else if (const qsizetype upper = kFrom.indexOf(c); upper >= 0) {
            result += kTo[upper];
        } else if (const qsizetype lower = fromLower.indexOf(c); lower >= 0) {
            result += toLower[lower];
        } else {
            result += u'X';
        }
    }
    return result;
}

// "ds" gives "ds2" and "ds9" gives "ds10"; digits too long for qulonglong are replaced by 2.
QString Next(const QString& name) {
    qsizetype digits = name.size();
    while (digits > 0 && name[digits - 1].isDigit())
        --digits;
    if (digits == name.size()) return name + u'2';
    bool ok = false;
    const qulonglong number = name.mid(digits).toULongLong(&ok);
    return name.left(digits) + QString::number(ok ? number + 1 : 2);
}

} // namespace

QString CreateComponentName(const QString& prefix, const QString& nodeName,
                            const std::function<bool(const QString&)>& taken) {
    QString name = Transliterated(prefix + nodeName);
    if (name.isEmpty()) name = QStringLiteral("_");
    while (taken && taken(name))
        name = Next(name);
    return name;
}
