/*
 * Picks a reader for each column by its field type and frees strings kept from earlier readings.
 */
#include "ColumnTexts.h"

void TColumnTexts::Choose(const std::vector<TSqlColumn>& columns) {
    m_columns.clear();
    m_columns.reserve(columns.size());
    for (const TSqlColumn& c : columns) m_columns.push_back({TextReadOf(c.DataType), c.DataType, TLastDay()});
    // ReadText sizes this array by the column count and only when it is null, so it cannot outlive
    // the old columns.
    m_keptTexts.reset();
    m_callerTexts.Release();
}

void TColumnTexts::DropKeptTexts() {
    m_keptTexts.reset();
    m_callerTexts.Release();
}
