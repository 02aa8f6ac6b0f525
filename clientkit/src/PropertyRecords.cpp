/*
 * Writes chosen properties of an object as a signature, a run of name and value records and an end
 * mark, and reads such a stream back into an object. On reading, Resolve finds the target of a
 * record; references, read-only properties and named integers are handled here, and the rest is
 * rewound and left to TReader::ReadProperty. Both directions share a registry of names for integer
 * values, which holds colours from the start and grows through RegisterIntegerIdents. Unknown
 * paths are logged and skipped, whereas an unknown integer name ends the reading with an
 * exception.
 */
#include "clientkit/PropertyRecords.h"

#include <corelib/Components.h>
#include <corelib/Persistent.h>
#include <coreui/Colors.h>

#include <QBuffer>
#include <QHash>
#include <QLoggingCategory>
#include <mutex>

Q_LOGGING_CATEGORY(lcProperties, "vorna.properties")

namespace {

// Either function may be empty, so callers test it before the call.
struct TIntegerIdents {
    TIntToIdent ToIdent;
    TIdentToInt FromIdent;
};

// Keyed by the address of the TTypeInfo: a type has to be registered with the very object its
// properties point to. Registering it again replaces the earlier pair.
class TIntegerIdentRegistry {
public:
    static TIntegerIdentRegistry& Instance() {
        static TIntegerIdentRegistry registry;
        return registry;
    }
    void Register(const TTypeInfo& type, TIntegerIdents idents) {
        const std::lock_guard lock(m_lock);
        m_types.insert(&type, std::move(idents));
    }
    // A copy: the caller uses it outside the lock.
    TIntegerIdents Find(const TTypeInfo& type) {
        const std::lock_guard lock(m_lock);
        // An unregistered type gives a pair of empty functions.
        return m_types.value(&type);
    }

private:
    TIntegerIdentRegistry() {
        m_types.insert(&ColorTypeInfo(), {[](qint64 value) { return ColorToIdent(TColor(value)); },
                                          [](const QString& ident, qint64& value) {
                                              TColor color = 0;
                                              if (!IdentToColor(ident, color)) return false;
                                              value = color;
                                              return true;
                                          }});
    }

    std::mutex m_lock; // guards m_types
    QHash<const TTypeInfo*, TIntegerIdents> m_types;
};

// Collects the names of the properties an object streams itself (DefineProperties).
class TDefinedNames : public TFiler {
public:
    QIODevice& Stream() override { return m_none; }
    // The procs and the flag are ignored, so a name is collected even if the object has no data to
    // write for it.
    void DefineProperty(const QString& name, const TReaderProc&, const TWriterProc&, bool) override {
        Names << name;
    }
    void DefineBinaryProperty(const QString& name, const TStreamProc&, const TStreamProc&, bool) override {
        Names << name;
    }
    QStringList Names;

private:
    QBuffer m_none;
};

// An object that is not persistent defines no properties of its own. Names are compared without
// regard to case.
bool HasDefinedProperty(TObject& object, const QString& name) {
    TPersistent* persistent = PersistentOf(object);
    if (!persistent) return false;
    TDefinedNames names;
    persistent->DefineProperties(names);
    return names.Names.contains(name, Qt::CaseInsensitive);
}

// Where a record's value goes: a published property of `Object`, or a property it defines
// itself; nothing when the path names neither.
struct TTarget {
    TObject* Object = nullptr;
    const TPropInfo* Prop = nullptr;
};

// For "Font.Name", Font must be a class property of the root with an object in it, and Name is
// then looked up in that object. A null object or a part of another kind on the way gives an empty
// target.
TTarget Resolve(TObject& root, const QString& path) {
    const QStringList parts = path.split(u'.');
    TObject* object = &root;
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        const TPropInfo* prop = GetPropInfo(*object, parts[i]);
        if (!prop || prop->Kind() != TTypeKind::tkClass) return {};
        object = GetObjectProp(*object, *prop);
        if (!object) return {};
    }
    // A published property is tried first; a defined one is returned with a null Prop, which the
    // caller has to allow for.
    if (const TPropInfo* prop = GetPropInfo(*object, parts.last())) return {object, prop};
    if (HasDefinedProperty(*object, parts.last())) return {object, nullptr};
    return {};
}

void Skip(TReader& reader, const TObject& object, const QString& path, const char* why) {
    qCWarning(lcProperties).noquote() << QStringLiteral("Свойство %1 класса %2 %3: значение пропущено")
                                             .arg(path, object.ClassName(), QString::fromUtf8(why));
    // The value has to be consumed, or the reader would take it for the name of the next record.
    reader.SkipValue();
}

// Searches the components that share the object's owner. Without an owner, or for an object that
// is not a component, nothing is found.
TObject* LookupAmongOwned(const TObject& object, const QString& name) {
    const auto* component = dynamic_cast<const TComponent*>(&object);
    const TComponent* owner = component ? component->Owner() : nullptr;
    return owner ? owner->FindComponent(name) : nullptr;
}

} // namespace

void RegisterIntegerIdents(const TTypeInfo& type, TIntToIdent toIdent, TIdentToInt fromIdent) {
    TIntegerIdentRegistry::Instance().Register(type, {std::move(toIdent), std::move(fromIdent)});
}

