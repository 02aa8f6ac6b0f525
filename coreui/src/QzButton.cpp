/*
 * Push buttons that route a click through one method and paint in two steps, a face and then an
 * overlay. A click hands the modal result to the form, runs the handler and, in the menu variant,
 * opens a drop-down menu. The pressed flag is set by a left press, cleared by release or click,
 * and read when the arrow is painted.
 */
#include "coreui/QzButton.h"

#include "coreui/Forms.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

TCustomQzButton::TCustomQzButton(QWidget* parent) : QPushButton(parent) {
    resize(width(), 23);
    connect(this, &QAbstractButton::clicked, this, [this] { Click(); });
}

void TCustomQzButton::SetDefault(bool value) {
    m_default = value;
    setDefault(value);
}

void TCustomQzButton::Click() {
    // The result is set before the handler runs, so a handler can still replace it. A window that
    // is not a TForm is skipped.
    if (auto* form = qobject_cast<TForm*>(window())) form->SetModalResult(m_modalResult);
    if (OnClick) OnClick(this);
}

void TCustomQzButton::Paint(QPainter&) {}

void TCustomQzButton::PaintFace(QPaintEvent* event) {
    QPushButton::paintEvent(event);
}

void TCustomQzButton::paintEvent(QPaintEvent* event) {
    PaintFace(event);
    // Opened only after PaintFace has returned, because a widget takes one active painter at a
    // time and PaintFace may open its own.
    QPainter painter(this);
    Paint(painter);
}

void TCustomQzButton::enterEvent(QEnterEvent* event) {
    QPushButton::enterEvent(event);
    if (OnMouseEnter) OnMouseEnter(this);
}

void TCustomQzButton::leaveEvent(QEvent* event) {
    QPushButton::leaveEvent(event);
    DoMouseLeave();
}

void TCustomQzButton::DoMouseLeave() {
    if (OnMouseLeave) OnMouseLeave(this);
}

TQzMenuButton::TQzMenuButton(QWidget* parent) : TQzButton(parent) {}

void TQzMenuButton::SetDropDownStyle(TQzDropDownStyle style) {
    m_dropDownStyle = style;
    update();
}

void TQzMenuButton::SetShowArrow(bool value) {
    m_showArrow = value;
    update();
}

void TQzMenuButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        update();
    }
    TQzButton::mousePressEvent(event);
}

void TQzMenuButton::mouseReleaseEvent(QMouseEvent* event) {
    // The press may run a menu whose command frees this button.
    QPointer<TQzMenuButton> self(this);
    TQzButton::mouseReleaseEvent(event);
    if (!self) return;
    m_pressed = false;
    update();
}

void TQzMenuButton::Click() {
    QPointer<TQzMenuButton> self(this);
    TQzButton::Click();
    // OnClick may have deleted the button, so its members are off limits until this check.
    if (!self) return;
    // Cleared before the menu opens: exec blocks in its own event loop, and the arrow would stay
    // shifted all that time.
    m_pressed = false;
    update();
    DoDropDown();
}

void TQzMenuButton::DoDropDown() {
    QMenu* menu = m_dropDownMenu;
    if (!menu) return;
    QPointer<TQzMenuButton> self(this);
    const QPoint o = mapToGlobal(QPoint(0, 0));
    const int menuHeight = menu->sizeHint().height();
    switch (m_dropDownStyle) {
    case dsUp:
        menu->exec(QPoint(o.x(), o.y() - menuHeight));
        break;
    case dsDown:
        menu->exec(QPoint(o.x(), o.y() + height()));
        if (self) DoMouseLeave();
        break;
    case dsRightUp:
        // Bottom edges line up: a button at y 500, 23 high, with a menu of 120 puts the menu's top
        // at 403.
        menu->exec(QPoint(o.x() + width(), o.y() + height() - menuHeight));
        break;
    case dsRightDown:
        menu->exec(QPoint(o.x() + width(), o.y()));
        if (self) DoMouseLeave();
        break;
    }
}

void TQzMenuButton::PaintFace(QPaintEvent*) {
    QStylePainter p(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // The style draws the frame without a caption, which is then drawn left-aligned over it.
    const QString text = option.text;
    option.text.clear();
    p.drawControl(QStyle::CE_PushButton, option);
    QRect r = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    r.adjust(4, 0, 0, 0);
    p.drawItemText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, palette(), isEnabled(), text,
                   QPalette::ButtonText);
}

void TQzMenuButton::Paint(QPainter& painter) {
    if (!m_showArrow) return;
    // At 100 by 23 the centre is (88, 13), so dsUp has its tip at (88, 10) and its base from 85 to
    // 91.
    int cx = width() - 12;
    int cy = height() / 2 + 2;
    if (m_pressed) {
        ++cx;
        ++cy;
    }
    QPolygon triangle;
    switch (m_dropDownStyle) {
    case dsUp:
        triangle << QPoint(cx, cy - 3) << QPoint(cx - 3, cy) << QPoint(cx + 3, cy);
        break;
    case dsDown:
        triangle << QPoint(cx, cy) << QPoint(cx - 3, cy - 3) << QPoint(cx + 3, cy - 3);
        break;
    case dsRightUp:
    case dsRightDown:
        triangle << QPoint(cx - 1, cy + 1) << QPoint(cx - 1, cy - 5) << QPoint(cx + 2, cy - 2);
        break;
    }
    painter.setPen(Qt::black);
    painter.setBrush(Qt::black);
    painter.drawPolygon(triangle);
}
