/*
 * Makes a plain Enter act as Tab on one form. An application-wide event filter, installed by
 * Loaded, picks out key presses for widgets of the form and passes Enter to DoKeyPress, which
 * sends the form a Tab and clears the key to report it as used. Controls in m_outList, and
 * whatever lies inside them, keep their Enter. The list is streamed as object names and resolved
 * back to widgets when read.
 */
#include "ctrlkit/QzEnterTab.h"

#include <corelib/Filer.h>
#include <coreui/QzDialogs.h>

#include <QApplication>
#include <QKeyEvent>
#include <QSet>
#include <algorithm>

namespace {

constexpr char16_t EnterChar = 13;
const QString OutListProperty = QStringLiteral("OutList");

// Shift and the keypad flag are not tested, so Shift+Enter and the keypad's Enter count as plain
// too.
bool IsPlainEnter(const QKeyEvent& event) {
    const auto key = event.key();
    return (key == Qt::Key_Return || key == Qt::Key_Enter) &&
           !(event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

} // namespace

const TClassInfo& TQzEnterTab::StaticClass() {
    using T = TQzEnterTab;
    static const TClassInfo info =
        TClassBuilder<T>(QStringLiteral("TQzEnterTab"), &TPersistent::StaticClass())
            .Property(QStringLiteral("Active"), TypeInfoOf<bool>(), &T::Active, &T::SetActive)
            .Default(1)
            .Build();
    return info;
}

TQzEnterTab::TQzEnterTab(QWidget* form) : QObject(form), m_form(form) {}

TQzEnterTab::~TQzEnterTab() = default;

// The list keeps bare pointers, so the destroyed signal must drop a control that dies first.
// Refusing repeated controls also keeps that signal connected once per control.
void TQzEnterTab::AddControl(QWidget* control) {
    if (!control || IndexOf(control) >= 0) return;
    m_outList.push_back(control);
    connect(control, &QObject::destroyed, this, &TQzEnterTab::ControlDestroyed);
}

void TQzEnterTab::RemoveControl(QWidget* control) {
    const int index = IndexOf(control);
    if (index >= 0) DeleteControl(index);
}

void TQzEnterTab::DeleteControl(int index) {
    QWidget* control = GetControl(index);
    disconnect(control, &QObject::destroyed, this, &TQzEnterTab::ControlDestroyed);
    m_outList.erase(m_outList.begin() + index);
}

void TQzEnterTab::Clear() {
    while (!m_outList.empty())
        DeleteControl(ControlCount() - 1);
}

QWidget* TQzEnterTab::GetControl(int index) const {
    if (index < 0 || index >= ControlCount())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return m_outList[size_t(index)];
}

int TQzEnterTab::IndexOf(const QWidget* control) const {
    const auto it = std::find(m_outList.begin(), m_outList.end(), control);
    return it == m_outList.end() ? -1 : int(it - m_outList.begin());
}

void TQzEnterTab::ControlDestroyed(QObject* control) {
    // The widget part is gone already: the pointer is only compared.
    const auto it = std::find(m_outList.begin(), m_outList.end(), static_cast<QWidget*>(control));
    if (it != m_outList.end()) m_outList.erase(it);
}

// m_watching keeps a second call from installing the filter again. Without a form or an
// application object nothing is installed, and a later call can still do it.
void TQzEnterTab::Loaded() {
    if (!m_form || m_watching) return;
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->installEventFilter(this);
        m_watching = true;
    }
}

// Returning true stops the Enter from reaching the control, which happens only when DoKeyPress has
// cleared the key. The Tab it sends passes through this filter as well, but is not an Enter and so
// goes on.
bool TQzEnterTab::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    const auto& keyEvent = static_cast<const QKeyEvent&>(*event);
    if (!InForm(widget) || !IsPlainEnter(keyEvent)) return false;
    QChar key(EnterChar);
    DoKeyPress(watched, key);
    return key.isNull();
}

// isAncestorOf stays within one window, so a dialog that has the form as its parent keeps its own
// Enter.
bool TQzEnterTab::InForm(const QWidget* widget) const {
    return m_form && widget && (widget == m_form || m_form->isAncestorOf(widget));
}

// Walks up the parents, so listing a panel excludes the controls on it. The form is tested before
// the loop stops, so listing the form excludes everything.
bool TQzEnterTab::IsExcluded(const QWidget* control) const {
    for (const QWidget* w = control; w; w = w->parentWidget()) {
        if (IndexOf(w) >= 0) return true;
        if (w == m_form) break;
    }
    return false;
}

void TQzEnterTab::DoKeyPress(QObject*, QChar& key) {
    if (!m_active || key != QChar(EnterChar) || !m_form) return;
    // The form's active control: the focused one when it is on the form.
    QWidget* active = QApplication::focusWidget();
    if (!InForm(active)) active = m_form->focusWidget();
    if (IsExcluded(active)) return;
    // Tab sent to the form itself moves the focus as the form's own Tab does, whatever the
    // focused control would make of a Tab.
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QCoreApplication::sendEvent(m_form, &tab);
    key = QChar();
}

void TQzEnterTab::DefineProperties(TFiler& filer) {
    filer.DefineProperty(
        OutListProperty, [this](TReader& reader) { ReadOutList(reader); },
        [this](TWriter& writer) { WriteOutList(writer); }, ControlCount() > 0);
}

// The list is read to its end before a name is looked up, so a missing control cannot leave the
// reader halfway. The named controls must exist by then.
void TQzEnterTab::ReadOutList(TReader& reader) {
    reader.ReadListBegin();
    const int count = reader.ReadInteger();
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << reader.ReadString();
    reader.ReadListEnd();
    AddControlsByName(names);
}

// Each missing name is reported once per call: A, B, A without such controls give two messages.
void TQzEnterTab::AddControlsByName(const QStringList& names) {
    QSet<QString> reported;
    for (const QString& name : names) {
        QWidget* control = m_form ? m_form->findChild<QWidget*>(name) : nullptr;
        if (control) {
            AddControl(control);
        } else if (!reported.contains(name)) {
            reported.insert(name);
            ErrorMsg(name + QStringLiteral(" is not found!"));
        }
    }
}

// Must keep the order ReadOutList expects: list begin, count, that many names, list end.
void TQzEnterTab::WriteOutList(TWriter& writer) const {
    writer.WriteListBegin();
    writer.WriteInteger(ControlCount());
    for (const QWidget* control : m_outList)
        writer.WriteString(control->objectName());
    writer.WriteListEnd();
}
