#pragma once
// Unit DictScriptUtils: dictionaries, the named lookups from which the user picks the value of
// a parameter or a field, and the provider that defines them in the catalogs' parameter lines.
//
// Every dictionary of the process is an entry of the base library's DictionaryList
// (ConsoleIntf.h). Providers (TCustomDictionaries) listen to the list and add their entries
// each time it is refreshed; the console refreshes it after it rebuilt its catalog groups.
//
// Definitions (TScriptDictionaries), held in ini form in the parameter lines of every catalog
// the console shows:
//     [Dictionaries]
//     <ID>=<caption>                  one line per dictionary, in order
//     [<ID>]                          the definition lines of that dictionary:
//     DictType=<0 picker dialog, 1 drop-down list; 0 when missing or not a number, 2 and above
//               count as 1>
//     KeyValues=<comma text of the keys of a drop-down list>
//     DisplayValues=<comma text of the texts shown for them, in key order>
//     KeyField, DisplayField (the key field when empty), Filter, GroupFields
//     ScriptFile=<script of a picker: a plain file name of the Units folder>
//     ScriptMethod=<routine of that script>
// A dictionary listed without its own section is ignored; of two definitions of one ID (IDs
// compare ignoring case) the first catalog's wins; the provider registers drop-down lists
// (DictType 1) and script pickers (DictType 0 with a ScriptFile) only.
//
// A script picker runs, for each pick, the routine
//     function <ScriptMethod>(DictID: string; var Value: string; var Data: Variant): Boolean;
// of its script with the objects DictBroker (a connection broker on the process's session),
// DictDataset and DictADODataset (client datasets served by that broker) known to the script by
// name. A result whose text is "TRUE" in any letter case is a pick: Value (the text shown)
// comes back, Data (the picked value) comes back in every case. An error raised in the script
// is shown as a message and picks nothing.

#include <corelib/ConsoleIntf.h>

#include <variant/Variant.h>

#include <QString>
#include <QStringList>
#include <memory>

class TCustomIniFile;

// A dictionary of definition lines; it picks nothing itself, so a drop-down list serves through
// its key and display values alone.
class TCustomDictionaryItem : public TObject, public virtual IDictionaryItem {
public:
    TCustomDictionaryItem(const QString& dictID, const QString& caption);

    QString GetCaption() override { return m_caption; }
    const QString& Caption() const noexcept { return m_caption; }
    QString GetDictID() override { return m_dictID; }
    bool Execute(QString& value, Variant& data) override;
    TDictionaryType GetDictType() override;
    void GetDisplayValues(QStringList& strings) override;
    void GetKeyValues(QStringList& strings) override;

    QString GetKeyField() const { return Value(QStringLiteral("KeyField")); }
    // The display field; the key field when empty.
    QString GetDisplayField() const;
    QString GetFilter() const { return Value(QStringLiteral("Filter")); }
    QString GetGroupFields() const { return Value(QStringLiteral("GroupFields")); }

    // The definition lines (name=value).
    const QStringList& DictParams() const noexcept { return m_params; }
    void SetDictParams(const QStringList& lines) { m_params = lines; }

protected:
    // The value of a definition key, ignoring case; empty when missing.
    QString Value(const QString& key) const;

private:
    QString m_dictID;
    QString m_caption;
    QStringList m_params;
};

// A picker that runs a routine of a script (see the top of this file).
class TScripterDictionaryItem : public TCustomDictionaryItem {
public:
    using TCustomDictionaryItem::TCustomDictionaryItem;

    // The script of the ScriptFile value in the Units folder (empty without one). A name with a
    // folder part, or one no file may have, raises: a catalog's script may not come from
    // elsewhere.
    QString GetScriptFile() const;
    QString GetScriptMethod() const { return Value(QStringLiteral("ScriptMethod")); }

    // Raises "Undefined script file for %s." without a script file and "Undefined method for %s
    // in file %s." without a routine (the caption, and the file); an error of the script is
    // shown with ErrorMsg and gives false; other errors reach the caller.
    bool Execute(QString& value, Variant& data) override;
};

// A provider of dictionaries: a listener of DictionaryList from its creation to its
// destruction (it does not own itself through the list).
class TCustomDictionaries : public TObject, public virtual IDictionaryEvents {
public:
    TCustomDictionaries();
    ~TCustomDictionaries() override;
    TCustomDictionaries(const TCustomDictionaries&) = delete;
    TCustomDictionaries& operator=(const TCustomDictionaries&) = delete;

    void RegisterDictionaries(const std::shared_ptr<IDictionaryList>& list) override {
        InitDictionaries(list);
    }
    // Adds the provider's entries to the list.
    virtual void InitDictionaries(const std::shared_ptr<IDictionaryList>& list) = 0;

private:
    IInterfacePtr m_listener; // this object, as the list holds it
};

// A provider that reads definitions from the parameter lines of every catalog of the console:
// the combined tree of the contents service has one node per catalog group with the root of
// each catalog below it. Nothing without a console.
class TCustomIniDictionaries : public TCustomDictionaries {
public:
    void InitDictionaries(const std::shared_ptr<IDictionaryList>& list) override;
    virtual void ProcessIni(TCustomIniFile& ini, const std::shared_ptr<IDictionaryList>& list) = 0;
};

class TScriptDictionaries : public TCustomIniDictionaries {
public:
    void ProcessIni(TCustomIniFile& ini, const std::shared_ptr<IDictionaryList>& list) override;
};

// Runs the dictionary `dictID` of DictionaryList: true when a value was picked, `value` then
// holding the text shown and `data` the value. An ID no entry has raises "Словарь %s не найден".
bool GetValueFromDictionary(const QString& dictID, QString& value, Variant& data);

// Start-up of the dictionaries: the process's one TScriptDictionaries, and the script routine
// GetValueFromDictionary(DictID: string; var Value: string; var Data: Variant): Boolean.
// Shut-down releases both. Each may be called again; only the first call of a pair acts.
void InitScriptDictionaries();
void DoneScriptDictionaries();
