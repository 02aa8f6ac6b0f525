#pragma once
// Unit DBClientIntf: what the client data access, the server's ADO layer and the editors share
// about datasets and database connections: the driver families, the vocabulary of
// database-object data types with the Russian names the data dictionary shows, and three
// interfaces. Interface methods stand in their fixed slot order.

#include <variant/Guid.h>
#include <variant/TObject.h>
#include <variant/Variant.h>

#include <QString>
#include <QStringList>
#include <QStringView>
#include <array>
#include <cstdint>
#include <vector>

enum class TDBDriverFamily : std::uint8_t {
    dfUnknown, dfADO, dfDBExpress, dfBDE, dfInterbase, dfOracle, dfORVIKPro
};
enum class TDBModelingMode : std::uint8_t { mmNone, mmExternal, mmPersistent };
enum class TDBKind : std::uint8_t { bkExternal, bkPersistent };
enum class TDBODataType : std::uint8_t {
    dtInteger, dtString, dtGUID, dtDateTime, dtFloat, dtText, dtImage, dtComputed
};
enum class TDBOIntSubType : std::uint8_t { dtiInt32, dtiWord, dtiByte, dtiInt64, dtiBit };
enum class TDBOStrSubType : std::uint8_t { dtsVarChar, dtsFixedLength, dtsWideVarChar, dtsWideFixedLength };
enum class TDBOGUIDSubType : std::uint8_t { dtgNative, dtgSixStr, dtgSexStr };
enum class TDBODTSubType : std::uint8_t { dtdDateTime, dtdTimestamp, dtdDate, dtdTime };
enum class TDBOFloatSubType : std::uint8_t { dtfFloat, dtfReal, dtfNumeric, dtfCurrency, dtfMoney };
enum class TADOPacketType : std::uint8_t { ptADTG, ptXML, ptMarshal };
enum class TADOUpdatesMode : std::uint8_t { umDefault, umSQLScript };

// Identifier of a database-object data type: at most 20 characters.
using TDBOTypeID = QString;
inline constexpr int DBOTypeIDMaxLength = 20;

// Name tables, indexed by the ordinal of their enumeration. The limits in the comments are the
// widths of the places the names are stored in.
inline constexpr std::array<QStringView, 7> DBDriverFamilyNames = {
    u"(не определено)",
    u"Microsoft ActiveX Data Objects (ADO)",
    u"Borland DB Express",
    u"Borland Database Engine (BDE)",
    u"Interbase, Firebird, Yafill (FIB Plus)",
    u"Oracle",
    u"Базы данных ОРВИК-ПРО"};
// At most 20 characters each.
inline constexpr std::array<QStringView, 8> DBODataTypeNames = {
    u"Целое", u"Строка", u"Идентификатор", u"Дата/Время", u"Действительное", u"Текст", u"Рисунок",
    u"Вычисляемое"};
// At most 30 characters each.
inline constexpr std::array<QStringView, 5> DBOIntTypeNames = {
    u"двойное слово (32 бита)", u"слово (16 бит)", u"байт (8 бит)", u"счетверенное (64 бит)",
    u"логическое (1 бит)"};
// At most 40 characters each.
inline constexpr std::array<QStringView, 4> DBOStrTypeNames = {
    u"переменной длины", u"фиксированная длина", u"переменная (национальная)",
    u"фиксированная (национальная)"};
// At most 40 characters each.
inline constexpr std::array<QStringView, 3> DBOGUIDTypeNames = {
    u"глобальный уникальный идетификатор", u"глобальная уникальная строка",
    u"уникальная расширенная строка"};
// At most 20 characters each.
inline constexpr std::array<QStringView, 4> DBODTTypeNames = {u"дата и время", u"штамп времени", u"дата",
                                                              u"время"};
// At most 40 characters each.
inline constexpr std::array<QStringView, 5> DBOFloatTypeNames = {
    u"длинное", u"короткое", u"форматированное", u"деньги", u"деньги (короткий формат)"};

// A listener of the application-server connection. Components register with the connection
// broker, which calls them when the connection is made and when it is closed. Each answers a
// result code: 0 for success, another value when the handler failed.
class IConnectionHooker : public virtual IInterface {
public:
    static constexpr TGUID IID = TGUID::Parse("{58813B1C-1FC4-4A9F-9FAC-ACA609074BB1}");

    virtual int AppServerConnectEvent() = 0;
    virtual int AppServerDisconnectEvent() = 0;
};
inline constexpr TGUID IID_IConnectionHooker = IConnectionHooker::IID;

// A dataset as runners and editors handle it, whatever its kind.
class IDataSet : public virtual IInterface {
public:
    static constexpr TGUID IID = TGUID::Parse("{B1EF05EA-7772-4F73-A34D-9B712D88B3CA}");

    // The dataset's parameters in the wire form of TQzParams (QzParams.h).
    virtual Variant GetParams() = 0;
    virtual int GetChangeCount() = 0;
    virtual bool InEditMode() = 0;
    virtual bool LocateRecord(const QString& keyFields, const Variant& keyValues) = 0;
    virtual void CloneRecord() = 0;
    // Appends a copy of record `recNo` (0: the current one) without the fields named in
    // `exclude`; stays on the copy or returns to the starting record.
    virtual void CloneRecordEx(const std::vector<Variant>& exclude, int recNo, bool stayOnNew) = 0;
    virtual void SetCommand(const QString& commandText, int commandType) = 0;
};

// A database connection as editors and modules handle it, whatever its driver.
class IDBConnection : public virtual IInterface {
public:
    static constexpr TGUID IID = TGUID::Parse("{BF8FB110-A1FC-45EA-8D50-827EFE10BE36}");

    virtual QString GetDriverName() = 0;
    virtual TDBDriverFamily GetDriverFamily() = 0;
    virtual QString GetHint() = 0;
    virtual QString GetIniFileName() = 0;
    virtual void GetIniSectionList(QStringList& strings) = 0;
    virtual void SetIniSection(const QString& section) = 0;
    virtual QString GetIniSection() = 0;
    virtual QString GetConnectionString() = 0;
    virtual bool ExecuteScript(const QStringList& script, bool useTransaction, bool continueOnError) = 0;
    virtual void GetObjectList(QStringList& strings) = 0;
    virtual void GetObjectFieldList(const QString& objectName, QStringList& strings) = 0;
    // A data type code of the field (0 when the driver does not tell).
    virtual int GetFieldDataType(const QString& objectName, const QString& fieldName) = 0;
};
