#pragma once
// The edit feedback of the data grid and tree list: refusals as the system's error messages, the
// delete question through the dialog service.

#include <widgets/DataEditing.h>

#include <QString>

inline const QString RSConfirmRecordsDelete = QStringLiteral("Удалить выделенные записи?");
inline const QString RSCustomizeColumns = QStringLiteral("Настройка колонок");

class TQzGridFeedback : public IDataEditFeedback {
public:
    void EditError(const QString& message) override;
    // "Удалить выбранную запись ?" for one record, RSConfirmRecordsDelete for several.
    bool ConfirmDelete(int count) override;
};
