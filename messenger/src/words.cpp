/*
 * Splits texts into words and chosen separators, each new text going in before the words already
 * held.
 */
#include "messenger/words.h"

void TWords::AddWords(const QString& s, const QString& delimiters) {
    int position = 0;
    QString word;
    const auto flush = [&] {
        if (word.isEmpty()) return;
        m_items.insert(position++, word);
        word.clear();
    };
    for (const QChar c : s) {
        if (!delimiters.contains(c)) {
            word += c;
            continue;
        }
        flush();
        // A separator is kept only when it is also a delimiter; otherwise it stays inside its
        // word.
        if (m_keepSeparators && m_separators.contains(c)) m_items.insert(position++, QString(c));
    }
    flush();
}
