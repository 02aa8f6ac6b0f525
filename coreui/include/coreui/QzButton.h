#pragma once
// Push buttons of the system's dialogs: mouse-enter and mouse-leave events, the modal result a
// press gives the form, the Esc (cancel) mark, and a drop-down variant that opens a menu.

#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <functional>

class QPainter;

using TNotifyEvent = std::function<void(QObject* sender)>;

class TCustomQzButton : public QPushButton {
    Q_OBJECT
public:
    explicit TCustomQzButton(QWidget* parent = nullptr);

    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseLeave;
    TNotifyEvent OnClick;

    // Result the button gives its TForm when pressed (0: none).
    int ModalResult() const { return m_modalResult; }
    void SetModalResult(int value) { m_modalResult = value; }
    // Esc presses the cancel button of a TForm.
    bool Cancel() const { return m_cancel; }
    void SetCancel(bool value) { m_cancel = value; }
    // Enter presses the default button (a focused button answers Enter too, as Qt's dialogs do).
    bool Default() const { return m_default; }
    void SetDefault(bool value);
    int Tag() const { return m_tag; }
    void SetTag(int value) { m_tag = value; }

protected:
    // A press: the modal result goes to the form, then OnClick fires.
    virtual void Click();
    // Drawn over the standard button; nothing here.
    virtual void Paint(QPainter& painter);
    // The standard button face under Paint.
    virtual void PaintFace(QPaintEvent* event);
    void DoMouseLeave();

    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    int m_modalResult = 0;
    bool m_cancel = false;
    bool m_default = false;
    int m_tag = 0;
};

class TQzButton : public TCustomQzButton {
    Q_OBJECT
public:
    using TCustomQzButton::TCustomQzButton;
};

// Where a drop-down button opens its menu.
enum TQzDropDownStyle { dsUp, dsDown, dsRightUp, dsRightDown };

// A button with an arrow that opens DropDownMenu when pressed; its text is left-aligned to leave
// room for the arrow.
class TQzMenuButton : public TQzButton {
    Q_OBJECT
public:
    explicit TQzMenuButton(QWidget* parent = nullptr);

    QMenu* DropDownMenu() const { return m_dropDownMenu; }
    void SetDropDownMenu(QMenu* menu) { m_dropDownMenu = menu; }
    TQzDropDownStyle DropDownStyle() const { return m_dropDownStyle; }
    void SetDropDownStyle(TQzDropDownStyle style);
    bool ShowArrow() const { return m_showArrow; }
    void SetShowArrow(bool value);
    bool Pressed() const { return m_pressed; }

    // Opens the menu on the side DropDownStyle names.
    void DoDropDown();

protected:
    void Click() override;
    void Paint(QPainter& painter) override;
    void PaintFace(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPointer<QMenu> m_dropDownMenu;
    TQzDropDownStyle m_dropDownStyle = dsUp;
    bool m_showArrow = true;
    bool m_pressed = false;
};
