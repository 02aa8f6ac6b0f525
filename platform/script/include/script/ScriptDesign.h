#pragma once
// The design-time side of the script registry: what a form designer offers for the classes that
// packages registered with scripts (ScriptRegistry.h).
//
//   RegisterComponents        palette page, classes    the classes a user places from the palette
//   RegisterClasses           classes                  the classes form streams may name
//   RegisterPropertyEditor    property type, owner     how the inspector edits a property
//                             class, property name
//   RegisterComponentEditor   class                    the verbs of a component's context menu
//
// Every registration belongs to the package whose code makes it: the body of RegisterPackage, a
// routine the package registered, or the procedure it handed to RegisterForInstant (where
// binding packages make them, so that they run only when a designer asks for them with
// TScriptRegistry::RunInstantRegistrations). Unregistering the package withdraws them all; a
// registration made outside any package's code raises EScriptError.
//
// A class must be registered with scripts first (its properties and events are what the
// designer's inspector shows); the factory makes a new instance for a designer or a form loader.
//
// The registrations are shared by all threads and guarded by the registry; the factories and
// editors run on the thread that asks for them (a designer's, the main thread).

#include "script/ScriptError.h"
#include "script/ScriptEvent.h"

#include <variant/TObject.h>
#include <variant/Variant.h>

#include <QByteArray>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

// A new instance of a design class. `parent` is the object that will hold it (the form or a
// container on it; nullptr for a form itself). The result is a TObject that scripts know as the
// class, and `Widget` gives the QObject a designer shows for it (a QWidget for visual ones).
struct TDesignInstance {
    TObject* object = nullptr;
    QObject* widget = nullptr;
};
using TDesignFactory = std::function<TDesignInstance(QObject* parent)>;

struct TDesignClass {
    TDesignClass(QString name, TDesignFactory create = {}, bool container = false)
        : name(std::move(name)), create(std::move(create)), container(container) {}

    QString name;          // the class as scripts and form streams name it
    TDesignFactory create; // empty for a class that forms only stream
    bool container = false; // other components may be placed on it
    // Run by a form loader on an instance once every object of the form has its properties,
    // before the unit runs; never in a designer (a component that starts working then, such as a
    // key watcher, waits for it).
    std::function<void(TObject& instance)> loaded;
    // Run by a form loader on an instance once the unit's initialization ran (a form's OnCreate);
    // never in a designer.
    std::function<void(TObject& instance)> started;
    // What the palette shows for the class: a hint and a picture (PNG or any image bytes Qt
    // reads; empty for none, when the palette shows the class's name alone).
    QString hint;
    QByteArray picture;
    // The types of its published properties by name, as property editors are registered for
    // them ("Caption" -> "TCaption"); a property not listed has no editor of its own.
    std::vector<std::pair<QString, QString>> propertyTypes;
    QString PropertyType(const QString& property) const {
        for (const auto& [name, type] : propertyTypes)
            if (name.compare(property, Qt::CaseInsensitive) == 0) return type;
        return QString();
    }
};

// How the inspector shows and edits one property (the platform designer's TPropertyEditor).
class IScriptPropertyEditor {
public:
    enum TAttribute : unsigned {
        paValueList = 0x1, // GetValues lists the values the user picks from
        paDialog = 0x2,    // Edit opens a dialog of its own
        paReadOnly = 0x4   // the text cannot be typed over
    };
    virtual ~IScriptPropertyEditor() = default;
    // The component whose property is edited, before anything else is asked.
    virtual void Activate(TObject& component) { (void)component; }
    virtual unsigned Attributes() const = 0;
    // The value as the inspector shows it.
    virtual QString GetValue(const Variant& value) const = 0;
    // The value of what the user typed; raises EConvertError for a text it does not take.
    virtual Variant SetValue(const QString& text) const = 0;
    virtual QStringList GetValues() const { return {}; }
    // Opens the editor's dialog over `parentWindow` (a QWidget); true when `value` changed.
    virtual bool Edit(QObject* parentWindow, Variant& value) const {
        (void)parentWindow;
        (void)value;
        return false;
    }
};
using TPropertyEditorFactory = std::function<std::unique_ptr<IScriptPropertyEditor>()>;

// The verbs of a component's context menu in the designer (the platform designer's
// TComponentEditor).
class IScriptComponentEditor {
public:
    virtual ~IScriptComponentEditor() = default;
    // The component whose verbs are asked for, before anything else is asked.
    virtual void Activate(TObject& component) { (void)component; }
    virtual QStringList Verbs() const = 0;
    // Runs verb `index` on the component; true when the component changed.
    virtual bool ExecuteVerb(int index, TObject& component, QObject* parentWindow) = 0;
};
using TComponentEditorFactory = std::function<std::unique_ptr<IScriptComponentEditor>()>;

