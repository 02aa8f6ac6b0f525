#pragma once
// Script references to objects of the UI library that are no TObject: widgets, dialogs, image
// lists, progress forms (QObjects), and parts that such an object owns (the bars and the task
// list of a progress form). The script registry reaches only TObjects, so each such object is
// given a handle: a TObject that names the script class it stands for (classes registered by
// name find their members through it) and that forgets the object when the object is destroyed.
//
// A handle made for an object the script created owns that object: the script's Free, or the
// withdrawal of the package, destroys both. Any other handle belongs to the package: one handle
// per object while the object lives, all of them released when the package is withdrawn.

#include <variant/Exceptions.h>
#include <variant/TObject.h>
#include <variant/Variant.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class TObjectHandle : public TObject {
public:
    ~TObjectHandle() override;
    QString ClassName() const override { return m_class; }

    // The object while it lives, else nullptr.
    QObject* Object() const { return m_object.data(); }
    // A part of an object: while its anchor lives, else nullptr.
    void* Part() const { return m_anchor ? m_part : nullptr; }

    // Made only by the functions below.
    TObjectHandle(QString className, QObject* object, void* part, std::function<void()> destroy);

private:
    QString m_class;
    QPointer<QObject> m_object;
    QPointer<QObject> m_anchor;
    void* m_part = nullptr;
    std::function<void()> m_destroy; // set when the handle owns what it refers to
};

// Names of script classes whose objects cross as handles; the class of a QObject is the first of
// them along its class chain.
void AddHandleClass(const QString& className);

// The handle of a live object (nil for nullptr); its script class is that of the object's most
// derived registered class, else `className`.
Variant HandleOf(QObject* object, const QString& className);
// A handle that owns a new object made for a script.
Variant OwningHandle(QObject* object, const QString& className);
// The handle of a part that lives as long as `anchor`.
Variant PartHandleOf(void* part, QObject* anchor, const QString& className);
// A handle that owns a new part made for a script (destroyed with `destroy`).
Variant OwningPartHandle(void* part, QObject* anchor, const QString& className,
                         std::function<void()> destroy);

// Releases every handle the package still holds (after the registry destroyed the owned ones).
void ReleaseHandles();

// The object of a handle argument: EConvertError for another value or class, and for an object
// destroyed since.
QObject& HandleObject(const Variant& value);
template <class T> T& HandleArg(const Variant& value, const QString& className) {
    if (auto* t = qobject_cast<T*>(&HandleObject(value))) return *t;
    throw EConvertError(QStringLiteral("Неверное приведение типа к %1").arg(className));
}
// Inside a method of a handle class: the object, or EConvertError when it is gone.
template <class T> T& HandleSelf(TObject& self) {
    auto& handle = static_cast<TObjectHandle&>(self);
    auto* object = qobject_cast<T*>(handle.Object());
    if (!object) throw EConvertError(QString::fromUtf8("Объект уже уничтожен"));
    return *object;
}
template <class T> T& PartSelf(TObject& self) {
    void* part = static_cast<TObjectHandle&>(self).Part();
    if (!part) throw EConvertError(QString::fromUtf8("Объект уже уничтожен"));
    return *static_cast<T*>(part);
}
