/*
 * Passes refused edits to an error message and words the delete question by the record count.
 */
#include "QzGridFeedback.h"

#include <clientkit/QzFormEventHandler.h>
#include <coreui/QzDialogs.h>

void TQzGridFeedback::EditError(const QString& message) {
    ErrorMsg(message);
}

bool TQzGridFeedback::ConfirmDelete(int count) {
    return ConfirmMsg(count == 1 ? RSConfirmDataSetDelete : RSConfirmRecordsDelete);
}
