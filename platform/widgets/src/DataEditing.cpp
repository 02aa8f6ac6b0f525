/*
 * Limits the length of text typed into string fields and refuses longer text with an exception.
 */
#include "widgets/DataEditing.h"

#include <dataset/DBErrors.h>
#include <dataset/Fields.h>

#include <algorithm>

int TextLimit(const TField& field, int columnLimit) {
    if (!IsStringFieldType(field.DataType()) || field.DataType() == TFieldType::ftGuid) return 0;
    const int size = field.Size();
    // Zero means unlimited. The smaller positive limit wins: size 20 with column limit 10 gives
    // 10.
    return columnLimit > 0 && (size <= 0 || columnLimit < size) ? columnLimit : std::max(size, 0);
}

void CheckTextFits(const TField& field, int columnLimit, const QString& text) {
    const int limit = TextLimit(field, columnLimit);
    if (limit > 0 && text.size() > limit)
        throw EDatabaseError(
            QStringLiteral("Значение поля '%1' длиннее %2 знаков").arg(field.DisplayName()).arg(limit));
}
