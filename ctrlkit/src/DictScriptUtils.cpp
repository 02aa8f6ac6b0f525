/*
 * Reads dictionary definitions out of the catalog's parameter texts and runs the scripts behind
 * them. When the dictionary list asks its listeners to initialize, the ini provider walks the
 * catalog tree and hands each root node's parameters to ProcessIni, which adds the items not
 * listed yet. GetValueFromDictionary goes through that list to an item's Execute, where a script
 * may change the value and its data. InitScriptDictionaries creates the one provider and offers
 * the same call to scripts; DoneScriptDictionaries takes both away.
 */
#include "ctrlkit/DictScriptUtils.h"

#include <catalog/QzContents.h>
#include <catalog/QzContentsRoot.h>
#include <corelib/ConsoleSettings.h>
#include <corelib/ContentsIntf.h>
#include <corelib/FileNames.h>
#include <corelib/IniFiles.h>
#include <corelib/StringLists.h>
#include <coreui/QzDialogs.h>
#include <dataclient/QzDBClient.h>
#include <dataset/ClientDataSet.h>
#include <script/DCScripter.h>
#include <script/ScriptRegistry.h>
#include <script/ScriptValues.h>

#include <variant/SysUtils.h>

#include <QDir>

namespace {

const QString DictionariesSection = QStringLiteral("Dictionaries");
const QString ScriptLanguage = QStringLiteral("DelphiScript");
const QString ScriptPackageName = QStringLiteral("DictScriptUtils");
const QString ScriptOutsideUnits =
    QStringLiteral("Файл сценария словаря %s должен находиться в папке модулей: \"%s\"");

// What the definition's DictType says: 0 a picker, 1 a drop-down list.
enum TDefinedDictType { ddtPicker = 0, ddtDropDown = 1 };

// Name and value are split at the first equals sign, and only the name is trimmed: "A = b=c" gives
// the name "A" and the value " b=c". A line without the sign is all name, with an empty value.
QString LineName(const QString& line) {
    return line.section(u'=', 0, 0).trimmed();
}

QString LineValue(const QString& line) {
    const qsizetype at = line.indexOf(u'=');
    return at < 0 ? QString() : line.mid(at + 1);
}

} // namespace

// --- TCustomDictionaryItem ---

TCustomDictionaryItem::TCustomDictionaryItem(const QString& dictID, const QString& caption)
    : m_dictID(dictID), m_caption(caption) {}

// The first line with the key wins. A missing key and an empty value both come back as an empty
// string, so callers cannot tell them apart.
QString TCustomDictionaryItem::Value(const QString& key) const {
    for (const QString& line : m_params)
        if (LineName(line).compare(key, Qt::CaseInsensitive) == 0) return LineValue(line);
    return {};
}

// A plain item has nothing to run; its choices come from GetDisplayValues and GetKeyValues.
bool TCustomDictionaryItem::Execute(QString&, Variant&) {
    return false;
}

TDictionaryType TCustomDictionaryItem::GetDictType() {
    // A missing or non-numeric DictType counts as 0, a dialog; 1 and anything above it is a
    // drop-down list.
    return StrToIntDef(Value(QStringLiteral("DictType")).trimmed(), ddtPicker) >= ddtDropDown ? dtDropDownList
                                                                                              : dtDialog;
}

void TCustomDictionaryItem::GetDisplayValues(QStringList& strings) {
    strings = CommaTextItems(Value(QStringLiteral("DisplayValues")));
}

void TCustomDictionaryItem::GetKeyValues(QStringList& strings) {
    strings = CommaTextItems(Value(QStringLiteral("KeyValues")));
}

QString TCustomDictionaryItem::GetDisplayField() const {
    const QString field = Value(QStringLiteral("DisplayField"));
    return field.isEmpty() ? GetKeyField() : field;
}

// --- TScripterDictionaryItem ---

