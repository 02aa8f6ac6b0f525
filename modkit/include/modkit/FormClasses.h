#pragma once
// Form classes of the console by name. A module creates its form from a form class; a module
// name "<class name>.class" opens the form class registered under that name (QzHandlerModules.h).
// Packages register their form classes when they are loaded and unregister them when unloaded.
// Names are looked up ignoring case. Main thread only.

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <type_traits>

class IConsoleModule;
class TfmConsoleFormBase;

struct TFormClass {
    QString name;
    // Makes a form without parent; a document form (a TfmConsoleFormBase) keeps `module`, any
    // other form ignores it.
    std::function<QWidget*(const std::shared_ptr<IConsoleModule>& module)> create;
    // Whether the forms of the class are document forms.
    bool isDocumentForm = false;
    // What the user calls a window of the class ("Выбор из дерева"); empty when it has no name of
    // its own.
    QString caption;

    explicit operator bool() const { return static_cast<bool>(create); }
};

// Runs once a form of the console framework is built (TfrmIniForm::Constructed); any other
// widget is left as it is.
void FormConstructed(QWidget* form);

// The class of forms T under `name` (and `caption`, see TFormClass): T(module) for a document
// form, else T().
template <class T> TFormClass FormClassOf(const QString& name, const QString& caption = QString()) {
    TFormClass result;
    result.name = name;
    result.caption = caption;
    result.isDocumentForm = std::is_base_of_v<TfmConsoleFormBase, T>;
    result.create = [](const std::shared_ptr<IConsoleModule>& module) -> QWidget* {
        QWidget* form;
        if constexpr (std::is_base_of_v<TfmConsoleFormBase, T>)
            form = new T(module);
        else
            form = new T();
        FormConstructed(form);
        return form;
    };
    return result;
}

// A name registered again replaces the class it stood for.
void RegisterFormClass(const TFormClass& formClass);
void UnRegisterFormClass(const QString& name);
// The class registered under `name`; an empty class when there is none.
TFormClass GetFormClass(const QString& name);
// The same, but a name that is not registered raises EClassNotFound "Класс %s не найден".
TFormClass FindFormClass(const QString& name);
