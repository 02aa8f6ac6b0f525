/*
 * Keeps an action's image index in step with a picture name, looked up in the image list attached
 * to its action list. TQzAction stores the name itself, while the console and contents actions
 * read it from a table indexed by their code. The lookup runs inside Change, before the inherited
 * Change, so the inherited step already sees the new index.
 */
#include "coreui/QzAction.h"

#include "coreui/ContentsActions.h"
#include "coreui/QzImageList.h"

namespace {

// Null both without an action list and when its images are of another class, so callers need one
// test.
TQzImageList* QzImagesOf(const TCustomAction& action) {
    return action.ActionList() ? qobject_cast<TQzImageList*>(action.ActionList()->Images()) : nullptr;
}

} // namespace

void TQzAction::SetResourceName(const QString& name) {
    if (name == m_resourceName) return;
    m_resourceName = name;
    UpdateImageIndex();
}

void TQzAction::UpdateImageIndex() {
    if (const TQzImageList* images = QzImagesOf(*this))
        SetImageIndex(images->GetImageIndexes(m_resourceName));
}

void TQzAction::Change() {
    UpdateImageIndex();
    TAction::Change();
}

void TCustomQzConsoleAction::Change() {
    // While updates are suspended, or without such an image list, the index set earlier stays.
    if (!m_imageUpdatesSuspended && QzImages()) SetImageIndex(GetImageIndex());
    TCustomAction::Change();
}

TQzImageList* TCustomQzConsoleAction::QzImages() const {
    return QzImagesOf(*this);
}

int TCustomQzConsoleAction::IndexOfPicture(const char* resName) const {
    const TQzImageList* images = QzImages();
    if (!images || !resName || !*resName) return -1;
    return images->GetImageIndexes(QLatin1String(resName));
}

void TQzConsoleAction::SetConsoleAction(TConsoleAction action) {
    if (action == m_consoleAction) return;
    m_consoleAction = action;
    Q_EMIT changed();
}

int TQzConsoleAction::GetImageIndex() const {
    // A code past the table's end has no picture.
    if (m_consoleAction >= cInternalConsoleActionCount) return -1;
    return IndexOfPicture(cInternalConsoleActions[m_consoleAction].ImageName);
}

void TQzContentsAction::SetContentsAction(int action) {
    if (action == m_contentsAction) return;
    m_contentsAction = action;
    Q_EMIT changed();
}

int TQzContentsAction::GetImageIndex() const {
    if (m_contentsAction < 0 || m_contentsAction >= cInternalContentsActionCount) return -1;
    return IndexOfPicture(cInternalContentsActions[static_cast<size_t>(m_contentsAction)].ImageName);
}
