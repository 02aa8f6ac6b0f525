/*
 * Serves requests for records, parameters, updates and command execution from a dataset.
 * TCustomProvider fixes the course of such a request: a before hook, an Internal method, an after
 * hook, with ownerData handed to both hooks. TDataSetProvider supplies the Internal methods:
 * records leave as a byte packet, changes go to a resolver chosen for the dataset, and parameters
 * pass through IProviderSupport. Paged reads depend on the dataset's current record and on
 * m_openedDataSet and m_sentAll, which last from one request to the next, so code that opens,
 * closes or repositions the dataset must keep these flags in agreement.
 */
#include "dataset/Provider.h"

#include "dataset/AppServer.h"
#include "dataset/DBErrors.h"
#include "dataset/DataPacket.h"
#include "dataset/DataSet.h"
#include "dataset/DirectRecords.h"
#include "dataset/ProviderSupport.h"
#include "dataset/Resolver.h"

#include "PacketCodec.h"

#include <algorithm>

// ---- TCustomProvider -------------------------------------------------------------------------

TCustomProvider::~TCustomProvider() = default;

// errorCount is cleared before the hook, so it is 0 even if the hook throws. An exception from the
// Internal method skips the after hook, here as in GetRecords, GetParams and Execute.
Variant TCustomProvider::ApplyUpdates(const Variant& delta, int maxErrors, int& errorCount,
                                      Variant& ownerData) {
    errorCount = 0;
    DoBeforeApplyUpdates(ownerData);
    Variant result = InternalApplyUpdates(delta, maxErrors, errorCount);
    DoAfterApplyUpdates(ownerData);
    return result;
}

Variant TCustomProvider::GetRecords(int count, int& recsOut, int options, const QString& commandText,
                                    Variant& params, Variant& ownerData) {
    recsOut = 0;
    // The hook gets the request along with ownerData because TDataSetProvider applies the client's
    // parameters in it, before a record is read.
    DoBeforeGetRecords(count, options, commandText, params, ownerData);
    Variant result = InternalGetRecords(count, recsOut, options, commandText, params);
    DoAfterGetRecords(ownerData);
    return result;
}

Variant TCustomProvider::GetParams(Variant& ownerData) {
    DoBeforeGetParams(ownerData);
    Variant result = InternalGetParams(AllParamTypes);
    DoAfterGetParams(ownerData);
    return result;
}

void TCustomProvider::Execute(const QString& commandText, Variant& params, Variant& ownerData) {
    DoBeforeExecute(ownerData);
    InternalExecute(commandText, params);
    DoAfterExecute(ownerData);
}

// The row and the options are ignored: the two events run and the answer is Null.
Variant TCustomProvider::RowRequest(const Variant&, int, Variant& ownerData) {
    if (BeforeRowRequest) BeforeRowRequest(*this, ownerData);
    if (AfterRowRequest) AfterRowRequest(*this, ownerData);
    return Variant::Null();
}

Variant TCustomProvider::DataRequest(const Variant& input) {
    return OnDataRequest ? OnDataRequest(*this, input) : Variant::Null();
}

// Default for a provider without parameters; InternalExecute below likewise does nothing and
// leaves params as passed.
Variant TCustomProvider::InternalGetParams(TParamTypes) {
    return Variant::Null();
}

void TCustomProvider::InternalExecute(const QString&, Variant&) {}

void TCustomProvider::DoBeforeApplyUpdates(Variant& ownerData) {
    if (BeforeApplyUpdates) BeforeApplyUpdates(*this, ownerData);
}

void TCustomProvider::DoAfterApplyUpdates(Variant& ownerData) {
    if (AfterApplyUpdates) AfterApplyUpdates(*this, ownerData);
}

void TCustomProvider::DoBeforeGetRecords(int, int, const QString&, Variant&, Variant& ownerData) {
    if (BeforeGetRecords) BeforeGetRecords(*this, ownerData);
}

void TCustomProvider::DoAfterGetRecords(Variant& ownerData) {
    if (AfterGetRecords) AfterGetRecords(*this, ownerData);
}

void TCustomProvider::DoBeforeGetParams(Variant& ownerData) {
    if (BeforeGetParams) BeforeGetParams(*this, ownerData);
}

void TCustomProvider::DoAfterGetParams(Variant& ownerData) {
    if (AfterGetParams) AfterGetParams(*this, ownerData);
}

