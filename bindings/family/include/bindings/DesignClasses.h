#pragma once
// Design classes of binding packages (ScriptDesign.h): how the form designer makes an instance of
// a class the package put on the palette.
//
//   ObjectDesignClass<T>   a TObject of the library, made without an owner; the designer owns it
//   HandleDesignClass<T, TParent>
//                          a QObject of the UI library made on the object that holds it (a
//                          control: TParent QWidget; a non-visual component: QObject); it reaches
//                          scripts through its handle (ObjectHandles.h), and goes with its holder

#include <bindings/ObjectHandles.h>
#include <script/ScriptDesign.h>


template <class T> TDesignClass ObjectDesignClass(const QString& name) {
    return TDesignClass(name, [](QObject*) { return TDesignInstance{new T, nullptr}; });
}

template <class T, class TParent = QObject>
TDesignClass HandleDesignClass(const QString& name, bool container = false) {
    return TDesignClass(
        name,
        [name](QObject* holder) {
            T* made = new T(qobject_cast<TParent*>(holder));
            return TDesignInstance{HandleOf(made, name).ToObject(), made};
        },
        container);
}
