/*
 * A titled box of radio buttons handled as an indexed list. The layout itself is the list: an
 * item's index is its position there, and no separate array has to be kept in step. The button
 * group adds the rule that one button at most is checked, and passes on clicks.
 */
#include "coreui/RadioGroup.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
const char* const ObjectProperty = "itemObject";
}

TRadioGroup::TRadioGroup(QWidget* parent) : QGroupBox(parent), m_group(new QButtonGroup(this)) {
    new QVBoxLayout(this);
    // Qt emits this for clicks and not for setChecked, so SetItemIndex does not raise Clicked.
    connect(m_group, &QButtonGroup::buttonClicked, this, [this] { Q_EMIT Clicked(); });
}

int TRadioGroup::Count() const {
    return layout()->count();
}

QRadioButton* TRadioGroup::Button(int index) const {
    if (index < 0 || index >= Count()) return nullptr;
    // The cast holds because AddItem puts nothing but radio buttons into the layout.
    return static_cast<QRadioButton*>(layout()->itemAt(index)->widget());
}

QString TRadioGroup::ItemText(int index) const {
    QRadioButton* button = Button(index);
    return button ? button->text() : QString();
}

QObject* TRadioGroup::ItemObject(int index) const {
    QRadioButton* button = Button(index);
    return button ? button->property(ObjectProperty).value<QObject*>() : nullptr;
}

// A null argument finds the first item that was added without an object.
int TRadioGroup::IndexOfObject(const QObject* object) const {
    for (int i = 0; i < Count(); ++i)
        if (ItemObject(i) == object) return i;
    return -1;
}

int TRadioGroup::AddItem(const QString& text, QObject* object) {
    auto* button = new QRadioButton(text, this);
    button->setProperty(ObjectProperty, QVariant::fromValue(object));
    m_group->addButton(button);
    layout()->addWidget(button);
    return Count() - 1;
}

void TRadioGroup::DeleteItem(int index) {
    QRadioButton* button = Button(index);
    if (!button) return;
    m_group->removeButton(button);
    // Deleting the widget also removes its layout item, so Count() drops at once; the loop in
    // ClearItems ends because of this.
    delete button;
}

void TRadioGroup::MoveItem(int from, int to) {
    QRadioButton* button = Button(from);
    if (!button || to < 0 || to >= Count()) return;
    auto* box = static_cast<QVBoxLayout*>(layout());
    box->removeWidget(button);
    // The target index counts after the removal: moving 0 to 2 in A, B, C leaves B, C and then
    // gives B, C, A.
    box->insertWidget(to, button);
}

void TRadioGroup::ClearItems() {
    while (Count() > 0)
        DeleteItem(Count() - 1);
}

int TRadioGroup::ItemIndex() const {
    for (int i = 0; i < Count(); ++i)
        if (Button(i)->isChecked()) return i;
    return -1;
}

void TRadioGroup::SetItemIndex(int index) {
    if (QRadioButton* button = Button(index)) {
        button->setChecked(true);
        return;
    }
    // An exclusive group keeps one button checked; none is checked only outside that rule.
    m_group->setExclusive(false);
    for (int i = 0; i < Count(); ++i)
        Button(i)->setChecked(false);
    m_group->setExclusive(true);
}