// The form under design as the editors see it: its objects by name, new objects placed on it,
// properties set so that the form keeps them, and word that it changed. A designer implements it
// on the window it hands to the editors (IScriptPropertyEditor::Edit,
// IScriptComponentEditor::ExecuteVerb); DesignHostOf finds it from that window.
class IScriptDesignHost {
public:
    virtual ~IScriptDesignHost(); // out of line: one type identity for every library
    // The designed form's own object (the owner of everything on it).
    virtual TObject* DesignedRoot() const = 0;
    // The names of the objects on the form, the form's own first.
    virtual QStringList DesignedNames() const = 0;
    // An object by name (any case); nullptr when the form holds none.
    virtual TObject* DesignedObject(const QString& name) const = 0;
    // The name of an object on the form; empty when it is not one of them.
    virtual QString DesignedNameOf(const TObject& object) const = 0;
    // Places a new object of a registered class named `name` on the form at `at`; EConvertError
    // for a name the form already holds or a class nobody registered.
    virtual TObject* CreateDesignedObject(const QString& className, const QString& name, QPoint at) = 0;
    // Sets a property of an object on the form, the form keeping the value (an object on the form
    // by its name).
    virtual void SetDesignedProperty(TObject& object, const QString& property, const Variant& value) = 0;
    // Something the editor did itself changed the form.
    virtual void DesignModified() = 0;
};
// The design host `window` belongs to (itself or the nearest parent that is one); nullptr when
// it is not inside a designer.
IScriptDesignHost* DesignHostOf(QObject* window);

// One page of the palette with its classes in the order they were registered.
struct TPalettePage {
    QString page;
    QStringList classes;
};

void RegisterComponents(const QString& page, const std::vector<TDesignClass>& classes);
void RegisterClasses(const std::vector<TDesignClass>& classes);
// `ownerClass` empty: a property of that type in any class; `propertyName` empty: every property
// of that type in the owner class (and its descendants).
void RegisterPropertyEditor(const QString& propertyType, const QString& ownerClass, const QString& propertyName,
                            TPropertyEditorFactory factory);
void RegisterComponentEditor(const QString& componentClass, TComponentEditorFactory factory);

// ---- what a designer asks ------------------------------------------------------------------------

// The pages in the order they were first registered.
std::vector<TPalettePage> DesignPalette();
// A class placed from the palette or registered for streaming; nullptr when none (the caller
// reports the name: nothing is ever made from a guessed class).
std::shared_ptr<const TDesignClass> FindDesignClass(const QString& name);
// The editor for a property of type `propertyType` named `propertyName` of an instance of
// `componentClass`: the most specific registration (a named property before a whole type, a
// nearer owner class before a farther one, the latest before an earlier one); nullptr when none.
std::unique_ptr<IScriptPropertyEditor> FindPropertyEditor(const QString& propertyType,
                                                          const QString& componentClass,
                                                          const QString& propertyName);
// The component editor registered for the class or its nearest ancestor; nullptr when none.
std::unique_ptr<IScriptComponentEditor> FindComponentEditor(const QString& componentClass);

// ---- the registered members a designer edits and a form loader sets --------------------------------

struct TDesignMember {
    QString name;
    bool event = false;
    QString eventType;       // an event: its registered type
    int eventParamCount = -1; // an event: the parameters a handler takes (-1: type unknown)
    QStringList eventParams;  // an event: their names ("var Allow" for a var parameter)
    bool readOnly = false;
};

// The registered class of an object (the most derived one scripts know it by); empty when none.
QString DesignClassOf(const TObject& object);
// The plain properties and events of a registered class and its ancestors, by name (a member
// redeclared lower down hides its ancestor's); empty for an unknown class.
std::vector<TDesignMember> DesignMembers(const QString& className);
// A property or event of an object by name; EScriptError for a member the object's class lacks
// (a read-only property refuses a value the same way).
Variant GetDesignProperty(TObject& object, const QString& name);
void SetDesignProperty(TObject& object, const QString& name, const Variant& value);
void SetDesignEvent(TObject& object, const QString& name, const TScriptEvent& handler);
// A registered constant (an enumeration member, a set constant); false for any other name: a
// form's identifiers are looked up here and never run as script code.
bool FindScriptConstant(const QString& name, Variant& value);
