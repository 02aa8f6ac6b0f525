#pragma once
// A small family of design classes for the designer's tests: a form, a button with a click
// event and a panel that holds controls, registered by the package "DesignTest" (the palette
// and a property editor through a deferred design-time registration, as binding packages do).

#include <script/ScriptEvent.h>
#include <variant/TObject.h>

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QWidget>

class TTestControl : public TObject {
public:
    virtual QWidget& Widget() = 0;
};

class TTestForm : public QWidget, public TTestControl {
public:
    explicit TTestForm(QWidget* parent) : QWidget(parent) {}
    QWidget& Widget() override { return *this; }
};

class TTestButton : public QPushButton, public TTestControl {
public:
    explicit TTestButton(QWidget* parent);
    QWidget& Widget() override { return *this; }
    TScriptEvent onClick;
    quint64 anchors = 0; // a set of TAnchorKind
};

// A widget of a library registered for the palette with its caption only: the designer keeps its
// place and size itself.
class TTestBare : public QLabel, public TObject {
public:
    explicit TTestBare(QWidget* parent) : QLabel(parent) {}
};

class TTestPanel : public QFrame, public TTestControl {
public:
    explicit TTestPanel(QWidget* parent) : QFrame(parent) { resize(120, 80); }
    QWidget& Widget() override { return *this; }
};

// Registers the package (once per process); its deferred registrations run when asked.
void RegisterDesignTestPackage();
