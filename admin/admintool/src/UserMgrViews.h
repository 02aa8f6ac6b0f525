#pragma once
// What the parts of the main window (fmUserMgr*.cpp) share about their views: the item data
// roles, the pages, rows sorted by text without regard to case, and small helpers.

#include <srvcore/SecurityDefs.h>
#include <variant/Exceptions.h>
#include <variant/Guid.h>

#include <QHeaderView>
#include <QString>
#include <QStringList>
#include <QTreeWidget>
#include <exception>

namespace UserMgrViews {

inline constexpr int GuidRole = Qt::UserRole + 1;  // the entry's braced GUID text
inline constexpr int LevelRole = Qt::UserRole + 2; // TProfileLevel of a profiles-tree row
inline constexpr int StateRole = Qt::UserRole + 3; // TUserLinkState of a membership row
inline constexpr int AppRole = Qt::UserRole + 4;   // index of an application row's catalog
inline constexpr int NodeRole = Qt::UserRole + 5;  // the catalog node of a node row

enum TPage { pgUsers = 0, pgProfiles = 1, pgCounters = 2 };
enum TProfilePage { ppApplications = 0, ppUsers = 1 };
enum TCounterPage { cpCounters = 0, cpNumerators = 1 };

// Rows compared by their texts without regard to case.
class TTextItem : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    bool operator<(const QTreeWidgetItem& other) const override {
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        return text(column).compare(other.text(column), Qt::CaseInsensitive) < 0;
    }
};

inline QTreeWidget* MakeView(QWidget* parent, const char* name, const QStringList& columns) {
    auto* view = new QTreeWidget(parent);
    view->setObjectName(QLatin1String(name));
    view->setHeaderLabels(columns);
    view->setRootIsDecorated(false);
    view->setUniformRowHeights(true);
    return view;
}

// Every column as wide as its caption and its widest value, as rows come and go; what is wider
// than the view scrolls sideways rather than being cut.
inline void FitColumnsToContents(QTreeWidget* view) {
    view->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
}

inline TGUID GuidOf(const QTreeWidgetItem* item) {
    TGUID id;
    if (item) TryStringToGUID(item->data(0, GuidRole).toString(), id);
    return id;
}

} // namespace UserMgrViews