void TCustomProvider::DoBeforeExecute(Variant& ownerData) {
    if (BeforeExecute) BeforeExecute(*this, ownerData);
}

void TCustomProvider::DoAfterExecute(Variant& ownerData) {
    if (AfterExecute) AfterExecute(*this, ownerData);
}

// ---- TDataSetProvider ------------------------------------------------------------------------

namespace {

// PacketFields skips a field that fails this test, so the packet has neither a column nor values
// for it.
bool IsPublishedField(const TField& field) {
    return (field.FieldKind() == TFieldKind::fkData || field.FieldKind() == TFieldKind::fkInternalCalc) &&
           field.DataType() != TFieldType::ftDataSet && IsStorableFieldType(field.DataType());
}

std::uint8_t AttributesOf(const TField& field) {
    std::uint8_t a = 0;
    if (field.Required()) a |= faRequired;
    if (field.ReadOnly()) a |= faReadOnly;
    if (field.ProviderFlags() & pfHidden) a |= faHiddenCol;
    if (field.FieldKind() == TFieldKind::fkInternalCalc) a |= faInternalCalc;
    return a;
}

} // namespace

TDataSetProvider::TDataSetProvider() = default;

TDataSetProvider::~TDataSetProvider() = default;

// The pointer is read from the guard on each call instead of being kept, and it can be null;
// methods that cannot work without a dataset go through CheckDataSet.
TDataSet* TDataSetProvider::DataSet() const noexcept {
    return m_dataSet ? static_cast<TDataSet*>(m_dataSet->object.load()) : nullptr;
}

// The resolver was chosen by the old dataset's support and the flags describe how far that dataset
// was read, so none of them may carry over.
void TDataSetProvider::SetDataSet(TDataSet* dataSet) {
    m_dataSet = dataSet ? dataSet->Guard() : nullptr;
    m_resolver.reset();
    m_openedDataSet = false;
    m_sentAll = false;
}

void TDataSetProvider::SetResolveToDataSet(bool v) {
    m_resolveToDataSet = v;
    // CreateResolver looks at the setting when the resolver is made; dropping it makes the next
    // Resolver() call choose again.
    m_resolver.reset();
}

IProviderSupport* TDataSetProvider::ProviderSupport() const {
    return GetProviderSupport(DataSet());
}

// Names from PSGetKeyFields take precedence. IsKey decides when there is no support or the list is
// empty, so a field marked as key but missing from a non-empty list is not a key here.
bool TDataSetProvider::IsKeyField(const TField& field) const {
    IProviderSupport* support = ProviderSupport();
    const QStringList keys = support ? SplitFieldNames(support->PSGetKeyFields()) : QStringList();
    if (keys.isEmpty()) return field.IsKey();
    return keys.contains(field.FieldName(), Qt::CaseInsensitive);
}

// Made on first use and kept until SetDataSet or SetResolveToDataSet drops it, so the reference
// must not be held across those calls.
TCustomResolver& TDataSetProvider::Resolver() {
    if (!m_resolver) m_resolver = CreateResolver();
    return *m_resolver;
}

// TSQLResolver needs a dataset that reports itself as SQL-based and m_resolveToDataSet switched
// off; otherwise, also without any support, TDataSetResolver is taken.
std::unique_ptr<TCustomResolver> TDataSetProvider::CreateResolver() {
    IProviderSupport* support = ProviderSupport();
    if (m_resolveToDataSet || !support || !support->PSIsSQLBased())
        return std::make_unique<TDataSetResolver>(*this);
    return std::make_unique<TSQLResolver>(*this);
}

TDataSet& TDataSetProvider::CheckDataSet() const {
    TDataSet* ds = DataSet();
    if (!ds)
        throw EDatabaseError(QStringLiteral("Поставщик '%1': не задан набор данных").arg(ProviderName()));
    return *ds;
}

