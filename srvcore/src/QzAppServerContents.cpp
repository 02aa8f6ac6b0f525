/*
 * Serves catalog documents from two places: files in the contents folder, and a table with one
 * document per role and file name. Initialize tries the configured files with the store key and
 * notes the names that load; later requests are checked against those lists. GetContents decides
 * by the user's rights whether the file or the role's row is read. The table is reached through a
 * data link whose Locate moves the cursor, and the link's reading methods then work on that row.
 * The security data calls exchange the whole table as one packet.
 */
#include "srvcore/QzAppServerContents.h"

#include <catalog/ContentsKey.h>
#include <catalog/QzContents.h>
#include <corelib/ConsoleSettings.h>
#include <corelib/FileNames.h>
#include <corelib/GuidForms.h>
#include <corelib/VarContents.h>
#include <dataset/ClientDataSet.h>

#include <QBuffer>
#include <QDir>
#include <QFileInfo>

namespace {

// Callers append a file name directly, so the configured path has to end with a separator.
QString ContentsFolder() {
    return DeskClientSettings().GetCommonFullPath(int(TDeskValue::ContentsDir));
}

// The name as the folder spells it: names are looked up ignoring case.
QString FolderName(const QString& name) {
    // The folder is read anew at each call. A name with no match is returned as given, so that
    // opening it reports the caller's spelling.
    const QStringList entries = QDir(ContentsFolder()).entryList(QDir::Files);
    for (const QString& entry : entries)
        if (entry.compare(name, Qt::CaseInsensitive) == 0) return entry;
    return name;
}

bool ContainsIgnoringCase(const QStringList& list, const QString& name) {
    return list.contains(name, Qt::CaseInsensitive);
}

// Rewinds first, so the result does not depend on where the caller left the stream. No stream
// gives empty bytes.
QByteArray ReadAll(QIODevice* stream) {
    if (!stream) return {};
    if (!stream->isOpen()) stream->open(QIODevice::ReadOnly);
    stream->seek(0);
    return stream->readAll();
}

// Order counts too: the same fields in another order are a different structure.
bool SameFields(const TFieldDefs& a, const TFieldDefs& b) {
    if (a.Count() != b.Count()) return false;
    for (int i = 0; i < a.Count(); ++i)
        if (a[i].Name != b[i].Name || a[i].DataType != b[i].DataType || a[i].Size != b[i].Size) return false;
    return true;
}

// Null both when no dataset is linked and when it is of another kind; callers use this to skip
// steps only a client dataset has.
TCustomClientDataSet* ClientOf(const TDataLinkPersistent& link) {
    return dynamic_cast<TCustomClientDataSet*>(link.DataSet());
}

} // namespace

// ---- the link ------------------------------------------------------------------------------

const TClassInfo& TContentDataLink::StaticClass() {
    static const TClassInfo info = TClassBuilder<TContentDataLink>(QStringLiteral("TContentDataLink"),
                                                                   &TTwoFieldMapDataLink::StaticClass())
                                       .Build();
    return info;
}

// The order of these names fixes the indexes used with GetFields: 0 ID, 1 RRole, 2 BaseFileName, 3
// ContentData, 4 Template. Moving one means changing the numbers throughout.
TContentDataLink::TContentDataLink()
    : TTwoFieldMapDataLink({QStringLiteral("ID"), QStringLiteral("RRole"), QStringLiteral("BaseFileName"),
                            QStringLiteral("ContentData"), QStringLiteral("Template")}) {
    SetInternal(true);
}

// Walks the table from the first row and, on success, leaves the cursor on the match for the
// reading and deleting methods. The requested name is put in upper case but the stored one is not,
// so rows must hold upper-case names, as SaveContents writes them.
bool TContentDataLink::Locate(const TGUID& roleID, const QString& fileName) {
    TDataSet* dataSet = DataSet();
    const TField* role = GetFields(1);
    const TField* name = GetFields(2);
    if (!dataSet || !dataSet->Active() || !role || !name) return false;
    const QString upper = fileName.toUpper();
    for (dataSet->First(); !dataSet->Eof(); dataSet->Next())
        if (name->AsString() == upper && FieldValueToGUID(role) == roleID) return true;
    return false;
}

// Reads the row the cursor is on, so Locate has to succeed first. A NULL field gives an empty open
// stream; a null result means that the table or field is absent.
std::unique_ptr<QIODevice> TContentDataLink::CreateContentStream() {
    const TField* field = GetFields(3);
    if (!DataSet() || !field) return nullptr;
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(field->IsNull() ? QByteArray() : field->AsBytes());
    buffer->open(QIODevice::ReadOnly);
    return buffer;
}

