#include "dataset/ClientDataSet.h"

#include "RowStore.h"
#include "dataset/DataSource.h"

#include <QFile>
#include <QFileInfo>
#include <variant/SaveFileCommit.h>
#include <QSaveFile>
#include <algorithm>
#include <cstring>

namespace {

// Orders two stored values: Null first, then by kind.
int CompareValues(const Variant& a, const Variant& b, bool caseInsensitive) {
    const bool an = a.IsEmptyOrNull(), bn = b.IsEmptyOrNull();
    if (an || bn) return an == bn ? 0 : (an ? -1 : 1);
    if (a.IsString() && b.IsString()) {
        const int c =
            a.ToString().compare(b.ToString(), caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    if (a.IsByteArray() && b.IsByteArray()) {
        const int c = a.Bytes().compare(b.Bytes());
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    if ((a.IsOrdinal() || a.IsFloatType()) && (b.IsOrdinal() || b.IsFloatType())) {
        if (a.IsOrdinal() && b.IsOrdinal()) {
            const qint64 x = a.ToInt64(), y = b.ToInt64();
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        const double x = a.ToDouble(), y = b.ToDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    try {
        switch (a.Compare(b)) {
        case TVariantRelationship::vrLessThan:
            return -1;
        case TVariantRelationship::vrGreaterThan:
            return 1;
        case TVariantRelationship::vrEqual:
            return 0;
        default:
            break;
        }
    } catch (const Exception&) {
    }
    return a.VarType() < b.VarType() ? -1 : (a.VarType() > b.VarType() ? 1 : 0);
}

std::shared_ptr<TPacketMetadata> MetadataFromDefs(const TFieldDefs& defs, const TIndexDefs* indexes,
                                                  int depth = 0) {
    if (depth > 16) throw EDatabaseError(QStringLiteral("Слишком глубокая вложенность наборов данных"));
    auto m = std::make_shared<TPacketMetadata>();
    for (int i = 0; i < defs.Count(); ++i) {
        const TFieldDef& d = defs[i];
        if (d.Name.trimmed().isEmpty()) throw EDatabaseError(QStringLiteral("Не задано имя поля"));
        if (m->IndexOfField(d.Name) >= 0)
            throw EDatabaseError(QStringLiteral("Поле '%1' описано дважды").arg(d.Name));
        if (!IsStorableFieldType(d.DataType))
            throw EDatabaseError(QStringLiteral("Тип поля %1 (поле '%2') не поддерживается")
                                     .arg(FieldTypeName(d.DataType), d.Name));
        TPacketField f;
        f.Name = d.Name;
        f.DataType = d.DataType;
        f.Size = d.Size;
        f.Precision = d.Precision;
        f.Attributes = std::uint8_t((d.Required ? faRequired : 0) | (d.ReadOnly ? faReadOnly : 0) |
                                    (d.Hidden ? faHiddenCol : 0) | (d.InternalCalc ? faInternalCalc : 0));
        f.ProviderFlags = d.ProviderFlags;
        if (d.DataType == TFieldType::ftDataSet)
            f.Nested = d.ChildDefsIfAny() ? MetadataFromDefs(*d.ChildDefsIfAny(), nullptr, depth + 1)
                                          : std::make_shared<TPacketMetadata>();
        m->Fields.push_back(std::move(f));
    }
    if (indexes)
        for (int i = 0; i < indexes->Count(); ++i) {
            const TIndexDef& x = (*indexes)[i];
            m->Indexes.push_back({x.Name, x.Fields, x.DescFields, x.CaseInsFields, x.Options});
        }
    return m;
}

void DefsFromMetadata(const TPacketMetadata& m, TFieldDefs& defs) {
    defs.Clear();
    for (const TPacketField& f : m.Fields) {
        TFieldDef& d = defs.Add(f.Name, f.DataType, f.Size, (f.Attributes & faRequired) != 0);
        d.Precision = f.Precision;
        d.ReadOnly = f.Attributes & faReadOnly;
        d.Hidden = f.Attributes & faHiddenCol;
        d.InternalCalc = f.Attributes & faInternalCalc;
        d.ProviderFlags = f.ProviderFlags;
        if (f.DataType == TFieldType::ftDataSet && f.Nested) DefsFromMetadata(*f.Nested, d.ChildDefs());
    }
}

bool StatusVisible(const TStoredRow& row, TUpdateStatusSet filter) {
    if (row.Dropped()) return false;
    switch (row.Status()) {
    case TUpdateStatus::usUnmodified:
        return filter & usfUnmodified;
    case TUpdateStatus::usModified:
        return filter & usfModified;
    case TUpdateStatus::usInserted:
        return filter & usfInserted;
    case TUpdateStatus::usDeleted:
        return filter & usfDeleted;
    }
    return false;
}

std::uint32_t IdOf(const TBookmark& b) {
    std::uint32_t id = 0;
    if (b.size() == 4) std::memcpy(&id, b.constData(), 4);
    return id;
}

} // namespace

struct TCustomClientDataSet::Order {
    struct Key {
        int column;
        bool desc;
        bool caseIns;
    };
    std::vector<Key> keys;

    int Compare(const TStoredRow& a, const TStoredRow& b) const {
        for (const Key& k : keys) {
            int c =
                CompareValues(a.values[std::size_t(k.column)], b.values[std::size_t(k.column)], k.caseIns);
            if (k.desc) c = -c;
            if (c) return c;
        }
        return 0;
    }
};

TCustomClientDataSet::TCustomClientDataSet() : m_masterLink(std::make_unique<TMasterDataLink>(this)) {
    m_masterLink->OnMasterChange = [this] { MasterChanged(); };
    m_masterLink->OnMasterDisable = [this] { MasterChanged(); };
}

TCustomClientDataSet::~TCustomClientDataSet() {
    try {
        if (!m_fileName.isEmpty() && Active() && m_store && !m_dataSetField) SaveToFile(m_fileName);
    } catch (const Exception&) {
    }
    BeginDestroy();
    try {
        Close();
    } catch (const Exception&) {
    }
    m_masterLink.reset();
    if (m_dataSetField && m_dataSetField->m_nested == this) m_dataSetField->m_nested = nullptr;
    DetachStore();
}

void TCustomClientDataSet::DataSetFieldDestroyed() {
    try {
        CloseQuietly();
    } catch (const Exception&) {
    }
    m_dataSetField = nullptr;
}

void TCustomClientDataSet::RequireStore() const {
    if (!m_store)
        throw EDatabaseError(ErrorPrefix() + (m_dataSetField
                                                  ? QStringLiteral("Главный набор данных не содержит записей")
                                                  : QStringLiteral("Нет данных набора")));
}

TStoredRow* TCustomClientDataSet::CurrentRow() const {
    TRecordRef r;
    if (State() == TDataSetState::dsEdit || State() == TDataSetState::dsInsert) {
        return EditingRecord(r) ? Row(r) : nullptr;
    }
    return CurrentRecord(r) ? Row(r) : nullptr;
}

void TCustomClientDataSet::AttachStore(std::shared_ptr<TRowStore> store) {
    if (m_store == store) return;
    DetachStore();
    m_store = std::move(store);
    if (m_store) m_store->observers.push_back(this);
}

void TCustomClientDataSet::DetachStore() {
    if (!m_store) return;
    auto& o = m_store->observers;
    o.erase(std::remove(o.begin(), o.end(), this), o.end());
    m_store.reset();
}

void TCustomClientDataSet::StoreChanged(const TStoredRow* removed) {
    if (!Active()) return;
    TRecordRef r;
    if ((State() == TDataSetState::dsEdit || State() == TDataSetState::dsInsert) && removed &&
        EditingRecord(r) && Row(r) == removed)
        Cancel();
    RebuildView();
    DataEvent(TDataEvent::deDataSetChange);
}

// ---- structure and packets -------------------------------------------------------------------

void TCustomClientDataSet::CreateDataSet() {
    CheckInactive();
    if (FieldDefs().Count() == 0) {
        for (int i = 0; i < FieldCount(); ++i) {
            const TField* f = Fields(i);
            if (f->FieldKind() != TFieldKind::fkData && f->FieldKind() != TFieldKind::fkInternalCalc)
                continue;
            TFieldDef& d = FieldDefs().Add(f->FieldName(), f->DataType(), f->Size(), f->Required());
            d.Precision = f->Precision();
            d.ReadOnly = f->ReadOnly();
            d.InternalCalc = f->FieldKind() == TFieldKind::fkInternalCalc;
            d.ProviderFlags = f->ProviderFlags();
        }
    }
    if (FieldDefs().Count() == 0)
        throw EDatabaseError(ErrorPrefix() + QStringLiteral("Не заданы поля набора данных"));
    m_pendingStore = std::make_shared<TRowStore>(MetadataFromDefs(FieldDefs(), &m_indexDefs));
    Open();
}

void TCustomClientDataSet::EmptyDataSet() {
    CheckActive();
    Cancel();
    RequireStore();
    m_store->Clear();
    RebuildView();
    DataEvent(TDataEvent::deDataSetChange);
    m_store->Notify(this, nullptr);
}

TDataPacket TCustomClientDataSet::DataPacket() const {
    CheckActive();
    RequireStore();
    TDataPacket p;
    auto meta = std::make_shared<TPacketMetadata>(*m_store->meta);
    meta->Indexes.clear();
    for (int i = 0; i < m_indexDefs.Count(); ++i) {
        const TIndexDef& x = m_indexDefs[i];
        meta->Indexes.push_back({x.Name, x.Fields, x.DescFields, x.CaseInsFields, x.Options});
    }
    p.Metadata = meta;
    p.Data = m_store->ToTable(false);
    return p;
}

void TCustomClientDataSet::SetDataPacket(const TDataPacket& packet) {
    packet.Validate();
    auto store = TRowStore::FromTable(packet.Metadata, packet.Data);
    Close();
    m_pendingStore = std::move(store);
    Open();
}

void TCustomClientDataSet::LoadPacket(TDataPacket&& packet) {
    auto store = TRowStore::FromTable(packet.Metadata, std::move(packet.Data));
    Close();
    m_pendingStore = std::move(store);
    Open();
}

Variant TCustomClientDataSet::Data() const {
    return Active() ? DataPacket().ToVariant() : Variant::Null();
}

void TCustomClientDataSet::SetData(const Variant& data) {
    if (data.IsEmptyOrNull()) {
        Close();
        return;
    }
    LoadPacket(TDataPacket::FromVariant(data));
}

QString TCustomClientDataSet::XMLData() const {
    return QString::fromUtf8(DataPacket().ToXml());
}

void TCustomClientDataSet::SetXMLData(const QString& xml) {
    LoadPacket(TDataPacket::FromXml(xml.toUtf8()));
}

void TCustomClientDataSet::LoadFromStream(QIODevice& stream) {
    const QByteArray bytes = stream.readAll();
    LoadPacket(TDataPacket::FromBytes(bytes));
}

void TCustomClientDataSet::SaveToStream(QIODevice& stream, TDataPacketFormat format) {
    const TDataPacket p = DataPacket();
    const QByteArray bytes = format == TDataPacketFormat::dfXML ? p.ToXml() : p.ToBinary();
    if (stream.write(bytes) != bytes.size())
        throw EDatabaseError(ErrorPrefix() +
                             QStringLiteral("Ошибка записи данных: %1").arg(stream.errorString()));
}

void TCustomClientDataSet::LoadFromFile(const QString& fileName) {
    const QString name = fileName.isEmpty() ? m_fileName : fileName;
    if (name.isEmpty()) throw EDatabaseError(ErrorPrefix() + QStringLiteral("Не задано имя файла"));
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        throw EDatabaseError(
            ErrorPrefix() + QStringLiteral("Не удалось открыть файл '%1': %2").arg(name, file.errorString()));
    const QByteArray bytes = file.readAll();
    file.close();
    LoadPacket(TDataPacket::FromBytes(bytes));
}

void TCustomClientDataSet::SaveToFile(const QString& fileName) {
    const QString name = fileName.isEmpty() ? m_fileName : fileName;
    SaveToFile(name, name.endsWith(QStringLiteral(".xml"), Qt::CaseInsensitive)
                         ? TDataPacketFormat::dfXML
                         : TDataPacketFormat::dfBinary);
}

void TCustomClientDataSet::SaveToFile(const QString& fileName, TDataPacketFormat format) {
    const QString name = fileName.isEmpty() ? m_fileName : fileName;
    if (name.isEmpty()) throw EDatabaseError(ErrorPrefix() + QStringLiteral("Не задано имя файла"));
    const TDataPacket p = DataPacket();
    const QByteArray bytes = format == TDataPacketFormat::dfXML ? p.ToXml() : p.ToBinary();
    QSaveFile file(name);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !CommitSaveFile(file))
        throw EDatabaseError(
            ErrorPrefix() +
            QStringLiteral("Не удалось записать файл '%1': %2").arg(name, file.errorString()));
}

// ---- opening ---------------------------------------------------------------------------------

void TCustomClientDataSet::InternalInitFieldDefs() {
    if (m_dataSetField) {
        const TDataSet* parent = m_dataSetField->DataSet();
        const int i = m_dataSetField->FieldNo() - 1;
        if (i < 0 || i >= parent->FieldDefs().Count())
            throw EDatabaseError(ErrorPrefix() + QStringLiteral("Главный набор данных закрыт"));
        const TFieldDef& d = parent->FieldDefs()[i];
        if (d.ChildDefsIfAny())
            FieldDefs().Assign(*d.ChildDefsIfAny());
        else
            FieldDefs().Clear();
        return;
    }
    if (m_store) DefsFromMetadata(*m_store->meta, FieldDefs());
}

void TCustomClientDataSet::InternalOpen() {
    m_allFetched = true;
    if (m_dataSetField) {
        InternalInitFieldDefs();
        auto* parent = dynamic_cast<TCustomClientDataSet*>(m_dataSetField->DataSet());
        if (!parent)
            throw EDatabaseError(ErrorPrefix() +
                                 QStringLiteral("Вложенный набор данных требует клиентского набора данных"));
        AttachStore(parent->NestedStoreOf(m_dataSetField));
    } else if (m_pendingStore) {
        AttachStore(std::move(m_pendingStore));
        m_pendingStore.reset();
    } else if (!m_fileName.isEmpty() && QFileInfo::exists(m_fileName)) {
        QFile file(m_fileName);
        if (!file.open(QIODevice::ReadOnly))
            throw EDatabaseError(
                ErrorPrefix() +
                QStringLiteral("Не удалось открыть файл '%1': %2").arg(m_fileName, file.errorString()));
        TDataPacket p = TDataPacket::FromBytes(file.readAll());
        AttachStore(TRowStore::FromTable(p.Metadata, std::move(p.Data)));
    } else if (!m_providerName.isEmpty() && HasAppServer()) {
        FetchRecords(m_packetRecords, grMetaData | grReset);
    } else if (!m_fileName.isEmpty() && FieldDefs().Count() > 0) {
        AttachStore(std::make_shared<TRowStore>(MetadataFromDefs(FieldDefs(), &m_indexDefs)));
    } else if (!m_fileName.isEmpty()) {
        throw EDatabaseError(ErrorPrefix() + QStringLiteral("Файл '%1' не найден").arg(m_fileName));
    } else {
        throw EDatabaseError(ErrorPrefix() + QStringLiteral("Не задан поставщик данных или пакет данных"));
    }
    if (m_store) {
        DefsFromMetadata(*m_store->meta, FieldDefs());
        if (!m_dataSetField) {
            m_indexDefs.Clear();
            for (const TPacketIndex& x : m_store->meta->Indexes) {
                TIndexDef& d = m_indexDefs.Add(x.Name, x.Fields, x.Options);
                d.DescFields = x.DescFields;
                d.CaseInsFields = x.CaseInsFields;
            }
        }
    }
    RebuildOrder();
    if (m_masterLink->Active()) {
        m_masterValues.clear();
        for (TField* f : m_masterLink->Fields())
            m_masterValues.push_back(f->Value());
    }
}

void TCustomClientDataSet::FlushBeforeClose() {
    if (!m_fileName.isEmpty() && m_store && !m_dataSetField) SaveToFile(m_fileName);
}

void TCustomClientDataSet::InternalClose() {
    m_pendingNested.clear();
    m_order.reset();
    DetachStore();
}

std::vector<TRecordRef> TCustomClientDataSet::InternalRecords() {
    std::vector<TRecordRef> result;
    if (!m_store) return result;
    std::vector<TStoredRow*> rows;
    rows.reserve(m_store->rows.size());
    for (const auto& r : m_store->rows)
        if (StatusVisible(*r, m_statusFilter) && InMasterRange(*r)) rows.push_back(r.get());
    if (m_order)
        std::stable_sort(rows.begin(), rows.end(), [this](const TStoredRow* a, const TStoredRow* b) {
            return m_order->Compare(*a, *b) < 0;
        });
    result.reserve(rows.size());
    for (TStoredRow* r : rows)
        result.push_back(Ref(r));
    return result;
}

Variant TCustomClientDataSet::InternalGetValue(TRecordRef record, int column) {
    const TStoredRow* row = Row(record);
    if (column < 0 || std::size_t(column) >= row->values.size()) return Variant::Null();
    return row->values[std::size_t(column)];
}

Variant TCustomClientDataSet::InternalGetOldValue(TRecordRef record, int column) {
    const TStoredRow* row = Row(record);
    if (row->state & rsInserted) return Variant::Null();
    const auto& v = row->original.empty() ? row->values : row->original;
    if (column < 0 || std::size_t(column) >= v.size()) return Variant::Null();
    return v[std::size_t(column)];
}

bool TCustomClientDataSet::GetCanModify() const {
    return TDataSet::GetCanModify() && (m_store || m_dataSetField);
}

// ---- editing ---------------------------------------------------------------------------------

void TCustomClientDataSet::InternalEdit() {
    RequireStore();
}

void TCustomClientDataSet::InternalInsert() {
    RequireStore();
    m_pendingNested = m_store->NewNested();
}

void TCustomClientDataSet::DoOnNewRecord() {
    if (m_masterLink->Active() && !m_masterValues.empty()) {
        const QStringList names = SplitFieldNames(MasterFields());
        QStringList detail;
        if (m_order)
            for (const auto& k : m_order->keys)
                detail << FieldDefs()[k.column].Name;
        for (int i = 0; i < names.size() && i < int(m_masterValues.size()); ++i) {
            TField* f = FindField(i < detail.size() ? detail[i] : names[i]);
            if (f && !f->ReadOnly()) f->SetValue(m_masterValues[std::size_t(i)]);
        }
    }
    TDataSet::DoOnNewRecord();
}

void TCustomClientDataSet::InternalCancel() {
    m_pendingNested.clear();
}

void TCustomClientDataSet::CheckRecordBeforePost() {
    TDataSet::CheckRecordBeforePost();
    CheckConstraints();
}

void TCustomClientDataSet::CheckConstraints() {
    for (int i = 0; i < FieldCount(); ++i) {
        TField* f = Fields(i);
        if (f->CustomConstraint().trimmed().isEmpty()) continue;
        // A constraint fails only when it is definitely false; Null values pass it.
        TFilterExpression e =
            TFilterExpression::Parse(QStringLiteral("NOT (") + f->CustomConstraint() + QStringLiteral(")"));
        e.Bind([this](const QString& name) {
            const TField* x = FindField(name);
            return x ? x->Index() : -1;
        });
        if (e.Evaluate([this](int slot) { return Fields(slot)->Value(); })) {
            const QString message =
                f->ConstraintErrorMessage().isEmpty()
                    ? QStringLiteral("Значение поля '%1' не удовлетворяет ограничению").arg(f->DisplayName())
                    : f->ConstraintErrorMessage();
            throw EDBClient(ErrorPrefix() + message, DBERR_CONSTRAINTFAILED);
        }
    }
}

void TCustomClientDataSet::CheckUniqueKeys(const std::vector<Variant>& values, const TStoredRow* self) const {
    for (int i = 0; i < m_indexDefs.Count(); ++i) {
        const TIndexDef& x = m_indexDefs[i];
        if (!(x.Options & (ixUnique | ixPrimary))) continue;
        std::vector<int> cols;
        for (const QString& n : SplitFieldNames(x.Fields)) {
            const int c = FieldDefs().IndexOf(n);
            if (c >= 0) cols.push_back(c);
        }
        if (cols.empty()) continue;
        const bool caseIns = x.Options & ixCaseInsensitive;
        for (const auto& r : m_store->rows) {
            if (r.get() == self || r->Deleted()) continue;
            bool same = true;
            for (int c : cols)
                if (CompareValues(r->values[std::size_t(c)], values[std::size_t(c)], caseIns) != 0) {
                    same = false;
                    break;
                }
            if (same)
                throw EDBClient(ErrorPrefix() + QStringLiteral("Нарушение уникальности ключа"),
                                DBERR_KEYVIOL);
        }
    }
}

TRecordRef TCustomClientDataSet::InternalPost() {
    RequireStore();
    const int n = m_store->Columns();
    std::vector<Variant> values(static_cast<std::size_t>(n));
    for (int c = 0; c < n; ++c)
        values[std::size_t(c)] = m_store->meta->Fields[std::size_t(c)].DataType == TFieldType::ftDataSet
                                     ? Variant::Null()
                                     : BufferValue(c);
    TRecordRef record;
    TStoredRow* row;
    if (EditingRecord(record)) {
        row = Row(record);
        CheckUniqueKeys(values, row);
        if (!m_store->Modify(row, std::move(values))) return record;
    } else {
        CheckUniqueKeys(values, nullptr);
        TStoredRow* before = nullptr;
        const auto& view = VisibleRecords();
        if (!m_order && InsertPosition() >= 0 && std::size_t(InsertPosition()) < view.size())
            before = Row(view[std::size_t(InsertPosition())]);
        row = m_store->Insert(std::move(values), std::move(m_pendingNested), before);
        m_pendingNested.clear();
    }
    m_store->Notify(this, nullptr);
    return Ref(row);
}

void TCustomClientDataSet::InternalDelete() {
    RequireStore();
    TStoredRow* row = CurrentRow();
    if (!row) return;
    const TRecordRef ref = Ref(row);
    const bool gone = !StatusVisible(*row, m_statusFilter) || row->state & rsInserted || !m_store->logChanges;
    if (gone) RemoveFromView(ref);
    const bool removed = m_store->Delete(row);
    if (!gone)
        PlaceRecord(ref, RecNo() - 1);
    else if (!removed && StatusVisible(*row, m_statusFilter))
        PlaceRecord(ref, RecNo() - 1, false);
    m_store->Notify(this, removed ? row : nullptr);
}

void TCustomClientDataSet::InternalRefresh() {
    if (m_providerName.isEmpty() || !HasAppServer() || m_dataSetField) return;
    if (ChangeCount() > 0)
        throw EDatabaseError(ErrorPrefix() +
                             QStringLiteral("Перед обновлением нужно сохранить или отменить изменения"));
    auto old = m_store;
    DetachStore();
    try {
        FetchRecords(m_packetRecords, grReset);
    } catch (...) {
        AttachStore(old);
        throw;
    }
    if (old) old->Notify(this, nullptr);
}

// ---- bookmarks and order ---------------------------------------------------------------------

TBookmark TCustomClientDataSet::InternalBookmark(TRecordRef record) const {
    const std::uint32_t id = Row(record)->id;
    return QByteArray(reinterpret_cast<const char*>(&id), 4);
}

bool TCustomClientDataSet::InternalBookmarkRecord(const TBookmark& bookmark, TRecordRef& record) const {
    if (!m_store || bookmark.size() != 4) return false;
    TStoredRow* row = m_store->Find(IdOf(bookmark));
    if (!row) return false;
    record = Ref(row);
    return true;
}

int TCustomClientDataSet::ViewPosition(TRecordRef record, int hint) {
    const TStoredRow* row = Row(record);
    if (!StatusVisible(*row, m_statusFilter) || !InMasterRange(*row)) return -1;
    const auto& view = VisibleRecords();
    const int size = int(view.size());
    hint = std::clamp(hint, 0, size);
    if (!m_order) return hint;
    auto less = [this](const TStoredRow& a, const TStoredRow& b) { return m_order->Compare(a, b) < 0; };
    const bool fitsBefore = hint == 0 || !less(*row, *Row(view[std::size_t(hint - 1)]));
    const bool fitsAfter = hint == size || !less(*Row(view[std::size_t(hint)]), *row);
    if (fitsBefore && fitsAfter) return hint;
    const auto it = std::upper_bound(view.begin(), view.end(), record,
                                     [&](TRecordRef a, TRecordRef b) { return less(*Row(a), *Row(b)); });
    return int(it - view.begin());
}

void TCustomClientDataSet::RebuildOrder() {
    m_order.reset();
    QString fields, desc, caseIns;
    TIndexOptions options = 0;
    if (!m_indexFieldNames.isEmpty()) {
        fields = m_indexFieldNames;
    } else if (!m_indexName.isEmpty()) {
        const TIndexDef* x = m_indexDefs.Find(m_indexName);
        if (!x)
            throw EDatabaseError(ErrorPrefix() + QStringLiteral("Индекс '%1' не найден").arg(m_indexName));
        fields = x->Fields;
        desc = x->DescFields;
        caseIns = x->CaseInsFields;
        options = x->Options;
    }
    const QStringList names = SplitFieldNames(fields);
    if (names.isEmpty()) return;
    const QStringList descNames = SplitFieldNames(desc);
    const QStringList caseNames = SplitFieldNames(caseIns);
    auto order = std::make_unique<Order>();
    for (const QString& n : names) {
        const int c = FieldDefs().IndexOf(n);
        if (c < 0) throw EDatabaseError(ErrorPrefix() + QStringLiteral("Поле '%1' не найдено").arg(n));
        if (FieldDefs()[c].DataType == TFieldType::ftDataSet)
            throw EDatabaseError(ErrorPrefix() +
                                 QStringLiteral("По полю '%1' нельзя упорядочить записи").arg(n));
        order->keys.push_back({c, (options & ixDescending) || descNames.contains(n, Qt::CaseInsensitive),
                               (options & ixCaseInsensitive) || caseNames.contains(n, Qt::CaseInsensitive)});
    }
    m_order = std::move(order);
}

void TCustomClientDataSet::SetIndexFieldNames(const QString& names) {
    if (Active()) CheckBrowseMode();
    const QString oldNames = m_indexFieldNames, oldName = m_indexName;
    m_indexFieldNames = names;
    if (!names.isEmpty()) m_indexName.clear();
    if (!Active()) return;
    try {
        RebuildOrder();
    } catch (...) {
        m_indexFieldNames = oldNames;
        m_indexName = oldName;
        RebuildOrder();
        throw;
    }
    Resync();
}

void TCustomClientDataSet::SetIndexName(const QString& name) {
    if (!name.isEmpty() && Active() && !m_indexDefs.Find(name))
        throw EDatabaseError(ErrorPrefix() + QStringLiteral("Индекс '%1' не найден").arg(name));
    if (Active()) CheckBrowseMode();
    m_indexName = name;
    if (!name.isEmpty()) m_indexFieldNames.clear();
    if (!Active()) return;
    RebuildOrder();
    Resync();
}

void TCustomClientDataSet::AddIndex(const QString& name, const QString& fields, TIndexOptions options,
                                    const QString& descFields, const QString& caseInsFields) {
    if (name.trimmed().isEmpty())
        throw EDatabaseError(ErrorPrefix() + QStringLiteral("Не задано имя индекса"));
    if (m_indexDefs.Find(name))
        throw EDatabaseError(ErrorPrefix() + QStringLiteral("Индекс '%1' уже существует").arg(name));
    if (Active())
        for (const QString& n : SplitFieldNames(fields))
            FieldByName(n);
    TIndexDef& d = m_indexDefs.Add(name, fields, options);
    d.DescFields = descFields;
    d.CaseInsFields = caseInsFields;
}

void TCustomClientDataSet::DeleteIndex(const QString& name) {
    const int i = m_indexDefs.IndexOf(name);
    if (i < 0) throw EDatabaseError(ErrorPrefix() + QStringLiteral("Индекс '%1' не найден").arg(name));
    m_indexDefs.Delete(i);
    if (m_indexName.compare(name, Qt::CaseInsensitive) == 0) SetIndexName(QString());
}

// ---- master-detail and nested datasets -------------------------------------------------------

TDataSource* TCustomClientDataSet::MasterSource() const {
    return m_masterLink ? m_masterLink->DataSource() : nullptr;
}

void TCustomClientDataSet::SetMasterSource(TDataSource* source) {
    m_masterLink->SetDataSource(source);
    if (Active()) MasterChanged();
}

const QString& TCustomClientDataSet::MasterFields() const {
    return m_masterLink->FieldNames();
}

void TCustomClientDataSet::SetMasterFields(const QString& fields) {
    m_masterLink->SetFieldNames(fields);
}

bool TCustomClientDataSet::InMasterRange(const TStoredRow& row) const {
    if (!m_masterLink->Active() || m_masterValues.empty()) return true;
    const QStringList masterNames = SplitFieldNames(MasterFields());
    for (std::size_t i = 0; i < m_masterValues.size(); ++i) {
        int column;
        if (m_order && i < m_order->keys.size())
            column = m_order->keys[i].column;
        else
            column = FieldDefs().IndexOf(masterNames.value(int(i)));
        if (column < 0) return false;
        const Variant& m = m_masterValues[i];
        const Variant& v = row.values[std::size_t(column)];
        if (m.IsEmptyOrNull() || v.IsEmptyOrNull()) return false;
        if (CompareValues(v, m, false) != 0) return false;
    }
    return true;
}

void TCustomClientDataSet::MasterChanged() {
    if (!Active()) return;
    if (State() == TDataSetState::dsEdit || State() == TDataSetState::dsInsert) CheckBrowseMode();
    m_masterValues.clear();
    if (m_masterLink->Active() && !MasterFields().isEmpty())
        for (TField* f : m_masterLink->Fields())
            m_masterValues.push_back(f->Value());
    RebuildView();
    First();
}

std::shared_ptr<TRowStore> TCustomClientDataSet::NestedStoreOf(TDataSetField* field) {
    if (!m_store || !Active()) return nullptr;
    const int slot = m_store->meta->NestedSlot(field->FieldNo() - 1);
    if (slot < 0) return nullptr;
    if (State() == TDataSetState::dsInsert) {
        if (m_pendingNested.size() <= std::size_t(slot)) m_pendingNested = m_store->NewNested();
        return m_pendingNested[std::size_t(slot)];
    }
    TStoredRow* row = CurrentRow();
    if (!row || std::size_t(slot) >= row->nested.size()) return nullptr;
    return row->nested[std::size_t(slot)];
}

void TCustomClientDataSet::NestedParentChanged() {
    TDataSet* parent = m_dataSetField ? m_dataSetField->DataSet() : nullptr;
    if (!parent) return;
    if (!parent->Active()) {
        if (Active()) Close();
        return;
    }
    if (!Active()) {
        Open();
        return;
    }
    auto* p = dynamic_cast<TCustomClientDataSet*>(parent);
    auto store = p ? p->NestedStoreOf(m_dataSetField) : nullptr;
    if (store == m_store) return;
    if (State() == TDataSetState::dsEdit || State() == TDataSetState::dsInsert) Cancel();
    AttachStore(store);
    RebuildView();
    First();
}

void TCustomClientDataSet::SetDataSetField(TDataSetField* field) {
    CheckInactive();
    if (m_dataSetField == field) return;
    if (field && field->m_nested && field->m_nested != this)
        throw EDatabaseError(
            ErrorPrefix() +
            QStringLiteral("Поле '%1' уже связано с другим набором данных").arg(field->FieldName()));
    if (m_dataSetField && m_dataSetField->m_nested == this) m_dataSetField->m_nested = nullptr;
    m_dataSetField = field;
    if (field) {
        field->m_nested = this;
        if (field->DataSet()->Active()) Open();
    }
}

std::unique_ptr<TDataSet> TCustomClientDataSet::CreateNestedDataSet(TDataSetField* field) {
    auto ds = std::make_unique<TClientDataSet>();
    ds->SetName(Name().isEmpty() ? field->FieldName() : Name() + field->FieldName());
    ds->m_dataSetField = field;
    return ds;
}

// ---- clones ----------------------------------------------------------------------------------

void TCustomClientDataSet::CloneCursor(TCustomClientDataSet* source, bool reset, bool keepSettings) {
    source->CheckActive();
    source->RequireStore();
    Close();
    if (!reset && !keepSettings) {
        SetFilterOptions(source->FilterOptions());
        SetFilter(source->Filter());
        SetFiltered(source->Filtered());
        m_indexDefs = source->m_indexDefs;
        m_indexName = source->m_indexName;
        m_indexFieldNames = source->m_indexFieldNames;
        m_masterLink->SetDataSource(source->MasterSource());
        m_masterLink->SetFieldNames(source->MasterFields());
        SetReadOnly(source->ReadOnly());
        m_statusFilter = source->m_statusFilter;
    } else if (reset) {
        SetFiltered(false);
        SetFilter(QString());
        m_indexName.clear();
        m_indexFieldNames.clear();
        m_masterLink->SetDataSource(nullptr);
        m_statusFilter = DefaultStatusFilter;
    }
    m_pendingStore = source->m_store;
    Open();
    if (reset || !keepSettings) m_indexDefs = source->m_indexDefs;
}

// ---- the change log --------------------------------------------------------------------------

int TCustomClientDataSet::ChangeCount() const {
    return (Active() && m_store) ? m_store->ChangeCount() : 0;
}

bool TCustomClientDataSet::LogChanges() const noexcept {
    return m_store ? m_store->logChanges : true;
}

void TCustomClientDataSet::SetLogChanges(bool v) {
    RequireStore();
    m_store->logChanges = v;
}

TUpdateStatus TCustomClientDataSet::UpdateStatus() const {
    if (State() == TDataSetState::dsInsert) return TUpdateStatus::usInserted;
    const TStoredRow* row = Active() ? CurrentRow() : nullptr;
    return row ? row->Status() : TUpdateStatus::usUnmodified;
}

void TCustomClientDataSet::SetStatusFilter(TUpdateStatusSet filter) {
    if (m_statusFilter == filter) return;
    if (Active()) CheckBrowseMode();
    m_statusFilter = filter;
    if (Active()) {
        RebuildView();
        First();
    }
}

void TCustomClientDataSet::MergeChangeLog() {
    CheckBrowseMode();
    RequireStore();
    m_store->Merge();
    Resync();
    m_store->Notify(this, nullptr);
}

void TCustomClientDataSet::CancelUpdates() {
    CheckActive();
    Cancel();
    RequireStore();
    m_store->CancelAll();
    Resync();
    m_store->Notify(this, nullptr);
}

bool TCustomClientDataSet::RevertRecord() {
    CheckActive();
    if (State() == TDataSetState::dsInsert || State() == TDataSetState::dsEdit) Cancel();
    TStoredRow* row = CurrentRow();
    if (!row || !m_store || row->state == rsUnmodified) return false;
    const bool removed = m_store->Revert(row);
    Resync();
    m_store->Notify(this, removed ? row : nullptr);
    return true;
}

bool TCustomClientDataSet::UndoLastChange(bool followChange) {
    CheckBrowseMode();
    if (!m_store) return false;
    TStoredRow* row = nullptr;
    bool removed = false;
    if (!m_store->UndoLast(row, removed)) return false;
    RebuildView();
    if (followChange && !removed) MoveToRecord(Ref(row));
    DataEvent(TDataEvent::deDataSetChange);
    m_store->Notify(this, removed ? row : nullptr);
    return true;
}

TDataPacket TCustomClientDataSet::DeltaPacket() const {
    CheckActive();
    RequireStore();
    TDataPacket p;
    p.Kind = TPacketKind::pkDelta;
    p.Metadata = m_store->meta;
    p.Data = m_store->ToTable(true);
    return p;
}

Variant TCustomClientDataSet::Delta() const {
    if (!Active() || !m_store || m_store->ChangeCount() == 0) return Variant::Null();
    return DeltaPacket().ToVariant();
}

// ---- the provider ----------------------------------------------------------------------------

Variant TCustomClientDataSet::DoGetRecords(int count, int& recsOut, int options, const QString& commandText,
                                           const Variant& params) {
    auto server = GetAppServer();
    if (!server) throw EDatabaseError(ErrorPrefix() + QStringLiteral("Не задан сервер приложений"));
    Variant p = params;
    return server->AS_GetRecords(m_providerName, count, recsOut, options, commandText, p, m_ownerData);
}

Variant TCustomClientDataSet::DoApplyUpdates(const Variant& delta, int maxErrors, int& errorCount) {
    auto server = GetAppServer();
    if (!server) throw EDatabaseError(ErrorPrefix() + QStringLiteral("Не задан сервер приложений"));
    return server->AS_ApplyUpdates(m_providerName, delta, maxErrors, errorCount, m_ownerData);
}

Variant TCustomClientDataSet::DoRowRequest(const Variant& row, int requestType) {
    auto server = GetAppServer();
    if (!server) throw EDatabaseError(ErrorPrefix() + QStringLiteral("Не задан сервер приложений"));
    m_ownerData = Variant();
    DoBeforeRowRequest(m_ownerData);
    const Variant result = server->AS_RowRequest(m_providerName, row, requestType, m_ownerData);
    DoAfterRowRequest(m_ownerData);
    return result;
}

Variant TCustomClientDataSet::DataRequest(const Variant& data) {
    auto server = GetAppServer();
    if (!server) throw EDatabaseError(ErrorPrefix() + QStringLiteral("Не задан сервер приложений"));
    return server->AS_DataRequest(m_providerName, data);
}

void TCustomClientDataSet::FetchRecords(int count, int options) {
    m_ownerData = Variant();
    DoBeforeGetRecords(m_ownerData);
    int recsOut = 0;
    const Variant data = DoGetRecords(count, recsOut, options, m_commandText, PackProviderParams(m_params));
    DoAfterGetRecords(m_ownerData);
    if (data.IsEmptyOrNull()) {
        if (!m_store)
            throw EDatabaseError(ErrorPrefix() +
                                 QStringLiteral("Поставщик '%1' не вернул данных").arg(m_providerName));
        m_allFetched = true;
        return;
    }
    TDataPacket p = TDataPacket::FromVariant(data);
    if (!m_store) {
        AttachStore(TRowStore::FromTable(p.Metadata, std::move(p.Data)));
    } else {
        if (!(*p.Metadata == *m_store->meta) && p.Metadata->Fields.size() != m_store->meta->Fields.size())
            throw EDataPacketError(ErrorPrefix() +
                                   QStringLiteral("Пакет данных не совпадает по структуре с набором данных"));
        m_store->AppendTable(std::move(p.Data));
    }
    m_allFetched = count <= 0 || recsOut < count;
}

int TCustomClientDataSet::GetNextPacket() {
    CheckActive();
    if (m_allFetched || m_packetRecords <= 0 || !HasAppServer() || !m_store) return 0;
    const std::size_t before = m_store->rows.size();
    FetchRecords(m_packetRecords, 0);
    const int got = int(m_store->rows.size() - before);
    if (got > 0) {
        RebuildView();
        m_store->Notify(this, nullptr);
    }
    return got;
}

bool TCustomClientDataSet::FetchMore() {
    if (!m_fetchOnDemand || m_allFetched) return false;
    return GetNextPacket() > 0;
}

void TCustomClientDataSet::FetchParams() {
    auto server = GetAppServer();
    if (!server) throw EDatabaseError(ErrorPrefix() + QStringLiteral("Не задан сервер приложений"));
    m_ownerData = Variant();
    DoBeforeGetParams(m_ownerData);
    const Variant packed = server->AS_GetParams(m_providerName, m_ownerData);
    UnpackProviderParams(packed, m_params);
    DoAfterGetParams(m_ownerData);
}

void TCustomClientDataSet::Execute() {
    auto server = GetAppServer();
    if (!server) throw EDatabaseError(ErrorPrefix() + QStringLiteral("Не задан сервер приложений"));
    m_ownerData = Variant();
    DoBeforeExecute(m_ownerData);
    Variant params = PackProviderParams(m_params);
    server->AS_Execute(m_providerName, m_commandText, params, m_ownerData);
    if (!params.IsEmptyOrNull()) {
        TParams returned;
        UnpackProviderParams(params, returned);
        m_params.AssignValues(returned);
    }
    DoAfterExecute(m_ownerData);
}

int TCustomClientDataSet::ApplyUpdates(int maxErrors) {
    CheckBrowseMode();
    RequireStore();
    if (m_store->ChangeCount() == 0) return 0;
    const Variant delta = Delta();
    m_ownerData = Variant();
    DoBeforeApplyUpdates(m_ownerData);
    int errorCount = 0;
    const Variant results = DoApplyUpdates(delta, maxErrors, errorCount);
    DoAfterApplyUpdates(m_ownerData);
    Reconcile(results);
    return errorCount;
}

bool TCustomClientDataSet::Reconcile(const Variant& results) {
    CheckBrowseMode();
    RequireStore();
    if (results.IsEmptyOrNull()) {
        m_store->Merge();
        Resync();
        m_store->Notify(this, nullptr);
        return true;
    }
    const TDataPacket packet = TDataPacket::FromVariant(results);
    if (packet.Kind != TPacketKind::pkErrors)
        throw EDataPacketError(ErrorPrefix() + QStringLiteral("Ответ поставщика не является пакетом ошибок"));
    std::vector<std::uint32_t> failed;
    for (const TRowError& e : packet.Errors)
        failed.push_back(e.RowId);
    if (packet.Applied) {
        std::vector<TStoredRow*> done;
        for (const auto& r : m_store->rows)
            if (m_store->HasChanges(*r) && std::find(failed.begin(), failed.end(), r->id) == failed.end())
                done.push_back(r.get());
        for (TStoredRow* r : done)
            m_store->MergeRow(r);
    }
    bool settledAll = true;
    bool abort = false;
    for (const TRowError& e : packet.Errors) {
        TStoredRow* row = m_store->Find(e.RowId);
        if (!row || abort) {
            settledAll = settledAll && !abort;
            continue;
        }
        bool settled = false;
        ReconcileRow(row, packet, e, settled, abort);
        settledAll = settledAll && settled;
    }
    Resync();
    m_store->Notify(this, nullptr);
    return settledAll;
}

void TCustomClientDataSet::ReconcileRow(TStoredRow* row, const TDataPacket& results, const TRowError& error,
                                        bool& settled, bool& abort) {
    const std::size_t n = std::size_t(m_store->Columns());
    // The row as the resolver saw it: the failed row of the error packet, else our own.
    TDataPacket one;
    one.Kind = TPacketKind::pkDelta;
    one.Metadata = m_store->meta;
    const TPacketRow* sent = nullptr;
    for (const TPacketRow& r : results.Data.Rows)
        if (r.RowId == error.RowId) sent = &r;
    if (sent && results.Metadata && results.Metadata->Fields.size() == n) {
        TPacketRow copy = *sent;
        copy.Nested.clear();
        for (int i = 0; i < m_store->meta->NestedCount(); ++i)
            copy.Nested.push_back(std::make_shared<TPacketTable>());
        one.Data.Rows.push_back(std::move(copy));
    } else {
        TPacketRow p;
        p.State = row->state == rsUnmodified ? std::uint8_t(rsDetailUpdated) : row->state;
        p.RowId = row->id;
        p.Values = row->values;
        p.Original = row->original;
        for (int i = 0; i < m_store->meta->NestedCount(); ++i)
            p.Nested.push_back(std::make_shared<TPacketTable>());
        one.Data.Rows.push_back(std::move(p));
    }
    const TUpdateKind kind = one.Data.Rows[0].Kind();

    TClientDataSet view;
    view.SetName(Name());
    view.m_statusFilter = usfUnmodified | usfModified | usfInserted | usfDeleted;
    view.SetDataPacket(one);
    view.m_reconcileError = &error;
    view.First();

    EReconcileError e(error.Message, error.Context, error.ErrorCode, error.PreviousError);
    TReconcileAction action = TReconcileAction::raSkip;
    if (OnReconcileError) OnReconcileError(view, e, kind, action);

    auto curValues = [&](std::vector<Variant> base) {
        for (std::size_t i = 0; i < n && i < error.CurValues.size(); ++i)
            if (i < error.CurAssigned.size() && error.CurAssigned[i]) base[i] = error.CurValues[i];
        return base;
    };
    switch (action) {
    case TReconcileAction::raSkip:
        settled = false;
        break;
    case TReconcileAction::raAbort:
        settled = false;
        abort = true;
        break;
    case TReconcileAction::raMerge:
        if (!(row->state & rsInserted))
            row->original = curValues(row->original.empty() ? row->values : row->original);
        settled = true;
        break;
    case TReconcileAction::raCorrect: {
        const TStoredRow* corrected =
            view.m_store && !view.m_store->rows.empty() ? view.m_store->rows.front().get() : nullptr;
        if (corrected && !row->Deleted()) {
            for (std::size_t i = 0; i < n && i < corrected->values.size(); ++i)
                if (m_store->meta->Fields[i].DataType != TFieldType::ftDataSet)
                    row->values[i] = corrected->values[i];
        }
        settled = true;
        break;
    }
    case TReconcileAction::raCancel:
        m_store->Revert(row);
        settled = true;
        break;
    case TReconcileAction::raRefresh:
        if (!m_store->Revert(row)) row->values = curValues(row->values);
        settled = true;
        break;
    }
}

Variant TCustomClientDataSet::GetOldValue(const TField* field) {
    return TDataSet::GetOldValue(field);
}

Variant TCustomClientDataSet::GetNewValue(const TField* field) {
    if (!m_reconcileError) return TDataSet::GetNewValue(field);
    const TStoredRow* row = CurrentRow();
    const int c = field->FieldNo() - 1;
    if (!row || c < 0) return Variant();
    if (row->Deleted()) return Variant();
    if ((row->state & rsModified) && !row->original.empty() &&
        row->values[std::size_t(c)].Identical(row->original[std::size_t(c)]))
        return Variant();
    return row->values[std::size_t(c)];
}

void TCustomClientDataSet::SetNewValue(TField* field, const Variant& value) {
    if (!m_reconcileError) {
        TDataSet::SetNewValue(field, value);
        return;
    }
    TStoredRow* row = CurrentRow();
    const int c = field->FieldNo() - 1;
    if (!row || c < 0) return;
    row->values[std::size_t(c)] = field->ConvertValue(value);
    ReloadCurrent();
}

Variant TCustomClientDataSet::GetCurValue(const TField* field) {
    if (!m_reconcileError) return Variant();
    const std::size_t c = std::size_t(field->FieldNo() - 1);
    if (field->FieldNo() <= 0 || c >= m_reconcileError->CurValues.size() ||
        c >= m_reconcileError->CurAssigned.size() || !m_reconcileError->CurAssigned[c])
        return Variant();
    return m_reconcileError->CurValues[c];
}
