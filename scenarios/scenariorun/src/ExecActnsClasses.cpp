/*
 * Keeps the registry of action kinds, each a category with an action class, and the picture of
 * each kind. Registering a kind loads its picture from the compiled-in resources, appends it to
 * the image list, appends the entry and then makes the class known as a node class. Entry and
 * picture share one index, which is how a kind finds its picture, so both must grow together. The
 * list owns the entries and hands out plain pointers to them. The message methods pass on to the
 * global dialogs of the same names.
 */
#include "scenariorun/ExecActnsClasses.h"

#include <catalog/QzActTree.h>
#include <corelib/Persistent.h>
#include <corelib/QzTree.h>
#include <coreui/ImgList.h>
#include <coreui/QzDialogs.h>
#include <coreui/QzImageList.h>

#include <QDir>
#include <QImage>

// The pictures are compiled into the package; their registration cannot stand in a namespace.
static void InitScenarioRunResources() {
    // The static initialiser runs the registration once, on the first call; later calls do
    // nothing.
    static const bool done = [] {
        Q_INIT_RESOURCE(ScenarioRunBitmaps);
        return true;
    }();
    (void)done;
}

namespace {

const QString ResourceFolder = QStringLiteral(":/scenariorun");

// The package's picture of that name (ignoring case and the file suffix).
QImage LoadResourceBitmap(const QString& resName) {
    // Has to come before the folder is read, since the files are not listed until the resource is
    // registered.
    InitScenarioRunResources();
    const QDir folder(ResourceFolder);
    // Only the last suffix is cut off: a file "tqzrunscriptnode.bmp" answers to the name
    // "TQzRunScriptNode".
    for (const QString& file : folder.entryList(QDir::Files))
        if (QFileInfo(file).completeBaseName().compare(resName, Qt::CaseInsensitive) == 0) {
            QImage image(folder.filePath(file));
            // A file that cannot be read does not end the search; another with the same base name
            // may still serve. The exception follows when none does.
            if (!image.isNull()) return image;
        }
    throw EResNotFound(QStringLiteral("Resource %1 not found").arg(resName));
}

} // namespace

// ---------------------------------------------------------------- TActionNodeItem

QString TActionNodeItem::GetActionName() const {
    // The name is a method of the node, so a sample object is created for each call and freed on
    // return. A class that is no action gives an empty name.
    const std::unique_ptr<TObject> sample = m_actionClass->Create();
    const auto* action = dynamic_cast<const TCustomQzActionNode*>(sample.get());
    return action ? action->GetActionName() : QString();
}

// The position in the owner's list serves as the picture index. The two agree as long as entries
// are only appended by RegisterActionNode; inserting or removing an entry shifts positions but not
// pictures.
int TActionNodeItem::GetImageIndex() const { return m_owner ? m_owner->IndexOf(this) : -1; }

// ---------------------------------------------------------------- TActionNodeList

int TActionNodeList::Add(const QString& category, const TClassInfo& actionClass) {
    // Duplicates are not checked; FindItem returns the earliest entry of a class.
    m_items.push_back(std::make_unique<TActionNodeItem>(this, category, actionClass));
    return Count() - 1;
}

TActionNodeItem* TActionNodeList::FindItem(const QString& actionClass) const {
    for (const auto& item : m_items)
        if (item->ActionClass().Name().compare(actionClass, Qt::CaseInsensitive) == 0) return item.get();
    return nullptr;
}

void TActionNodeList::GetCategoriesList(QStringList& strings) const {
    strings.clear();
    // The first spelling of a category is kept: after "Run", a later "run" adds nothing.
    for (const auto& item : m_items)
        if (!strings.contains(item->Category(), Qt::CaseInsensitive)) strings << item->Category();
}

void TActionNodeList::GetItemsByCategory(const QString& category, QList<TObject*>& list) const {
    // Appends to the caller's list without clearing it, unlike GetCategoriesList. The entries stay
    // owned by the registry.
    for (const auto& item : m_items)
        if (item->Category().compare(category, Qt::CaseInsensitive) == 0) list << item.get();
}

void TActionNodeList::Clear() {
    while (!m_items.empty()) m_items.pop_back();
}

TActionNodeItem* TActionNodeList::Items(int index) const {
    if (index < 0 || index >= Count()) throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return m_items[static_cast<size_t>(index)].get();
}

int TActionNodeList::IndexOf(const TActionNodeItem* item) const {
    for (int i = 0; i < Count(); ++i)
        if (m_items[static_cast<size_t>(i)].get() == item) return i;
    return -1;
}

