#pragma once
// The decimal digits of a double as the platform's float formatting works on them:
// value = 0.d1d2d3... x 10^exponent, rounded to a number of significant digits.

#include <QByteArray>
#include <QChar>
#include <QString>

struct FloatDigits {
    bool negative = false;
    QByteArray digits;  // without trailing zeros; empty for zero
    int exponent = 0;

    bool IsZero() const { return digits.isEmpty(); }
    // Rounds half away from zero to the first `count` digits (0 or less keeps at most a carry).
    void RoundTo(int count);
    // The digit at position `index` (0 is the first digit), '0' outside the digits.
    char DigitAt(int index) const {
        return index >= 0 && index < digits.size() ? digits[index] : '0';
    }
    // Digits of the integer part ("" when below 1) and `decimals` digits of the fraction.
    QString IntegerPart() const;
    QString FractionPart(int decimals) const;

    static FloatDigits Of(double value, int precision);
};

// Inserts the thousand separator between groups of three digits.
QString GroupThousands(const QString& digits, QChar separator);
