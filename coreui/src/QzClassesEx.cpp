#include "coreui/QzClassesEx.h"

#include "coreui/ImgList.h"
#include "coreui/QzImageList.h"

#include <corelib/BitmapResources.h>
#include <corelib/Components.h>
#include <corelib/ConsoleIntf.h>

#include <dlfcn.h>
#include <initializer_list>
#include <utility>

const TClassInfo& TQzUserEventItem::StaticClass() {
    using T = TQzUserEventItem;
    static const TClassInfo info =
        TClassBuilder<T>(QStringLiteral("TQzUserEventItem"), &TCollectionItem::StaticClass())
            .Creatable()
            .Property(QStringLiteral("Name"), TypeInfoOf<QString>(), &T::Name, &T::SetName)
            .Event(QStringLiteral("OnExecute"), &T::OnExecute)
            .Build();
    return info;
}

void TQzUserEventItem::SetName(const QString& name) {
    if (name == m_name) return;
    m_name = name;
    m_eventID = 0;
}

quint32 TQzUserEventItem::GetEventID() {
    if (m_eventID == 0 && !m_name.isEmpty() && ConsoleInterface) m_eventID = RegisterUserEvent(m_name);
    return m_eventID;
}

QString TQzUserEventItem::GetDisplayName() const {
    return m_name.isEmpty() ? TCollectionItem::GetDisplayName() : m_name;
}

const TClassInfo& TQzUserEvents::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TQzUserEvents>(QStringLiteral("TQzUserEvents"), &TOwnedCollection::StaticClass())
            .Build();
    return info;
}

TQzUserEvents::TQzUserEvents(TPersistent* owner) : TOwnedCollection(owner, TQzUserEventItem::StaticClass()) {}

void TQzUserEvents::RegisterUserEvents() {
    for (int i = 0; i < Count(); ++i)
        Items(i)->GetEventID();
}

void TQzUserEvents::NotifyUserEvents(TObject* sender, quint32 event, Variant& params, bool& handled) {
    // A handler may add or delete items: the count is read again at every step.
    for (int i = 0; i < Count() && !handled; ++i) {
        TQzUserEventItem* item = Items(i);
        if (item->EventID() != 0 && item->EventID() == event && item->OnExecute)
            item->OnExecute(item, sender, params, handled);
    }
}

TComponent* TQzUserEvents::Owner() const {
    return dynamic_cast<TComponent*>(GetOwner());
}

namespace {

// The module that holds coreui's pictures.
void* CoreUiInstance() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&CoreUiInstance), &info) && info.dli_fbase) return info.dli_fbase;
    return reinterpret_cast<void*>(&CoreUiInstance);
}

void AddPictures(TCustomImageList& images, std::initializer_list<const char*> names) {
    for (const char* name : names)
        AddBitmapToImageList(images, LoadBitmapResource(CoreUiInstance(), QLatin1String(name)));
}

} // namespace

int AddDocTypeImages(TCustomImageList& images, bool withFolders, bool withNetFolders) {
    if (withFolders) AddPictures(images, {"Qz_FOLDERCLOSED", "Qz_FOLDEROPENED", "Qz_FOLDERUP"});
    if (withNetFolders) AddPictures(images, {"Qz_NETFOLDERCLOSED", "Qz_NETFOLDEROPENED"});
    const int first = images.Count();
    const TConsoleDocTypes& types = ConsoleDocTypes();
    for (int i = 0; i < types.Count(); ++i)
        AddBitmapToImageList(images, types.Bitmap(i));
    return first;
}

// Unit start, when coreui is loaded. The pictures are coreui's own resources, made known here
// first since the order in which a library's static parts start is not fixed.
static bool RegisterDocTypeImages() {
    Q_INIT_RESOURCE(CoreUiBitmaps);
    static const std::pair<const char*, const char*> docTypes[] = {
        {"dtDefault", "Qz_NORMALVIEW"},   {"dtFastReport", "Qz_REPORT"},
        {"dtDCube", "Qz_DCUBE"},          {"dtTeeChart", "Qz_PIECHART"},
        {"dtWebModule", "Qz_HTML"},       {"rkUnknown", "Qz_DBSOURCES"},
        {"rkXLReport", "Qz_EXCEL"},       {"rkOrgChart", "Qz_ORGCHART"},
        {"mdtTable", "Qz_FORM"},          {"mdtView", "Qz_SQLVIEW"},
        {"mdtInsert", "Qz_SQLPROCEDURE"}, {"mdtExternalView", "Qz_SQLEXTVIEW"},
    };
    // Read when a catalog view first shows them: reading a picture opens the image format
    // plug-ins, which would otherwise be done before the program's main() runs.
    for (const auto& [type, picture] : docTypes)
        ConsoleDocTypes().AddNamedPicture(QLatin1String(type), QLatin1String(picture));
    return true;
}

[[maybe_unused]] static const bool DocTypeImagesRegistered = RegisterDocTypeImages();
