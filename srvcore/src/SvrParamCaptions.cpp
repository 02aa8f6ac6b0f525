/*
 * Looks up the Russian caption of a session, client program or business module parameter by the
 * parameter's name. One table serves the three groups, so a name has a single caption wherever it
 * turns up. A name the table lacks comes back unchanged, which lets a caller pass names that have
 * no caption here.
 */
#include "srvcore/SvrParamCaptions.h"

#include <QHash>

// The match is exact and case-sensitive: "RoleName" gives "Роль", while "rolename" is not found
// and comes back as "rolename". An empty name gives an empty caption.
QString SvrParamCaption(const QString& name) {
    static const QHash<QString, QString> captions{
        // The session.
        {QStringLiteral("RDMID"), QStringLiteral("Номер сеанса")},
        {QStringLiteral("UserID"), QStringLiteral("Код пользователя")},
        {QStringLiteral("RoleID"), QStringLiteral("Код роли")},
        {QStringLiteral("EnterpriseID"), QStringLiteral("Код предприятия")},
        {QStringLiteral("RoleName"), QStringLiteral("Роль")},
        {QStringLiteral("EnterpriseName"), QStringLiteral("Предприятие")},
        {QStringLiteral("ConnectName"), QStringLiteral("Имя подключения")},
        {QStringLiteral("ConnectionType"), QStringLiteral("Тип подключения")},
        {QStringLiteral("CipherDataPackets"), QStringLiteral("Шифрование пакетов данных")},
        {QStringLiteral("CompressionDataPackets"), QStringLiteral("Сжатие пакетов данных")},
        {QStringLiteral("CipherFiles"), QStringLiteral("Шифрование файлов")},
        {QStringLiteral("CompressionFiles"), QStringLiteral("Сжатие файлов")},
        {QStringLiteral("LoginTime"), QStringLiteral("Время входа")},
        // The client program.
        {QStringLiteral("Title"), QStringLiteral("Программа")},
        {QStringLiteral("FileName"), QStringLiteral("Файл")},
        {QStringLiteral("InternalName"), QStringLiteral("Внутреннее имя")},
        {QStringLiteral("OriginalName"), QStringLiteral("Исходное имя файла")},
        {QStringLiteral("CompanyName"), QStringLiteral("Производитель")},
        {QStringLiteral("LanguageName"), QStringLiteral("Язык")},
        {QStringLiteral("LegalCopyright"), QStringLiteral("Авторские права")},
        {QStringLiteral("LegalTrademarks"), QStringLiteral("Товарные знаки")},
        {QStringLiteral("Description"), QStringLiteral("Описание")},
        {QStringLiteral("Comment"), QStringLiteral("Комментарий")},
        {QStringLiteral("MajorVersion"), QStringLiteral("Версия")},
        {QStringLiteral("MinorVersion"), QStringLiteral("Подверсия")},
        {QStringLiteral("ReleaseNumber"), QStringLiteral("Выпуск")},
        {QStringLiteral("BuildNumber"), QStringLiteral("Сборка")},
        {QStringLiteral("CompileTime"), QStringLiteral("Время сборки")},
        {QStringLiteral("Win32Platform"), QStringLiteral("Платформа")},
        {QStringLiteral("Win32MajorVersion"), QStringLiteral("Версия ядра системы")},
        {QStringLiteral("Win32MinorVersion"), QStringLiteral("Подверсия ядра системы")},
        {QStringLiteral("Win32BuildNumber"), QStringLiteral("Выпуск ядра системы")},
        {QStringLiteral("Win32CSDVersion"), QStringLiteral("Операционная система")},
        {QStringLiteral("StartTime"), QStringLiteral("Время запуска")},
        {QStringLiteral("ComputerName"), QStringLiteral("Компьютер")},
        // A business module.
        {QStringLiteral("Author"), QStringLiteral("Автор")},
        {QStringLiteral("Copyright"), QStringLiteral("Авторские права")},
        {QStringLiteral("Hint"), QStringLiteral("Подсказка")},
        {QStringLiteral("ClassName"), QStringLiteral("Класс")},
        {QStringLiteral("Language"), QStringLiteral("Язык сценариев")},
    };
    // The second argument is the fallback for a missing key, so a new parameter shows up under its
    // own name until an entry is added above.
    return captions.value(name, name);
}
