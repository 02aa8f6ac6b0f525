/*
 * Shows a catalog as a tree under a header and turns the user's actions on it into changes of
 * nodes, focus and console state. The tree's callbacks are bound in the constructor: edits go to
 * SaveChanges, which saves through the console's active page, and focus or expansion changes
 * refresh the console's actions. Settings arrive through one method, both at the start and on
 * later notices. An event filter on the viewport adds dragging and the context menu. One shared
 * frame is made on demand and found through two free functions.
 */
#include "catalogui/fraTreeViewPageUnit.h"

#include "catalogui/ContentsClasses.h"
#include "catalogui/ContentsFormSettings.h"

#include <catalog/QzContentNodes.h>
#include <catalog/QzContents.h>
#include <catalog/QzContentsRoot.h>
#include <corelib/ContentsIntf.h>
#include <coreui/QzClassesEx.h>
#include <coreui/QzDialogs.h>
#include <coreui/QzPgHolder.h>

#include <QCoreApplication>
#include <QCursor>
#include <QMenu>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace {

const QString NewFolderCaption = QStringLiteral("Новая папка");
const QString DeleteQuestion = QStringLiteral("Вы действительно хотите удалить выбранный элемент?");
const QString SearchPrefix = QStringLiteral("Поиск: ");
// How far the mouse must go, either way, before a drag begins.
constexpr int DragThreshold = 10;

// The values equal the console's option ids, so one number serves both for reading an option and
// for recognising a change notice.
enum TPaneSettingID {
    psShowDocumentHint = cboShowDocumentHint,
    psAutoExpand = cboAutoExpand,
    psHotTrack = cboHotTrack,
    psRunOnClick = cboRunOnClick
};

// A null node, or one that is not a content node, gives a null document, so callers may pass the
// focus unchecked.
std::shared_ptr<IContentsDocument> DocumentOf(TCustomQzNode* node) {
    auto* content = dynamic_cast<TCustomQzContentNode*>(node);
    return content ? Supports<IContentsDocument>(content->QueryInterface(IContentsDocument::IID)) : nullptr;
}

// The QPointer becomes null by itself when the frame is destroyed elsewhere, so it never holds a
// dangling address.
QPointer<TfraTreeViewPage>& TheFrame() {
    static QPointer<TfraTreeViewPage> frame;
    return frame;
}

void FreeTheFrame() {
    delete TheFrame().data();
}

} // namespace

// The frame's listener of the console's settings notices.
class TfraTreeViewPage::TEvents : public TNoRefCountInterfacedObject, public virtual ICommonEvents {
public:
    explicit TEvents(TfraTreeViewPage& frame) : m_frame(frame) {}
    // Loading and saving need no response here; the frame reacts only to changed settings.
    void BeforeLoadSettings() override {}
    void AfterLoadSettings() override {}
    void BeforeSaveSettings() override {}
    void AfterSaveSettings() override {}
    void NotifySettingsChanged(int kind, const Variant& value) override {
        m_frame.NotifySettingsChanged(kind, value);
    }

private:
    // The frame owns this listener, so the reference stays valid for the listener's whole life.
    TfraTreeViewPage& m_frame;
};

