#pragma once
// Unit QzADOProvider: the provider of business modules whose dataset is an ADO dataset. Instead
// of a data packet it ships the dataset's recordset, in one of three packet types, and takes a
// client's changes back as a changed recordset or, from an administrator, as a change script.
//
// The exchange (AS_GetRecords, AS_ApplyUpdates):
//   request owner data  [[record count, MaxRecords, structure only], [type, name, size, size, 0]
//                        per field of the client's cached copy]; when the cached copy has the
//                        dataset's record count and fields, no data is sent (cache match)
//   reply owner data    15 elements: inspect option, packet type, cache match, options, updates
//                        mode, the insert, update and delete templates, the short date format of
//                        the connection, the server's short time, long date and long time formats
//                        and decimal separator, the display labels and the hint
//   data packet         the recordset's binary form (ptADTG), XML form (ptXML) or marshalled form
//                        (ptMarshal, and every structure-only request); Empty on a cache match
//   change packet       a changed recordset in any of those forms, or (umSQLScript) the 4-byte
//                        little-endian length of a script text followed by its zlib stream
//
// Changes are never applied as the client wrote them. The rows of a changed recordset become a
// change set (row kind, new values, the values the row was read with) that the provider's own
// resolver applies: its statements (or the InsertSQL / UpdateSQL / DeleteSQL templates) with
// bound parameters, the weight rule on every update and delete, its options and the dataset's own
// key. A row that fails is reported: the other rows follow MaxErrors as in every provider, and
// the call raises EQzADOApplyError with the count and the error packet, so that a client never
// takes a refused change for a saved one. A change script is raw SQL: it runs only for a session
// whose user the server's administrator check accepts (SetQzADOAdminCheck); the user is the one
// the session stamped into the provider (UIDValue), never anything the client sent.
//
// Nothing is written to files on the way: packets are built and read in memory.

#include <adokit/QzADODataSet.h>
#include <dataset/DBErrors.h>
#include <srvcore/QzProvider.h>
#include <srvcore/ServerIntf.h>

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class TCustomIniFile;

enum class TQzADOPacketType : std::uint8_t { ptADTG, ptXML, ptMarshal };
enum class TQzADOUpdatesMode : std::uint8_t { umDefault, umSQLScript };

// May inspect, change or refuse (allow := false) a change script before it runs.
using TSQLScriptExecuteEvent = std::function<void(TObject* sender, QStringList& sql, bool& allow)>;

// Whether the user of a session is an administrator; the server installs its security store's
// answer. Until one is installed no change script runs.
using TQzADOAdminCheck = std::function<bool(const TGUID& userID)>;
void SetQzADOAdminCheck(TQzADOAdminCheck check);

// Rows of a changed recordset that the provider could not apply.
class EQzADOApplyError : public EDatabaseError {
public:
    EQzADOApplyError(const QString& message, int errorCount, Variant errors)
        : EDatabaseError(message), m_errorCount(errorCount), m_errors(std::move(errors)) {}
    QString ClassName() const override { return QStringLiteral("EQzADOApplyError"); }
    int ErrorCount() const noexcept { return m_errorCount; }
    // The error packet (TDataPacket of kind pkErrors): the refused rows and their messages.
    const Variant& Errors() const noexcept { return m_errors; }

private:
    int m_errorCount;
    Variant m_errors;
};

class TQzADOProvider : public TQzProvider {
    VORNA_PERSISTENT(TQzADOProvider)

    explicit TQzADOProvider(TComponent* owner = nullptr);
    TQzADOProvider(TComponent* owner, const TGUID& guid);
    ~TQzADOProvider() override;

    // The dataset as an ADO dataset; nullptr when none is set or it is of another kind.
    TCustomQzADODataSet* DataSet() const;
    TQzADOPacketType PacketType() const noexcept { return m_packetType; }
    void SetPacketType(TQzADOPacketType type) { m_packetType = type; }
    TQzADOUpdatesMode UpdatesMode() const noexcept { return m_updatesMode; }
    void SetUpdatesMode(TQzADOUpdatesMode mode) { m_updatesMode = mode; }
    TSQLScriptExecuteEvent OnScriptExecute;

    // What the current records request carried and found.
    const Variant& RequestOwnerData() const noexcept { return m_requestOwnerData; }
    bool StructureOnly() const noexcept { return m_structureOnly; }
    bool CacheMatch() const noexcept { return m_cacheMatch; }
    const Variant& DisplayLabels() const noexcept { return m_displayLabels; }

    // Section keys InsertSQL, UpdateSQL, DeleteSQL (each only when present), UpdatesMode
    // ("umDefault") and PacketType ("ptADTG") by name; nothing without the file or the section,
    // and a name of no member leaves its setting.
    void LoadFromIniFile(TCustomIniFile* iniFile, const QString& section);

    // The dataset's recordset in its marshalled form (the dataset is opened and closed again);
    // Null without a dataset.
    Variant GetRecordSet() override;
    TQzAppServerProviderType GetProviderType() override { return TQzAppServerProviderType::ptRecordset; }

    // The formats of the reply: the connection's short date format ("YYYY-MM-DD" without one),
    // and the server process's time, long date formats and decimal separator.
    QString GetShortDateFormat() const;
    QString GetShortTimeFormat() const;
    QString GetLongDateFormat() const;
    QString GetLongTimeFormat() const;
    QChar GetDecimalSeparator() const;

    // Keeps objects alive as long as the provider (the dataset and connection of provider sets).
    void KeepAlive(std::shared_ptr<void> object) { m_kept.push_back(std::move(object)); }

protected:
    void DoBeforeGetRecords(int count, int options, const QString& commandText, Variant& params,
                            Variant& ownerData) override;
    Variant InternalGetRecords(int count, int& recsOut, int options, const QString& commandText,
                               Variant& params) override;
    void DoAfterGetRecords(Variant& ownerData) override;
    Variant InternalApplyUpdates(const Variant& delta, int maxErrors, int& errorCount) override;

private:
    void ReadDisplayLabels(TDataSet& dataSet);
    void CheckCacheMatch(TDataSet& dataSet);
    Variant ReplyOwnerData() const;
    Variant ApplyRecordset(const TADORecordset& changes, int maxErrors, int& errorCount);
    void ApplyScript(const QByteArray& packet);
    bool SessionIsAdmin() const;

    TQzADOPacketType m_packetType = TQzADOPacketType::ptMarshal;
    TQzADOUpdatesMode m_updatesMode = TQzADOUpdatesMode::umDefault;
    Variant m_requestOwnerData = Variant::Null();
    bool m_structureOnly = false;
    bool m_cacheMatch = false;
    Variant m_displayLabels = Variant::Null();
    std::vector<std::shared_ptr<void>> m_kept;
};

// A provider of `owner` with the GUID of the braced text (the null GUID when it is not one), the
// component name and the dataset.
TQzADOProvider* CreateQzADOProvider(const QString& guidText, const QString& name,
                                    TCustomQzADODataSet* dataSet, TComponent* owner);

// Creates the providers that the ini file's section "Providers" lists ("Name=Hint" lines), each
// over a dataset of its own on one connection of `connectionSection`, all owned by `module`;
// stamps the user's ID and weight when `userInfo` is given and hands each provider to `reg`
// (a provider it refuses stays with the module but is not counted). Answers the count.
int CreateADOProviderSets(const QString& iniFileName, const QString& connectionSection, TComponent* module,
                          PUserInfo userInfo, const TRegProviderMethod& reg);
