#pragma once
// The standard controls, each a Qt widget and a control of scripts at once; lists of lines
// (TStrings) over the widgets that show them; the timer; the form.

#include "Controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <memory>

namespace stdctrls {

// ---- lists of lines ----

class TStrings : public TObject {
public:
    virtual int Count() const = 0;
    virtual QString Get(int index) const = 0;
    virtual void Put(int index, const QString& text) = 0;
    virtual void Insert(int index, const QString& text) = 0;
    virtual void Delete(int index) = 0;
    virtual void Clear() = 0;

    QStringList Lines() const;
    void SetLines(const QStringList& lines);
    // The lines, each ending with a line break.
    QString Text() const;
    void SetText(const QString& text);
    int Add(const QString& text) {
        Insert(Count(), text);
        return Count() - 1;
    }
    int IndexOf(const QString& text) const;
    // EListError for an index outside 0..Count-1 (`insert`: 0..Count).
    void Check(int index, bool insert = false) const;
};

class TComboItems final : public TStrings {
public:
    explicit TComboItems(QComboBox& box) : m_box(box) {}
    int Count() const override { return m_box.count(); }
    QString Get(int index) const override;
    void Put(int index, const QString& text) override;
    void Insert(int index, const QString& text) override;
    void Delete(int index) override;
    void Clear() override;

private:
    QComboBox& m_box;
};

class TListItems final : public TStrings {
public:
    explicit TListItems(QListWidget& list) : m_list(list) {}
    int Count() const override { return m_list.count(); }
    QString Get(int index) const override;
    void Put(int index, const QString& text) override;
    void Insert(int index, const QString& text) override;
    void Delete(int index) override;
    void Clear() override;

private:
    QListWidget& m_list;
};

class TMemoLines final : public TStrings {
public:
    explicit TMemoLines(QPlainTextEdit& edit) : m_edit(edit) {}
    int Count() const override { return int(All().size()); }
    QString Get(int index) const override;
    void Put(int index, const QString& text) override;
    void Insert(int index, const QString& text) override;
    void Delete(int index) override;
    void Clear() override { m_edit.clear(); }

private:
    QStringList All() const;
    void SetAll(const QStringList& lines);
    QPlainTextEdit& m_edit;
};

// ---- controls ----

enum TAlignment { taLeftJustify, taRightJustify, taCenter };
Qt::Alignment QtAlignment(int alignment);

class TLabel : public QLabel, public TControl {
public:
    explicit TLabel(QWidget* parent);
    int textAlignment = taLeftJustify;
    bool autoSize = true;
    void SetCaption(const QString& text);
    // Fits the label to its caption when AutoSize says so.
    void FitText();

protected:
    void changeEvent(QEvent* event) override;
};

class TEdit : public QLineEdit, public TWinControl {
public:
    explicit TEdit(QWidget* parent);
    QString passwordChar;
    TScriptEvent onChange;
};

enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

class TMemo : public QPlainTextEdit, public TWinControl {
public:
    explicit TMemo(QWidget* parent);
    TMemoLines lines{*this};
    int scrollBars = ssNone;
    QPalette::ColorRole ColorRole() const override { return QPalette::Base; }
    QPalette::ColorRole TextRole() const override { return QPalette::Text; }
    void SetScrollBars(int bars);
    TScriptEvent onChange;
};

class TButton : public QPushButton, public TWinControl {
public:
    explicit TButton(QWidget* parent);
    bool ClicksByMouse() const override { return false; }
    QPalette::ColorRole ColorRole() const override { return QPalette::Button; }
    QPalette::ColorRole TextRole() const override { return QPalette::ButtonText; }
    bool cancel = false;
    int modalResult = 0;
};

enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };

class TCheckBox : public QCheckBox, public TWinControl {
public:
    explicit TCheckBox(QWidget* parent);
    bool ClicksByMouse() const override { return false; }
};

class TRadioButton : public QRadioButton, public TWinControl {
public:
    explicit TRadioButton(QWidget* parent);
    bool ClicksByMouse() const override { return false; }
};

enum TComboBoxStyle { csDropDown, csSimple, csDropDownList };

class TComboBox : public QComboBox, public TWinControl {
public:
    explicit TComboBox(QWidget* parent);
    TComboItems strings{*this};
    int Style() const { return isEditable() ? csDropDown : csDropDownList; }
    void SetStyle(int style);
    void SetItemIndex(int index);
    QPalette::ColorRole ColorRole() const override { return QPalette::Base; }
    QPalette::ColorRole TextRole() const override { return QPalette::Text; }
    TScriptEvent onChange;

private:
    void WatchEdits();
};

