#pragma once
// Dialogs whose client area is one control: the list picker and the memo dialog, with their forms.

#include "coreui/QzDialog.h"
#include "coreui/QzModalDialog.h"

#include <QListWidget>
#include <QPlainTextEdit>

// A message dialog form whose client panel is filled by one control.
class TQzWinControlDlgForm : public TQzDialog {
    Q_OBJECT
public:
    using TQzDialog::TQzDialog;

    QWidget* WinControl() const { return m_control; }

    // Builds the control of GetWinControlClass.
    void AfterConstruction() override;
    // 320 × 270; the picture, when there is one, 3 pixels from the left edge; no text.
    void PrepareSize() override;

protected:
    using TWinControlClass = QWidget* (*)(QWidget* parent);
    virtual TWinControlClass GetWinControlClass() const = 0;
    // Brings the buttons into line with the control; nothing here.
    virtual void SetButtons() {}
    // The control gets the focus and the buttons are brought into line.
    void showEvent(QShowEvent* event) override;

private:
    QWidget* m_control = nullptr;
};

class TQzSelectFromListForm : public TQzWinControlDlgForm {
    Q_OBJECT
public:
    using TQzWinControlDlgForm::TQzWinControlDlgForm;

    QListWidget* ListBox() const { return static_cast<QListWidget*>(WinControl()); }

    // A click runs SetButtons; a double click on an item ends the form with mrOk.
    void AfterConstruction() override;

protected:
    TWinControlClass GetWinControlClass() const override;
    // The first button is enabled only while an item is selected.
    void SetButtons() override;
};

// Picks one line of Items; ItemIndex is the chosen line after an OK, else -1.
class TQzSelectFromListDlg : public TCustomQzModalDialog {
    Q_OBJECT
public:
    using TCustomQzModalDialog::TCustomQzModalDialog;

    QStringList Items() const { return m_items; }
    void SetItems(const QStringList& items) { m_items = items; }
    int ItemIndex() const { return m_itemIndex; }

protected:
    TQzDialogFormClass GetDialogClass() const override;
    TQzBaseDialog* DoCreateDialog(QObject* owner) override;
    void DoExecute(int& modalResult, QObject* owner) override;

private:
    QStringList m_items;
    int m_itemIndex = -1;
};

class TQzMemoDlgForm : public TQzWinControlDlgForm {
    Q_OBJECT
public:
    using TQzWinControlDlgForm::TQzWinControlDlgForm;

    QPlainTextEdit* Memo() const { return static_cast<QPlainTextEdit*>(WinControl()); }

protected:
    TWinControlClass GetWinControlClass() const override;
};

// Shows Lines in a memo; after an OK Lines holds the edited text.
class TQzMemoDlg : public TCustomQzModalDialog {
    Q_OBJECT
public:
    using TCustomQzModalDialog::TCustomQzModalDialog;

    QStringList Lines() const { return m_lines; }
    void SetLines(const QStringList& lines) { m_lines = lines; }
    bool WordWrap() const { return m_wordWrap; }
    void SetWordWrap(bool value) { m_wordWrap = value; }

protected:
    TQzDialogFormClass GetDialogClass() const override;
    TQzBaseDialog* DoCreateDialog(QObject* owner) override;
    void DoExecute(int& modalResult, QObject* owner) override;

private:
    QStringList m_lines;
    bool m_wordWrap = true;
};
