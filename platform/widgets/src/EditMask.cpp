/*
 * Translates an edit mask of up to three sections parted by ";" into a Qt input mask, and turns
 * the text an editor shows back into the value to store. While the constructor builds m_inputMask
 * it notes in m_literal, for each displayed position, whether a fixed character stands there.
 * Stored reads its text against those notes, so both must come from the same mask.
 */
#include "widgets/EditMask.h"

#include <variant/SysUtils.h>

namespace {

// Characters that mean something in a Qt input mask and must be escaped to stand for themselves.
bool IsQtMaskCharacter(QChar c) {
    return QStringLiteral("AaNnXx90Dd#HhBb><!\\;[]{}").contains(c);
}

} // namespace

TEditMask::TEditMask(const QString& mask) {
    // The sections: the mask, whether literals are kept, the blank. A ";" after "\" is literal.
    QString body;
    QStringList sections;
    for (qsizetype i = 0; i < mask.size(); ++i) {
        // The backslash stays in the section, because the second loop needs it to see that the
        // next character is literal.
        if (mask[i] == QLatin1Char('\\') && i + 1 < mask.size()) {
            body += mask[i];
            body += mask[++i];
        } else if (mask[i] == QLatin1Char(';')) {
            sections << body;
            body.clear();
        } else {
            body += mask[i];
        }
    }
    sections << body;
    const QString pattern = sections.value(0);
    if (pattern.isEmpty()) return;
    // Literals are dropped only if the second section is "0"; a missing section keeps them.
    m_keepLiterals = sections.size() < 2 || sections[1].trimmed() != QLatin1String("0");
    if (sections.size() >= 3 && !sections[2].isEmpty()) m_blank = sections[2][0];

    const auto literal = [this](QChar c) {
        // The escape adds no entry to m_literal, since Qt shows no position for it.
        if (IsQtMaskCharacter(c)) m_inputMask += QLatin1Char('\\');
        m_inputMask += c;
        m_literal.push_back(true);
    };
    const auto place = [this](char qt) {
        m_inputMask += QLatin1Char(qt);
        m_literal.push_back(false);
    };
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        switch (c.unicode()) {
        case '\\':
            if (i + 1 < pattern.size()) literal(pattern[++i]);
            break;
        case '<':
            if (i + 1 < pattern.size() && pattern[i + 1] == QLatin1Char('>')) {
                ++i;
                m_inputMask += QLatin1Char('!');
            } else {
                m_inputMask += QLatin1Char('<');
            }
            break;
        case '>':
            m_inputMask += QLatin1Char('>');
            break;
        case '!':
            break;
        case 'L':
            place('A');
            break;
        case 'l':
            place('a');
            break;
        case 'A':
            place('N');
            break;
        case 'a':
            place('n');
            break;
        case 'C':
            place('X');
            break;
        case 'c':
            place('x');
            break;
        // "0" and "9" swap: here "0" is a required digit, which Qt writes as "9".
        case '0':
            place('9');
            break;
        case '9':
            place('0');
            break;
        case '#':
            place('#');
            break;
        case ':':
            literal(FormatSettings().TimeSeparator);
            break;
        case '/':
            literal(FormatSettings().DateSeparator);
            break;
        case '_':
            literal(QLatin1Char(' '));
            break;
        default:
            literal(c);
            break;
        }
    }
    m_inputMask += QLatin1Char(';');
    m_inputMask += m_blank;
}

// With "00/00;0;_" and "." as date separator the input mask is "99.99;_", and "12.3_" is stored as
// "123"; with literals kept it is "12.3".
QString TEditMask::Stored(const QString& displayText) const {
    if (IsEmpty()) return displayText;
    QString result;
    bool typed = false; // nothing typed is an empty value, literals or not
    for (qsizetype i = 0; i < displayText.size(); ++i) {
        const bool isLiteral = std::size_t(i) < m_literal.size() && m_literal[std::size_t(i)];
        const QChar c = displayText[i];
        if (isLiteral) {
            if (m_keepLiterals) result += c;
        } else if (c != m_blank) {
            result += c;
            typed = true;
        }
    }
    // Without this an untouched "__.__" would be stored as ".".
    if (!typed) return QString();
    return m_keepLiterals ? result.trimmed() : result;
}
