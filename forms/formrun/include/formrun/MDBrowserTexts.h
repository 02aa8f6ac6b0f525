/*
 * Keeps the wording in inline constants, so all sources including it share one QString object per
 * text. Some are fragments or patterns that callers complete before display.
 */
#pragma once
// The browser window's texts shown to the user, and the server module its rows come from.

#include <QString>

inline const QString MDBrowserBusinessModule = QStringLiteral("MDBROWSER");
inline const QString RSMDBrowserEnterParams = QStringLiteral("Введите параметры");
inline const QString RSMDBrowserSaveChanges = QStringLiteral("Сохранить произведенные изменения?");
inline const QString RSMDBrowserDeleteMarked =
    QStringLiteral("Вы действительно хотите удалить отмеченные записи?");
// Starts with a colon to follow a caption: "X" becomes "X: Загрузка данных".
inline const QString RSMDBrowserLoadData = QStringLiteral(": Загрузка данных");
// The closing line break puts any appended reason on its own line.
inline const QString RSMDBrowserOpenError = QStringLiteral("Ошибка открытия документа.\n\r");
inline const QString RSMDBrowserSaveRefused = QStringLiteral("Изменения не сохранены.\n\r");
inline const QString RSMDBrowserNoNode = QStringLiteral("Узел \"%1\" не является таблицей");
inline const QString RSMDBrowserLoadAllRecords =
    QStringLiteral("Эта операция потребует загрузки всех записей. Продолжить?");

// %1 takes the dictionary's name through QString::arg; shown unfilled, the user would read a
// literal "%1".
inline const QString RSMDBrowserNoDictionary =
    QStringLiteral("Справочник \"%1\" не найден.\r\nПроверьте правильность настройки полей формы.");
