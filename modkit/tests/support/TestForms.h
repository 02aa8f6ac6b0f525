#pragma once
// Forms for the tests: a document form with a note field and a state object that lets it go on
// top, a plain widget form outside the document forms, and a scope that points the placement
// ini at a temporary folder.

#include "support/ModKitFakes.h"

#include <modkit/fmFormBase.h>

#include <QLineEdit>
#include <QObject>
#include <QTemporaryDir>

// A child of a form that answers for the form's state.
class StateObject : public QObject, public FakeModuleState {
    Q_OBJECT
public:
    using QObject::QObject;
};

class TfmStockForm : public TfmConsoleFormBase {
    Q_OBJECT
public:
    explicit TfmStockForm(const std::shared_ptr<IConsoleModule>& module = nullptr);

    QLineEdit* note;
    StateObject* state;
};

class TfmPlainForm : public QWidget {
    Q_OBJECT
public:
    TfmPlainForm();
};

// Registers the test forms and puts the placement ini into a folder of its own; all undone at
// the end.
class FormsScope {
public:
    FormsScope();
    ~FormsScope();
    FormsScope(const FormsScope&) = delete;
    FormsScope& operator=(const FormsScope&) = delete;

    QString PlacementIni() const { return m_dir.filePath(QStringLiteral("Placement.ini")); }

private:
    QTemporaryDir m_dir;
    QString m_oldIni;
    QString m_oldFolder;
};
