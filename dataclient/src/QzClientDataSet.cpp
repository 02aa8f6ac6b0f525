/*
 * Client dataset that trades packets with an application server through a broker, or with a local
 * provider, and can keep copies of its data in files. The request overrides wrap and unwrap
 * packets when the broker has a cipher or compression set. With cached copies allowed and a server
 * present, an open first fetches the structure, saves it as an empty copy, then reopens for the
 * records; a later close writes the full copy. Parameters are kept in m_qzParams and copied to the
 * base class before an open or Execute.
 */
#include "dataclient/QzClientDataSet.h"

#include "dataclient/QzDBClient.h"

#include <adokit/QzADODataSet.h>
#include <corelib/ConsoleSettings.h>
#include <corelib/GuidForms.h>
#include <corelib/QzCiphers.h>
#include <coreui/QzDialogs.h>
#include <coreui/QzRecErrHandler.h>
#include <dataset/ProviderAppServer.h>
#include <variant/ExceptionText.h>

#include <QDir>
#include <QFileInfo>

namespace {

constexpr char BriefcaseExt[] = ".cds";
constexpr char EmptyBriefcaseExt[] = ".emp";

// A provider name becomes a file name of the profile's folder: it must stay a plain name there.
bool IsPlainName(const QString& name) {
    return !name.isEmpty() && !name.contains(u'/') && !name.contains(u'\\') && name != QLatin1String(".") &&
           name != QLatin1String("..");
}

} // namespace

// --- TCustomQzClientDataSet ---

TCustomQzClientDataSet::TCustomQzClientDataSet() : m_qzParams(this) {
    // Hooks the base class event, so that reconcile errors arrive in DoReconcileError, which
    // chooses between this class's own event and the shared handler.
    TCustomClientDataSet::OnReconcileError = [this](TCustomClientDataSet& dataSet, EReconcileError& error,
                                                    TUpdateKind updateKind, TReconcileAction& action) {
        DoReconcileError(dataSet, error, updateKind, action);
    };
}

// The close of a dataset being destroyed runs no events: its cached copy is not written.
TCustomQzClientDataSet::~TCustomQzClientDataSet() = default;

void TCustomQzClientDataSet::SetParams(const TParams& value) {
    m_qzParams.Assign(value);
    TCustomClientDataSet::Params().Assign(m_qzParams);
}

Variant TCustomQzClientDataSet::GetOleParams() const {
    return PackageParams(m_qzParams, AllParamTypes);
}

void TCustomQzClientDataSet::SetOleParams(const Variant& value) {
    // Only m_qzParams changes here; the base class gets the values at the next OpenCursor or
    // Execute.
    UnpackParams(value, m_qzParams);
}

TQzConnectionBroker* TCustomQzClientDataSet::RemoteServer() const {
    // The pointer is read from the guard on each call and can be null even while a guard is held,
    // so callers must test the result.
    return m_remoteServer ? dynamic_cast<TQzConnectionBroker*>(m_remoteServer->object.load()) : nullptr;
}

void TCustomQzClientDataSet::SetRemoteServer(TQzConnectionBroker* broker) {
    if (broker == RemoteServer()) return;
    m_remoteServer = broker ? broker->Guard() : nullptr;
}

bool TCustomQzClientDataSet::GetHasAppServer() const {
    const TQzConnectionBroker* broker = RemoteServer();
    return broker && !broker->GetAppServer().IsEmptyOrNull();
}

std::shared_ptr<IAppServer> TCustomQzClientDataSet::GetAppServer() const {
    // A connected application server wins over the local provider, and the base class is asked
    // only when neither is there.
    if (GetHasAppServer()) return RemoteServer()->GetServer();
    if (m_localServer) return m_localServer;
    return TCustomClientDataSet::GetAppServer();
}

void TCustomQzClientDataSet::SetLocalProvider(TCustomProvider* provider) {
    if (!provider) {
        m_localServer.reset();
        return;
    }
    // Each call builds a new server object holding just this provider, so an earlier provider is
    // replaced, not added to.
    auto server = std::make_shared<TProviderAppServer>();
    server->RegisterProvider(provider);
    m_localServer = std::move(server);
}

void TCustomQzClientDataSet::Loaded() {
    TCustomClientDataSet::Params().Assign(m_qzParams);
    if (m_allowAutoOpen) OpenEmptyBriefcase();
}

void TCustomQzClientDataSet::GetProviderList(QStringList* list) {
    if (!list) return;
    const auto server = GetAppServer();
    if (!server) return;
    const Variant names = server->AS_GetProviderNames();
    // Anything but a one-dimensional array leaves the list untouched; the loop below includes both
    // bounds.
    if (!names.IsArray() || names.DimCount() != 1) return;
    for (int i = names.LowBound(); i <= names.HighBound(); ++i)
        list->append(names.GetElement(i).ToString());
}