TfraTreeViewPage::TfraTreeViewPage(QWidget* parent)
    : QFrame(parent), m_imlLarge(this, 32, 32), m_imlGroupsLarge(this, 32, 32), m_imlNodes(this),
      m_events(std::make_unique<TEvents>(*this)) {
    resize(407, 319);
    m_holder = new TQzPageHolder(this);
    m_holder->SetHeaderImages(&m_imlLarge);
    m_info = new TQzHeadedPage;
    m_info->SetPageHolder(m_holder);
    m_info->Header().SetPaintStyle(psGradient);
    m_info->Header().SetImageIndex(0);
    // The header names the catalog once one is shown; until then it says nothing.
    m_info->Header().Title().SetText(QString());
    m_info->Header().Subtitle().SetText(QString());
    m_tree = new TQzVirtualTree(m_info);
    m_tree->setFrameShape(QFrame::NoFrame);
    m_tree->setObjectName(QStringLiteral("trvContents"));
    auto* pageLayout = new QVBoxLayout(m_info);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->addWidget(m_tree);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_holder);
    m_holder->Loaded();

    // The document type images go in first and their start index is kept; ResetNodeImages repeats
    // the same order.
    m_docTypesStart = AddDocTypeImages(m_imlNodes, true, false);
    m_tree->Model().SetImages(&m_imlNodes);
    m_tree->Model().OnGetImageIndex = [](TCustomQzNode* node, bool opened) {
        return GetTreeContentsImageIndex(node, opened);
    };
    m_tree->Model().OnGetHint = [](TCustomQzNode* node) {
        auto* content = dynamic_cast<TCustomQzContentNode*>(node);
        return content ? content->Hint() : QString();
    };
    connect(&m_tree->Model(), &TQzTreeModel::NodeTextEdited, this,
            [this](TCustomQzNode* node, const QString& text) { trvContentsNewText(node, text); });
    m_tree->OnRunNode = [this](TCustomQzNode* node) { trvContentsRunNode(node); };
    m_tree->OnIncrementalSearch = [this](TCustomQzNode* node, const QString& text) {
        return trvContentsIncrementalSearch(node, text);
    };
    m_tree->OnSearchStateChange = [this](bool searching) { trvContentsStateChange(searching); };
    m_tree->OnFocusChanged = [this](TCustomQzNode*) { DataChanged(); };
    m_tree->OnExpandedCollapsed = [this](TCustomQzNode*, bool) { DataChanged(); };
    // In a scrolling view the mouse events go to the viewport, not to the tree widget, so the
    // filter has to sit there.
    m_tree->viewport()->installEventFilter(this);

    // Matched by RemoveHooker in the destructor; without a console the frame still works, only
    // without notices.
    if (ContentsInterface) ContentsInterface->AddHooker(m_events->GetInterface<ICommonEvents>());
    Prepare();
}

TfraTreeViewPage::~TfraTreeViewPage() {
    // Must happen here, while m_events still exists; members are destroyed after this body, and
    // the console would be left with a dead listener.
    if (ContentsInterface) ContentsInterface->RemoveHooker(m_events->GetInterface<ICommonEvents>());
}

// Rebuilds the whole list: the document type images come first, then the catalog's own in the
// order given, so catalog indexes start after the former.
void TfraTreeViewPage::ResetNodeImages(const std::vector<QImage>& catalogImages) {
    m_imlNodes.Clear();
    m_docTypesStart = AddDocTypeImages(m_imlNodes, true, false);
    for (const QImage& image : catalogImages)
        m_imlNodes.Add(image);
    m_tree->Model().SetImages(&m_imlNodes);
    m_tree->viewport()->update();
}

// --- Documents ---

std::shared_ptr<IContentsDocument> TfraTreeViewPage::GetActiveDocument() {
    return DocumentOf(m_tree->GetFocusedQzNode());
}

// Looks for the document first. The first shown node gets the focus only if nothing is focused
// afterwards, so an unknown document leaves an existing focus alone.
void TfraTreeViewPage::SetActiveDocument(const std::shared_ptr<IContentsDocument>& document) {
    if (document) FocusByDocumentID(document->GetID());
    if (!m_tree->GetFocusedQzNode()) {
        const std::vector<TCustomQzNode*> first = m_tree->Model().ShownChildren(nullptr);
        if (!first.empty()) m_tree->SetFocusedQzNode(first.front());
    }
}

void TfraTreeViewPage::FocusByDocumentID(const QString& id) {
    TGUID nodeID;
    // The search starts at the current folder node and works only if that is a contents root. An
    // empty or malformed id also returns without moving the focus.
    auto* root = dynamic_cast<TQzContentsRootNode*>(m_tree->GetCurFolderNode());
    if (id.isEmpty() || !dynamic_cast<TCustomQzContents*>(m_tree->GetSourceTree()) || !root ||
        !TryStringToGUID(id, nodeID))
        return;
    if (TCustomQzContentNode* node = root->GetNodeByID(nodeID)) m_tree->FocusByQzNode(node);
}

// --- Editing ---

