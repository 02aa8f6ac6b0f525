/*
 * Implements records whose fields are reached by index or by name without regard to case. A record
 * either keeps its own values (ScriptRecordNew) or forwards each access to a getter and setter
 * (ScriptRecordBind). Bound records are also passed to AdoptBoundRecord, and once Detach has run,
 * reading or writing a field throws EConvertError.
 */
#include "script/ScriptRecord.h"

#include "RegistryHost.h"

#include <variant/Exceptions.h>

TScriptRecord::TScriptRecord(QString typeName, QStringList fields, std::vector<Variant> values)
    : m_typeName(std::move(typeName)), m_fields(std::move(fields)), m_values(std::move(values)) {}

TScriptRecord::TScriptRecord(QString typeName, QStringList fields, TFieldGetter get, TFieldSetter set)
    : m_typeName(std::move(typeName)), m_fields(std::move(fields)), m_get(std::move(get)),
      m_set(std::move(set)) {}

int TScriptRecord::FieldIndex(const QString& name) const {
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields.at(i).compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

// The presence of m_get tells a bound record from one with its own values. Only the latter has its
// index checked here, by at(), which throws std::out_of_range.
Variant TScriptRecord::Get(int field) const {
    if (m_detached) FailDetached();
    if (m_get) return m_get(field);
    return m_values.at(static_cast<size_t>(field));
}

void TScriptRecord::Set(int field, const Variant& value) {
    if (m_detached) FailDetached();
    if (m_get) {
        // Without a setter the write is dropped. It must not fall through to m_values, which is
        // empty in a bound record.
        if (m_set) m_set(field, value);
        return;
    }
    m_values.at(static_cast<size_t>(field)) = value;
}

// Clearing the functions also destroys whatever they captured, so this has to run while the code
// behind them is still loaded. The flag is needed because a record without m_get would otherwise
// pass for one holding its own values.
void TScriptRecord::Detach() {
    m_get = nullptr;
    m_set = nullptr;
    m_detached = true;
}

void TScriptRecord::FailDetached() const {
    throw EConvertError(
        QStringLiteral("Запись %1 больше недоступна: пакет, который её дал, выгружен").arg(m_typeName));
}

int TScriptRecord::Checked(const QString& field) const {
    const int i = FieldIndex(field);
    if (i < 0) throw EConvertError(QStringLiteral("У записи %1 нет поля %2").arg(m_typeName, field));
    return i;
}

Variant TScriptRecord::Get(const QString& field) const {
    return Get(Checked(field));
}
void TScriptRecord::Set(const QString& field, const Variant& value) {
    Set(Checked(field), value);
}

namespace {

void FindType(const QString& name, QString& typeName, QStringList& fields, std::vector<Variant>& initial) {
    if (!script::FindRecordType(name, typeName, fields, initial))
        throw EConvertError(QStringLiteral("Тип записи %1 не зарегистрирован").arg(name));
}

} // namespace

Variant ScriptRecordNew(const QString& typeName) {
    QString name;
    QStringList fields;
    std::vector<Variant> initial;
    FindType(typeName, name, fields, initial);
    return Variant::FromInterface(std::make_shared<TScriptRecord>(name, fields, std::move(initial)));
}

Variant ScriptRecordBind(const QString& typeName, TScriptRecord::TFieldGetter get,
                         TScriptRecord::TFieldSetter set) {
    QString name;
    QStringList fields;
    // Filled only because FindType returns it with the field names; a bound record reads its
    // values through the getter.
    std::vector<Variant> initial;
    FindType(typeName, name, fields, initial);
    auto record = std::make_shared<TScriptRecord>(name, fields, std::move(get), std::move(set));
    script::AdoptBoundRecord(record);
    return Variant::FromInterface(std::move(record));
}

std::shared_ptr<TScriptRecord> ScriptRecordOf(const Variant& value) {
    return value.VarType() == varUnknown ? value.ToInterface<TScriptRecord>() : nullptr;
}
