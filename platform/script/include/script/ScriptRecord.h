#pragma once
// Values of the record types registered with TScriptPackage::RegisterRecord. A script reads and
// writes a field as `R.Field`, or through the methods `getField` and `setField`.
//
// A record made with ScriptRecordNew holds its own copy of the fields: what a script changes in
// it stays in that copy. A record made with ScriptRecordBind stands for a record that lives in
// the host: every read and write of a script goes to it.

#include <variant/TObject.h>
#include <variant/Variant.h>

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class TScriptRecord : public IInterface {
public:
    using TFieldGetter = std::function<Variant(int field)>;
    using TFieldSetter = std::function<void(int field, const Variant& value)>;

    TScriptRecord(QString typeName, QStringList fields, std::vector<Variant> values);
    TScriptRecord(QString typeName, QStringList fields, TFieldGetter get, TFieldSetter set);

    const QString& TypeName() const noexcept { return m_typeName; }
    const QStringList& FieldNames() const noexcept { return m_fields; }
    // The index of a field by name (letter case ignored), -1 for none.
    int FieldIndex(const QString& name) const;

    Variant Get(int field) const;
    void Set(int field, const Variant& value);
    // By name: EConvertError for a field the record type does not have.
    Variant Get(const QString& field) const;
    void Set(const QString& field, const Variant& value);

    // Cuts a bound record off the host's fields (the registry does it when the package that
    // bound it is withdrawn): afterwards reading or writing a field raises EConvertError.
    void Detach();

private:
    int Checked(const QString& field) const;
    [[noreturn]] void FailDetached() const;
    bool m_detached = false;
    QString m_typeName;
    QStringList m_fields;
    std::vector<Variant> m_values;
    TFieldGetter m_get;
    TFieldSetter m_set;
};

// A new record of a registered type with its fields at their start values; EConvertError when
// no record type of that name is registered.
Variant ScriptRecordNew(const QString& typeName);
// A record of a registered type over fields kept by the host.
Variant ScriptRecordBind(const QString& typeName, TScriptRecord::TFieldGetter get,
                         TScriptRecord::TFieldSetter set);
// The record a value holds, or nullptr.
std::shared_ptr<TScriptRecord> ScriptRecordOf(const Variant& value);