QString TScripterDictionaryItem::GetScriptFile() const {
    const QString file = Value(QStringLiteral("ScriptFile")).trimmed();
    // An empty name is returned as it is, so that Execute can report it with its own message.
    if (file.isEmpty()) return file;
    // The name comes with a catalog: it may name a script of the Units folder and nothing else.
    if (!IsPlainFileName(file)) throw Exception(Format(ScriptOutsideUnits, {Caption(), file}));
    return QDir(DeskClientSettings().GetCommonFullPath(int(TDeskValue::UnitsDir))).filePath(file);
}

// Runs the dictionary's script method and returns true only if it reports a pick. Missing
// definitions are raised as exceptions, while an error inside the script is shown here and counts
// as no pick.
bool TScripterDictionaryItem::Execute(QString& value, Variant& data) {
    const QString file = GetScriptFile();
    if (file.isEmpty())
        throw Exception(Format(QStringLiteral("Undefined script file for %s."), {GetCaption()}));
    const QString method = GetScriptMethod();
    if (method.isEmpty())
        throw Exception(Format(QStringLiteral("Undefined method for %s in file %s."), {GetCaption(), file}));

    // The objects live for this pick only.
    TQzConnectionBroker broker;
    broker.SetName(QStringLiteral("DictBroker"));
    // The pick's own broker connects only if the shared one is already connected, so opening a
    // dictionary offline does not start a connection.
    if (GetBrokerEntry()->GetConnected()) broker.SetConnected(true);
    TClientDataSet dataset;
    dataset.SetName(QStringLiteral("DictDataset"));
    dataset.SetAppServer(broker.GetServer());
    TClientDataSet adoDataset;
    adoDataset.SetName(QStringLiteral("DictADODataset"));
    adoDataset.SetAppServer(broker.GetServer());
    TDCScripter scripter;
    scripter.SetLanguage(ScriptLanguage);
    scripter.SetUseExceptions(true);
    // The script reaches these objects by the names set above, so renaming one breaks the existing
    // scripts that use it.
    scripter.AddObjectToScript(ScriptObject(&broker), broker.Name());
    scripter.AddObjectToScript(ScriptObject(&dataset), dataset.Name());
    scripter.AddObjectToScript(ScriptObject(&adoDataset), adoDataset.Name());
    scripter.SetFileName(file);

    // The order is the contract with the script method: dictionary ID, text, data. The last two
    // are read back after the call.
    std::vector<Variant> args{Variant(GetDictID()), Variant(value), data};
    Variant result;
    try {
        // This exception is not a script error, so it passes the handler below and reaches the
        // caller.
        if (!scripter.MethodExists(method))
            throw Exception(
                Format(QStringLiteral("Undefined method for %s in file %s."), {GetCaption(), file}));
        scripter.DispatchMethod(method, args, result);
    } catch (const EScriptError& e) {
        ErrorMsg(e.Message());
        return false;
    }
    // The data is taken over before the result is looked at, so it may change even when false is
    // returned; the text changes only on a pick.
    data = args[2];
    // Case does not matter in the answer, but any text other than "true", like an empty or null
    // result, means nothing was picked.
    if (result.IsEmptyOrNull() || result.ToString().toUpper() != QStringLiteral("TRUE")) return false;
    value = args[1].ToString();
    return true;
}

// --- providers ---

TCustomDictionaries::TCustomDictionaries()
    // The list keeps listeners alive; this one lives as long as its owner keeps it.
    : m_listener(std::shared_ptr<void>(), static_cast<IDictionaryEvents*>(this)) {
    if (const auto& list = DictionaryList()) list->AddDictionaryHooker(m_listener);
}

TCustomDictionaries::~TCustomDictionaries() {
    // The list's reference does not own this object, so it has to be withdrawn before the object
    // goes away.
    if (const auto& list = DictionaryList()) list->RemoveDictionaryHooker(m_listener);
}

