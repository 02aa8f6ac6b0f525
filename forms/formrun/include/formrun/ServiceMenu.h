#pragma once
// The service items of a forms-and-queries window: the linked items of its node that are not
// shown on the form (and those of the visual nodes it shows, one level), as actions of the window,
// buttons of its "service" sub-menu and, when the node asks for it, entries of a links pane beside
// the form.
//
//   service item i      an action owned by the form: the item's caption, the target's hint,
//                       tag i, the window's execute handler; its picture is the target's own
//                       image (catalog root images) or else its document type's picture
//   not Hidden          a bar button "Menu_Advanced_<i>" of the category "Service"
//   ShowInTasks, with   an entry "<pane>_Item<i>" in the pane's group of the item's GroupName
//     a links pane        ("Сервис" when empty), group "<pane>_ServiceGroup<i>" made on first need,
//                         collapsed unless it is the pane's first group
//
// The links pane is one per form ("DocLinksNavBar"), at the left or the right of its parent with a
// splitter "DocLinksNavBar_Splitter" between it and the rest. The images list gets, once per call,
// the document-type pictures of the console and then the catalog root's pictures.

#include <corelib/ConsoleIntf.h>

#include <QPointer>
#include <QString>
#include <QTreeWidget>
#include <functional>
#include <vector>

class QAction;
class TActionList;
class TBarButton;
class TBarManager;
class TBarSubItem;
class TCustomImageList;
class TCustomMDVisualNode;

inline const QString LinksNavBarName = QStringLiteral("DocLinksNavBar");
inline const QString ServiceGroupDefault = QStringLiteral("Сервис");
inline const QString ServiceCategory = QStringLiteral("Service");

// One entry per service item; nullptr for a hidden item (or a button freed since).
using TBarButtonsArray = std::vector<QPointer<TBarButton>>;

// The links pane: one entry per group, under it the entries of its actions; activating an entry
// triggers its action (when enabled).
class TLinksNavBar : public QTreeWidget {
    Q_OBJECT
public:
    explicit TLinksNavBar(QWidget* parent = nullptr);

    int GroupCount() const { return topLevelItemCount(); }
    QTreeWidgetItem* Group(int index) const { return topLevelItem(index); }
    // A group at the end; its object name is kept in the entry's data.
    QTreeWidgetItem* AddGroup(const QString& name, const QString& caption);
    // An entry of `action` at the end of `group`.
    QTreeWidgetItem* AddItem(QTreeWidgetItem* group, const QString& name, QAction* action);
    static QString NameOf(const QTreeWidgetItem* item);
    static QAction* ActionOf(const QTreeWidgetItem* item);
    // The pictures of the entries (not owned).
    void SetSmallImages(TCustomImageList* images);

private:
    void Trigger(QTreeWidgetItem* item);
    QPointer<TCustomImageList> m_images;
};

// The links pane of `form` (found by name, else made in `parent`, `form` when nullptr).
TLinksNavBar* CreateLinksNavBarLeft(QWidget* form, QWidget* parent);
TLinksNavBar* CreateLinksNavBarRight(QWidget* form, QWidget* parent);
// The first group whose caption equals `caption` ignoring case; nullptr when none.
QTreeWidgetItem* GetNavBarGroup(TLinksNavBar* navBar, const QString& caption);

struct TServiceMenuTarget {
    QWidget* Form = nullptr;    // owns the actions, buttons and pane
    QWidget* Parent = nullptr;  // of the pane; the form when nullptr
    TCustomImageList* Images = nullptr;
    TActionList* Actions = nullptr;
    TBarManager* BarManager = nullptr;
    std::function<void(QObject* sender)> OnExecute; // the action is the sender; its tag is data()
};

// Builds the actions, buttons and pane of the node's service items (see top); nothing for a table
// node run modally. `buttons` is resized to the service items' count.
void PrepareServiceMenu(const TServiceMenuTarget& target, TCustomMDVisualNode& node, TDocumentRunMode runMode,
                        TBarButtonsArray& buttons);
// Links every button into the sub-item in order; the sub-item is enabled when it has links.
void AddServiceMenuItemLinks(TBarSubItem& subItem, const TBarButtonsArray& buttons);