void TDataSetProvider::ApplyRequest(const QString& commandText, const Variant& params) {
    IProviderSupport* support = ProviderSupport();
    // Clients never send statements: a command text is accepted only when it is the dataset's own.
    if (!commandText.isEmpty() && (!support || commandText != support->PSGetCommandText()))
        throw EDatabaseError(
            QStringLiteral("Поставщик '%1' не принимает текст команды от клиента").arg(ProviderName()));
    // Without parameters or without support the dataset stays as it is, and that is not an error.
    if (params.IsEmptyOrNull() || !support) return;
    TParams given;
    UnpackProviderParams(params, given);
    if (given.Count() == 0) return;
    const TParams* current = support->PSGetParams();
    // A client reading in pages may send the same parameters each time. Without this test the
    // second page would close the dataset and start again at the first record.
    if (current && current->IsEqual(given)) return;
    support->PSSetParams(given);
    // Other parameters mean other records: the next request starts over.
    TDataSet& ds = CheckDataSet();
    // A dataset opened elsewhere is not closed here; m_openedDataSet marks the one this provider
    // opened.
    if (ds.Active() && m_openedDataSet) {
        ds.Close();
        m_openedDataSet = false;
    }
    m_sentAll = false;
}

void TDataSetProvider::DoBeforeGetRecords(int count, int options, const QString& commandText, Variant& params,
                                          Variant& ownerData) {
    CheckDataSet();
    // Runs before the BeforeGetRecords event, so its handler finds the parameters already applied.
    ApplyRequest(commandText, params);
    TCustomProvider::DoBeforeGetRecords(count, options, commandText, params, ownerData);
}

// Fills `fields` in step with meta->Fields: entry i of both is the same column, and rows are
// written in that order. Fields are appended, so the caller passes an empty vector.
std::shared_ptr<const TPacketMetadata> TDataSetProvider::PacketFields(const TDataSet& ds,
                                                                      std::vector<TField*>& fields) const {
    auto meta = std::make_shared<TPacketMetadata>();
    for (int i = 0; i < ds.FieldCount(); ++i) {
        TField* f = ds.Fields(i);
        if (!IsPublishedField(*f)) continue;
        // The field's own pfInKey is removed first, so the key mark comes from IsKeyField alone.
        TProviderFlags flags = f->ProviderFlags() & ~pfInKey;
        if (IsKeyField(*f)) flags |= pfInKey;
        meta->Fields.emplace_back(f->FieldName(), f->DataType(), f->Size(), f->Precision(), AttributesOf(*f),
                                  flags);
        fields.push_back(f);
    }
    return meta;
}

// A negative count asks for the remaining records, 0 for the columns alone, a positive one for at
// most that many. An open dataset without grReset goes on from its current record, which is how
// pages follow each other; once m_sentAll is set, the packet has columns but no rows.
Variant TDataSetProvider::InternalGetRecords(int count, int& recsOut, int options, const QString&, Variant&) {
    TDataSet& ds = CheckDataSet();
    recsOut = 0;
    // Every record of a closed dataset: it may hand them over as it reads them, without keeping them.
    if (!ds.Active() && count < 0)
        if (auto* source = dynamic_cast<IDirectRecordSource*>(&ds); source && source->OpenForDirectRead())
            return ReadAllDirect(ds, *source, recsOut);
    if (!ds.Active()) {
        ds.Open();
        ds.First();
        m_openedDataSet = true;
        m_sentAll = false;
    } else if (options & grReset) {
        ds.First();
        m_sentAll = false;
    }

    std::vector<TField*> fields;
    const std::shared_ptr<const TPacketMetadata> meta = PacketFields(ds, fields);
    // The records go into the packet's bytes as they are read, without a packet of rows between.
    std::size_t expected = 0;
    if (count != 0 && !m_sentAll) {
        // The records the view holds, without asking a descendant that counts them its own way.
        const int left = ds.TDataSet::RecordCount() - std::max(ds.RecNo() - 1, 0);
        // With 25 records and RecNo 11, ten are behind and left is 15: count 10 gives 10, count -1
        // gives 15. This sizes the writer; the loop itself stops at Eof or at count.
        expected = std::size_t(std::max(count < 0 ? left : std::min(count, left), 0));
    }
    packet::RowPacketWriter packet(meta, expected);
    if (count != 0 && !m_sentAll) {
        // Values the dataset keeps in place are read from where they are, without its buffer;
        // only the others (calculated ones, a record being edited) go through their fields.
        std::vector<Variant> copies(fields.size());
        // Holds the addresses of the elements of copies, so copies must not be resized from here
        // on; the loop replaces the contents and the pointers stay valid.
        std::vector<const Variant*> values(fields.size());
        for (std::size_t i = 0; i < fields.size(); ++i)
            values[i] = &copies[i];
        while (!ds.Eof() && (count < 0 || recsOut < count)) {
            for (std::size_t i = 0; i < fields.size(); ++i)
                if (const auto stored = ds.CurrentValueInPlace(fields[i]))
                    copies[i] = stored->Value();
                else
                    copies[i] = fields[i]->Value();
            // Row numbers start at 1 in each packet and do not run on across pages.
            packet.Row(std::uint32_t(packet.RowCount() + 1), values);
            ++recsOut;
            ds.Next();
        }
        m_sentAll = ds.Eof();
    }
    // Reading has ended, or just the columns were wanted. A dataset this provider opened is
    // closed, so a later request opens it anew at the first record; one opened elsewhere stays
    // open and gets PSReset.
    if ((count == 0 || m_sentAll) && m_openedDataSet) {
        ds.Close();
        m_openedDataSet = false;
    } else if (count == 0 || m_sentAll) {
        if (IProviderSupport* support = ProviderSupport()) support->PSReset();
    }
    return Variant::FromBytes(packet.Finish());
}