Variant TContentDataLink::CreateContentData(const TGUID& key) {
    const std::unique_ptr<QIODevice> stream = CreateContentStream();
    if (!stream) return Variant::Null();
    return VarFromContentsStream(stream.get(), key);
}

void TContentDataLink::GetTemplate(QIODevice* stream) {
    const TField* field = GetFields(4);
    if (!stream || !field) return;
    const QByteArray bytes = field->IsNull() ? QByteArray() : field->AsBytes();
    if (auto* buffer = dynamic_cast<QBuffer*>(stream)) {
        // Old bytes are dropped first: writing 10 bytes over 30 would otherwise leave 20 of the
        // earlier template behind. Other devices are overwritten from the start without being
        // shortened.
        buffer->buffer().clear();
        buffer->seek(0);
    }
    stream->seek(0);
    stream->write(bytes);
}

// ---- the store -----------------------------------------------------------------------------

const TClassInfo& TQzAppServerContents::StaticClass() {
    static const TClassInfo info = TClassBuilder<TQzAppServerContents>(QStringLiteral("TQzAppServerContents"),
                                                                       &TComponent::StaticClass())
                                       .Build();
    return info;
}

TQzAppServerContents::TQzAppServerContents(TComponent* owner) : TComponent(owner) {}

TQzAppServerContents::~TQzAppServerContents() = default;

// Held by a weak guard and not owned, so the security object may go away before this one.
void TQzAppServerContents::SetSecurity(TQzAppServerSecurity* security) {
    m_security = security ? std::weak_ptr<TObjectGuard>(security->Guard()) : std::weak_ptr<TObjectGuard>();
}

// Null once the guard is gone or no longer points to an object; callers must check at each use.
TQzAppServerSecurity* TQzAppServerContents::Security() const {
    const std::shared_ptr<TObjectGuard> guard = m_security.lock();
    return guard ? dynamic_cast<TQzAppServerSecurity*>(guard->object.load()) : nullptr;
}

// Asked for at each use and not stored, so the handler's current answer counts. Callers test the
// key with IsNullGUID.
TGUID TQzAppServerContents::DoGetGUID() {
    TGUID key;
    if (OnGetGUID) OnGetGUID(this, key);
    return key;
}

// Rebuilds both name lists from scratch and reopens the table. Until it has run the lists are
// empty, and users who are not administrators get no server files.
void TQzAppServerContents::Initialize() {
    const TGUID key = DoGetGUID();
    QStringList names;
    DeskClientSettings().GetServerContentsFiles(&names);
    m_allowed.clear();
    m_design.clear();
    for (const QString& name : names) {
        try {
            TQzContents contents;
            // The handler holds a copy of the key, so one key is used for the whole pass. A null
            // key leaves the contents' own default in place.
            contents.OnGetCryptGUID = [key](TObject*, TGUID& guid) {
                if (!IsNullGUID(key)) guid = key;
            };
            contents.LoadFromFile(ContentsFolder() + name);
            if (contents.GetContentsType() != ctDefault) continue;
            // Lower case here is relied on by GetAllowedContentList, whose test of the extension
            // is case-sensitive.
            m_allowed.append(name.toLower());
            m_design.append(name);
        } catch (const std::exception&) {
            // a file that does not load with the store key is not served
        }
    }
    // The file name is taken off before the dataset is closed, so the close does not run with a
    // file attached.
    if (auto* client = ClientOf(m_contents)) client->SetFileName(QString());
    if (TDataSet* dataSet = m_contents.DataSet()) dataSet->Close();
    if (m_contents.Internal()) m_contents.StdOpen();
    // Comes last, so the handler sees the finished lists and the reopened table.
    if (OnInitialize) OnInitialize(this);
}

// The built-in rule asks for the administrator's ID with no role and no enterprise chosen. The
// handler receives that answer and may turn it either way.
bool TQzAppServerContents::IsAdmin(const TGUID& userID, const TGUID& roleID, const TGUID& enterpriseID) {
    bool result = userID == ADMIN_GUID && IsNullGUID(roleID) && IsNullGUID(enterpriseID);
    if (OnGetIsAdmin) OnGetIsAdmin(userID, roleID, enterpriseID, result);
    return result;
}

bool TQzAppServerContents::CheckAllowedContents(const QString& fileName) const {
    return ContainsIgnoringCase(m_allowed, fileName);
}

