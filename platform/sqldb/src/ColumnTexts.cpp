#include "ColumnTexts.h"

#include <string_view>

void TColumnTexts::Choose(const std::vector<TSqlColumn>& columns) {
    m_columns.clear();
    m_columns.reserve(columns.size());
    for (const TSqlColumn& c : columns) m_columns.push_back({TextReadOf(c.DataType), c.DataType, TLastDay()});
}

Variant TColumnTexts::ReadDateTime(const TColumn& column, const char* text, int size) {
    double dateTime;
    if (AsciiTextToDateTime(std::string_view(text, size_t(size)), dateTime, column.lastDay))
        return DateTimeValue(column.type, dateTime);
    return Utf8TextToValue(column.type, text, size);
}