class TListBox : public QListWidget, public TWinControl {
public:
    explicit TListBox(QWidget* parent);
    TListItems strings{*this};
    bool ClicksByMouse() const override { return false; }
    void SetItemIndex(int index);
    QPalette::ColorRole ColorRole() const override { return QPalette::Base; }
    QPalette::ColorRole TextRole() const override { return QPalette::Text; }

private:
    bool m_setting = false;
};

enum TPanelBevel { bvNone, bvLowered, bvRaised, bvSpace };

class TPanel : public QFrame, public TWinControl {
public:
    explicit TPanel(QWidget* parent);
    QString caption;
    int textAlignment = taCenter;
    int bevelOuter = bvRaised;
    void SetBevelOuter(int bevel);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class TGroupBox : public QGroupBox, public TWinControl {
public:
    explicit TGroupBox(QWidget* parent);
};

class TPicture : public TObject {
public:
    explicit TPicture(QLabel& view) : m_view(view) {}
    const QByteArray& Data() const { return m_data; }
    // Image bytes in any form Qt reads; EConvertError for bytes that are no image.
    void SetData(const QByteArray& data);
    void LoadFromFile(const QString& fileName);
    int Width() const { return m_image.width(); }
    int Height() const { return m_image.height(); }
    const QPixmap& Image() const { return m_image; }

private:
    QLabel& m_view;
    QByteArray m_data;
    QPixmap m_image;
};

class TImage : public QLabel, public TControl {
public:
    explicit TImage(QWidget* parent);
    TPicture pic{*this};
    bool stretch = false;
    bool center = false;
    // Shows the picture as Stretch and Center say.
    void Show();

protected:
    void resizeEvent(QResizeEvent* event) override;
};

enum TBevelShape { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
enum TBevelStyle { bsLowered, bsRaised };

class TBevel : public QWidget, public TControl {
public:
    explicit TBevel(QWidget* parent);
    int shape = bsBox;
    int bevelStyle = bsLowered;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class TTabSheet;

class TPageControl : public QTabWidget, public TWinControl {
public:
    explicit TPageControl(QWidget* parent);
    TTabSheet* Page(int index) const;
    TScriptEvent onChange;

private:
    bool m_setting = false;
    friend class TTabSheet;
};

class TTabSheet : public QWidget, public TWinControl {
public:
    // On a page control: its last page.
    explicit TTabSheet(QWidget* parent);
    TPageControl* PageControl() const { return m_pages; }
    void SetPageControl(TPageControl* pages);
    QString Caption() const { return m_caption; }
    void SetCaption(const QString& caption);
    int PageIndex() const { return m_pages ? m_pages->indexOf(const_cast<TTabSheet*>(this)) : -1; }
    void SetPageIndex(int index);
    // Only the page control shows its pages: a page that is not the active one stays hidden
    // whoever shows it (a designer shows every object it makes).
    void setVisible(bool visible) override;

private:
    QPointer<TPageControl> m_pages; // cleared while the page control goes, before its pages
    QString m_caption;
};

// A timer is no control: it has no place on the form, only a name.
class TTimer : public QTimer, public TObject {
public:
    // `live`: ticking may start at once (made by a script); a form's timer waits until the form
    // is loaded (a designer's never ticks).
    TTimer(QObject* parent, bool live);
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool enabled);
    void SetInterval(int interval);
    void SetOnTimer(const TScriptEvent& handler);
    void GoLive();
    TScriptEvent onTimer;

private:
    void Update();
    bool m_enabled = true;
    bool m_live = false;
};

// ---- the form ----

enum TCloseAction { caNone, caHide, caFree, caMinimize };
enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TPosition {
    poDesigned,
    poDefault,
    poDefaultPosOnly,
    poDefaultSizeOnly,
    poScreenCenter,
    poDesktopCenter,
    poMainFormCenter,
    poOwnerFormCenter
};

class TForm : public QWidget, public TWinControl {
public:
    explicit TForm(QWidget* parent);
    // The window that shows the form: the form, or the console's window it stands in.
    QWidget& Window();
    TScriptEvent onCreate, onShow, onClose, onCloseQuery, onResize, onDestroy;
    // Kept as the form text gives them: the console's window frames and places the form itself.
    int borderStyle = bsSizeable;
    int position = poDesigned;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool m_destroyed = false;
};

} // namespace stdctrls
