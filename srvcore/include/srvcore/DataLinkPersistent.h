#pragma once
// A link that pairs one dataset with field names by numbered role (role 0 the ID field, role 1
// the name field, …), so that a store runs over differently named tables; and the reading and
// writing of GUIDs in fields that hold them as GUIDs or as text in any of the GUID text forms.
//
// The link does not own its dataset and holds it through the object's guard: a dataset that is
// destroyed is forgotten, never used after its end. One thread uses a link at a time.

#include <corelib/Persistent.h>
#include <corelib/StringLists.h>
#include <variant/Guid.h>
#include <variant/Variant.h>

#include <QString>
#include <memory>

class TDataSet;
class TField;

class TDataLinkPersistent : public TPersistent {
    VORNA_PERSISTENT(TDataLinkPersistent)

    // An empty map of `count` roles.
    explicit TDataLinkPersistent(int count);
    // Closes the dataset when it is open.
    ~TDataLinkPersistent() override;

    virtual QString GetFieldNames(int index) const;
    virtual void SetFieldNames(int index, const QString& name);
    // The dataset's field of role `index`; nullptr without a dataset or such a field.
    virtual TField* GetFields(int index) const;
    // A client dataset with a provider applies all its changes there; a client dataset with a file
    // name and no provider is saved to that file in the packed form; any other dataset: nothing.
    virtual void ApplyUpdates();

    // From another link: its dataset and a copy of its map.
    void Assign(const TPersistent& source) override;

    TDataSet* DataSet() const;
    void SetDataSet(TDataSet* dataSet);
    const TStrings& FieldNames() const noexcept { return m_fieldNames; }
    void Set_FieldNames(const TStrings& lines);
    int GetCount() const { return m_fieldNames.Count(); }
    // The field of the role whose field name is `name` (ignoring case); nullptr when none.
    TField* GetItems(const QString& name) const;

    bool GetActive() const;
    void SetActive(bool value);
    // The whole table as a data packet, for a client dataset; Empty otherwise.
    Variant GetData() const;

    bool Bof() const;
    bool Eof() const;
    void First();
    void Next();
    void Prior();
    void DisableControls();
    void EnableControls();
    void Append();
    void Edit();
    void Insert();
    void Close();
    void Open();
    // Posts a pending edit; with save, ApplyUpdates follows. A failed save is reported to the
    // caller; the record stays posted in memory.
    void Post(bool save);
    // Deletes the current record; with save, ApplyUpdates follows.
    void Delete(bool save);
    // Sets the filter text, switches filtering on and, with first, goes to the first record.
    void SetFilter(const QString& text, bool first);

    // Exact, case-sensitive search on one field; false without an open dataset.
    bool Locate(const QString& fieldName, const Variant& value);
    bool Locate(const QString& fieldName, const QString& text);
    // A GUID field is searched for the braced form; a text field for the form that the current
    // record's value shows by its length (22, 24, 26, 32 or 38); any other length gives false.
    bool Locate(const QString& fieldName, const TGUID& guid);
    // By the field of role 0; false when the map is empty.
    bool Locate(const TGUID& guid);
    // By the field of role 1; false when the map has fewer than two roles.
    bool Locate(const QString& text);

private:
    TDataSet* RequireDataSet() const;

    std::weak_ptr<TObjectGuard> m_dataSet;
    TStringList m_fieldNames;
};

// The GUID a field holds: a GUID field's GUID; a text field's text read by its length (22, 24,
// 26, 32 or 38 characters); the null GUID for a missing field, any other field or length.
// A 38-character text that is not a GUID raises ESystemError.
TGUID FieldValueToGUID(const TField* field);
// Writes a GUID into a field of an open dataset: a GUID field gets it as it is; a text field
// the longest form that its width holds: 22 or 23 characters the 22-character form, 24 or 25
// the 24-character form, 26 to 31 base-32, 32 to 37 hex, 38 and more braced. A text field
// narrower than 22 raises EDatabaseError "Поле '%s' слишком короткое для GUID" rather than
// cutting the GUID. Other fields, a missing field and a closed dataset are left alone.
void GUIDToFieldValue(const TGUID& guid, TField* field);
