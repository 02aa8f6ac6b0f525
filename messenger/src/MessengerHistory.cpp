#include "messenger/MessengerHistory.h"

#include <corelib/Filer.h>
#include <coreui/QzDialogs.h>
#include <dataset/Fields.h>
#include <variant/ExceptionText.h>
#include <variant/SaveFileCommit.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

const QString MsgIdField = QStringLiteral("MsgId");
const QString StampField = QStringLiteral("Stamp");
const QString MsgTypeField = QStringLiteral("MsgType");
const QString MsgTextField = QStringLiteral("MsgText");
const QString MsgDataField = QStringLiteral("MsgData");
const QString FlagsField = QStringLiteral("Flags");
const QString MsgIdIndex = QStringLiteral("MsgId_PK");
const QString BadFileSuffix = QStringLiteral(".bad");

constexpr QFileDevice::Permissions OwnerFile = QFile::ReadOwner | QFile::WriteOwner;

QByteArray EncodeData(const Variant& data) {
    TWriter writer;
    writer.WriteVariant(data);
    return writer.Data();
}

Variant DecodeData(const QByteArray& bytes) {
    try {
        TReader reader(bytes);
        return reader.ReadVariant();
    } catch (const std::exception& e) {
        qCWarning(lcMessenger) << "the data of a stored message cannot be read:" << e.what();
        return Variant::Null();
    }
}

// The message's own copy of the values: the record's fields are those of the dataset.
QString RequireFields(const TDataSet& dataSet) {
    for (const QString& name : {MsgIdField, StampField, MsgTypeField, MsgTextField, MsgDataField, FlagsField})
        if (!dataSet.FindField(name)) return QStringLiteral("нет поля \"%1\"").arg(name);
    return QString();
}

} // namespace

// --- TFileBasedUserHistory ---

TFileBasedUserHistory::TFileBasedUserHistory(const IUserData& user) : TCustomUserHistory(user) {
    CheckOutputFolder();
}

void TFileBasedUserHistory::Add(const IMessageDataPtr& msg) {
    TCustomUserHistory::Add(msg);
    SaveToFile();
}

QString TFileBasedUserHistory::GetFileName() const {
    if (!MessengerManager) return QString();
    IMessengerManager& manager = MessengerManager();
    const IUserDataPtr own = manager.GetCurrentUser();
    if (!own) return QString();
    return manager.GetSettingsFolder() + QStringLiteral("Log/") + GUIDToString(own->GetUserID()) + u'/' +
           GUIDToString(PeerID()) + QStringLiteral(".dat");
}

void TFileBasedUserHistory::CheckOutputFolder() const {
    const QString fileName = GetFileName();
    if (fileName.isEmpty()) throw EMessengerError(SHistoryNoCurrentUser);
    ForceMessengerFolder(QFileInfo(fileName).absolutePath());
}

// --- TRecordsetUserHistory ---

TRecordsetUserHistory::TRecordsetUserHistory(const IUserData& user) : TFileBasedUserHistory(user) {
    m_dataSet = TMessengerHelper::CreateHistoryDataSet();
    Prepare();
}

TRecordsetUserHistory::~TRecordsetUserHistory() {
    TRecordsetUserHistory::Finalize();
}

QString TRecordsetUserHistory::GetFileName() const {
    QString name = TFileBasedUserHistory::GetFileName();
    if (name.isEmpty()) return name;
    name.chop(QStringLiteral(".dat").size());
    return name + QStringLiteral(".xml");
}

void TRecordsetUserHistory::Prepare() {
    const QString fileName = GetFileName();
    if (QFileInfo::exists(fileName)) {
        QString failure;
        try {
            auto loaded = std::make_unique<TClientDataSet>();
            loaded->LoadFromFile(fileName);
            loaded->SetLogChanges(false);
            failure = RequireFields(*loaded);
            if (failure.isEmpty()) m_dataSet = std::move(loaded);
        } catch (const std::exception& e) {
            failure = ExceptionText(e);
        }
        if (!failure.isEmpty()) SetAsideUnreadableFile(fileName, failure);
    }
    m_dataSet->SetIndexFieldNames(MsgIdField);
    m_nextID = 1;
    if (!m_dataSet->IsEmpty()) {
        m_dataSet->Last();
        m_nextID = m_dataSet->FieldByName(MsgIdField)->AsInteger() + 1;
    }
}

void TRecordsetUserHistory::SetAsideUnreadableFile(const QString& fileName, const QString& reason) {
    const QString aside = fileName + BadFileSuffix;
    QFile::remove(aside);
    if (!QFile::rename(fileName, aside)) {
        // Out of the way at least: the new history must be able to take the name.
        qCWarning(lcMessenger) << "cannot rename" << fileName << "- removing it";
        QFile::remove(fileName);
    }
    qCWarning(lcMessenger).noquote() << "message history" << fileName << "cannot be read:" << reason;
    WarningMsg(SHistoryBadFile.arg(QFileInfo(fileName).fileName(), reason, QFileInfo(aside).fileName()));
}

void TRecordsetUserHistory::DoAdd(const IMessageDataPtr& msg) {
    TMessengerHelper::AddMessageToDataSet(*m_dataSet, *msg, m_nextID);
    ++m_nextID;
}