int TCustomQzClientDataSet::AppendFromFile(const QString& fileName, bool replace) {
    return ::AppendFromFile(this, fileName, replace);
}

// --- requests ---

void TCustomQzClientDataSet::OpenCursor(bool infoQuery) {
    TCustomClientDataSet::Params().Assign(m_qzParams);
    TCustomClientDataSet::OpenCursor(infoQuery);
}

void TCustomQzClientDataSet::Execute() {
    TCustomClientDataSet::Params().Assign(m_qzParams);
    TCustomClientDataSet::Execute();
}

void TCustomQzClientDataSet::DoAfterGetParams(Variant& ownerData) {
    // The copy runs the other way here: parameters received from the server must reach m_qzParams,
    // or the next request would overwrite them with the old ones.
    m_qzParams.Assign(TCustomClientDataSet::Params());
    TCustomClientDataSet::DoAfterGetParams(ownerData);
}

void TCustomQzClientDataSet::PSSetParams(const TParams& params) {
    // New parameters close the dataset, so PSReset then finds it inactive and does nothing. An
    // empty set keeps the dataset open and only moves it to the first record.
    if (params.Count() > 0) {
        m_qzParams.Assign(params);
        Close();
    }
    PSReset();
}

void TCustomQzClientDataSet::PSReset() {
    if (Active()) First();
}

// --- packet protection ---

bool TCustomQzClientDataSet::ProtectionOn() const {
    // Only the low byte of the compression setting counts: with no cipher, 0x100 gives 0 and
    // protection is off, while 0x102 gives 2 and turns it on.
    const TQzConnectionBroker* broker = RemoteServer();
    return broker &&
           (broker->GetCipherDataPackets() != 0 || (broker->GetCompressionDataPackets() & 0xFF) != 0);
}

// The server keys its packets by the session's random key, so the client must too.
Variant TCustomQzClientDataSet::DoEncryptData(const Variant& data) {
    const TQzConnectionBroker* broker = RemoteServer();
    if (!broker) return QzEncryptVarData(data, TGUID{}, 0, 0);
    // The cipher setting is reduced to 0 or 1, so a value of 3 is passed as 1. DoDecryptData must
    // derive its arguments the same way, or the two ends of an exchange would not match.
    return QzEncryptVarData(data, broker->GetSessionKey(), std::uint8_t(broker->GetCipherDataPackets() != 0),
                            std::uint8_t(broker->GetCompressionDataPackets() & 0xFF));
}

Variant TCustomQzClientDataSet::DoDecryptData(const Variant& data) {
    const TQzConnectionBroker* broker = RemoteServer();
    if (!broker) return QzDecryptVarData(data, TGUID{}, 0, 0);
    return QzDecryptVarData(data, broker->GetSessionKey(), std::uint8_t(broker->GetCipherDataPackets() != 0),
                            std::uint8_t(broker->GetCompressionDataPackets() & 0xFF));
}

Variant TCustomQzClientDataSet::DataRequest(const Variant& data) {
    if (!ProtectionOn()) return TCustomClientDataSet::DataRequest(data);
    // The request is wrapped before it goes to the base class and the answer unwrapped after it,
    // so callers see plain data on both sides.
    return DoDecryptData(TCustomClientDataSet::DataRequest(DoEncryptData(data)));
}

Variant TCustomQzClientDataSet::DoApplyUpdates(const Variant& delta, int maxErrors, int& errorCount) {
    if (!ProtectionOn()) return TCustomClientDataSet::DoApplyUpdates(delta, maxErrors, errorCount);
    return DoDecryptData(TCustomClientDataSet::DoApplyUpdates(DoEncryptData(delta), maxErrors, errorCount));
}

Variant TCustomQzClientDataSet::DoGetRecords(int count, int& recsOut, int options, const QString& commandText,
                                             const Variant& params) {
    Variant data = TCustomClientDataSet::DoGetRecords(count, recsOut, options, commandText, params);
    // Marks that this open really asked for records; DoAfterOpen uses it to tell a server open
    // from a loaded file.
    if (State() == TDataSetState::dsOpening) m_fetchedInOpen = true;
    return ProtectionOn() ? DoDecryptData(data) : data;
}

Variant TCustomQzClientDataSet::DoRowRequest(const Variant& row, int requestType) {
    if (!ProtectionOn()) return TCustomClientDataSet::DoRowRequest(row, requestType);
    return DoDecryptData(TCustomClientDataSet::DoRowRequest(DoEncryptData(row), requestType));
}

