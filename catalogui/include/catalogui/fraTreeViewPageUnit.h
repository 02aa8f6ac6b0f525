#pragma once
// Unit fraTreeViewPageUnit: the one frame that shows whichever catalog tree page is active in the
// console's catalog pane. A page header (title, subtitle, the page's large picture) over the
// catalog tree; each node drawn with the picture of its document type; the pane's settings
// followed (hints 4, auto expand 5, hot track 7, run on click 8); run, rename, delete and new
// folders; incremental search shown in the subtitle ("Поиск: " and the text typed).
//
// Tree pages (ContentsClasses.h) point the frame at their catalog in turn; the contents service
// (ContentsInterface) is asked to save, to refresh the console's actions and to run, and tells
// the frame of settings changes. Without the service these do nothing.
//
// The frame lives once per process (GetTreeContentsDisplayControl). The pane shows it by taking
// it as a child; should the pane's widgets go first, the frame goes with them and the next call
// makes a new one. Main thread only.

#include "catalogui/QzVirtualTree.h"

#include <corelib/ConsoleIntf.h>
#include <coreui/ImgList.h>
#include <variant/Variant.h>

#include <QFrame>
#include <QMenu>
#include <QPoint>
#include <QPointer>
#include <memory>


class TCustomQzDocumentNode;
class TQzHeadedPage;
class TQzPageHolder;

class TfraTreeViewPage : public QFrame {
    Q_OBJECT
public:
    explicit TfraTreeViewPage(QWidget* parent = nullptr);
    ~TfraTreeViewPage() override;

    // The focused catalog node as a document; nullptr without focus or when it is none.
    std::shared_ptr<IContentsDocument> GetActiveDocument();
    // Focuses `document` by its ID (when given), then the first node when nothing has the focus.
    void SetActiveDocument(const std::shared_ptr<IContentsDocument>& document);
    // The node of that GUID text below the current folder (a catalog root); never raises.
    void FocusByDocumentID(const QString& id);

    // A folder "Новая папка" at the top level of the catalog root (`atRoot`) or under the focused
    // node (see the source), focused, saved, and its name open for editing.
    void DoAddFolder(bool atRoot);
    // Asks "Вы действительно хотите удалить выбранный элемент?"; yes deletes the focused node
    // with its subtree and saves.
    void DoNodeDelete();
    // Starts editing the focused node's text; the new text is saved.
    void DoNodeRename();
    // The active page's SaveChanges.
    void SaveChanges();
    // Asks the contents service to refresh the console's actions.
    void DataChanged();
    // Applies the pane's settings.
    void Prepare();
    void NotifySettingsChanged(int id, const Variant& value);

    bool AutoExpand() const { return m_tree->AutoExpand(); }
    void SetAutoExpand(bool value) { m_tree->SetAutoExpand(value); }
    bool HotTrack() const { return m_tree->HotTrack(); }
    void SetHotTrack(bool value) { m_tree->SetHotTrack(value); }
    bool RunOnClick() const { return m_tree->HasOptionEx(voRunOnClick); }
    void SetRunOnClick(bool value);
    bool ShowDocumentHint() const { return m_tree->Model().ShowHints(); }
    void SetShowDocumentHint(bool value) { m_tree->Model().SetShowHints(value); }

    // The parts the pages and the console use.
    TQzVirtualTree* Tree() const { return m_tree; }
    TQzHeadedPage* ContentsInfo() const { return m_info; }
    TQzPageHolder* PageHolder() const { return m_holder; }
    // The header picture (32 x 32): the active page's large picture only.
    TCustomImageList& LargeImages() { return m_imlLarge; }
    TCustomImageList& GroupsLargeImages() { return m_imlGroupsLarge; }
    // The node pictures: the three folders, the document types from DocTypeImagesStart, then
    // the active catalog's own pictures.
    TCustomImageList& NodeImages() { return m_imlNodes; }
    int DocTypeImagesStart() const { return m_docTypesStart; }
    // The node pictures again: folders and document types, then `catalogImages`.
    void ResetNodeImages(const std::vector<QImage>& catalogImages);

    // The console's popup menu of the tree (nullptr: none); not owned.
    void SetBarPopupMenu(QMenu* menu) { m_barPopupMenu = menu; }
    QMenu* BarPopupMenu() const { return m_barPopupMenu; }
    // A drag with the left button and Alt of a document node: the console lets the user drop it
    // as a run button on a bar. Unset: such a drag does nothing.
    std::function<void(TCustomQzDocumentNode* node)> OnDragAppRun;
    bool Dragging() const { return m_dragging; }

private:
    class TEvents;

    void trvContentsNewText(TCustomQzNode* node, const QString& text);
    void trvContentsRunNode(TCustomQzNode* node);
    int trvContentsIncrementalSearch(TCustomQzNode* node, const QString& text);
    void trvContentsStateChange(bool searching);
    bool eventFilter(QObject* watched, QEvent* event) override;
    void trvContentsMouseDown(QMouseEvent* event);
    void trvContentsMouseMove(QMouseEvent* event);
    void trvContentsMouseUp(QMouseEvent* event);
    void trvContentsEndDrag();

    TQzPageHolder* m_holder;
    TQzHeadedPage* m_info;
    TQzVirtualTree* m_tree;
    TCustomImageList m_imlLarge;
    TCustomImageList m_imlGroupsLarge;
    TCustomImageList m_imlNodes;
    int m_docTypesStart = 0;
    QPoint m_mouseDown;
    TCustomQzNode* m_dragNode = nullptr; // compared, never followed
    bool m_dragging = false;
    QString m_savedSubtitle;
    QPointer<QMenu> m_barPopupMenu;
    std::unique_ptr<TEvents> m_events;
};

// The frame of the process, made on first use (without parent) and freed when the application
// ends.
TfraTreeViewPage* GetTreeContentsDisplayControl();
// The frame when there is one; never makes one.
TfraTreeViewPage* FindTreeContentsDisplayControl();