void ReadPropertyRecords(QIODevice& stream, TObject& object, const TReferenceLookup& lookup) {
    // The records are read from a buffer of their own, which the reader may go back in.
    const qint64 start = stream.pos();
    QBuffer buffer;
    buffer.setData(stream.readAll());
    buffer.open(QIODevice::ReadOnly);
    // readAll has taken the stream to its end, so it is put back just behind the bytes used: with
    // a start of 100 and 40 bytes read, at 140. A sequential device cannot seek and stays at the
    // end.
    auto finish = [&] {
        if (!stream.isSequential()) stream.seek(start + buffer.pos());
    };
    try {
        TReader reader(buffer);
        if (auto* component = dynamic_cast<TComponent*>(&object)) reader.SetRoot(component);
        reader.ReadSignature();
        while (!reader.EndOfList()) {
            // Remembered before the name is read, for the rewind at the end of the loop.
            const qint64 record = buffer.pos();
            const QString path = reader.ReadStr();
            const TTarget target = Resolve(object, path);
            if (!target.Object) {
                Skip(reader, object, path, "не найдено");
                continue;
            }
            const TPropInfo* prop = target.Prop;
            const TValueType next = reader.NextValue();
            // An identifier as the value of a class property is a reference to a component by
            // name. The caller's lookup, if given, replaces the search among owned components.
            if (prop && prop->Kind() == TTypeKind::tkClass && next == vaIdent) {
                const QString name = reader.ReadIdent();
                TObject* found = lookup ? lookup(name) : LookupAmongOwned(object, name);
                // ReadIdent has consumed the value, so no skip is needed here. A found component
                // is dropped with the same warning when the property has no setter.
                if (!found || !prop->Set) {
                    qCWarning(lcProperties).noquote()
                        << QStringLiteral("Свойство %1 класса %2: компонент %3 не найден, ссылка пропущена")
                               .arg(path, object.ClassName(), name);
                    continue;
                }
                SetPropValue(*target.Object, *prop, Variant::FromObject(found));
                continue;
            }
            // Class and method properties without a setter are not stopped here and go on to
            // ReadProperty.
            if (prop && prop->Kind() != TTypeKind::tkClass && prop->Kind() != TTypeKind::tkMethod &&
                !prop->Set) {
                Skip(reader, object, path, "только для чтения");
                continue;
            }
            // Only named values are handled here; a plain number goes to ReadProperty. A name that
            // cannot be converted throws, since the value it meant is unknown.
            if (prop && prop->Kind() == TTypeKind::tkInteger && next == vaIdent) {
                const TIntegerIdents idents = TIntegerIdentRegistry::Instance().Find(*prop->PropType);
                const QString ident = reader.ReadIdent();
                qint64 value = 0;
                if (!idents.FromIdent || !idents.FromIdent(ident, value))
                    throw EReadError(
                        QStringLiteral("Недопустимое значение свойства %1: %2").arg(path, ident));
                SetPropValue(*target.Object, *prop, Variant(static_cast<long long>(value)));
                continue;
            }
            // ReadProperty reads the name itself, so the buffer goes back to the start of the
            // record. It gets the root object, not target.Object, because the whole path is read
            // again.
            buffer.seek(record);
            reader.ReadProperty(object);
        }
        reader.ReadListEnd();
    } catch (...) {
        // After a failure too, a seekable stream is left where the reading stopped.
        finish();
        throw;
    }
    finish();
}

// Records follow the order of propNames, and names the class does not have are passed over
// silently. An object without class info gives just the signature and the end mark.
QByteArray WritePropertyRecords(const TObject& object, const QStringList& propNames) {
    TWriter writer;
    if (const auto* component = dynamic_cast<const TComponent*>(&object))
        writer.SetRoot(const_cast<TComponent*>(component));
    writer.WriteSignature();
    const TClassInfo* info = ClassInfoOf(object);
    for (const QString& name : propNames) {
        const TPropInfo* prop = info ? info->FindProperty(name) : nullptr;
        if (!prop) continue;
        const TTypeInfo& type = *prop->PropType;
        switch (prop->Kind()) {
        case TTypeKind::tkInteger: {
            const qint64 value = GetOrdProp(object, *prop);
            const TIntegerIdents idents = TIntegerIdentRegistry::Instance().Find(type);
            const QString ident = idents.ToIdent ? idents.ToIdent(value) : QString();
            writer.WriteStr(prop->Name);
            // An empty name means the value has none, so the number is written instead.
            if (ident.isEmpty())
                writer.WriteInteger(value);
            else
                writer.WriteIdent(ident);
            break;
        }
        case TTypeKind::tkChar:
        case TTypeKind::tkWChar:
            writer.WriteStr(prop->Name);
            writer.WriteChar(QChar(char16_t(GetOrdProp(object, *prop))));
            break;
        case TTypeKind::tkEnumeration: {
            const qint64 ordinal = GetOrdProp(object, *prop);
            // Guards the index into Names: with three names, ordinals 0 to 2 pass.
            if (ordinal < 0 || ordinal >= type.Names.size())
                throw EWriteError(
                    QStringLiteral("Недопустимое значение %1 свойства %2").arg(ordinal).arg(prop->Name));
            writer.WriteStr(prop->Name);
            writer.WriteIdent(type.Names[int(ordinal)]);
            break;
        }
        case TTypeKind::tkSet: {
            const int members = int(std::min<qsizetype>(32, type.Names.size()));
            // Keeps just the bits that have a name: four names give 15. The 64-bit shift stays
            // defined even for 32 names.
            const quint64 mask = members == 0 ? 0 : (quint64(1) << members) - 1;
            writer.WriteStr(prop->Name);
            writer.WriteSet(quint64(GetOrdProp(object, *prop)) & mask, type);
            break;
        }
        default:
            // The stored test applies to this branch alone; the kinds above are written whenever
            // they are asked for.
            if (IsStoredProp(object, *prop)) writer.WriteProperty(object, *prop);
            break;
        }
    }
    // The mark that ends the reading loop through EndOfList and is consumed by ReadListEnd.
    writer.WriteListEnd();
    return writer.Data();
}
