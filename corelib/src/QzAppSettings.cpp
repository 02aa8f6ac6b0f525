/*
 * Keeps the published properties of a settings component in the registry or an ini file, and
 * copies such properties between objects. Save and Load pick the storage from m_storageType; the
 * chosen method then walks the class's property list, skips the names in m_ignore and lets
 * StorageOf decide the form of each value. A descendant therefore gets its properties stored by
 * publishing them, with no code of its own. Saving and loading must agree on that form, so a
 * change to one branch needs its counterpart changed too. RegistryKey or FileName has to be set
 * first, since an empty one makes the call return without doing anything.
 */
#include "corelib/QzAppSettings.h"

#include "corelib/QzIniFiles.h"
#include "corelib/StringLists.h"

#include <registry/TRegistry.h>
#include <variant/SysUtils.h>

#include <QFileInfo>
#include <QLocale>

namespace {

// The position of a name is the ordinal of its value, so this list must follow the order of the
// enumeration.
const TTypeInfo& StorageTypeInfo() {
    static const TTypeInfo t = EnumTypeInfo(
        QStringLiteral("TQzSettingsStorageType"),
        {QStringLiteral("sstRegistry"), QStringLiteral("sstIniFile"), QStringLiteral("sstXMLFile")});
    return t;
}

// How a property is kept in either storage.
enum class Storage { None, Ordinal, Float, Text, Lines, Int64 };

// For a class property the answer depends on the object held at the moment, not just on the
// declared type: only a TStrings gives Lines, while null or another class gives None. That test is
// what allows the Lines branches to use a static_cast without checking for null.
Storage StorageOf(const TObject& instance, const TPropInfo& prop) {
    switch (prop.Kind()) {
    case TTypeKind::tkInteger:
    case TTypeKind::tkChar:
    case TTypeKind::tkEnumeration:
        return Storage::Ordinal;
    case TTypeKind::tkFloat:
        return Storage::Float;
    case TTypeKind::tkString:
    case TTypeKind::tkLString:
    case TTypeKind::tkWString:
        return Storage::Text;
    case TTypeKind::tkInt64:
        return Storage::Int64;
    case TTypeKind::tkClass:
        return dynamic_cast<TStrings*>(GetObjectProp(instance, prop)) ? Storage::Lines : Storage::None;
    default:
        return Storage::None;
    }
}

// A stored ordinal that names no value of its enumeration (an edited or foreign setting) leaves
// the property as it is: the object never holds a value its type lacks.
bool NamesAValue(const TPropInfo& prop, int ordinal) {
    return prop.Kind() != TTypeKind::tkEnumeration || (ordinal >= 0 && ordinal < prop.PropType->Names.size());
}

// A character is stored as its code but set as a one-character string: 65 becomes "A" for a tkChar
// property and stays 65 for an integer one.
Variant OrdinalValue(const TPropInfo& prop, int ordinal) {
    return prop.Kind() == TTypeKind::tkChar ? Variant(QString(QChar(char16_t(ordinal)))) : Variant(ordinal);
}

// Gives the fewest digits that still read back as the same double, so 0.1 is kept as "0.1" and
// repeated saving and loading doesn't drift. The decimal sign is a point whatever the user's
// locale.
QString FloatText(double value) {
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// Takes both "0.5", as FloatText writes it, and "0,5", as someone may have typed it, regardless of
// the locale.
double ParseFloat(const QString& text) {
    TFormatSettings fs = TFormatSettings::Invariant();
    fs.DecimalSeparator = QLatin1Char(','); // "." is always taken as well
    return StrToFloat(text, fs);
}

QByteArray ParseHex(const QString& text) {
    static const QString digits = QStringLiteral("0123456789abcdefABCDEF");
    // QByteArray::fromHex skips characters that aren't hex digits, so damaged text would quietly
    // yield other bytes; hence the check beforehand. "0D0A" gives the bytes 13 and 10, "0D0" and
    // "0G" throw, and an empty text gives an empty array.
    bool valid = text.size() % 2 == 0;
    for (QChar c : text)
        valid = valid && digits.contains(c);
    if (!valid) throw EConvertError(QStringLiteral("'%1' is not a valid hexadecimal value").arg(text));
    return QByteArray::fromHex(text.toLatin1());
}

} // namespace

const TClassInfo& TCustomQzAppSettings::StaticClass() {
    using T = TCustomQzAppSettings;
    static const TClassInfo info =
        TClassBuilder<T>(QStringLiteral("TCustomQzAppSettings"), &TComponent::StaticClass())
            .Creatable()
            .Property(QStringLiteral("AutoLoad"), TypeInfoOf<bool>(), &T::AutoLoad, &T::SetAutoLoad)
            .Default(0)
            .Property(QStringLiteral("StorageType"), StorageTypeInfo(), &T::StorageType, &T::SetStorageType)
            .Default(int(TQzSettingsStorageType::sstIniFile))
            .Property(QStringLiteral("RegistryKey"), TypeInfoOf<QString>(), &T::RegistryKey,
                      &T::SetRegistryKey)
            .Property(QStringLiteral("IniSection"), TypeInfoOf<QString>(), &T::IniSection, &T::SetIniSection)
            .Property(QStringLiteral("FileName"), TypeInfoOf<QString>(), &T::FileName, &T::SetFileName)
            .Build();
    return info;
}

// The ignored names are the component's own set-up, such as where the settings live, rather than
// settings. Loading them from the storage they point to could redirect the component halfway
// through its work.
TCustomQzAppSettings::TCustomQzAppSettings(TComponent* owner)
    : TComponent(owner),
      m_ignore({QStringLiteral("RegistryKey"), QStringLiteral("AutoLoad"), QStringLiteral("Name"),
                QStringLiteral("Tag"), QStringLiteral("IniSection"), QStringLiteral("FileName"),
                QStringLiteral("StorageType")}) {}

TCustomQzAppSettings::TCustomQzAppSettings(const QString& fileName) : TCustomQzAppSettings(nullptr) {
    SetFileName(fileName);
}

void TCustomQzAppSettings::SetFileName(const QString& fileName) {
    m_fileName = fileName;
    // Only at design time does the extension choose the storage: "app.xml" selects XML, and any
    // other name, an empty one included, selects the ini file. At run time a new file name leaves
    // StorageType alone.
    if (IsDesigning())
        m_storageType = QFileInfo(fileName).suffix().toUpper() == u"XML" ? TQzSettingsStorageType::sstXMLFile
                                                                         : TQzSettingsStorageType::sstIniFile;
}

bool TCustomQzAppSettings::Ignored(const QString& name) const {
    return m_ignore.contains(name, Qt::CaseInsensitive);
}

// Values are written one at a time under HKEY_CURRENT_USER, so an exception midway leaves the
// earlier ones already stored.
void TCustomQzAppSettings::SaveToRegistry() {
    if (m_registryKey.isEmpty()) return;
    TRegistry reg(HKEY_CURRENT_USER);
    reg.CreateKey(m_registryKey);
    if (!reg.OpenKey(m_registryKey, false))
        throw ERegistryException(QStringLiteral("Failed to open key %1").arg(m_registryKey));
    for (const TPropInfo* prop : ClassType().Properties()) {
        if (Ignored(prop->Name)) continue;
        switch (StorageOf(*this, *prop)) {
        case Storage::Ordinal:
            reg.WriteInteger(prop->Name, int(GetOrdProp(*this, *prop)));
            break;
        case Storage::Float:
            reg.WriteString(prop->Name, FloatText(prop->Get(*this).ToDouble()));
            break;
        case Storage::Text:
            reg.WriteString(prop->Name, prop->Get(*this).ToString());
            break;
        case Storage::Lines:
            reg.WriteBinaryData(prop->Name,
                                static_cast<TStrings*>(GetObjectProp(*this, *prop))->SaveToBytes());
            break;
        case Storage::Int64:
            // Written as decimal text because the ordinal branch narrows to int, which would cut a
            // 64-bit value.
            reg.WriteString(prop->Name, QString::number(prop->Get(*this).ToInt64()));
            break;
        case Storage::None:
            break;
        }
    }
}

void TCustomQzAppSettings::LoadFromRegistry() {
    if (m_registryKey.isEmpty()) return;
    TRegistry reg(HKEY_CURRENT_USER);
    // Creating the key before opening it lets the first load of a new user succeed: the key is
    // simply empty, and the properties keep their values.
    reg.CreateKey(m_registryKey);
    if (!reg.OpenKey(m_registryKey, false))
        throw ERegistryException(QStringLiteral("Failed to open key %1").arg(m_registryKey));
    for (const TPropInfo* prop : ClassType().Properties()) {
        // A property without a stored value is left as it is, so defaults set beforehand survive.
        if (Ignored(prop->Name) || !reg.ValueExists(prop->Name)) continue;
        switch (StorageOf(*this, *prop)) {
        case Storage::Ordinal:
            if (const int ordinal = reg.ReadInteger(prop->Name); NamesAValue(*prop, ordinal))
                SetPropValue(*this, *prop, OrdinalValue(*prop, ordinal));
            break;
        case Storage::Float:
            SetPropValue(*this, *prop, Variant(ParseFloat(reg.ReadString(prop->Name))));
            break;
        case Storage::Text:
            SetPropValue(*this, *prop, Variant(reg.ReadString(prop->Name)));
            break;
        case Storage::Lines:
            // The existing list is filled in place; the property keeps pointing to the same
            // object.
            static_cast<TStrings*>(GetObjectProp(*this, *prop))
                ->LoadFromBytes(reg.ReadBinaryData(prop->Name));
            break;
        case Storage::Int64:
            SetPropValue(*this, *prop,
                         Variant(static_cast<long long>(StrToInt64(reg.ReadString(prop->Name)))));
            break;
        case Storage::None:
            break;
        }
    }
}

void TCustomQzAppSettings::SaveToIniFile(const QString& fileName) {
    if (fileName.isEmpty()) return;
    TCustomQzIniFile ini(fileName);
    for (const TPropInfo* prop : ClassType().Properties()) {
        if (Ignored(prop->Name)) continue;
        switch (StorageOf(*this, *prop)) {
        case Storage::Ordinal:
            ini.WriteInteger(m_iniSection, prop->Name, int(GetOrdProp(*this, *prop)));
            break;
        case Storage::Float:
            ini.WriteString(m_iniSection, prop->Name, FloatText(prop->Get(*this).ToDouble()));
            break;
        case Storage::Text: {
            const QString text = prop->Get(*this).ToString();
            // An empty text removes the key, so a later load finds nothing and leaves the property
            // untouched. The registry branch stores the empty string instead.
            if (text.isEmpty())
                ini.DeleteKey(m_iniSection, prop->Name);
            else
                ini.WriteString(m_iniSection, prop->Name, text);
            break;
        }
        case Storage::Lines:
            // Hex keeps the list on one line of the file, since its bytes may include line breaks:
            // 61 0D 0A becomes "610D0A". The registry takes the same bytes as binary data.
            ini.WriteString(
                m_iniSection, prop->Name,
                QString::fromLatin1(
                    static_cast<TStrings*>(GetObjectProp(*this, *prop))->SaveToBytes().toHex().toUpper()));
            break;
        case Storage::Int64:
            ini.WriteString(m_iniSection, prop->Name, QString::number(prop->Get(*this).ToInt64()));
            break;
        case Storage::None:
            break;
        }
    }
    // Comes once, after the loop, so an exception while collecting the values skips it.
    ini.UpdateFile();
}

void TCustomQzAppSettings::LoadFromIniFile(const QString& fileName) {
    if (fileName.isEmpty()) return;
    TCustomQzIniFile ini(fileName);
    for (const TPropInfo* prop : ClassType().Properties()) {
        if (Ignored(prop->Name) || !ini.ValueExists(m_iniSection, prop->Name)) continue;
        switch (StorageOf(*this, *prop)) {
        case Storage::Ordinal: {
            // The current value serves as the fallback of the read, so a fallback result changes
            // nothing. The other branches do the same, first turning the value into the text form
            // they parse.
            const int ordinal = ini.ReadInteger(m_iniSection, prop->Name, int(GetOrdProp(*this, *prop)));
            if (NamesAValue(*prop, ordinal)) SetPropValue(*this, *prop, OrdinalValue(*prop, ordinal));
            break;
        }
        case Storage::Float: {
            const QString current = FloatText(prop->Get(*this).ToDouble());
            SetPropValue(*this, *prop,
                         Variant(ParseFloat(ini.ReadString(m_iniSection, prop->Name, current))));
            break;
        }
        case Storage::Text:
            SetPropValue(*this, *prop,
                         Variant(ini.ReadString(m_iniSection, prop->Name, prop->Get(*this).ToString())));
            break;
        case Storage::Lines: {
            auto* lines = static_cast<TStrings*>(GetObjectProp(*this, *prop));
            const QString current = QString::fromLatin1(lines->SaveToBytes().toHex().toUpper());
            // ParseHex runs before LoadFromBytes is entered, so invalid text throws while the list
            // still has its old lines. Properties handled earlier in the loop keep their new
            // values.
            lines->LoadFromBytes(ParseHex(ini.ReadString(m_iniSection, prop->Name, current)));
            break;
        }
        case Storage::Int64: {
            const QString current = QString::number(prop->Get(*this).ToInt64());
            SetPropValue(*this, *prop,
                         Variant(static_cast<long long>(
                             StrToInt64(ini.ReadString(m_iniSection, prop->Name, current)))));
            break;
        }
        case Storage::None:
            break;
        }
    }
}

void TCustomQzAppSettings::SaveToFile(const QString&) {}

void TCustomQzAppSettings::LoadFromFile(const QString&) {}

void TCustomQzAppSettings::Load() {
    switch (m_storageType) {
    case TQzSettingsStorageType::sstRegistry:
        return LoadFromRegistry();
    case TQzSettingsStorageType::sstIniFile:
        return LoadFromIniFile(m_fileName);
    case TQzSettingsStorageType::sstXMLFile:
        return;
    }
}

void TCustomQzAppSettings::Save() {
    switch (m_storageType) {
    case TQzSettingsStorageType::sstRegistry:
        return SaveToRegistry();
    case TQzSettingsStorageType::sstIniFile:
        return SaveToIniFile(m_fileName);
    case TQzSettingsStorageType::sstXMLFile:
        return;
    }
}

void TCustomQzAppSettings::Assign(const TPersistent& source) {
    // Copies by property only when the source is of this object's class or a descendant, so it has
    // all the properties this class publishes. Other sources go to TComponent::Assign.
    if (source.InheritsFrom(ClassType())) return CloneClass(source, *this);
    TComponent::Assign(source);
}

// The base call comes first, then stored values replace those the component was loaded with. At
// design time nothing is read, so a developer's own settings don't end up in the form.
void TCustomQzAppSettings::Loaded() {
    TComponent::Loaded();
    if (!IsDesigning() && m_autoLoad) LoadFromRegistry();
}

void TCustomQzAppSettings::BeforeDestruction() {
    // Saving happens before the base call, while the object is still whole and its getters can be
    // used. The csDestroying test keeps it from saving when destruction is already under way.
    if (!(ComponentState() & csDestroying) && !IsDesigning() && m_autoLoad) SaveToRegistry();
    TComponent::BeforeDestruction();
}

int GetPropCount(const TObject& instance) {
    const TClassInfo* info = ClassInfoOf(instance);
    return info ? int(info->Properties().size()) : 0;
}

QString GetPropName(const TObject& instance, int index) {
    // An object without class information counts 0 properties, so this check rejects any index for
    // it and the ClassInfoOf result below can't be null. With 5 properties, indexes 0 to 4 are
    // valid.
    if (index < 0 || index >= GetPropCount(instance))
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return ClassInfoOf(instance)->Properties()[size_t(index)]->Name;
}

// Matches properties by name and needs the same kind on both sides, so the two classes needn't be
// related; a property without a counterpart is skipped. If either object has no class information,
// nothing is copied.
void CloneClass(const TObject& source, TObject& dest) {
    const TClassInfo* from = ClassInfoOf(source);
    const TClassInfo* to = ClassInfoOf(dest);
    if (!from || !to) return;
    for (const TPropInfo* s : from->Properties()) {
        // Component names must be unique within an owner, so the copy keeps its own.
        if (s->Name.compare(u"Name", Qt::CaseInsensitive) == 0) continue;
        const TPropInfo* d = to->FindProperty(s->Name);
        if (!d || d->Kind() != s->Kind()) continue;
        switch (s->Kind()) {
        case TTypeKind::tkInteger:
        case TTypeKind::tkChar:
        case TTypeKind::tkEnumeration:
        case TTypeKind::tkSet:
        case TTypeKind::tkFloat:
        case TTypeKind::tkString:
        case TTypeKind::tkLString:
            if (s->Get && d->Set) d->Set(dest, s->Get(source));
            break;
        case TTypeKind::tkClass: {
            // These two hide the class descriptions of the same names outside the switch. String
            // lists are copied by content, so each object keeps its own list; for other objects
            // the cast gives null and the property is left alone rather than shared.
            auto* from = dynamic_cast<TStrings*>(GetObjectProp(source, *s));
            auto* to = dynamic_cast<TStrings*>(GetObjectProp(dest, *d));
            if (from && to) to->Assign(*from);
            break;
        }
        case TTypeKind::tkMethod:
            // Copies the handler reference itself, so an event of either object then calls the
            // same handler.
            if (s->GetMethod && d->SetMethod) d->SetMethod(dest, s->GetMethod(source));
            break;
        default:
            break;
        }
    }
}
