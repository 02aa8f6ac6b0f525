/*
 * Holds the process-wide registries of the console and passes calls on to whatever console is
 * currently set. The registries are function statics, built on first request, so other units can
 * register during their own start-up. Listeners and items go in through AddOnce, which keeps them
 * free of nulls and duplicates, and are found again by asking each entry for the interface needed.
 * Dictionaries are refilled on demand by their hookers, while document types are plain entries
 * addressed by index. With no console set, the forwarding calls return 0 or false instead of
 * failing.
 */
#include "corelib/ConsoleIntf.h"

#include "corelib/BitmapResources.h"
#include "corelib/QzParams.h"

#include <variant/SysUtils.h>

std::shared_ptr<IConsoleIntf> ConsoleInterface;
std::shared_ptr<IConsoleModules> ConsoleModulesInterface;

// --- Registries ---

TInterfaceList& ConsoleModulesHookers() {
    static TInterfaceList hookers;
    return hookers;
}

TInterfaceList& ConsoleSetupItems() {
    static TInterfaceList items;
    return items;
}

TConsoleDocTypes& ConsoleDocTypes() {
    static TConsoleDocTypes docTypes;
    return docTypes;
}

const std::shared_ptr<IDictionaryList>& DictionaryList() {
    // Never destroyed: dictionaries made before it was first asked for (function statics of
    // other units) leave it as they are destroyed, which at exit() comes after its own end.
    static const auto* const list = new std::shared_ptr<IDictionaryList>(std::make_shared<TDictionaryList>());
    return *list;
}

const std::shared_ptr<IGlobalEventsList>& GlobalEvents() {
    static const std::shared_ptr<IGlobalEventsList> list = std::make_shared<TGlobalEventsList>();
    return list;
}

TQzParams& GlobalUserParams() {
    static TQzParams params;
    return params;
}

namespace {

// The lock spans both the search and the addition, so two threads registering the same item cannot
// both find it absent. A null or already listed item is ignored.
void AddOnce(TInterfaceList& list, const IInterfacePtr& item) {
    TInterfaceListLocker lock(list);
    if (item && list.IndexOf(item) < 0) list.Add(item);
}

} // namespace

void RegisterConsoleModulesEventsHooker(const std::shared_ptr<IConsoleModulesEvents>& listener) {
    AddOnce(ConsoleModulesHookers(), listener);
}

void UnRegisterConsoleModulesEventsHooker(const std::shared_ptr<IConsoleModulesEvents>& listener) {
    ConsoleModulesHookers().Remove(listener);
}

void RegisterSetupItem(const std::shared_ptr<IConsoleSetupItem>& item) {
    AddOnce(ConsoleSetupItems(), item);
}

void UnRegisterSetupItem(const std::shared_ptr<IConsoleSetupItem>& item) {
    ConsoleSetupItems().Remove(item);
}

// --- Forwarding to the console ---
// Each takes its own reference first, so a console cleared meanwhile stays alive for the call.

quint32 RegisterUserEvent(const QString& name) {
    const auto console = ConsoleInterface;
    return console ? console->RegisterUserEvent(name) : 0;
}

bool SendUserEvent(TObject* sender, quint32 event, Variant& params) {
    const auto console = ConsoleInterface;
    return console && console->SendUserEvent(sender, event, params);
}

bool SendUserEventEx(TObject* sender, const QString& eventName, Variant& params) {
    const auto console = ConsoleInterface;
    if (!console) return false;
    // The name is turned into its number by the same console that then receives the event, even if
    // ConsoleInterface is replaced between the two calls.
    return console->SendUserEvent(sender, console->RegisterUserEvent(eventName), params);
}

bool SendConsoleAction(TConsoleAction action) {
    // Whatever the action writes into the parameters is dropped here; a caller that needs it uses
    // SendParamConsoleAction.
    Variant params;
    return SendParamConsoleAction(action, params);
}

bool SendParamConsoleAction(TConsoleAction action, Variant& params) {
    const auto console = ConsoleInterface;
    return console && console->ExecuteAction(action, params);
}

// --- Document types ---

int TConsoleDocTypes::IndexOf(const QString& name) const {
    // Names are not checked for duplicates when added, so with two equal ones the first entry
    // wins.
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].name.compare(name, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
    return -1;
}

QString TConsoleDocTypes::Name(int index) const {
    if (index < 0 || index >= Count())
        throw EListError(Format(QStringLiteral("List index out of bounds (%d)"), {index}));
    return m_entries[index].name;
}

// Loads a picture registered by name on the first request and keeps it in the entry, which is why
// a const method changes the entry.
QImage TConsoleDocTypes::Bitmap(int index) const {
    if (index < 0 || index >= Count())
        throw EListError(Format(QStringLiteral("List index out of bounds (%d)"), {index}));
    const Entry& entry = m_entries[index];
    if (!entry.unreadPicture.isEmpty()) {
        // The pictures are one namespace for the whole process: this library names them as well
        // as the one that registered the type.
        entry.bitmap = LoadBitmapResource(reinterpret_cast<void*>(&ConsoleDocTypes), entry.unreadPicture);
        // Clearing the name marks the picture as read, so later calls return the kept image. If
        // the load throws, the name remains and the next call tries again.
        entry.unreadPicture.clear();
    }
    return entry.bitmap;
}

int TConsoleDocTypes::Add(const QString& name, const QImage& bitmap) {
    m_entries.push_back({name, bitmap, QString()});
    return Count() - 1;
}