void TCustomIniDictionaries::InitDictionaries(const std::shared_ptr<IDictionaryList>& list) {
    const std::shared_ptr<ContentsIntf::IContents> contents = ContentsInterface;
    if (!contents) return;
    TCustomQzContents* built = nullptr;
    contents->BuildContents(built);
    // BuildContents hands the tree over as a raw pointer; from here on it is released on every way
    // out.
    const std::unique_ptr<TCustomQzContents> tree(built);
    if (!tree) return;
    // Exactly two levels are walked, groups and their direct children; root nodes nested deeper
    // are not looked at.
    for (TCustomQzContentNode* group = tree->GetFirstChild(nullptr); group;
         group = tree->GetNextSibling(group)) {
        for (TCustomQzContentNode* node = tree->GetFirstChild(group); node;
             node = tree->GetNextSibling(node)) {
            const auto* root = dynamic_cast<TQzContentsRootNode*>(node);
            if (!root) continue;
            TMemIniFile ini;
            ini.SetStrings(root->GetParamStrings());
            ProcessIni(ini, list);
        }
    }
}

// The "Dictionaries" section lists ID=caption lines, and each ID names a section with its
// definition. With "Goods=Stock" in the list, a section "Goods" holding DictType=0 and a
// ScriptFile gives a scripted item with the caption "Stock".
void TScriptDictionaries::ProcessIni(TCustomIniFile& ini, const std::shared_ptr<IDictionaryList>& list) {
    QStringList dictionaries;
    ini.ReadSectionValues(DictionariesSection, dictionaries);
    for (const QString& line : dictionaries) {
        const QString dictID = LineName(line);
        // The first definition of an ID wins: an ID already in the list is skipped, whichever
        // catalog root it came from.
        if (dictID.isEmpty() || !ini.SectionExists(dictID) || list->FindDictionary(dictID)) continue;
        QStringList definition;
        ini.ReadSectionValues(dictID, definition);
        const int dictType = ini.ReadInteger(dictID, QStringLiteral("DictType"), ddtPicker);
        std::shared_ptr<TCustomDictionaryItem> item;
        if (dictType == ddtDropDown)
            item = std::make_shared<TCustomDictionaryItem>(dictID, LineValue(line));
        else if (dictType == ddtPicker && ini.ValueExists(dictID, QStringLiteral("ScriptFile")))
            item = std::make_shared<TScripterDictionaryItem>(dictID, LineValue(line));
        // No item is made for a picker without a script file, nor for a DictType other than 0 or
        // 1.
        if (!item) continue;
        // The parameters are set before the item is added, so the list receives it complete.
        item->SetDictParams(definition);
        list->Add(std::static_pointer_cast<IDictionaryItem>(item));
    }
}

// --- routines ---

bool GetValueFromDictionary(const QString& dictID, QString& value, Variant& data) {
    return DictionaryList()->ExecuteDictionary(dictID, value, data);
}

namespace {

std::unique_ptr<TScriptDictionaries>& ScriptDictionaries() {
    static std::unique_ptr<TScriptDictionaries> provider;
    return provider;
}

} // namespace

void InitScriptDictionaries() {
    // A repeated call changes nothing, so the provider is hooked and the package registered once.
    if (ScriptDictionaries()) return;
    ScriptDictionaries() = std::make_unique<TScriptDictionaries>();
    ScriptRegistry().RegisterPackage(ScriptPackageName, [](TScriptPackage& package) {
        package.RegisterProc(
            QStringLiteral("GetValueFromDictionary"),
            [](TScriptArgs& args) {
                // Works on copies of the second and third arguments and writes both back whether
                // or not a value was picked; the script has to look at the result.
                QString value = args[1].ToString();
                Variant data = args[2];
                const bool picked = GetValueFromDictionary(args[0].ToString(), value, data);
                args.Set(1, Variant(value));
                args.Set(2, data);
                return Variant(picked);
            },
            3, 3);
    });
}

void DoneScriptDictionaries() {
    if (!ScriptDictionaries()) return;
    ScriptRegistry().UnregisterPackage(ScriptPackageName);
    // Destroying the provider also unhooks it from the dictionary list; afterwards
    // InitScriptDictionaries can set everything up again.
    ScriptDictionaries().reset();
}