// --- cached copies ---

QString TCustomQzClientDataSet::BriefcaseFolder() const {
    // An empty folder makes the file name empty too, which is how the copy methods learn that no
    // server profile is available.
    if (!GetHasAppServer()) return QString();
    return DeskClientSettings().GetCommonFullPath(int(TDeskValue::AppDataDir)) +
           RemoteServer()->GetUniqueProfileSubDir();
}

QString TCustomQzClientDataSet::GetBriefcaseFileName() const {
    const QString folder = BriefcaseFolder();
    if (folder.isEmpty() || !IsPlainName(ProviderName())) return QString();
    // No separator is added, so the folder must already end with one for the file to land inside
    // it.
    return folder + ProviderName() + QLatin1String(BriefcaseExt);
}

namespace {

QString EmptyBriefcaseName(const QString& briefcase) {
    // Swaps the last four characters for the other extension: "orders.cds" becomes "orders.emp".
    // An empty name stays empty instead of turning into a bare extension.
    return briefcase.isEmpty() ? briefcase
                               : briefcase.left(briefcase.size() - int(qstrlen(BriefcaseExt))) +
                                     QLatin1String(EmptyBriefcaseExt);
}

} // namespace

void TCustomQzClientDataSet::SaveDefaultBriefcase() {
    if (!RemoteServer()) return;
    QString name = GetBriefcaseFileName();
    // With the server gone the current name is empty, so the copy goes to the last file known from
    // an open or save. If there is none, nothing is written, and a warning is logged only when
    // there are unsaved changes.
    if (name.isEmpty()) name = m_lastBriefcaseName;
    if (name.isEmpty()) {
        if (ChangeCount() > 0)
            qWarning("%s", qUtf8Printable(ErrorPrefix() + QStringLiteral("изменения не сохранены в копию: "
                                                                         "нет соединения с сервером")));
        return;
    }
    m_lastBriefcaseName = name;
    DeskClientSettings().CheckDir(QFileInfo(name).path());
    SaveToFile(name, TDataPacketFormat::dfBinary);
}

void TCustomQzClientDataSet::MakeEmptyBriefcase() {
    if (ProviderName().isEmpty()) return;
    // DoAfterOpen calls this between its two opens, while the dataset has the structure but no
    // records.
    const QString name = EmptyBriefcaseName(GetBriefcaseFileName());
    if (name.isEmpty()) return;
    DeskClientSettings().CheckDir(QFileInfo(name).path());
    SaveToFile(name, TDataPacketFormat::dfBinary);
}

void TCustomQzClientDataSet::OpenEmptyBriefcase() {
    if (ProviderName().isEmpty()) return;
    const QString name = EmptyBriefcaseName(GetBriefcaseFileName());
    // A missing file is normal, for example before the first structure fetch, and leaves the
    // dataset as it is.
    if (name.isEmpty() || !QFileInfo::exists(name)) return;
    LoadFromFile(name);
}

void TCustomQzClientDataSet::OpenDefaultBriefcase() {
    if (!GetHasAppServer()) return;
    const QString name = GetBriefcaseFileName();
    if (name.isEmpty() || !QFileInfo::exists(name)) return;
    LoadFromFile(name);
    // Remembered only after a successful load, so that a later close without a server can still
    // write back to the same file.
    m_lastBriefcaseName = name;
}

// --- opening and closing ---

void TCustomQzClientDataSet::DoBeforeOpen() {
    m_fetchedInOpen = false;
    // Starts the structure step. With PacketRecords at 50, the first open runs with 0 and the
    // second with 50 again. The m_structureStep test keeps the second open from entering here and
    // asking for zero records once more.
    if (m_allowBriefcase && !m_structureStep && GetHasAppServer()) {
        m_savedPacketRecords = PacketRecords();
        m_structureStep = true;
        SetPacketRecords(0);
    }
    try {
        TCustomClientDataSet::DoBeforeOpen();
    } catch (...) {
        // A failure in the first open is undone here; during the second open m_reopenStep is set
        // and TStepsEnd in DoAfterOpen does the restoring.
        if (m_structureStep && !m_reopenStep) {
            SetPacketRecords(m_savedPacketRecords);
            m_structureStep = false;
        }
        throw;
    }
}

