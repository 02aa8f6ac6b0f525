#pragma once
// The platform's actions on Qt: a QAction that shows picture ImageIndex of its action list's image
// list, with the help, group and event settings forms give their commands, and the action list
// that holds actions and that image list. Caption, hint, state and shortcuts are QAction's own
// (text, toolTip, isChecked, isEnabled, isVisible, shortcuts).

#include "coreui/Controls.h"
#include "coreui/ImgList.h"

#include <QAction>
#include <QPointer>
#include <functional>
#include <vector>

class TActionList;

class TCustomAction : public QAction {
    Q_OBJECT
public:
    explicit TCustomAction(QObject* owner = nullptr);
    ~TCustomAction() override;

    TActionList* ActionList() const { return m_actionList; }
    // Leaves its former list, joins `list` (nullptr: none) and shows that list's picture.
    void SetActionList(TActionList* list);

    // The picture in the list's images; -1 (the default) for none.
    int ImageIndex() const { return m_imageIndex; }
    void SetImageIndex(int index);

    // The group the action is listed under where actions are shown by kind (menus, shortcuts).
    QString Category() const { return m_category; }
    void SetCategory(const QString& category) { m_category = category; }
    // A checked action unchecks the checked actions of its list with the same non-zero group.
    int GroupIndex() const { return m_groupIndex; }
    void SetGroupIndex(int index) { m_groupIndex = index; }
    int HelpContext() const { return m_helpContext; }
    void SetHelpContext(int context) { m_helpContext = context; }
    QString HelpKeyword() const { return m_helpKeyword; }
    void SetHelpKeyword(const QString& keyword) { m_helpKeyword = keyword; }
    THelpType HelpType() const { return m_helpType; }
    void SetHelpType(THelpType type) { m_helpType = type; }
    // The hint shows as tool tip and status tip.
    QString Hint() const { return toolTip(); }
    void SetHint(const QString& hint);

    std::function<void(QObject* sender)> OnExecute;
    std::function<void(QObject* sender)> OnUpdate;
    // May change the hint about to be shown, or hide it.
    std::function<void(QString& hint, bool& canShow)> OnHint;

    // Runs OnExecute (also when the action is triggered); false when there is none or the action
    // is disabled.
    virtual bool Execute();
    // Runs OnUpdate; false when there is none.
    virtual bool Update();
    // The hint after OnHint; empty when OnHint hides it.
    QString HintToShow();

protected:
    // After every change of the action (text, state, shortcut, list, picture); the base shows
    // the picture of ImageIndex.
    virtual void Change();

private:
    friend class TActionList;
    void ShowPicture();
    void LeaveList();

    QPointer<TActionList> m_actionList;
    int m_imageIndex = -1;
    QString m_category;
    int m_groupIndex = 0;
    int m_helpContext = 0;
    QString m_helpKeyword;
    THelpType m_helpType = htContext;
    bool m_changing = false;
};

class TAction : public TCustomAction {
    Q_OBJECT
public:
    using TCustomAction::TCustomAction;
};

// Holds actions (not owned: they belong to their owner and leave the list when freed; a freed
// list leaves its actions without one) and the image list their pictures come from; a new image list, or a
// change of its pictures, shows again the picture of every action.
class TActionList : public QObject {
    Q_OBJECT
public:
    explicit TActionList(QObject* owner = nullptr);

    TCustomImageList* Images() const { return m_images; }
    void SetImages(TCustomImageList* images);

    int ActionCount() const { return static_cast<int>(m_actions.size()); }
    TCustomAction* Actions(int index) const { return m_actions.at(static_cast<size_t>(index)); }

private:
    friend class TCustomAction;
    void ImagesChanged();

    QPointer<TCustomImageList> m_images;
    std::vector<TCustomAction*> m_actions;
};