void TActionNodeList::Insert(int index, std::unique_ptr<TActionNodeItem> item) {
    // An index equal to Count() is allowed and appends: with three entries, 3 is valid and 4
    // throws.
    if (index < 0 || index > Count()) throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    m_items.insert(m_items.begin() + index, std::move(item));
}

int TActionNodeList::Remove(TActionNodeItem* item) {
    // Removing destroys the entry, so `item` must not be used afterwards. An entry not in the list
    // changes nothing and gives -1.
    const int index = IndexOf(item);
    if (index >= 0) m_items.erase(m_items.begin() + index);
    return index;
}

std::unique_ptr<TActionNodeItem> TActionNodeList::Extract(TActionNodeItem* item) {
    const int index = IndexOf(item);
    if (index < 0) return nullptr;
    // Ownership is moved out before the slot is erased; erasing first would destroy the entry the
    // caller is to receive.
    std::unique_ptr<TActionNodeItem> taken = std::move(m_items[static_cast<size_t>(index)]);
    m_items.erase(m_items.begin() + index);
    return taken;
}

// ---------------------------------------------------------------- TActionNodeServices

TActionNodeServices::TActionNodeServices() : m_images(std::make_unique<TCustomImageList>()) {}

TActionNodeServices::~TActionNodeServices() = default;

void TActionNodeServices::RegisterActionNode(const QString& category, const QString& actionClass, void*,
                                             const QString& resName) {
    // Classes already known as node classes come first, and the general class lookup is the
    // fallback. The unnamed pointer argument is not used.
    const TClassInfo* nodeClass = FindNodeClass(actionClass);
    RegisterActionNode(category, nodeClass ? *nodeClass : FindClass(actionClass), resName);
}

void TActionNodeServices::RegisterActionNode(const QString& category, const TClassInfo& actionClass,
                                             const QString& resName) {
    // A kind without a resource name gets a plain white picture, so that the pictures of later
    // kinds keep the same index as their entries.
    QImage bitmap(m_images->Width(), m_images->Height(), QImage::Format_RGB32);
    bitmap.fill(Qt::white);
    if (!resName.isEmpty()) bitmap = LoadResourceBitmap(resName);
    // The picture first: a kind whose picture cannot be had is not registered at all.
    AddBitmapToImageList(*m_images, bitmap);
    // In a fresh registry the third kind puts both its picture and its entry at index 2.
    m_items.Add(category, actionClass);
    RegisterNodeClass(actionClass);
}

void TActionNodeServices::RegisterPropertyPages(const QString& actionClass,
                                                const TActionPropertyPageClasses& pages) {
    // A class that is not registered is passed over silently, so a kind has to be registered
    // before its pages.
    if (TActionNodeItem* item = m_items.FindItem(actionClass)) item->SetPropertyPages(pages);
}

bool TActionNodeServices::YesNoMsg(const QString& msg) { return ::YesNoMsg(msg, btYes); }

bool TActionNodeServices::OkCancelMsg(const QString& msg) { return ::OkCancelMsg(msg, btOk); }

// The leading :: is essential: without it the method would call itself endlessly.
void TActionNodeServices::ErrorMsg(const QString& msg, int helpContext) { ::ErrorMsg(msg, helpContext); }

void TActionNodeServices::ErrorMsgFmt(const QString& format, const std::vector<Variant>& args, int helpContext) {
    ::ErrorMsgFmt(format, args, helpContext);
}

void TActionNodeServices::InfoMsg(const QString& msg) { ::InfoMsg(msg, 0); }

void TActionNodeServices::WarningMsg(const QString& msg) { ::WarningMsg(msg, 0); }

void RegisterBuiltInActionKinds(TActionNodeServices& services) {
    // The class name doubles as the resource name, so each of these kinds needs a picture file
    // named after its class. The order fixes the indexes: in an empty registry the console
    // application kind gets 0 and the group kind 6. A missing picture throws and leaves the kinds
    // before it registered.
    const QString run = QStringLiteral("Выполнить");
    const QString misc = QStringLiteral("Разное");
    for (const auto& [category, actionClass] :
         {std::pair{run, &TQzRunConsoleAppNode::StaticClass()}, std::pair{run, &TQzRunScriptNode::StaticClass()},
          std::pair{run, &TQzConsoleActionNode::StaticClass()}, std::pair{run, &TQzAskQuestionNode::StaticClass()},
          std::pair{run, &TQzActMessageNode::StaticClass()}, std::pair{misc, &TQzCommentActionNode::StaticClass()},
          std::pair{misc, &TQzActionsGroupNode::StaticClass()}})
        services.RegisterActionNode(category, *actionClass, actionClass->Name());
}
