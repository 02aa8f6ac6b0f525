#pragma once
// Edit masks of column definitions and fields, in the platform's notation, as Qt input masks.
//
// The notation: "mask;keep;blank". In the mask L (letter) A (letter or digit) C (any character)
// 0 (digit) are required, l a c 9 optional; # is an optional digit or sign; > and < turn the
// following letters upper or lower case and <> stops that; \ makes the next character literal;
// ":" and "/" are the time and date separators of the format settings; "_" is a blank; "!" only
// trims blanks and is dropped; any other character is literal. "keep" 0 stores the text without
// its literal characters (anything else keeps them); "blank" is the character shown in empty
// places ("_" by default).

#include <QString>
#include <vector>

class TEditMask {
public:
    TEditMask() = default;
    explicit TEditMask(const QString& mask);

    bool IsEmpty() const noexcept { return m_inputMask.isEmpty(); }
    // For QLineEdit::setInputMask.
    const QString& InputMask() const noexcept { return m_inputMask; }
    bool KeepsLiterals() const noexcept { return m_keepLiterals; }
    QChar Blank() const noexcept { return m_blank; }
    // The value to store of a line edit's displayed text: without the blanks, and without the
    // literal characters unless the mask keeps them.
    QString Stored(const QString& displayText) const;

private:
    QString m_inputMask;
    std::vector<bool> m_literal; // per displayed position
    bool m_keepLiterals = true;
    QChar m_blank = QLatin1Char('_');
};