// Stores just the resource name; Bitmap does the loading later, unlike RegDocTypeByClassName,
// which loads at once.
int TConsoleDocTypes::AddNamedPicture(const QString& name, const QString& pictureName) {
    m_entries.push_back({name, QImage(), pictureName});
    return Count() - 1;
}

// Entries after the deleted one move down by one, so indexes returned earlier by Add may no longer
// fit: after Delete(1), the former entry 2 is entry 1.
void TConsoleDocTypes::Delete(int index) {
    if (index < 0 || index >= Count())
        throw EListError(Format(QStringLiteral("List index out of bounds (%d)"), {index}));
    m_entries.erase(m_entries.begin() + index);
}

int RegDocTypeByClassName(const QString& docClass, void* instance, const QString& resName) {
    if (!instance) return -1;
    // Without a resource name, the picture is looked up under the class name itself.
    const QImage bitmap = LoadBitmapResource(instance, resName.isEmpty() ? docClass : resName);
    return ConsoleDocTypes().Add(docClass, bitmap);
}

// --- Names ---

namespace {

// The prefix is matched with case: "actOpen" gives "Menu_Open" and "Action_Open", but "ActOpen" is
// left whole and gives "Menu_ActOpen".
QString WithoutActPrefix(const QString& actionName) {
    return actionName.startsWith(QLatin1String("act"), Qt::CaseSensitive) ? actionName.mid(3) : actionName;
}

} // namespace

QString GetMenuItemName(const QString& actionName) {
    return QStringLiteral("Menu_") + WithoutActPrefix(actionName);
}

QString GetActionObjectName(const QString& actionName) {
    return QStringLiteral("Action_") + WithoutActPrefix(actionName);
}

// --- TDictionaryList ---

void TDictionaryList::AddDictionaryHooker(const IInterfacePtr& listener) {
    AddOnce(m_hookers, listener);
}

void TDictionaryList::RemoveDictionaryHooker(const IInterfacePtr& listener) {
    m_hookers.Remove(listener);
}

// Empties the list and lets every hooker that supports IDictionaryEvents register its dictionaries
// anew. An entry added by other means is gone after this unless a hooker adds it back.
void TDictionaryList::RefreshDictionaries() {
    Clear();
    // Listeners get this list; one made outside a shared_ptr is handed out without ownership.
    std::shared_ptr<IDictionaryList> self = weak_from_this().lock();
    if (!self) self = std::shared_ptr<IDictionaryList>(std::shared_ptr<void>(), this);
    // The loop walks a snapshot, so a listener may add or remove hookers while it is being called.
    for (const IInterfacePtr& hooker : m_hookers.Snapshot())
        if (const auto events = Supports<IDictionaryEvents>(hooker)) events->RegisterDictionaries(self);
}

std::shared_ptr<IDictionaryItem> TDictionaryList::FindDictionary(const QString& dictID) {
    // The lock keeps the count and the indexes valid for the whole search. The returned pointer
    // shares ownership, so the item outlives a later removal from the list.
    TInterfaceListLocker lock(*this);
    for (int i = 0; i < GetCount(); ++i) {
        const auto item = Supports<IDictionaryItem>(Get(i));
        if (item && item->GetDictID().compare(dictID, Qt::CaseInsensitive) == 0) return item;
    }
    return nullptr;
}

// Fills two parallel lists: strings[i] is "ID=Caption" of items[i]. Entries that are not
// dictionaries are skipped in both, so the indexes still agree.
void TDictionaryList::GetDictionaryNames(QStringList& strings, TDictionaryItems& items) {
    strings.clear();
    items.clear();
    for (const IInterfacePtr& entry : Snapshot()) {
        if (const auto item = Supports<IDictionaryItem>(entry)) {
            strings << item->GetDictID() + QLatin1Char('=') + item->GetCaption();
            items.push_back(item);
        }
    }
}

bool TDictionaryList::ExecuteDictionary(const QString& dictID, QString& text, Variant& value) {
    const auto item = FindDictionary(dictID);
    // An unknown dictionary is an error here, whereas the two value queries below answer it with
    // an empty list.
    if (!item) throw Exception(Format(QStringLiteral("Словарь %s не найден"), {dictID}));
    // The search has released its lock by now, so the list is not held by it while the dictionary
    // executes.
    return item->Execute(text, value);
}

void TDictionaryList::GetDictionaryDisplayValues(const QString& dictID, QStringList& strings) {
    const auto item = FindDictionary(dictID);
    strings.clear();
    if (item) item->GetDisplayValues(strings);
}

void TDictionaryList::GetDictionaryKeyValues(const QString& dictID, QStringList& strings) {
    const auto item = FindDictionary(dictID);
    strings.clear();
    if (item) item->GetKeyValues(strings);
}

// --- TGlobalEventsList ---

void TGlobalEventsList::AddListener(const IInterfacePtr& listener) {
    AddOnce(*this, listener);
}

void TGlobalEventsList::RemoveListener(const IInterfacePtr& listener) {
    Remove(listener);
}

void TGlobalEventsList::NotifyConsoleInitialized() {
    // Works on a snapshot, so listeners may come and go during the notification; entries without
    // IGlobalEvents are passed over.
    for (const IInterfacePtr& entry : Snapshot())
        if (const auto events = Supports<IGlobalEvents>(entry)) events->ConsoleInitialized();
}