void TCustomQzClientDataSet::DoAfterOpen() {
    if (const QString name = GetBriefcaseFileName(); !name.isEmpty()) m_lastBriefcaseName = name;
    // Only an open that fetched the structure from the server goes on to the records: an open of
    // a loaded packet or file keeps what it loaded.
    if (m_structureStep && !m_reopenStep) {
        const bool fetched = m_fetchedInOpen;
        m_reopenStep = true;
        // The destructor restores the packet size and both step flags even if the close or the
        // second open throws.
        struct TStepsEnd {
            TCustomQzClientDataSet& ds;
            ~TStepsEnd() {
                ds.SetPacketRecords(ds.m_savedPacketRecords);
                ds.m_structureStep = false;
                ds.m_reopenStep = false;
            }
        } end{*this};
        if (fetched && GetHasAppServer()) {
            MakeEmptyBriefcase();
            // The saved size must be back before Open, or the second open would bring no records
            // either. That open calls DoAfterOpen again, where m_reopenStep stops a third.
            SetPacketRecords(m_savedPacketRecords);
            Close();
            Open();
        }
    }
    TCustomClientDataSet::DoAfterOpen();
}

void TCustomQzClientDataSet::DoBeforeClose() {
    // The close of the structure step holds no records: the cached copy is not replaced by it.
    if (m_allowBriefcase && !Destroying() && !m_reopenStep) SaveDefaultBriefcase();
    TCustomClientDataSet::DoBeforeClose();
}

// --- posting ---

void TCustomQzClientDataSet::DoBeforePost() {
    // Stamping comes before the base class call, so BeforePost handlers already see the system
    // values.
    m_sysFields.StampRecord(RemoteServer());
    TCustomClientDataSet::DoBeforePost();
}

void TCustomQzClientDataSet::Post() {
    try {
        TCustomClientDataSet::Post();
    } catch (const EDBClient& e) {
        // Only a key violation is handled here; other errors go on to the caller. OnKeyViolation
        // can change the text or clear show, and after the optional warning Post returns normally.
        if (e.ErrorCode() != DBERR_KEYVIOL) throw;
        QString text = e.Message();
        bool show = true;
        if (OnKeyViolation) OnKeyViolation(*this, text, show);
        if (show) WarningMsg(text);
    }
}

void TCustomQzClientDataSet::DoOnNewRecord() {
    // The key is written before the base class call, so OnNewRecord handlers can already read it.
    m_sysFields.WriteNewKey();
    TCustomClientDataSet::DoOnNewRecord();
}

// --- IDataSet ---

bool TCustomQzClientDataSet::InEditMode() {
    return State() == TDataSetState::dsEdit || State() == TDataSetState::dsInsert;
}

bool TCustomQzClientDataSet::LocateRecord(const QString& keyFields, const Variant& keyValues) {
    try {
        return Locate(keyFields, keyValues);
    } catch (const std::exception& e) {
        // A failed search is logged and reported as false, the same result as a record that was
        // not found.
        qWarning("%s", qUtf8Printable(ErrorPrefix() + ExceptionText(e)));
        return false;
    }
}

void TCustomQzClientDataSet::CloneRecord() {
    CloneRecordEx({}, 0, true);
}

void TCustomQzClientDataSet::CloneRecordEx(const std::vector<Variant>& exclude, int recNo, bool stayOnNew) {
    // The filter turns down the key, UID and weight fields, because WriteNewKey and StampRecord
    // supply those values for a record.
    CloneDataSetRecord(*this, exclude, recNo, stayOnNew, [this](const TField& field) {
        const QString& name = field.FieldName();
        return name != m_sysFields.IDFieldName() && name != m_sysFields.UIDFieldName() &&
               name != m_sysFields.WeightFieldName();
    });
}

void TCustomQzClientDataSet::SetCommand(const QString& commandText, int) {
    SetCommandText(commandText);
}

// --- reconcile errors and server events ---

void TCustomQzClientDataSet::DoReconcileError(TCustomClientDataSet& dataSet, EReconcileError& error,
                                              TUpdateKind updateKind, TReconcileAction& action) {
    // An assigned event takes over completely. With neither an event nor a handler, action keeps
    // the value it came in with.
    if (OnReconcileError)
        OnReconcileError(dataSet, error, updateKind, action);
    else if (TReconcileErrorHandler* handler = ReconcileHandler())
        action = handler->HandleReconcileError(&dataSet, updateKind, &error, DialogOwner());
}

void TCustomQzClientDataSet::DoBeforeConnect() {
    // Server events are passed on with this dataset as the sender, and an unassigned one is
    // skipped.
    if (OnBeforeServerConnect) OnBeforeServerConnect(this);
}

void TCustomQzClientDataSet::DoAfterConnect() {
    if (OnAfterServerConnect) OnAfterServerConnect(this);
}

void TCustomQzClientDataSet::DoBeforeDisconnect() {
    if (OnBeforeServerDisconnect) OnBeforeServerDisconnect(this);
}

void TCustomQzClientDataSet::DoAfterDisconnect() {
    if (OnAfterServerDisconnect) OnAfterServerDisconnect(this);
}
