/*
 * Keeps records in a TRowStore in memory, which several datasets can share, and fills it from a
 * packet, a file, the parent's nested rows or an application server. A loader closes the dataset,
 * leaves the new store in m_pendingStore and calls Open, where InternalOpen attaches it ahead of
 * the file and the provider. Edits go into the store, which tracks them; Delta packs the changes,
 * ApplyUpdates sends them and Reconcile settles the answer row by row. After a change to a shared
 * store NotifyStore must be called, with the row that left the store or null when no single row
 * did.
 */
#include "dataset/ClientDataSet.h"

#include "dataset/DataSource.h"

#include <QFile>
#include <QFileInfo>
#include <variant/SaveFileCommit.h>
#include <QSaveFile>
#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Calls itself for the child definitions of dataset fields, raising on the first definition that
// cannot be stored. Nested levels pass null for the indexes, so index definitions exist at the top
// level alone.
std::shared_ptr<TPacketMetadata> MetadataFromDefs(const TFieldDefs& defs, const TIndexDefs* indexes,
                                                  int depth = 0) {
    // The top level has depth 0, so 17 levels pass and the next one raises; the limit bounds the
    // recursion.
    if (depth > 16) throw EDatabaseError(QStringLiteral("Слишком глубокая вложенность наборов данных"));
    auto m = std::make_shared<TPacketMetadata>();
    for (int i = 0; i < defs.Count(); ++i) {
        const TFieldDef& d = defs[i];
        if (d.Name.trimmed().isEmpty()) throw EDatabaseError(QStringLiteral("Не задано имя поля"));
        // `m` holds the fields added so far, so the second of two equal names is the one that
        // raises.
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
        // Four Boolean properties share one byte; DefsFromMetadata takes the same four bits apart
        // again, so a new flag has to be added in both places.
        f.Attributes = std::uint8_t((d.Required ? faRequired : 0) | (d.ReadOnly ? faReadOnly : 0) |
                                    (d.Hidden ? faHiddenCol : 0) | (d.InternalCalc ? faInternalCalc : 0));
        f.ProviderFlags = d.ProviderFlags;
        // A dataset field without child definitions gets empty metadata instead of a null pointer,
        // so Nested is set for each field of this type.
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

// The way back from MetadataFromDefs, again level by level. What `defs` held before is lost, and
// indexes are not carried over: InternalOpen copies those itself.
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

} // namespace

TCustomClientDataSet::TCustomClientDataSet() = default;

TCustomClientDataSet::~TCustomClientDataSet() {
    try {
        // The file is written first, while the dataset still has its rows. A dataset bound to a
        // dataset field writes none, because its rows belong to the parent's record.
        if (!m_fileName.isEmpty() && Active() && Store() && !m_dataSetField) SaveToFile(m_fileName);
    } catch (const Exception& e) {
        // A destructor cannot raise: the file keeps what it held before (saves are atomic).
        qWarning("%s", qUtf8Printable(e.Message()));
    }
    BeginDestroy();
    try {
        Close();
    } catch (const Exception& e) {
        qWarning("%s", qUtf8Printable(e.Message()));
    }
    // Without this the field would keep a pointer to a destroyed dataset. The comparison leaves
    // the field alone when it is linked to another one.
    if (m_dataSetField && m_dataSetField->m_nested == this) m_dataSetField->m_nested = nullptr;
}

void TCustomClientDataSet::DataSetFieldDestroyed() {
    try {
        // Closing comes before the link is cleared: FlushBeforeClose tells a nested dataset by
        // this link and would otherwise take its rows for a file's.
        CloseQuietly();
    } catch (const Exception&) {
    }
    m_dataSetField = nullptr;
}

void TCustomClientDataSet::RequireStore() const {
    // An active dataset can be without a store: a nested one opens that way when the parent has no
    // current row. Hence the two messages.
    if (!Store())
        throw EDatabaseError(ErrorPrefix() + (m_dataSetField
                                                  ? QStringLiteral("Главный набор данных не содержит записей")
                                                  : QStringLiteral("Нет данных набора")));
}

// ---- structure and packets -------------------------------------------------------------------

void TCustomClientDataSet::CreateDataSet() {
    CheckInactive();
    // Definitions that are already there win; the field objects are consulted only when there are
    // none.
    if (FieldDefs().Count() == 0) {
        for (int i = 0; i < FieldCount(); ++i) {
            const TField* f = Fields(i);
            // Fields of other kinds get no column in the store.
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
    // A pending store comes before the file in InternalOpen, so this starts empty even where a
    // file of that name exists.
    m_pendingStore = std::make_shared<TRowStore>(MetadataFromDefs(FieldDefs(), &m_indexDefs));
    Open();
}

void TCustomClientDataSet::EmptyDataSet() {
    CheckActive();
    // An edit under way is dropped before the row it belongs to goes.
    Cancel();
    RequireStore();
    Store()->Clear();
    RebuildView();
    DataEvent(TDataEvent::deDataSetChange);
    NotifyStore(nullptr);
}

TDataPacket TCustomClientDataSet::DataPacket() const {
    CheckActive();
    RequireStore();
    TDataPacket p;
    // The metadata is copied because this dataset's own index definitions replace those in it; the
    // store's metadata may serve clones too and must stay as it is.
    auto meta = std::make_shared<TPacketMetadata>(*Store()->Meta());
    meta->Indexes.clear();
    for (int i = 0; i < m_indexDefs.Count(); ++i) {
        const TIndexDef& x = m_indexDefs[i];
        meta->Indexes.push_back({x.Name, x.Fields, x.DescFields, x.CaseInsFields, x.Options});
    }
    p.Metadata = meta;
    p.Data = Store()->ToTable(false);
    return p;
}

void TCustomClientDataSet::SetDataPacket(const TDataPacket& packet) {
    // Checking the packet and building the store come before Close, so a bad packet raises while
    // the dataset is still open with its old rows.
    packet.Validate();
    auto store = TRowStore::FromTable(packet.Metadata, packet.Data);
    Close();
    m_pendingStore = std::move(store);
    Open();
}

void TCustomClientDataSet::LoadPacket(TDataPacket&& packet) {
    // The rows are moved out of the packet, which is of no use to the caller afterwards. The store
    // is built before LoadStore closes anything.
    LoadStore(TRowStore::FromTable(packet.Metadata, std::move(packet.Data)));
}

void TCustomClientDataSet::LoadStore(std::shared_ptr<TRowStore> store) {
    // The order matters: the old store is let go by Close, and the pending one is then picked up
    // by the very next Open.
    Close();
    m_pendingStore = std::move(store);
    Open();
}

std::shared_ptr<TRowStore> TCustomClientDataSet::StoreOf(const QByteArray& packet) const {
    try {
        // Running out of memory on a large packet becomes an EDatabaseError with advice for the
        // user; other errors pass through unchanged.
        return TRowStore::FromPacket(packet);
    } catch (const std::bad_alloc&) {
        RaiseOutOfMemory();
    }
}

std::shared_ptr<TRowStore> TCustomClientDataSet::StoreOf(const Variant& packet) const {
    try {
        return TRowStore::FromPacket(packet);
    } catch (const std::bad_alloc&) {
        RaiseOutOfMemory();
    }
}

void TCustomClientDataSet::RaiseOutOfMemory() const {
    // This must always throw: both StoreOf methods return nothing after calling it.
    throw EDatabaseError(ErrorPrefix() +
                         QStringLiteral("Недостаточно памяти, чтобы прочитать записи. Сузьте отбор "
                                        "или закройте ненужные окна и повторите."));
}

Variant TCustomClientDataSet::Data() const {
    // A closed dataset gives Null, which SetData takes as a request to close, so copying Data from
    // one dataset to another carries the closed state along.
    return Active() ? DataPacket().ToVariant() : Variant::Null();
}

void TCustomClientDataSet::SetData(const Variant& data) {
    if (data.IsEmptyOrNull()) {
        Close();
        return;
    }
    LoadStore(StoreOf(data));
}

QString TCustomClientDataSet::XMLData() const {
    // Unlike Data, this raises on a closed dataset, since DataPacket checks for an active one.
    return QString::fromUtf8(DataPacket().ToXml());
}

void TCustomClientDataSet::SetXMLData(const QString& xml) {
    LoadPacket(TDataPacket::FromXml(xml.toUtf8()));
}

void TCustomClientDataSet::LoadFromStream(QIODevice& stream) {
    LoadStore(StoreOf(stream.readAll()));
}

void TCustomClientDataSet::SaveToStream(QIODevice& stream, TDataPacketFormat format) {
    const TDataPacket p = DataPacket();
    // The whole packet is built in memory before the first byte is written, so a failed conversion
    // leaves the stream untouched. A short write counts as an error.
    const QByteArray bytes = format == TDataPacketFormat::dfXML ? p.ToXml() : p.ToBinary();
    if (stream.write(bytes) != bytes.size())
        throw EDatabaseError(ErrorPrefix() +
                             QStringLiteral("Ошибка записи данных: %1").arg(stream.errorString()));
}

void TCustomClientDataSet::LoadFromFile(const QString& fileName) {
    // An empty argument stands for the dataset's own file name; the save methods follow the same
    // rule.
    const QString name = fileName.isEmpty() ? m_fileName : fileName;
    if (name.isEmpty()) throw EDatabaseError(ErrorPrefix() + QStringLiteral("Не задано имя файла"));
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        throw EDatabaseError(
            ErrorPrefix() + QStringLiteral("Не удалось открыть файл '%1': %2").arg(name, file.errorString()));
    // Reading and parsing are done before LoadStore closes the dataset, so a file that cannot be
    // opened or parsed leaves the present rows in place.
    const QByteArray bytes = file.readAll();
    file.close();
    LoadStore(StoreOf(bytes));
}

void TCustomClientDataSet::SaveToFile(const QString& fileName) {
    const QString name = fileName.isEmpty() ? m_fileName : fileName;
    // The extension picks the format: "rows.XML" is written as XML, "rows.dat" or a name without
    // an extension as binary. An empty name is refused by the overload called here.
    SaveToFile(name, name.endsWith(QStringLiteral(".xml"), Qt::CaseInsensitive)
                         ? TDataPacketFormat::dfXML
                         : TDataPacketFormat::dfBinary);
}

void TCustomClientDataSet::SaveToFile(const QString& fileName, TDataPacketFormat format) {
    const QString name = fileName.isEmpty() ? m_fileName : fileName;
    if (name.isEmpty()) throw EDatabaseError(ErrorPrefix() + QStringLiteral("Не задано имя файла"));
    const TDataPacket p = DataPacket();
    const QByteArray bytes = format == TDataPacketFormat::dfXML ? p.ToXml() : p.ToBinary();
    // QSaveFile writes to a temporary file that replaces the target on commit. The conditions
    // below run left to right, so the commit is reached only after every byte was accepted, and a
    // failure leaves the old file as it was.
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
        // FieldNo counts from 1, the definitions from 0. When the parent has no definition at that
        // place, it is taken to be closed.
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
    // Without a store the definitions stay as they are: InternalOpen may need them to start a file
    // that does not exist yet.
    if (Store()) DefsFromMetadata(*Store()->Meta(), FieldDefs());
}

void TCustomClientDataSet::InternalOpen() {
    // Only FetchRecords can set this to false; the other sources deliver all their rows at once.
    m_allFetched = true;
    // The first source that applies wins: the parent's nested rows, a pending store, an existing
    // file, the provider, then the definitions for a new file. The order decides what a dataset
    // with several of them set will show.
    if (m_dataSetField) {
        InternalInitFieldDefs();
        auto* parent = dynamic_cast<TCustomClientDataSet*>(m_dataSetField->DataSet());
        if (!parent)
            throw EDatabaseError(ErrorPrefix() +
                                 QStringLiteral("Вложенный набор данных требует клиентского набора данных"));
        // The store may be null, when the parent has no current row; the dataset is then open but
        // empty.
        AttachStore(parent->NestedStoreOf(m_dataSetField));
    } else if (m_pendingStore) {
        // A pending store serves one Open. The next one reads the file or asks the provider again.
        AttachStore(std::move(m_pendingStore));
        m_pendingStore.reset();
    } else if (!m_fileName.isEmpty() && QFileInfo::exists(m_fileName)) {
        QFile file(m_fileName);
        if (!file.open(QIODevice::ReadOnly))
            throw EDatabaseError(
                ErrorPrefix() +
                QStringLiteral("Не удалось открыть файл '%1': %2").arg(m_fileName, file.errorString()));
        AttachStore(StoreOf(file.readAll()));
    } else if (!m_providerName.isEmpty() && HasAppServer()) {
        // With no store attached yet, FetchRecords makes one from the first packet, so the
        // structure has to be asked for along with the rows.
        FetchRecords(m_packetRecords, grMetaData | grReset);
    } else if (!m_fileName.isEmpty() && FieldDefs().Count() > 0) {
        // The file is named but not there yet: the dataset starts empty, and FlushBeforeClose
        // writes the file.
        AttachStore(std::make_shared<TRowStore>(MetadataFromDefs(FieldDefs(), &m_indexDefs)));
    } else if (!m_fileName.isEmpty()) {
        throw EDatabaseError(ErrorPrefix() + QStringLiteral("Файл '%1' не найден").arg(m_fileName));
    } else {
        throw EDatabaseError(ErrorPrefix() + QStringLiteral("Не задан поставщик данных или пакет данных"));
    }
    if (Store()) {
        // What the store was built with replaces definitions set earlier. A nested dataset keeps
        // its own index definitions.
        DefsFromMetadata(*Store()->Meta(), FieldDefs());
        if (!m_dataSetField) {
            m_indexDefs.Clear();
            for (const TPacketIndex& x : Store()->Meta()->Indexes) {
                TIndexDef& d = m_indexDefs.Add(x.Name, x.Fields, x.Options);
                d.DescFields = x.DescFields;
                d.CaseInsFields = x.CaseInsFields;
            }
        }
    }
    // This has to follow the loading of the index definitions, because OrderIndex looks
    // m_indexName up among them.
    RebuildOrder();
    CaptureMasterValues();
}

void TCustomClientDataSet::FlushBeforeClose() {
    // The file is written whether or not anything changed, and a failed write raises to the
    // caller.
    if (!m_fileName.isEmpty() && Store() && !m_dataSetField) SaveToFile(m_fileName);
}

void TCustomClientDataSet::InternalClose() {
    m_pendingNested.clear();
    // The order refers to rows of the store, so it goes before the store is let go.
    ClearOrder();
    DetachStore();
}

bool TCustomClientDataSet::GetCanModify() const {
    // A nested dataset counts as modifiable even while it has no store; InternalEdit and
    // InternalInsert then raise with a message that names the reason.
    return TDataSet::GetCanModify() && (Store() || m_dataSetField);
}

// ---- editing ---------------------------------------------------------------------------------

void TCustomClientDataSet::InternalEdit() {
    RequireStore();
}

void TCustomClientDataSet::InternalInsert() {
    RequireStore();
    // The new record has no row until it is posted, so its detail rows need stores of their own
    // meanwhile. NestedStoreOf hands these out, InternalPost moves them into the new row and
    // InternalCancel drops them.
    m_pendingNested = Store()->NewNested();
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
        // Names become field indexes here, and Evaluate below reads values by the same indexes. An
        // unknown name is reported as -1.
        e.Bind([this](const QString& name) {
            const TField* x = FindField(name);
            return x ? x->Index() : -1;
        });
        // With the constraint "Price > 0" the value -5 makes "NOT (Price > 0)" true and raises,
        // while 5 makes it false and passes.
        if (e.Evaluate([this](int slot) { return Fields(slot)->Value(); })) {
            const QString message =
                f->ConstraintErrorMessage().isEmpty()
                    ? QStringLiteral("Значение поля '%1' не удовлетворяет ограничению").arg(f->DisplayName())
                    : f->ConstraintErrorMessage();
            throw EDBClient(ErrorPrefix() + message, DBERR_CONSTRAINTFAILED);
        }
    }
}

TRecordRef TCustomClientDataSet::InternalPost() {
    RequireStore();
    std::vector<Variant> values = PostedValues();
    TRecordRef record;
    TStoredRow* row;
    if (EditingRecord(record)) {
        row = Row(record);
        // Keys are checked before the store is touched, so a duplicate leaves it unchanged. The
        // row itself is passed along so that it does not clash with its own old values.
        CheckUniqueKeys(m_indexDefs, values, row);
        // When Modify reports no change, the other users of the store are not notified.
        if (!Store()->Modify(row, std::move(values))) return record;
    } else {
        CheckUniqueKeys(m_indexDefs, values, nullptr);
        row = Store()->Insert(std::move(values), std::move(m_pendingNested), InsertionPoint());
        // A moved-from vector has no guaranteed content, so it is emptied for the next insert.
        m_pendingNested.clear();
    }
    NotifyStore(nullptr);
    return Ref(row);
}

void TCustomClientDataSet::InternalDelete() {
    RequireStore();
    TStoredRow* row = CurrentRow();
    if (!row) return;
    const TRecordRef ref = Ref(row);
    // This is decided before the delete, as the row may not exist afterwards. A row inserted since
    // the last merge, or any row without a change log, is expected to leave the store; others stay
    // there marked as deleted.
    const bool gone = !RowVisible(*row) || row->state & rsInserted || !LogChanges();
    if (gone) RemoveFromView(ref);
    const bool removed = Store()->Delete(row);
    // A row that stays is placed anew, since its status has changed; RecNo counts from 1, so
    // record 3 goes to position 2. In the second branch `removed` is tested first, because a
    // removed row must not be read.
    if (!gone)
        PlaceRecord(ref, RecNo() - 1);
    else if (!removed && RowVisible(*row))
        PlaceRecord(ref, RecNo() - 1, false);
    NotifyStore(removed ? row : nullptr);
}

void TCustomClientDataSet::InternalRefresh() {
    // Datasets filled from a file, a packet or a parent have nothing to ask again, so a refresh
    // does nothing for them.
    if (m_providerName.isEmpty() || !HasAppServer() || m_dataSetField) return;
    // Fetching starts a new store, and logged changes would be lost with the old one.
    if (ChangeCount() > 0)
        throw EDatabaseError(ErrorPrefix() +
                             QStringLiteral("Перед обновлением нужно сохранить или отменить изменения"));
    // Holding the old store keeps its rows alive until the fetch succeeds. Detaching makes
    // FetchRecords build a new store instead of appending to the old one; on failure the old one
    // is attached again.
    auto old = Store();
    DetachStore();
    try {
        FetchRecords(m_packetRecords, grReset);
    } catch (...) {
        AttachStore(old);
        throw;
    }
    // This dataset has moved to the new store, so datasets still on the old one are told through
    // that store and not by NotifyStore.
    if (old) old->Notify(this, nullptr);
}

// ---- bookmarks and order ---------------------------------------------------------------------

TIndexDef TCustomClientDataSet::OrderIndex() const {
    // Field names win over a named index. Each of the two setters clears the other setting when it
    // is given a value that is not empty.
    if (!IndexFieldNames().isEmpty() || m_indexName.isEmpty()) return TRowDataSet::OrderIndex();
    const TIndexDef* index = m_indexDefs.Find(m_indexName);
    if (!index)
        throw EDatabaseError(ErrorPrefix() + QStringLiteral("Индекс '%1' не найден").arg(m_indexName));
    return *index;
}

void TCustomClientDataSet::SetIndexFieldNames(const QString& names) {
    if (Active()) CheckBrowseMode();
    const QString oldNames = IndexFieldNames(), oldName = m_indexName;
    SetIndexFieldNamesValue(names);
    if (!names.isEmpty()) m_indexName.clear();
    // The callback puts both settings back as a pair, as the lines above may have changed both.
    Reorder([&] {
        SetIndexFieldNamesValue(oldNames);
        m_indexName = oldName;
    });
}

void TCustomClientDataSet::SetIndexName(const QString& name) {
    // A closed dataset accepts any name, because its index definitions may arrive only on opening;
    // OrderIndex raises then if the index is missing.
    if (!name.isEmpty() && Active() && !m_indexDefs.Find(name))
        throw EDatabaseError(ErrorPrefix() + QStringLiteral("Индекс '%1' не найден").arg(name));
    if (Active()) CheckBrowseMode();
    m_indexName = name;
    if (!name.isEmpty()) SetIndexFieldNamesValue(QString());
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
    // The fields are looked up just for the exception: an unknown name raises before the index is
    // added. On a closed dataset the names are taken unchecked.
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
    // If the deleted index was the one in use, the order is rebuilt without it. The empty name
    // skips the lookup, which would fail now.
    if (m_indexName.compare(name, Qt::CaseInsensitive) == 0) SetIndexName(QString());
}

// ---- master-detail and nested datasets -------------------------------------------------------

std::shared_ptr<TRowStore> TCustomClientDataSet::NestedStoreOf(TDataSetField* field) {
    // Null means that there are no detail rows to show; callers attach it as it is.
    if (!Store() || !Active()) return nullptr;
    // The slot counts places in the row's list of nested stores, which is not the field's own
    // number.
    const int slot = Store()->Meta()->NestedSlot(field->FieldNo() - 1);
    if (slot < 0) return nullptr;
    // A record being inserted has no row yet, so its detail rows come from the pending stores.
    // They are made here if the list is too short, as an empty one is for slot 0.
    if (State() == TDataSetState::dsInsert) {
        if (m_pendingNested.size() <= std::size_t(slot)) m_pendingNested = Store()->NewNested();
        return m_pendingNested[std::size_t(slot)];
    }
    TStoredRow* row = CurrentRow();
    if (!row || std::size_t(slot) >= row->Nested().size()) return nullptr;
    return row->Nested()[std::size_t(slot)];
}

void TCustomClientDataSet::NestedParentChanged() {
    TDataSet* parent = m_dataSetField ? m_dataSetField->DataSet() : nullptr;
    if (!parent) return;
    // The nested dataset follows its parent: it closes with it, opens with it, and otherwise moves
    // to the detail rows of the parent's current record.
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
    // The same store means the same parent record; leaving here keeps the position and any edit
    // under way.
    if (store == Store()) return;
    // The edit belongs to a row of the old store and must end before that store is exchanged.
    if (State() == TDataSetState::dsEdit || State() == TDataSetState::dsInsert) Cancel();
    AttachStore(store);
    RebuildView();
    First();
}

void TCustomClientDataSet::SetDataSetField(TDataSetField* field) {
    CheckInactive();
    if (m_dataSetField == field) return;
    // A field serves one dataset at a time, so the other one has to be unlinked first.
    if (field && field->m_nested && field->m_nested != this)
        throw EDatabaseError(
            ErrorPrefix() +
            QStringLiteral("Поле '%1' уже связано с другим набором данных").arg(field->FieldName()));
    if (m_dataSetField && m_dataSetField->m_nested == this) m_dataSetField->m_nested = nullptr;
    m_dataSetField = field;
    if (field) {
        field->m_nested = this;
        // A parent that is already open will not announce its opening again, so the nested dataset
        // opens now.
        if (field->DataSet()->Active()) Open();
    }
}

std::unique_ptr<TDataSet> TCustomClientDataSet::CreateNestedDataSet(TDataSetField* field) {
    auto ds = std::make_unique<TClientDataSet>();
    ds->SetName(Name().isEmpty() ? field->FieldName() : Name() + field->FieldName());
    // The link is set directly, without SetDataSetField: the dataset is not opened, and the
    // field's own pointer is not set here. The caller becomes the owner.
    ds->m_dataSetField = field;
    return ds;
}

// ---- clones ----------------------------------------------------------------------------------

void TCustomClientDataSet::CloneCursor(TCustomClientDataSet* source, bool reset, bool keepSettings) {
    // The clone shares the source's store instead of copying it, so both work on the same rows and
    // the same change log, each with its own position, filter and order.
    source->CheckActive();
    source->RequireStore();
    Close();
    // With neither flag the source's settings are taken over; `reset` clears them and wins when
    // both flags are set; `keepSettings` alone leaves this dataset's own.
    if (!reset && !keepSettings) {
        SetFilterOptions(source->FilterOptions());
        SetFilter(source->Filter());
        SetFiltered(source->Filtered());
        m_indexDefs = source->m_indexDefs;
        m_indexName = source->m_indexName;
        SetIndexFieldNamesValue(source->IndexFieldNames());
        MasterLink().SetDataSource(source->MasterSource());
        MasterLink().SetFieldNames(source->MasterFields());
        SetReadOnly(source->ReadOnly());
        SetVisibleStates(source->StatusFilter());
    } else if (reset) {
        SetFiltered(false);
        SetFilter(QString());
        m_indexName.clear();
        SetIndexFieldNamesValue(QString());
        MasterLink().SetDataSource(nullptr);
        SetVisibleStates(DefaultStatusFilter);
    }
    m_pendingStore = source->Store();
    Open();
    // Opening replaced the index definitions with those in the store's metadata, so the source's
    // are copied again, including any added there by AddIndex.
    if (reset || !keepSettings) m_indexDefs = source->m_indexDefs;
}

// ---- the change log --------------------------------------------------------------------------

int TCustomClientDataSet::ChangeCount() const {
    return (Active() && Store()) ? Store()->ChangeCount() : 0;
}

bool TCustomClientDataSet::LogChanges() const noexcept {
    // Without a store the answer is true.
    return Store() ? Store()->Tracking() == TChangeTracking::ctUndoLog : true;
}

void TCustomClientDataSet::SetLogChanges(bool v) {
    // The setting lives in the store, so it changes for every dataset that shares it.
    RequireStore();
    Store()->SetTracking(v ? TChangeTracking::ctUndoLog : TChangeTracking::ctNone);
}

TUpdateStatus TCustomClientDataSet::UpdateStatus() const {
    // A record not yet posted has no row to ask, so the state answers for it.
    if (State() == TDataSetState::dsInsert) return TUpdateStatus::usInserted;
    const TStoredRow* row = Active() ? CurrentRow() : nullptr;
    return row ? row->Status() : TUpdateStatus::usUnmodified;
}

void TCustomClientDataSet::SetStatusFilter(TUpdateStatusSet filter) {
    if (VisibleStates() == filter) return;
    if (Active()) CheckBrowseMode();
    SetVisibleStates(filter);
    if (Active()) {
        // The filter decides which rows are in the view at all, so the view is built anew and the
        // old position is given up.
        RebuildView();
        First();
    }
}

void TCustomClientDataSet::MergeChangeLog() {
    CheckBrowseMode();
    RequireStore();
    // Changes are accepted as the base state without being sent, so ApplyUpdates will find nothing
    // of them.
    Store()->Merge();
    Resync();
    NotifyStore(nullptr);
}

void TCustomClientDataSet::CancelUpdates() {
    CheckActive();
    // The edit is dropped first, since its row may be among those that CancelAll takes out.
    Cancel();
    RequireStore();
    Store()->CancelAll();
    Resync();
    NotifyStore(nullptr);
}

bool TCustomClientDataSet::RevertRecord() {
    CheckActive();
    if (State() == TDataSetState::dsInsert || State() == TDataSetState::dsEdit) Cancel();
    TStoredRow* row = CurrentRow();
    if (!row || !Store() || row->state == rsUnmodified) return false;
    // A true result means that the row itself left the store. From then on its address is passed
    // on but not read here.
    const bool removed = Store()->Revert(row);
    Resync();
    NotifyStore(removed ? row : nullptr);
    return true;
}

bool TCustomClientDataSet::UndoLastChange(bool followChange) {
    CheckBrowseMode();
    if (!Store()) return false;
    TStoredRow* row = nullptr;
    bool removed = false;
    if (!Store()->UndoLast(row, removed)) return false;
    // The view is rebuilt before the move, because a row whose deletion was undone may not have
    // been in it. A removed row cannot be moved to.
    RebuildView();
    if (followChange && !removed) MoveToRecord(Ref(row));
    DataEvent(TDataEvent::deDataSetChange);
    NotifyStore(removed ? row : nullptr);
    return true;
}

TDataPacket TCustomClientDataSet::DeltaPacket() const {
    CheckActive();
    RequireStore();
    TDataPacket p;
    // Marked as a delta and filled with ToTable(true), where DataPacket passes false. The metadata
    // is shared without a copy, as nothing in it is altered.
    p.Kind = TPacketKind::pkDelta;
    p.Metadata = Store()->Meta();
    p.Data = Store()->ToTable(true);
    return p;
}

Variant TCustomClientDataSet::Delta() const {
    if (!Active() || !Store() || Store()->ChangeCount() == 0) return Variant::Null();
    return DeltaPacket().ToVariant();
}

// ---- the provider ----------------------------------------------------------------------------

Variant TCustomClientDataSet::DoGetRecords(int count, int& recsOut, int options, const QString& commandText,
                                           const Variant& params) {
    auto server = GetAppServer();
    if (!server) throw EDatabaseError(ErrorPrefix() + QStringLiteral("Не задан сервер приложений"));
    // Nothing the server puts into this copy is read back, unlike in Execute, which returns
    // parameter values to m_params.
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
    // Requests with owner data share this order: clear it, let the "before" event fill it, pass it
    // to the server, then show it to the "after" event. Clearing keeps data of an earlier request
    // out of this one.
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
    // With rows already present an empty answer means that no more follow. Without a store it is
    // an error, as there is no structure to open with.
    if (data.IsEmptyOrNull()) {
        if (!Store())
            throw EDatabaseError(ErrorPrefix() +
                                 QStringLiteral("Поставщик '%1' не вернул данных").arg(m_providerName));
        m_allFetched = true;
        return;
    }
    // The first packet makes the store and later ones are appended to it. InternalRefresh relies
    // on this when it detaches the store beforehand.
    if (!Store()) {
        AttachStore(StoreOf(data));
    } else {
        try {
            TDataPacket p = TDataPacket::FromVariant(data);
            // A packet is refused only when its number of fields differs; other differences in the
            // metadata pass.
            if (!(*p.Metadata == *Store()->Meta()) &&
                p.Metadata->Fields.size() != Store()->Meta()->Fields.size())
                throw EDataPacketError(
                    ErrorPrefix() + QStringLiteral("Пакет данных не совпадает по структуре с набором данных"));
            Store()->AppendTable(std::move(p.Data));
        } catch (const std::bad_alloc&) {
            RaiseOutOfMemory();
        }
    }
    // A full packet suggests that more may follow: with a count of 100, receiving 100 leaves this
    // false and receiving 40 makes it true. Exactly 200 rows therefore take a third request, which
    // brings none. A count of 0 or less asks for all rows.
    m_allFetched = count <= 0 || recsOut < count;
}

int TCustomClientDataSet::GetNextPacket() {
    CheckActive();
    if (m_allFetched || m_packetRecords <= 0 || !HasAppServer() || !Store()) return 0;
    // The result is how much the store grew, not the count the server reported.
    const std::size_t before = Store()->rows.size();
    // No options are passed: neither the structure nor a restart is asked for, so the server goes
    // on where it stopped.
    FetchRecords(m_packetRecords, 0);
    const int got = int(Store()->rows.size() - before);
    if (got > 0) {
        RebuildView();
        NotifyStore(nullptr);
    }
    return got;
}

bool TCustomClientDataSet::FetchMore() {
    // Switching m_fetchOnDemand off stops this path alone; GetNextPacket can still be called
    // directly.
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
        // Returned parameters are unpacked into a list of their own and only their values taken
        // over, so m_params is not replaced. FetchParams, by contrast, unpacks straight into
        // m_params.
        TParams returned;
        UnpackProviderParams(params, returned);
        m_params.AssignValues(returned);
    }
    DoAfterExecute(m_ownerData);
}

int TCustomClientDataSet::ApplyUpdates(int maxErrors) {
    CheckBrowseMode();
    RequireStore();
    // Without changes the server is not called and no events are raised.
    if (Store()->ChangeCount() == 0) return 0;
    const Variant delta = Delta();
    m_ownerData = Variant();
    DoBeforeApplyUpdates(m_ownerData);
    int errorCount = 0;
    const Variant results = DoApplyUpdates(delta, maxErrors, errorCount);
    DoAfterApplyUpdates(m_ownerData);
    // Rows that failed are counted in the result even if Reconcile settles them.
    Reconcile(results);
    return errorCount;
}

bool TCustomClientDataSet::Reconcile(const Variant& results) {
    CheckBrowseMode();
    RequireStore();
    // An empty answer means that no row failed, so the whole log is merged.
    if (results.IsEmptyOrNull()) {
        Store()->Merge();
        Resync();
        NotifyStore(nullptr);
        return true;
    }
    const TDataPacket packet = TDataPacket::FromVariant(results);
    if (packet.Kind != TPacketKind::pkErrors)
        throw EDataPacketError(ErrorPrefix() + QStringLiteral("Ответ поставщика не является пакетом ошибок"));
    std::vector<std::uint32_t> failed;
    for (const TRowError& e : packet.Errors)
        failed.push_back(e.RowId);
    // If the packet is not marked as applied, no row is merged here and the changes stay in the
    // log. Otherwise, with changed rows 3, 5 and 8 and an error for 5, rows 3 and 8 are merged and
    // 5 is left to ReconcileRow.
    if (packet.Applied) {
        // Rows are collected first and merged afterwards, because merging may take a row out of
        // the list being walked.
        std::vector<TStoredRow*> done;
        for (TStoredRow* r : Store()->rows)
            if (Store()->HasChanges(*r) && std::find(failed.begin(), failed.end(), r->id) == failed.end())
                done.push_back(r);
        for (TStoredRow* r : done)
            Store()->MergeRow(r);
    }
    bool settledAll = true;
    bool abort = false;
    for (const TRowError& e : packet.Errors) {
        TStoredRow* row = Store()->Find(e.RowId);
        // An error whose row is no longer in the store does not count against the result. After an
        // abort the remaining errors are not offered, and the result becomes false.
        if (!row || abort) {
            settledAll = settledAll && !abort;
            continue;
        }
        bool settled = false;
        ReconcileRow(row, packet, e, settled, abort);
        settledAll = settledAll && settled;
    }
    Resync();
    NotifyStore(nullptr);
    return settledAll;
}

// Shows the failed row to OnReconcileError in a temporary dataset of one row, then carries out the
// chosen action on the real row. `settled` tells whether the error is dealt with, `abort` stops
// the errors that follow.
void TCustomClientDataSet::ReconcileRow(TStoredRow* row, const TDataPacket& results, const TRowError& error,
                                        bool& settled, bool& abort) {
    const std::size_t n = std::size_t(Store()->Columns());
    // The row as the resolver saw it: the failed row of the error packet, else our own.
    TDataPacket one;
    one.Kind = TPacketKind::pkDelta;
    one.Metadata = Store()->Meta();
    const TPacketRow* sent = nullptr;
    for (const TPacketRow& r : results.Data.Rows)
        if (r.RowId == error.RowId) sent = &r;
    // The sent row is placed under this store's metadata, so it is used only when the column
    // counts agree.
    if (sent && results.Metadata && results.Metadata->Fields.size() == n) {
        TPacketRow copy = *sent;
        // Detail rows are left out; one empty table per dataset field keeps the row in step with
        // the metadata.
        copy.Nested.clear();
        for (int i = 0; i < Store()->Meta()->NestedCount(); ++i)
            copy.Nested.push_back(std::make_shared<TPacketTable>());
        one.Data.Rows.push_back(std::move(copy));
    } else {
        TPacketRow p;
        // A row without a change of its own is shown as one whose detail rows were updated.
        p.State = row->state == rsUnmodified ? std::uint8_t(rsDetailUpdated) : row->state;
        p.RowId = row->id;
        p.Values = Store()->Values(*row).ToVector();
        p.Original = row->Original();
        for (int i = 0; i < Store()->Meta()->NestedCount(); ++i)
            p.Nested.push_back(std::make_shared<TPacketTable>());
        one.Data.Rows.push_back(std::move(p));
    }
    const TUpdateKind kind = one.Data.Rows[0].Kind();

    TClientDataSet view;
    view.SetName(Name());
    // Deleted rows must be visible too, or a failed delete would give the handler an empty
    // dataset.
    view.SetStatusFilter(usfUnmodified | usfModified | usfInserted | usfDeleted);
    view.SetDataPacket(one);
    // This pointer switches GetNewValue, SetNewValue and GetCurValue to their reconcile behaviour.
    // The error belongs to the caller's packet, which outlives this local dataset.
    view.m_reconcileError = &error;
    view.First();

    EReconcileError e(error.Message, error.Context, error.ErrorCode, error.PreviousError);
    // Without a handler the row is skipped: its change stays in the log and the error stays
    // unsettled.
    TReconcileAction action = TReconcileAction::raSkip;
    if (OnReconcileError) OnReconcileError(view, e, kind, action);

    // Lays the server's current values over `base`, column by column, where the server gave one.
    // With base 1, "a", 5 and only the second column assigned "b", the result is 1, "b", 5.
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
        // The server's values become the row's original ones while the user's values stay, so the
        // next delta starts from what the database holds now. An inserted row has no original to
        // replace.
        if (!(row->state & rsInserted))
            row->SetOriginal(curValues(row->Original().empty() ? Store()->Values(*row).ToVector() : row->Original()));
        settled = true;
        break;
    case TReconcileAction::raCorrect: {
        const TStoredRow* corrected =
            view.Store() && !view.Store()->rows.empty() ? view.Store()->rows.front() : nullptr;
        // Values the handler set through SetNewValue are copied from the temporary row into the
        // real one. Dataset fields are passed over, as the temporary row was given empty detail
        // tables.
        if (corrected && !row->Deleted()) {
            const TRowValues correctedValues = view.Store()->Values(*corrected);
            for (std::size_t i = 0; i < n && i < correctedValues.size(); ++i)
                if (Store()->Meta()->Fields[i].DataType != TFieldType::ftDataSet)
                    Store()->SetValue(*row, i, correctedValues.Get(i));
        }
        settled = true;
        break;
    }
    case TReconcileAction::raCancel:
        Store()->Revert(row);
        settled = true;
        break;
    case TReconcileAction::raRefresh:
        // The user's change is undone first, then the server's values are laid over the result.
        // When Revert returns true the row has left the store and must not be written to.
        if (!Store()->Revert(row)) Store()->AssignValues(*row, curValues(Store()->Values(*row).ToVector()));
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
    if (!row || c < 0 || std::size_t(c) >= Store()->Layout().Columns()) return Variant();
    // Empty stands for "no new value": a deleted row has none, nor has a modified row whose value
    // equals the original. With original 5, a value of 5 gives Empty and 7 gives 7.
    if (row->Deleted()) return Variant();
    const Variant value = Store()->Value(*row, std::size_t(c));
    if ((row->state & rsModified) && std::size_t(c) < row->Original().size() &&
        value.Identical(row->Original()[std::size_t(c)]))
        return Variant();
    return value;
}

void TCustomClientDataSet::SetNewValue(TField* field, const Variant& value) {
    if (!m_reconcileError) {
        TDataSet::SetNewValue(field, value);
        return;
    }
    TStoredRow* row = CurrentRow();
    const int c = field->FieldNo() - 1;
    if (!row || c < 0 || std::size_t(c) >= Store()->Layout().Columns()) return;
    // Written straight into the temporary store without an edit and a post, so no constraints or
    // keys are checked. ReloadCurrent then brings the value into the current record.
    Store()->SetValue(*row, std::size_t(c), field->ConvertValue(value));
    ReloadCurrent();
}

Variant TCustomClientDataSet::GetCurValue(const TField* field) {
    if (!m_reconcileError) return Variant();
    // A field number of 0 makes this wrap round to a huge index; the test on FieldNo below rejects
    // it.
    const std::size_t c = std::size_t(field->FieldNo() - 1);
    // Empty tells the handler that the server gave no current value for this column, which differs
    // from a Null it did give.
    if (field->FieldNo() <= 0 || c >= m_reconcileError->CurValues.size() ||
        c >= m_reconcileError->CurAssigned.size() || !m_reconcileError->CurAssigned[c])
        return Variant();
    return m_reconcileError->CurValues[c];
}
