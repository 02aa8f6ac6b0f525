#pragma once
// Unit VirtDataSet: datasets that keep no rows of their own. The record count, every field value
// and what becomes of posts and deletes come from event handlers (TQzVirtualDataset) or from one
// ini file whose keys are the fields of its single record (TQzIniDataset). Records are known by
// their 0-based index; each value is fetched once per fill of a record buffer and converted to the
// field's type.
//
// Only persistent fields are shown: the field definitions are made from them at Open.

#include <dataset/DataSet.h>
#include <dataset/DataSource.h>
#include <variant/Exceptions.h>

#include <QIODevice>
#include <QStringList>
#include <functional>
#include <memory>

class TMemIniFile;
class TCustomQzVirtualDataset;

// Errors of this unit; with a dataset at hand the text is "<dataset name>: <text>".
VORNA_EXCEPTION(EQzVirtualDatasetError, Exception)

inline const QString SVirtualPersistentFields =
    QStringLiteral("Virtual dataset can only be used with persistent fields.");
inline const QString SVirtualIndexOutOfRange = QStringLiteral("Index out of range");
inline const QString SVirtualUnsupportedFieldType =
    QStringLiteral("Unsupported field type (%1) in field %2.");

// The link of a virtual dataset on its master: a new master record, a change of the master's set
// of records or its going inactive (while the master stays open) re-reads the detail.
class TQzVirtualMasterDataLink : public TMasterDataLink {
public:
    explicit TQzVirtualMasterDataLink(TCustomQzVirtualDataset* dataSet);
};

class TCustomQzVirtualDataset : public TDataSet {
public:
    using TGetRecordCountEvent = std::function<void(TDataSet& sender, int& count)>;
    using TGetFieldValueEvent =
        std::function<void(TDataSet& sender, TField* field, int index, Variant& value)>;
    using TPostDataEvent = std::function<void(TDataSet& sender, int index)>;
    using TDeleteRecordEvent = std::function<void(TDataSet& sender, int index)>;

    TCustomQzVirtualDataset();
    ~TCustomQzVirtualDataset() override;
    QString ClassName() const override { return QStringLiteral("TCustomQzVirtualDataset"); }

    // OnGetRecordCount's answer; -1 without a handler.
    int RecordCount() const override;
    // RecNo - 1 (-1 without a current record); setting requires 0 <= value < RecordCount.
    int Index() const { return RecNo() < 0 ? -1 : RecNo() - 1; }
    void SetIndex(int value);

    TDataSource* MasterSource() const { return m_masterLink->DataSource(); }
    // Refused with the platform's circular-link error when the source leads back here.
    void SetMasterSource(TDataSource* source) { m_masterLink->SetDataSource(source); }
    TDataSource* MasterDataSource() const override { return MasterSource(); }

    TGetRecordCountEvent OnGetRecordCount;
    TGetFieldValueEvent OnGetFieldValue;
    TPostDataEvent OnPostData;
    TDeleteRecordEvent OnDeleteRecord;

    // Old values: a field changed during the current edit shows the value it had before.
    Variant GetOldValue(const TField* field) override;

    // The operations descendants refine, in their fixed order. The first three call their
    // events when assigned.
    virtual void DoDeleteRecord(int index);
    virtual void DoGetFieldValue(TField* field, int index, Variant& value);
    virtual void DoPostData(int index);
    virtual void MasterChanged(TObject* sender);
    virtual void MasterDisabled(TObject* sender);

protected:
    void InternalInitFieldDefs() override;
    void InternalOpen() override;
    void InternalClose() override {}
    TRecordList InternalRecords() override;
    Variant InternalGetValue(TRecordRef record, int column) override;
    TRecordRef InternalPost() override;
    void InternalDelete() override;
    int ViewPosition(TRecordRef record, int hint) override;

    // "<name>: <text>" as an EQzVirtualDatasetError.
    [[noreturn]] void VirtualError(const QString& text) const;
    // The value of `field` in record `index`, as the handler gives it, converted to the field's type.
    Variant FetchValue(TField* field, int index);

private:
    std::unique_ptr<TQzVirtualMasterDataLink> m_masterLink;
};

class TQzVirtualDataset : public TCustomQzVirtualDataset {
public:
    QString ClassName() const override { return QStringLiteral("TQzVirtualDataset"); }

    // The events are those of the base: OnGetRecordCount, OnGetFieldValue, OnPostData,
    // OnDeleteRecord.
};

// One ini file as a dataset of one record: each field is the key of its name in its section.
// Posting changes the file held in memory; the file on disk is replaced (atomically) when
// IniFileName changes or the dataset is destroyed.
class TQzIniDataset : public TCustomQzVirtualDataset {
public:
    TQzIniDataset();
    // Writes the open file back; a failure goes to the application's error handler.
    ~TQzIniDataset() override;
    QString ClassName() const override { return QStringLiteral("TQzIniDataset"); }

    int RecordCount() const override { return 1; }

    const QString& DefaultSection() const noexcept { return m_defaultSection; }
    void SetDefaultSection(const QString& section) { m_defaultSection = section; }
    const QString& IniFileName() const noexcept { return m_iniFileName; }
    // A different name (outside design mode) first writes the open file back and closes it; when
    // that write fails the name and the open file stay as they were.
    void SetIniFileName(const QString& fileName);
    // Ini-format text: "[Section]" lines followed by the names of the fields kept there.
    const QStringList& IniSections() const noexcept { return m_iniSections; }
    void SetIniSections(const QStringList& lines) { m_iniSections = lines; }
    // In design mode the file is never opened.
    bool Designing() const noexcept { return m_designing; }
    void SetDesigning(bool designing) { m_designing = designing; }

    // The section that keeps `fieldName`: the first of IniSections listing it (ignoring case),
    // else DefaultSection (also while no file is open).
    QString FieldSection(const QString& fieldName) const;

    void DoGetFieldValue(TField* field, int index, Variant& value) override;
    void DoPostData(int index) override;

private:
    // The open file, opened on first use (nullptr in design mode).
    TMemIniFile* IniFile();
    void CloseIniFile();

    QString m_defaultSection;
    QString m_iniFileName;
    QStringList m_iniSections;
    bool m_designing = false;
    std::unique_ptr<TMemIniFile> m_iniFile;
};

enum class TBlobStreamMode : std::uint8_t { bmRead, bmWrite, bmReadWrite };

// A stream over the value of a blob or memo field of a virtual dataset's current record. Memo
// texts are UTF-8 bytes in the stream. Writing or truncating marks it modified; a modified
// stream stores its bytes as the field's value when it is closed (an empty one stores Null).
class TQzBlobStream : public QIODevice {
public:
    TQzBlobStream(TField* field, TBlobStreamMode mode);
    // Closes; a failure to store the value goes to the application's error handler.
    ~TQzBlobStream() override;

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_data.size(); }
    // Stores the value when modified; raises what storing raises.
    void close() override;
    // Truncates or extends (with zero bytes) to `size`.
    void SetSize(qint64 size);
    bool Modified() const noexcept { return m_modified; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 maxSize) override;

private:
    void Store();

    TField* m_field;
    TDataSet* m_dataSet;
    QByteArray m_data;
    bool m_modified = false;
    bool m_memo;
};

// CreateBlobStream of a virtual dataset.
std::unique_ptr<TQzBlobStream> CreateBlobStream(TField* field, TBlobStreamMode mode);

// The application's error handler: shows the error in the system's error box.
void HandleVirtualDatasetException(const std::exception& error);
