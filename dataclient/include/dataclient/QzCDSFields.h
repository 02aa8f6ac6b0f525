#pragma once
// The system fields of a client dataset: the record key, the field that receives the posting
// user's ID and the one that receives his weight, by name, and whether new records get a GUID
// key. Both client datasets carry one and stamp their records by the rules below.
//
// A GUID goes into a field by the field's type and size: a GUID field takes it as it is; a text
// or byte field (ftString, ftBytes, ftVarBytes, ftFixedChar, ftWideString, ftArray) takes the
// text form its size selects (22 the six string, 24 the sex string, 26 base-32, 32 hexadecimal
// digits, 38 braced); a field of another size or type gets nothing.

#include <dataset/DataSet.h>
#include <variant/Guid.h>

#include <QString>

class TQzConnectionBroker;

enum TQzCDSFieldIndex : int { cfID = 0, cfUID = 1, cfWeight = 2 };

class TQzCDSFields {
public:
    explicit TQzCDSFields(TDataSet* owner) : m_owner(owner) {}

    // The owner's field of that name; nullptr for an empty name or a missing field.
    TField* GetFields(int index) const;
    // The names by index (cfID, cfUID, cfWeight); another index reads empty and writes nothing.
    QString GetFieldNames(int index) const;
    void SetFieldNames(int index, const QString& name);

    const QString& IDFieldName() const noexcept { return m_names[cfID]; }
    void SetIDFieldName(const QString& name) { m_names[cfID] = name; }
    const QString& UIDFieldName() const noexcept { return m_names[cfUID]; }
    void SetUIDFieldName(const QString& name) { m_names[cfUID] = name; }
    const QString& WeightFieldName() const noexcept { return m_names[cfWeight]; }
    void SetWeightFieldName(const QString& name) { m_names[cfWeight] = name; }
    bool GUIDKey() const noexcept { return m_guidKey; }
    void SetGUIDKey(bool value) { m_guidKey = value; }

    // The three names and GUIDKey (the owner stays).
    void Assign(const TQzCDSFields& source);

    // Before a post: with a broker, the session's user ID into the UID field and its weight (1
    // when the session has none) into an integer weight field; every writable GUID data field
    // whose text is empty is cleared to Null.
    void StampRecord(const TQzConnectionBroker* broker) const;
    // On a new record: a new GUID into the key field when GUIDKey is on and the field exists.
    void WriteNewKey() const;

private:
    TDataSet* m_owner;
    QString m_names[3];
    bool m_guidKey = false;
};

// Writes `guid` into the field by the rule above; false when the field takes nothing.
bool WriteGUIDToField(TField& field, const TGUID& guid);