// Stricter than CheckAllowedContents: the name must be listed and also end in .svr.
bool TQzAppServerContents::InAllowed(const QString& fileName) const {
    return CheckAllowedContents(fileName) && fileName.toLower().endsWith(QLatin1String(".svr"));
}

bool TQzAppServerContents::InDesign(const QString& fileName) const {
    return ContainsIgnoringCase(m_design, fileName);
}

void TQzAppServerContents::GetAllowedContentList(TStrings* list, bool) {
    if (!list) return;
    list->Clear();
    for (const QString& name : m_allowed)
        if (name.endsWith(QLatin1String(".svr"))) list->Add(name.toUpper());
}

// An existing empty file counts as no data and is not handed to the loader.
Variant TQzAppServerContents::ServerFileData(const QString& fileName) {
    const QString path = ContentsFolder() + FolderName(fileName);
    // A missing file raises the file-open error to the caller.
    if (QFileInfo(path).size() == 0 && QFileInfo::exists(path)) return Variant::Null();
    const TGUID key = DoGetGUID();
    return VarFromContentsFile(path, key);
}

// Every expected obstacle ends in a Null result, not an exception: unmapped fields, a table that
// does not open, no security object, no membership, no row or undecodable data. Membership is
// checked before the row is looked up.
Variant TQzAppServerContents::RoleData(const TUserInfo& user, const QString& fileName, QIODevice* templ) {
    if (!m_contents.DataSet() || m_contents.GetFieldNames(2).isEmpty() ||
        m_contents.GetFieldNames(3).isEmpty())
        return Variant::Null();
    try {
        if (!m_contents.DataSet()->Active()) m_contents.DataSet()->Open();
    } catch (const std::exception&) {
        return Variant::Null();
    }
    TQzAppServerSecurity* security = Security();
    if (!security || !security->IsRoleMember(user.UserID, user.RoleID, user.EnterpriseID))
        return Variant::Null();
    if (!m_contents.Locate(user.RoleID, fileName)) return Variant::Null();
    Variant data;
    try {
        // Role documents are read with the internal key, unlike server files, which use the key
        // from DoGetGUID.
        data = m_contents.CreateContentData(Qz_INTERNAL_GUID);
    } catch (const std::exception&) {
        data = Variant::Null();
    }
    // Works on the row found by Locate above, and runs even if the document itself could not be
    // decoded.
    if (templ) m_contents.GetTemplate(templ);
    return data;
}

// Checks the name and the rights first, then reads from one source. A missing `userInfo` is
// treated as a default user record. `templ` is filled only on the role path.
bool TQzAppServerContents::GetContents(TQzContentsType kind, PUserInfo userInfo, const QString& fileName,
                                       TStrings* list, int direct, Variant& data, QIODevice* templ, bool,
                                       bool design) {
    data = Variant::Null();
    // Must stay ahead of the file access, because the name is joined to the folder path as it
    // stands.
    if (!IsPlainFileName(fileName)) return false;
    if (design && !InDesign(fileName)) return false;
    const TUserInfo user = userInfo ? *userInfo : TUserInfo();
    // The administrator gets the server file, which holds every role's documents, whichever
    // profile he chose: the server lets him take any role of the tree without being its member,
    // so a role's catalog would be refused him; and designing a catalog is his alone.
    const bool administrator = IsAdmin(user.UserID, TGUID(), TGUID());
    if (design && !administrator) return false;
    // Asked a second time with the chosen role and enterprise, since the handler may grant rights
    // for that profile alone.
    const bool admin = administrator || IsAdmin(user.UserID, user.RoleID, user.EnterpriseID);
    if (admin || direct != 0 || design) {
        // Anybody but the administrator gets only what this store serves.
        if (!admin && !InAllowed(fileName) && !InDesign(fileName)) return false;
        data = ServerFileData(fileName);
    } else {
        data = RoleData(user, fileName, templ);
    }
    if (kind == ctDefault && list && !data.IsEmptyOrNull()) list->Add(fileName);
    if (OnGetContent) OnGetContent(this, fileName, data);
    // Judged after the handler has run, while the name was added to `list` before it.
    return !data.IsEmptyOrNull();
}

