#pragma once
// How a result's column texts become values, chosen once per column.

#include "PlainDateTime.h"
#include "PlainNumbers.h"
#include "ValueCodec.h"
#include "sqldb/SqlColumn.h"

#include <variant/Utf8Text.h>
#include <variant/Variant.h>

#include <string_view>
#include <vector>

// The readers of a result's columns, chosen by their field types whenever the columns are typed
// (again when their types change). A column of date-times keeps the last day it read.
class TColumnTexts {
public:
    void Choose(const std::vector<TSqlColumn>& columns);
    // Whether the result has a column of that number.
    bool Has(int column) const { return unsigned(column) < m_columns.size(); }
    // Whether the column's texts are in the engine's own byte form, which its driver reads.
    bool IsBytes(int column) const { return m_columns[size_t(column)].read == TTextRead::Bytes; }
    // Whether the column's texts are its values as they stand, which Read decodes as UTF-8.
    bool IsString(int column) const { return m_columns[size_t(column)].read == TTextRead::String; }
    // The column's UTF-8 text of `size` bytes as Utf8TextToValue makes it; not for a Bytes column.
    Variant Read(int column, const char* text, int size) const {
        return ReadText(m_columns[size_t(column)], text, TSizedEnd{text + size}, [size] { return size; });
    }
    // The same for a text that ends at its first NUL, as libpq's do, whose size `sizeOf()` gives:
    // a number in the form engines send is read to the NUL without it.
    template <class SizeOf>
    Variant ReadNulEnded(int column, const char* text, SizeOf sizeOf) const {
        return ReadText(m_columns[size_t(column)], text, TNulEnd(), sizeOf);
    }

private:
    struct TColumn {
        TTextRead read;
        TFieldType type;
        mutable TLastDay lastDay;  // kept by reading, which changes no value read
    };
    template <class AtEnd, class SizeOf>
    static Variant ReadText(const TColumn& c, const char* text, AtEnd atEnd, SizeOf sizeOf) {
        switch (c.read) {
        case TTextRead::String: return Variant(Utf8Text(text, sizeOf()));
        case TTextRead::WholeNumber: {
            qint64 v;
            if (ReadPlainWholeNumber(text, atEnd, v)) return WholeNumberValue(c.type, v);
            break;
        }
        case TTextRead::Decimal: {
            qint64 scaled;
            if (ReadPlainDecimal(text, atEnd, scaled)) return Variant::FromCurrencyScaled(scaled);
            break;
        }
        case TTextRead::DateTime: {
            const int size = sizeOf();
            double dateTime;
            if (AsciiTextToDateTime(std::string_view(text, size_t(size)), dateTime, c.lastDay))
                return DateTimeValue(c.type, dateTime);
            return Utf8TextToValue(c.type, text, size);
        }
        case TTextRead::Bytes:
        case TTextRead::Typed: break;
        }
        return Utf8TextToValue(c.type, text, sizeOf());
    }

    std::vector<TColumn> m_columns;
};
