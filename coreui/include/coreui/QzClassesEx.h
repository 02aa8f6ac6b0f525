#pragma once
// Unit QzClassesEx: named user events that forms bind to the console's user-event codes, and the
// pictures of the built-in document types.
//
// Loading coreui adds, once per process, to ConsoleDocTypes (ConsoleIntf.h), in this order:
// the document image types dtDefault, dtFastReport, dtDCube, dtTeeChart, dtWebModule, the report
// kinds rkUnknown, rkXLReport, rkOrgChart and the node kinds of forms and queries mdtTable,
// mdtView, mdtInsert, mdtExternalView, each with its picture.

#include <corelib/Collections.h>

#include <variant/TObject.h>
#include <variant/Variant.h>

#include <QString>
#include <functional>

class TComponent;
class TCustomImageList;
class TQzUserEventItem;

// Runs for an event the item is bound to: `sender` is the item, `source` what sent the event.
using TQzUserEventExecuteProc =
    std::function<void(TQzUserEventItem* sender, TObject* source, Variant& params, bool& handled)>;

class TQzUserEventItem : public TCollectionItem {
    VORNA_PERSISTENT(TQzUserEventItem)

    const QString& Name() const noexcept { return m_name; }
    // A new name forgets the code of the old one.
    void SetName(const QString& name);
    TQzUserEventExecuteProc OnExecute;

    // The console's code of Name, asked once and kept; 0 while Name is empty or outside the
    // console.
    quint32 GetEventID();
    // The code asked so far (0: not yet known).
    quint32 EventID() const noexcept { return m_eventID; }

    QString GetDisplayName() const override;

private:
    QString m_name;
    quint32 m_eventID = 0;
};

class TQzUserEvents : public TOwnedCollection {
    VORNA_PERSISTENT(TQzUserEvents)

    explicit TQzUserEvents(TPersistent* owner);
    TQzUserEventItem* Add() { return static_cast<TQzUserEventItem*>(TCollection::Add()); }
    TQzUserEventItem* Items(int index) const {
        return static_cast<TQzUserEventItem*>(TCollection::Items(index));
    }

    // Asks the console for the code of every item.
    void RegisterUserEvents();
    // In item order, while `handled` is false, runs OnExecute of every item whose known code is
    // `event`; items without a code never run.
    void NotifyUserEvents(TObject* sender, quint32 event, Variant& params, bool& handled);
    // The owning component; nullptr when the owner is not a component.
    TComponent* Owner() const;
};

// Adds, with `withFolders`, the pictures Qz_FOLDERCLOSED, Qz_FOLDEROPENED, Qz_FOLDERUP, with
// `withNetFolders` Qz_NETFOLDERCLOSED, Qz_NETFOLDEROPENED, then every picture of ConsoleDocTypes
// in list order; answers the index of the first document-type picture.
int AddDocTypeImages(TCustomImageList& images, bool withFolders, bool withNetFolders);
