#pragma once
// How a result's column texts become values, chosen once per column.

#include "PlainDateTime.h"
#include "PlainNumbers.h"
#include "ValueCodec.h"
#include "sqldb/SqlColumn.h"

#include <variant/TextBlocks.h>
#include <variant/Utf8Text.h>
#include <variant/Variant.h>

#include <memory>
#include <string_view>
#include <vector>

// Who holds the strings a reading makes: the caller that keeps a row's values (a store), whose
// short texts share blocks of string memory, or the columns, which hand out copies and make the
// next text in the same memory once the caller has dropped its copy (a caller that reads a value
// at a time).
enum class TStringHolder { Caller, Column };

// The readers of a result's columns, chosen by their field types whenever the columns are typed
// (again when their types change). A column of date-times keeps the last day it read, a column of
// texts the last string it made for a TStringHolder::Column reading: reading changes what the
// columns keep, behind const, and so belongs to the one thread that uses the cursor (SqlCursor).
class TColumnTexts {
public:
    void Choose(const std::vector<TSqlColumn>& columns);
    // Frees the strings the columns keep, and lets go of the block of texts read for callers.
    void DropKeptTexts();
    // Whether the result has a column of that number.
    bool Has(int column) const { return unsigned(column) < m_columns.size(); }
    // Whether the column's texts are in the engine's own byte form, which its driver reads.
    bool IsBytes(int column) const { return m_columns[size_t(column)].read == TTextRead::Bytes; }
    // Whether the column's texts are its values as they stand, which Read decodes as UTF-8.
    bool IsString(int column) const { return m_columns[size_t(column)].read == TTextRead::String; }
    // The column's UTF-8 text of `size` bytes as Utf8TextToValue makes it; not for a Bytes column.
    template <TStringHolder holder> Variant Read(int column, const char* text, int size) const {
        return ReadText<holder>(column, text, TSizedEnd{text + size}, [size] { return size; });
    }
    // The same for a text that ends at its first NUL, as libpq's do, whose size `sizeOf()` gives:
    // a number in the form engines send is read to the NUL without it.
    template <TStringHolder holder, class SizeOf>
    Variant ReadNulEnded(int column, const char* text, SizeOf sizeOf) const {
        return ReadText<holder>(column, text, TNulEnd(), sizeOf);
    }

private:
    struct TColumn {
        TTextRead read;
        TFieldType type;
        mutable TLastDay lastDay;  // kept by reading, which changes no value read
    };
    template <TStringHolder holder, class AtEnd, class SizeOf>
    Variant ReadText(int column, const char* text, AtEnd atEnd, SizeOf sizeOf) const {
        const TColumn& c = m_columns[size_t(column)];
        switch (c.read) {
        case TTextRead::String:
            if constexpr (holder == TStringHolder::Column) {
                if (!m_keptTexts) m_keptTexts = std::make_unique<TKeptText[]>(m_columns.size());
                return Variant(m_keptTexts[size_t(column)].Read(text, sizeOf()));
            } else {
                return Variant(m_callerTexts.Text(text, sizeOf()));
            }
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
    // By column, kept by reading as a column's last day is. Apart from the columns' readers,
    // which every reading goes through, and made on the first reading that keeps a text: a
    // cursor whose texts all go to a store carries one empty pointer for them.
    mutable std::unique_ptr<TKeptText[]> m_keptTexts;
    mutable TTextBlocks m_callerTexts;
};
