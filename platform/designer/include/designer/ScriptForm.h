#pragma once
// A form of a script unit made live: the objects its form stream names, made by the factories of
// their registered design classes (ScriptDesign.h), their properties set through the registered
// properties, and their events bound to the unit's routines.
//
// Loading runs no script code but the unit's initialization: identifiers of the stream are
// looked up among the form's own objects and the registered constants only, and an event is
// bound only to a routine the unit declares. What cannot be loaded is reported, not guessed:
//   - an object of a class nobody registered is skipped with everything it holds, and listed;
//   - an event naming a routine the unit lacks (or one with another number of parameters) is
//     left unbound and listed;
//   - a property the class does not have, or a value it refuses, is listed.
// The form's class itself must be registered (EReadError otherwise), and a damaged form file is
// an EReadError before anything is made.
//
// Once every object has its properties, the loaded step of each class that has one runs
// (TDesignClass::loaded), then the unit, then the started step of each (TDesignClass::started,
// the form's OnCreate).
//
// Every object is known to the unit's scripts by its name (the form by its own).

#include "designer/FormStream.h"

#include <script/DCScripter.h>
#include <script/ScriptDesign.h>

#include <QStringList>
#include <QWidget>
#include <memory>
#include <utility>
#include <vector>

class TScriptForm {
public:
    // `unit` holds the unit's source (text or file) and is run here (its initialization). The
    // root is made of `rootClass` when given (the class chosen for a stream whose own class is
    // not registered, StreamRootClass), else of the stream's class.
    TScriptForm(const TFormObject& form, std::unique_ptr<TDCScripter> unit,
                const QString& rootClass = QString());
    ~TScriptForm();
    TScriptForm(const TScriptForm&) = delete;
    TScriptForm& operator=(const TScriptForm&) = delete;

    TObject* Root() const { return m_root.object; }
    // The form's window (nullptr when its class shows none).
    QWidget* Widget() const { return qobject_cast<QWidget*>(m_root.widget); }
    TObject* FindObject(const QString& name) const;
    TDCScripter& Unit() { return *m_unit; }
    const TFormLoadReport& Report() const { return m_report; }

private:
    struct Made {
        QString name;
        TDesignInstance instance;
    };
    void Free();
    void MakeChildren(const TFormObject& parent, QObject* parentWidget,
                      std::vector<const TFormObject*>& order);
    void Apply(const TFormObject& object, const TDesignInstance& made);
    void Note(int line, const QString& text);

    std::unique_ptr<TDCScripter> m_unit;
    TDesignInstance m_root;
    std::vector<Made> m_made;      // the root first, then in stream order
    std::vector<TObject*> m_owned; // objects without a widget, freed with the form
    TFormLoadReport m_report;
    std::vector<std::pair<int, QString>> m_notes; // what was left out, by line
};

// The unit file ("Unit1.pas") with its form beside it ("Unit1.dfm", text or binary); its root is
// made of the class StreamRootClass chooses. The unit asks `host` (the process's host when none):
// the host a console gives its forms shows their messages. A form file of kFormMaxBytes or more
// is refused before it is read.
std::unique_ptr<TScriptForm> LoadScriptForm(const QString& unitFile,
                                            std::shared_ptr<TScriptHost> host = nullptr);
