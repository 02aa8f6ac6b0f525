#pragma once
// Unit QzAppSettings: settings objects of plug-ins. A descendant of TCustomQzAppSettings only
// declares published properties (PropertyTable.h); the base saves and loads all of them, in
// declaration order, to the current user's registry or to an ini file, by kind:
//
//   kind                              registry value (named after     ini key (in IniSection)
//                                     the property, under RegistryKey)
//   integer, character, enumeration   32-bit number                   integer
//   float                             text                            text
//   string kinds                      text                            text; empty: key deleted
//   string list object                binary: the list's saved text   hexadecimal of the saved text
//   64-bit integer                    text of its decimal digits      the same
//   anything else (sets, events,      not stored                      not stored
//   variants, other objects)
//
// Floats are written in the C locale ("0.1", "1e+20", as short as reads back exactly) and read
// with "." or "," as the decimal separator; a text that is not a number raises EConvertError and
// stops the load there (the properties before it are set).
//
// Properties named in the ignore list are neither saved nor loaded; it starts as "RegistryKey",
// "AutoLoad", "Name", "Tag", "IniSection", "FileName", "StorageType". Loading sets only properties
// whose value exists. Registry and file errors of the platform propagate.

#include "corelib/Components.h"

#include <QString>
#include <QStringList>

enum class TQzSettingsStorageType { sstRegistry, sstIniFile, sstXMLFile };

class TCustomQzAppSettings : public TComponent {
    VORNA_PERSISTENT(TCustomQzAppSettings)

    explicit TCustomQzAppSettings(TComponent* owner = nullptr);
    // No owner; FileName set.
    explicit TCustomQzAppSettings(const QString& fileName);

    // Load after being read from a stream, save before being freed, both through the registry
    // whatever StorageType says (not while designing).
    bool AutoLoad() const noexcept { return m_autoLoad; }
    void SetAutoLoad(bool v) { m_autoLoad = v; }
    TQzSettingsStorageType StorageType() const noexcept { return m_storageType; }
    void SetStorageType(TQzSettingsStorageType v) { m_storageType = v; }
    // Key under HKEY_CURRENT_USER.
    const QString& RegistryKey() const noexcept { return m_registryKey; }
    void SetRegistryKey(const QString& v) { m_registryKey = v; }
    const QString& IniSection() const noexcept { return m_iniSection; }
    void SetIniSection(const QString& v) { m_iniSection = v; }
    // While designing, a name with the extension "xml" (any case) makes StorageType sstXMLFile and
    // any other sstIniFile; at run time nothing else changes.
    const QString& FileName() const noexcept { return m_fileName; }
    void SetFileName(const QString& fileName);

    // Nothing without a registry key; the key is created when missing.
    virtual void SaveToRegistry();
    virtual void LoadFromRegistry();
    // The XML storage has no format: both do nothing.
    virtual void SaveToFile(const QString& fileName);
    virtual void LoadFromFile(const QString& fileName);
    // By StorageType: the registry, the ini file FileName, or nothing for sstXMLFile.
    virtual void Load();
    virtual void Save();
    // Nothing for an empty file name. Saving writes the file at the end.
    void SaveToIniFile(const QString& fileName);
    void LoadFromIniFile(const QString& fileName);

    // Replaces the ignore list (names compared ignoring case).
    void SetIgnoreProperty(const QStringList& names) { m_ignore = names; }
    const QStringList& IgnoreProperties() const noexcept { return m_ignore; }

    // From an object of this class or a descendant: CloneClass; otherwise the platform's copy.
    void Assign(const TPersistent& source) override;
    void Loaded() override;
    void BeforeDestruction() override;

private:
    bool Ignored(const QString& name) const;

    bool m_autoLoad = false;
    TQzSettingsStorageType m_storageType = TQzSettingsStorageType::sstIniFile;
    QString m_registryKey;
    QString m_iniSection;
    QString m_fileName;
    QStringList m_ignore;
};

// The number of published properties of the instance's class, inherited ones included.
int GetPropCount(const TObject& instance);
// The name of the index-th of them in declaration order (EListError outside the list).
QString GetPropName(const TObject& instance, int index);
// Copies every published property of `source` except "Name" to the property of the same name and
// kind of `dest`: integers, characters, enumerations and sets as ordinals, floats, short and long
// strings, string lists (the lines), events. Other kinds are skipped.
void CloneClass(const TObject& source, TObject& dest);