void TfraTreeViewPage::DoAddFolder(bool atRoot) {
    auto* contents = dynamic_cast<TCustomQzContents*>(m_tree->GetSourceTree());
    if (!contents) return;
    TCustomQzNode* focused = m_tree->GetFocusedQzNode();
    TCustomQzNode* current = m_tree->GetCurFolderNode();
    TCustomQzContentNode* parent = nullptr;
    if (!atRoot) {
        // In single-folder mode a focused folder becomes the parent; with anything else focused,
        // it is the folder on display. In the full tree the focused node itself is the parent.
        if (m_tree->IsSingleFolderMode())
            parent = dynamic_cast<TQzFolderNode*>(focused) ? static_cast<TCustomQzContentNode*>(focused)
                                                           : dynamic_cast<TCustomQzContentNode*>(current);
        else
            parent = dynamic_cast<TCustomQzContentNode*>(focused);
    }
    auto* root = dynamic_cast<TQzContentsRootNode*>(current);
    // Inside an ordinary folder the current node is no contents root, so the catalog's own root
    // does the adding.
    if (!root) root = contents->GetRootNode();
    // A parent that is the root itself adds at its top level.
    TCustomQzContentNode* folder =
        root->AddFolder(parent == root ? nullptr : parent, NewFolderCaption, QString());
    // In single-folder mode the view moves to the folder's parent, so that the new node is among
    // the rows shown. In the full tree the model is told of the new node instead. Either must come
    // before the focus is set.
    if (m_tree->IsSingleFolderMode()) {
        TCustomQzNode* above = folder->GetParent();
        m_tree->SetCurFolderNode(above ? above : contents->GetRootNode());
    } else {
        m_tree->Model().NodeAppended(folder);
    }
    m_tree->FocusByQzNode(folder);
    // Saved under the default caption before editing starts, so the folder remains even if the
    // user cancels the edit; a new name is saved separately by trvContentsNewText.
    SaveChanges();
    m_tree->EditFocusedNode();
}

void TfraTreeViewPage::DoNodeDelete() {
    TCustomQzNode* focused = m_tree->GetFocusedQzNode();
    if (!focused || !YesNoMsg(DeleteQuestion)) return;
    // The update pair encloses only the deletion; saving waits until the tree has been released.
    m_tree->BeginUpdate();
    m_tree->Model().DeleteNode(focused);
    m_tree->EndUpdate();
    SaveChanges();
}

void TfraTreeViewPage::DoNodeRename() {
    m_tree->EditFocusedNode();
}

// Called when the model reports an edited caption; nodes other than content nodes are ignored.
void TfraTreeViewPage::trvContentsNewText(TCustomQzNode* node, const QString& text) {
    auto* content = dynamic_cast<TCustomQzContentNode*>(node);
    if (!content) return;
    content->SetText(text);
    SaveChanges();
}

// Saving belongs to the active page, so without a console or a page this does nothing.
void TfraTreeViewPage::SaveChanges() {
    if (!ContentsInterface) return;
    if (const auto page = ContentsInterface->GetActivePage()) page->SaveChanges();
}

void TfraTreeViewPage::DataChanged() {
    if (ContentsInterface) ContentsInterface->UpdateActionsState(nullptr);
}

void TfraTreeViewPage::trvContentsRunNode(TCustomQzNode*) {
    if (!ContentsInterface) return;
    Variant params;
    ContentsInterface->ExecuteAction(0, params); // actRunModule: the active page runs its document
}

// --- Settings ---

void TfraTreeViewPage::SetRunOnClick(bool value) {
    // The voRunOnClick constant is a bit position, not a mask: a position of 3 would give the mask
    // 8. The other options keep their bits.
    const TQzVirtualTreeOptions bit = 1u << voRunOnClick;
    m_tree->SetOptionsEx(value ? m_tree->GetOptionsEx() | bit : m_tree->GetOptionsEx() & ~bit);
}

// Feeds the current options through the same method that handles later notices, so both routes set
// the tree up alike.
void TfraTreeViewPage::Prepare() {
    const TContentsFormSettings& settings = ContentsFormSettings();
    for (const int id : {psShowDocumentHint, psAutoExpand, psHotTrack, psRunOnClick})
        NotifySettingsChanged(id, Variant(settings.GetBooleanOption(id)));
}

// Kinds the frame does not know are skipped, since the console may announce settings that do not
// concern it.
void TfraTreeViewPage::NotifySettingsChanged(int id, const Variant& value) {
    switch (id) {
    case psShowDocumentHint:
        SetShowDocumentHint(value.ToBool());
        break;
    case psAutoExpand:
        SetAutoExpand(value.ToBool());
        break;
    case psHotTrack:
        SetHotTrack(value.ToBool());
        break;
    case psRunOnClick:
        SetRunOnClick(value.ToBool());
        break;
    default:
        break;
    }
}

// --- Incremental search ---

int TfraTreeViewPage::trvContentsIncrementalSearch(TCustomQzNode* node, const QString& text) {
    auto* textNode = dynamic_cast<TQzTextNode*>(node);
    // Set before the node is judged, so the header shows the typed text even when nothing matches.
    m_info->Header().Subtitle().SetText(SearchPrefix + text);
    // A node without text counts as different, because zero is the answer for a match.
    if (!textNode) return 1;
    // Only as many characters as were typed are compared, in lower case: "rep" against "Reports"
    // compares "rep" with "rep" and gives 0.
    const QString leading = textNode->GetText().left(text.size());
    return QString::localeAwareCompare(leading.toLower(), text.toLower());
}