// Replaces the role's document: old rows go and a new one with a fresh ID is added. A stream that
// is not given is stored as empty bytes, so saving a template alone does not keep the earlier
// document. The table must have all five linked fields.
bool TQzAppServerContents::SaveContents(const TGUID& roleID, const QString& fileName, QIODevice* contents,
                                        QIODevice* templ) {
    if (!contents && !templ) return false;
    TDataSet* dataSet = m_contents.DataSet();
    if (!dataSet) return false;
    if (!dataSet->Active()) dataSet->Open();
    // Locate starts from the top each time, so deleting inside the loop skips nothing and
    // duplicates go too.
    while (m_contents.Locate(roleID, fileName))
        dataSet->Delete();
    m_contents.Append();
    GUIDToFieldValue(CreateGUID(), m_contents.GetFields(0));
    GUIDToFieldValue(roleID, m_contents.GetFields(1));
    m_contents.GetFields(2)->SetAsString(fileName.toUpper());
    m_contents.GetFields(3)->SetAsBytes(ReadAll(contents));
    m_contents.GetFields(4)->SetAsBytes(ReadAll(templ));
    m_contents.Post(true);
    // Done after the post, so that the saved row becomes part of the base data and does not stay a
    // pending change.
    if (auto* client = ClientOf(m_contents)) client->MergeChangeLog();
    return true;
}

// Removes one row, which is enough while SaveContents keeps a single row per role and name.
// Finding nothing also counts as success.
bool TQzAppServerContents::DeleteContents(const TGUID& roleID, const QString& fileName) {
    if (m_contents.Locate(roleID, fileName)) m_contents.Delete(true);
    return true;
}

// Gives 3 for a name both served and open to design, 1 for served only, -2 for design only, 0 for
// neither and -1 on an error. Initialize puts a loaded file in both lists, so a .svr file gives 3
// and one with another extension gives -2.
int TQzAppServerContents::IsSVRAvailable(const QString& fileName, TQzContentsType) {
    try {
        TStringList allowed;
        GetAllowedContentList(&allowed, false);
        const bool served = ContainsIgnoringCase(allowed.ToStringList(), fileName);
        const bool designed = InDesign(fileName);
        if (served) return designed ? 3 : 1;
        return designed ? -2 : 0;
    } catch (const std::exception&) {
        return -1;
    }
}

bool TQzAppServerContents::IsSVRDesignAvailable(const QString& fileName, TQzContentsType) {
    return InDesign(fileName);
}

// Null means that the name is refused; a failure to load is thrown to the caller.
std::unique_ptr<TCustomQzContents> TQzAppServerContents::CreateNativeContents(const QString& fileName,
                                                                              TQzContentsType) {
    if (!IsPlainFileName(fileName) || !CheckAllowedContents(fileName)) return nullptr;
    auto contents = std::make_unique<TQzContents>();
    // The handler captures this store and asks it for the key, so the returned object must not ask
    // for a key after the store is gone.
    contents->OnGetCryptGUID = [this](TObject*, TGUID& guid) {
        const TGUID key = DoGetGUID();
        if (!IsNullGUID(key)) guid = key;
    };
    contents->LoadFromFile(ContentsFolder() + FolderName(fileName));
    return contents;
}

Variant TQzAppServerContents::GetContentsData(const QString&, TQzContentsType) {
    return Variant();
}

bool TQzAppServerContents::SetContentsData(const QString&, const Variant&) {
    return false;
}

// Hands out the whole table as one packet, and an empty variant for other data types or another
// kind of dataset.
Variant TQzAppServerContents::GetSecurityData(TSecurityType type, int) {
    if (type != TSecurityType::stContents || !ClientOf(m_contents)) return Variant();
    return m_contents.GetData();
}

// Replaces the whole table. The packet is first loaded into a scratch table, so bad data or a
// wrong structure throws before the live table is touched. A closed table has no open structure to
// compare, and the field check is then skipped.
bool TQzAppServerContents::SetSecurityData(TSecurityType type, int, const Variant& data) {
    auto* client = ClientOf(m_contents);
    if (type != TSecurityType::stContents || !client) return false;
    TClientDataSet table;
    table.SetData(data); // a packet that does not load changes nothing
    if (client->Active() && !SameFields(table.FieldDefs(), client->FieldDefs()))
        throw ESecurityStoreError(QStringLiteral("Данные не соответствуют структуре таблицы"));
    const QString fileName = client->FileName();
    // The name is set aside so that neither the close nor the load runs with a file attached; it
    // is put back once the new data is in.
    client->SetFileName(QString());
    client->Close();
    client->SetData(data);
    client->SetFileName(fileName);
    client->SetLogChanges(false);
    m_contents.ApplyUpdates();
    return true;
}
