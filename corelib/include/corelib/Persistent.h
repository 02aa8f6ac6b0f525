#pragma once
// The root of objects that have published properties and can be copied and streamed.
//
// A class of the family begins its body with VORNA_PERSISTENT(ClassName) and defines
// StaticClass() with its property table (PropertyTable.h); the macro leaves the access public.

#include "corelib/PropertyTable.h"

#include <variant/Exceptions.h>
#include <variant/TObject.h>

#include <QString>

class TFiler;

// An index outside a list ("List index out of bounds (%d)").
VORNA_EXCEPTION(EListError, Exception)

#define VORNA_PERSISTENT(Class)                                                                              \
public:                                                                                                      \
    static const TClassInfo& StaticClass();                                                                  \
    const TClassInfo& ClassType() const override {                                                           \
        return StaticClass();                                                                                \
    }

class TPersistent : public TObject {
public:
    TPersistent() = default;
    TPersistent(const TPersistent&) = delete;
    TPersistent& operator=(const TPersistent&) = delete;

    static const TClassInfo& StaticClass();
    virtual const TClassInfo& ClassType() const { return StaticClass(); }
    QString ClassName() const override { return ClassType().Name(); }
    bool InheritsFrom(const TClassInfo& cls) const { return ClassType().InheritsFrom(cls); }

    // Copies `source` into this object. The base asks `source` to assign itself to this object
    // (AssignTo), which raises EConvertError "Cannot assign a X to a Y" unless a class knows how.
    virtual void Assign(const TPersistent& source);
    // The object this one belongs to (its collection, its owner), nullptr when none.
    virtual TPersistent* GetOwner() const { return nullptr; }
    // The name under which errors and designers refer to the object: the class name here.
    virtual QString GetNamePath() const { return ClassName(); }
    // Properties streamed besides the published ones (TFiler::DefineProperty); none here.
    virtual void DefineProperties(TFiler& filer);

protected:
    virtual void AssignTo(TPersistent& dest) const;
    // Raises EConvertError "Cannot assign a <source> to a <this class>" (source "nil" when null).
    [[noreturn]] void AssignError(const TPersistent* source) const;
};
