/*
 * Gives actions their picture from the image list of the TActionList they belong to, and routes
 * Qt's signals to the OnExecute, OnUpdate and OnHint handlers. A change of image index, list or
 * pictures ends in QAction::changed, whose slot runs Change and so ShowPicture. An action enters
 * itself in its list's m_actions and takes itself out again, so the two sides stay in step.
 */
#include "coreui/ActnList.h"

#include "coreui/ImgList.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <algorithm>

TCustomAction::TCustomAction(QObject* owner) : QAction(owner) {
    connect(this, &QAction::changed, this, [this] {
        // Showing the picture is a change of its own; it must not start another round.
        if (m_changing) return;
        // setIcon emits changed again from inside Change; the flag stops that recursion and is
        // cleared on an exception too, or later changes would be ignored.
        m_changing = true;
        try {
            Change();
        } catch (...) {
            m_changing = false;
            throw;
        }
        m_changing = false;
    });
    connect(this, &QAction::triggered, this, [this] { Execute(); });
    connect(this, &QAction::toggled, this, [this](bool checked) {
        // Only checking acts on the group: the setChecked(false) calls below come back here with
        // checked false and return at once. A group index of 0 or below leaves the action
        // independent.
        if (!checked || m_groupIndex <= 0 || !m_actionList) return;
        for (TCustomAction* other : m_actionList->m_actions)
            if (other != this && other->m_groupIndex == m_groupIndex && other->isChecked())
                other->setChecked(false);
    });
}

TCustomAction::~TCustomAction() {
    // Without this the list would keep a dangling pointer in m_actions.
    LeaveList();
}

void TCustomAction::SetActionList(TActionList* list) {
    if (list == m_actionList) return;
    LeaveList();
    m_actionList = list;
    if (list) list->m_actions.push_back(this);
    Q_EMIT changed();
}

void TCustomAction::LeaveList() {
    if (!m_actionList) return;
    auto& actions = m_actionList->m_actions;
    actions.erase(std::remove(actions.begin(), actions.end(), this), actions.end());
    m_actionList = nullptr;
}

void TCustomAction::SetImageIndex(int index) {
    if (index == m_imageIndex) return;
    m_imageIndex = index;
    Q_EMIT changed();
}

void TCustomAction::SetHint(const QString& hint) {
    setToolTip(hint);
    setStatusTip(hint);
}

bool TCustomAction::Execute() {
    if (!OnExecute || !isEnabled()) return false;
    OnExecute(this);
    return true;
}

bool TCustomAction::Update() {
    if (!OnUpdate) return false;
    OnUpdate(this);
    return true;
}

QString TCustomAction::HintToShow() {
    QString hint = Hint();
    bool canShow = true;
    if (OnHint) OnHint(hint, canShow);
    return canShow ? hint : QString();
}

void TCustomAction::Change() {
    ShowPicture();
}

void TCustomAction::ShowPicture() {
    const TCustomImageList* images = m_actionList ? m_actionList->Images() : nullptr;
    if (!images || m_imageIndex < 0 || m_imageIndex >= images->Count()) {
        // Clears the icon only when there is one, which spares a needless changed signal.
        if (!icon().isNull()) setIcon(QIcon());
        return;
    }
    setIcon(QIcon(QPixmap::fromImage(images->Image(m_imageIndex))));
}

TActionList::TActionList(QObject* owner) : QObject(owner) {}

void TActionList::SetImages(TCustomImageList* images) {
    if (images == m_images) return;
    if (m_images) m_images->disconnect(this);
    m_images = images;
    if (images) {
        connect(images, &TCustomImageList::Changed, this, &TActionList::ImagesChanged);
        connect(images, &QObject::destroyed, this, &TActionList::ImagesChanged);
    }
    ImagesChanged();
}

void TActionList::ImagesChanged() {
    // Walks a copy, because a slot of changed may add or remove actions and so invalidate
    // iterators of m_actions.
    for (TCustomAction* action : std::vector<TCustomAction*>(m_actions))
        Q_EMIT action->changed();
}
