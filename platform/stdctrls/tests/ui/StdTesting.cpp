/*
 * Feeds character keys straight to a widget, builds a form through its registered design class,
 * and gathers what form scripts report into the running test's lists.
 */
#include "StdTesting.h"

#include <script/ScriptDesign.h>
#include <script/ScriptRegistry.h>

#include <QKeyEvent>

void TypeText(QWidget* widget, const QString& text) {
    // Each UTF-16 unit gets its own press and release, so a character outside the BMP arrives as
    // two pairs.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

TestForm::TestForm() {
    const auto cls = FindDesignClass(QStringLiteral("TForm"));
    const TDesignInstance made = cls->create(nullptr);
    object = made.object;
    widget = qobject_cast<QWidget*>(made.widget);
    widget->setObjectName(QStringLiteral("Form1"));
    widget->resize(300, 200);
    widget->show(); // a hidden widget hears of its new size only when shown
}

TestForm::~TestForm() {
    delete widget;
}

void StdControlsTest::SetUp() {
    RegisterStdControls();
    ScriptRegistry().RunInstantRegistrations();
    SetScriptFormMessenger(
        {[this](const QString& text) { messages << text; }, [this](const QString& text) { errors << text; }});
}

void StdControlsTest::TearDown() {
    // The handlers set in SetUp capture this fixture, which GoogleTest destroys after the test, so
    // they must not outlive it.
    SetScriptFormMessenger({});
}
