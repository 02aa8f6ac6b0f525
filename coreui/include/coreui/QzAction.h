#pragma once
// Unit QzAction: actions that take their picture by name from the TQzImageList of their action
// list: TQzAction by its ResourceName, the console actions by their code in the tables of the
// console's and the catalog pane's own actions. An action in a list without a TQzImageList
// keeps the ImageIndex it was given.

#include "coreui/ActnList.h"

#include <corelib/ConsoleActions.h>

#include <QString>

class TQzImageList;

class TQzAction : public TAction {
    Q_OBJECT
public:
    using TAction::TAction;

    QString ResourceName() const { return m_resourceName; }
    // A different name shows its picture at once.
    void SetResourceName(const QString& name);
    // ImageIndex becomes the index of ResourceName in the list's TQzImageList (-1 when it is not
    // listed there).
    void UpdateImageIndex();

protected:
    void Change() override;

private:
    QString m_resourceName;
};

// A console command: its picture comes from a table by its code, never from ImageIndex.
class TCustomQzConsoleAction : public TCustomAction {
    Q_OBJECT
public:
    using TCustomAction::TCustomAction;

    // The console sets this on actions registered at run time, which carry their own picture.
    bool ImageUpdatesSuspended() const { return m_imageUpdatesSuspended; }
    void SetImageUpdatesSuspended(bool suspended) { m_imageUpdatesSuspended = suspended; }

    // The index of the action's picture in the list's TQzImageList; -1 for none.
    virtual int GetImageIndex() const { return -1; }

protected:
    void Change() override;
    // The TQzImageList of the action's list; nullptr when it has none.
    TQzImageList* QzImages() const;
    // The index of picture `resName` in QzImages(); -1 for an empty name or without such a list.
    int IndexOfPicture(const char* resName) const;

private:
    bool m_imageUpdatesSuspended = false;
};

// A console action by its code (cInternalConsoleActions); codes from 63 on have no picture here.
class TQzConsoleAction : public TCustomQzConsoleAction {
    Q_OBJECT
public:
    using TCustomQzConsoleAction::TCustomQzConsoleAction;

    TConsoleAction ConsoleAction() const { return m_consoleAction; }
    // A new code shows its picture at once.
    void SetConsoleAction(TConsoleAction action);
    int GetImageIndex() const override;

private:
    TConsoleAction m_consoleAction = 0;
};

// A catalog pane action by its code 0..15 (cInternalContentsActions).
class TQzContentsAction : public TCustomQzConsoleAction {
    Q_OBJECT
public:
    using TCustomQzConsoleAction::TCustomQzConsoleAction;

    int ContentsAction() const { return m_contentsAction; }
    void SetContentsAction(int action);
    int GetImageIndex() const override;

private:
    int m_contentsAction = 0;
};