Variant TDataSetProvider::ReadAllDirect(TDataSet& ds, IDirectRecordSource& source, int& recsOut) {
    // The dataset was opened for this request alone and shows no records: it closes again
    // whatever happens, so that no later request takes it for one that was read.
    m_openedDataSet = true;
    try {
        std::vector<TField*> fields;
        packet::RowPacketWriter packet(PacketFields(ds, fields), 0);
        // Reserves the size of the last direct packet plus an eighth: 8000 bytes then means 9000
        // now.
        packet.Reserve(m_lastDirectBytes + m_lastDirectBytes / 8);
        source.ReadDirect(fields, [&](std::span<const Variant* const> values,
                                      std::span<const std::string_view* const> texts) {
            packet.Row(std::uint32_t(packet.RowCount() + 1), values, texts);
            ++recsOut;
        });
        ds.Close();
        m_openedDataSet = false;
        m_sentAll = true;
        QByteArray bytes = packet.Finish();
        m_lastDirectBytes = bytes.size();
        return Variant::FromBytes(std::move(bytes));
    } catch (...) {
        // The partial packet is lost with the exception, so no records are reported. The flag is
        // cleared before Close and is right even if Close throws.
        recsOut = 0;
        m_openedDataSet = false;
        ds.Close();
        throw;
    }
}

Variant TDataSetProvider::InternalApplyUpdates(const Variant& delta, int maxErrors, int& errorCount) {
    errorCount = 0;
    // Checked before the empty delta, so a read-only provider refuses even a request without
    // changes.
    if (Options() & poReadOnly)
        throw EDatabaseError(
            QStringLiteral("Поставщик '%1' только для чтения: изменения не принимаются").arg(ProviderName()));
    // Returns before the dataset is looked up, so an empty delta does not need one.
    if (delta.IsEmptyOrNull()) return Variant::Null();
    const TDataPacket packet = TDataPacket::FromVariant(delta);
    TDataSet& ds = CheckDataSet();
    // The resolver opens a closed dataset to learn its columns; left open, it would answer the
    // next read with the records as they were before these changes.
    const bool wasActive = ds.Active();
    Variant result;
    try {
        result = Resolver().ApplyUpdates(packet, maxErrors, errorCount);
    } catch (...) {
        // Same cleanup as after success; a dataset that was open before stays open either way.
        if (!wasActive && ds.Active()) ds.Close();
        throw;
    }
    if (!wasActive && ds.Active()) ds.Close();
    return result;
}

// Null stands for no support, an empty list or, through PackProviderParams, no parameter of the
// wanted types.
Variant TDataSetProvider::InternalGetParams(TParamTypes types) {
    CheckDataSet();
    IProviderSupport* support = ProviderSupport();
    const TParams* params = support ? support->PSGetParams() : nullptr;
    if (!params || params->Count() == 0) return Variant::Null();
    return PackProviderParams(*params, types);
}

void TDataSetProvider::InternalExecute(const QString& commandText, Variant& params) {
    CheckDataSet();
    IProviderSupport* support = ProviderSupport();
    if (!support)
        throw EDatabaseError(
            QStringLiteral("Поставщик '%1': набор данных не выполняет команды").arg(ProviderName()));
    ApplyRequest(commandText, params);
    support->PSExecute();
    // Replaces the caller's parameters with those the command can write. Input parameters are not
    // sent back, and without any of these three kinds params becomes Null.
    params = InternalGetParams(ParamTypeBit(TParamType::ptOutput) | ParamTypeBit(TParamType::ptInputOutput) |
                               ParamTypeBit(TParamType::ptResult));
}