void TfraTreeViewPage::trvContentsStateChange(bool searching) {
    // The subtitle is saved when the search starts, before the search text overwrites it, and put
    // back at the end.
    if (searching)
        m_savedSubtitle = m_info->Header().Subtitle().Text();
    else
        m_info->Header().Subtitle().SetText(m_savedSubtitle);
}

// --- Mouse and drag ---

bool TfraTreeViewPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_tree->viewport()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            trvContentsMouseDown(static_cast<QMouseEvent*>(event));
            break;
        case QEvent::MouseMove:
            trvContentsMouseMove(static_cast<QMouseEvent*>(event));
            // Once a drag has been set up the moves are swallowed, so the tree does not also act
            // on them; until then they pass on.
            return m_dragging;
        case QEvent::MouseButtonRelease:
            trvContentsMouseUp(static_cast<QMouseEvent*>(event));
            break;
        default:
            break;
        }
    }
    return QFrame::eventFilter(watched, event);
}

void TfraTreeViewPage::trvContentsMouseDown(QMouseEvent* event) {
    // Starting point for the distance test in trvContentsMouseMove.
    m_mouseDown = event->position().toPoint();
}

void TfraTreeViewPage::trvContentsMouseMove(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    // Ten pixels along one axis are enough: (10, 0) goes on, while (9, 9) is still taken for a
    // shaky click.
    if (qAbs(at.x() - m_mouseDown.x()) < DragThreshold && qAbs(at.y() - m_mouseDown.y()) < DragThreshold)
        return;
    // An exact comparison, so a second button held down prevents the drag.
    if (event->buttons() != Qt::LeftButton) return;
    // The keypad flag says nothing about keys held for the drag, so it is masked out before the
    // comparisons.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    TCustomQzNode* focused = m_tree->GetFocusedQzNode();
    if (!focused) return;
    if (modifiers == Qt::NoModifier) {
        // The first move past the threshold only notes the node. A later move starts the drag,
        // once the pointer has left that node's row.
        if (!m_dragNode) {
            m_dragNode = focused;
            return;
        }
        if (m_tree->NodeByQzNode(m_dragNode) == m_tree->indexAt(at)) return; // still over the node dragged
        // Set before the call is queued, so the filter already swallows this very move.
        m_dragging = true;
        m_dragNode = nullptr;
        // The drag runs a loop of its own once the mouse event is done with; its end is heard.
        QMetaObject::invokeMethod(
            m_tree,
            [this] {
                // Returns when the drag is over, so the state is cleared right after it. The tree
                // is the context object, so the queued call is dropped if the tree is destroyed
                // first.
                m_tree->StartNodeDrag();
                trvContentsEndDrag();
            },
            Qt::QueuedConnection);
    } else if (modifiers == Qt::AltModifier) {
        // With Alt held the document goes to the OnDragAppRun handler, if one is set, instead of
        // being dragged within the tree.
        auto* document = dynamic_cast<TCustomQzDocumentNode*>(focused);
        if (document && OnDragAppRun) OnDragAppRun(document);
    }
}

void TfraTreeViewPage::trvContentsMouseUp(QMouseEvent* event) {
    // Releasing the button before the drag began forgets the noted node, so the next press starts
    // afresh.
    if (event->button() == Qt::LeftButton) m_dragNode = nullptr;
    if (event->button() != Qt::RightButton) return;
    // The tree takes the focus before the menu opens.
    m_tree->setFocus();
    if (m_barPopupMenu) m_barPopupMenu->popup(QCursor::pos());
}

void TfraTreeViewPage::trvContentsEndDrag() {
    m_dragging = false;
    m_dragNode = nullptr;
}

// Creates the frame on first use, and again if the earlier one has been destroyed. The caller does
// not own it and may put it under a parent, which the QPointer allows for.
TfraTreeViewPage* GetTreeContentsDisplayControl() {
    QPointer<TfraTreeViewPage>& frame = TheFrame();
    if (!frame) {
        frame = new TfraTreeViewPage;
        // Post routines run while the application object is being destroyed, so the widget does
        // not outlive it. If the frame is already gone, the routine deletes a null pointer, which
        // does nothing.
        qAddPostRoutine(FreeTheFrame);
    }
    return frame;
}

// Never creates the frame; the result is null before the first use and after its destruction.
TfraTreeViewPage* FindTreeContentsDisplayControl() {
    return TheFrame();
}