void TRecordsetUserHistory::Clear() {
    m_dataSet = TMessengerHelper::CreateHistoryDataSet();
    m_dataSet->SetIndexFieldNames(MsgIdField);
    SaveToFile();
}

IMsgIteratorPtr TRecordsetUserHistory::CreateIterator() {
    return std::make_shared<TRecordsetMsgIterator>(
        std::static_pointer_cast<TRecordsetUserHistory>(shared_from_this()));
}

void TRecordsetUserHistory::Initialize() {
    THistoryRegistry* registry = HistoryRegistry();
    if (!registry) return;
    std::lock_guard guard(registry->Lock());
    if (auto other = registry->Find(PeerID()); other && other.get() != this)
        throw EMessengerError(SHistoryAlreadyCreated.arg(GetUserData()->GetUserName()));
    registry->Add(*this);
}

void TRecordsetUserHistory::Finalize() {
    if (THistoryRegistry* registry = HistoryRegistry()) {
        std::lock_guard guard(registry->Lock());
        registry->Remove(*this);
    }
}

void TRecordsetUserHistory::SaveToFile() {
    const QString fileName = GetFileName();
    if (fileName.isEmpty()) return;
    const QByteArray xml = m_dataSet->DataPacket().ToXml();
    QSaveFile file(fileName);
    if (!SaveWholeFile(file, xml)) {
        qCWarning(lcMessenger) << "message history" << fileName << "not written:" << file.errorString();
        throw EMessengerError(SHistoryWriteError.arg(QFileInfo(fileName).fileName(), file.errorString()));
    }
    QFile::setPermissions(fileName, OwnerFile);
}

// --- TMessengerHelper ---

std::unique_ptr<TClientDataSet> TMessengerHelper::CreateHistoryDataSet() {
    auto dataSet = std::make_unique<TClientDataSet>();
    GetFieldDefs(dataSet->FieldDefs());
    dataSet->AddIndex(MsgIdIndex, MsgIdField, TIndexOptions(ixPrimary | ixUnique));
    dataSet->CreateDataSet();
    dataSet->SetLogChanges(false);
    return dataSet;
}

void TMessengerHelper::GetFieldDefs(TFieldDefs& fieldDefs) {
    fieldDefs.Clear();
    fieldDefs.Add(MsgIdField, TFieldType::ftAutoInc, 0, true);
    fieldDefs.Add(StampField, TFieldType::ftDateTime, 0, true);
    fieldDefs.Add(MsgTypeField, TFieldType::ftSmallint);
    fieldDefs.Add(MsgTextField, TFieldType::ftMemo);
    fieldDefs.Add(MsgDataField, TFieldType::ftBlob);
    fieldDefs.Add(FlagsField, TFieldType::ftInteger);
}

void TMessengerHelper::AddMessageToDataSet(TDataSet& dataSet, const IMessageData& msg, qint32 id) {
    dataSet.Append();
    try {
        dataSet.FieldByName(MsgIdField)->SetAsInteger(id);
        dataSet.FieldByName(StampField)->SetAsDateTime(msg.GetStamp());
        dataSet.FieldByName(MsgTextField)->SetAsString(msg.GetMsgText());
        dataSet.FieldByName(FlagsField)->SetAsInteger(msg.GetFlags());
        dataSet.FieldByName(MsgTypeField)->SetAsInteger(int(msg.GetMsgType()));
        const Variant data = msg.GetData();
        if (data.IsEmptyOrNull())
            dataSet.FieldByName(MsgDataField)->Clear();
        else
            dataSet.FieldByName(MsgDataField)->SetAsBytes(EncodeData(data));
        dataSet.Post();
    } catch (...) {
        dataSet.Cancel();
        throw;
    }
}

IMessageDataPtr TMessengerHelper::MessageOfRecord(TDataSet& dataSet) {
    TField* data = dataSet.FieldByName(MsgDataField);
    return std::make_shared<TMessageData>(
        dataSet.FieldByName(StampField)->AsDateTime(), dataSet.FieldByName(MsgTextField)->AsString(),
        data->IsNull() ? Variant::Null() : DecodeData(data->AsBytes()), dataSet.FieldByName(FlagsField)->AsInteger(),
        TMsgType(dataSet.FieldByName(MsgTypeField)->AsInteger()));
}

// --- TRecordsetMsgIterator ---

TRecordsetMsgIterator::TRecordsetMsgIterator(std::shared_ptr<TRecordsetUserHistory> history)
    : m_history(std::move(history)) {}

void TRecordsetMsgIterator::First() {
    TDataSet& dataSet = m_history->GetRecordSet();
    if (!dataSet.Bof()) dataSet.First();
}

int TRecordsetMsgIterator::GetCount() {
    return m_history->GetRecordSet().RecordCount();
}

bool TRecordsetMsgIterator::IsDone() {
    return m_history->GetRecordSet().Eof();
}

void TRecordsetMsgIterator::Next() {
    m_history->GetRecordSet().Next();
}

IMessageDataPtr TRecordsetMsgIterator::GetCurrentItem() {
    CheckIsDone();
    return TMessengerHelper::MessageOfRecord(m_history->GetRecordSet());
}
