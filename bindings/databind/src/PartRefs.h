#pragma once
// Parts of an object that are no TObject themselves (the system fields of a dataset, the cloned
// datasets of a business-data container and their items) as scripts see them: a reference
// object that names the part's script class and reaches the part only while the object it
// belongs to (its anchor) lives. A script that uses the reference afterwards gets an error.
//
// A part may live in another part made for a script (an item of a script's own collection): its
// reference then also names that part's reference as its holder and reaches the part only while
// both live. A reference may carry the part that holds it as its context (an item's collection).
//
// The package keeps one reference per part while its anchor lives and releases them all when it
// is withdrawn. A part made for a script (by a constructor) belongs to its reference, which the
// registry owns like any object a constructor made.

#include <variant/Exceptions.h>
#include <variant/TObject.h>
#include <variant/Variant.h>

#include <QString>
#include <functional>
#include <memory>

class TPartRef : public TObject {
public:
    TPartRef(QString className, const TObject& anchor, void* part, std::function<void()> destroy = {},
             const TObject* holder = nullptr, void* context = nullptr);
    ~TPartRef() override;
    QString ClassName() const override { return m_class; }

    // The part, its anchor and its context while the anchor (and the holder) live, else nullptr.
    void* Part() const { return Alive() ? m_part : nullptr; }
    TObject* Anchor() const { return Alive() ? m_anchor->object.load() : nullptr; }
    void* Context() const { return Alive() ? m_context : nullptr; }
    // The part belongs to this reference (a script made it).
    bool OwnsPart() const noexcept { return bool(m_destroy); }
    // Whether the reference stands for `part` of `anchor` held by `holder`.
    bool StandsFor(const void* part, const TObject& anchor, const TObject* holder) const;

private:
    bool Alive() const { return m_anchor->object.load() && (!m_holder || m_holder->object.load()); }
    QString m_class;
    std::shared_ptr<TObjectGuard> m_anchor;
    std::shared_ptr<TObjectGuard> m_holder; // empty when the anchor holds the part
    void* m_part;
    void* m_context;
    std::function<void()> m_destroy; // set when the reference owns the part
};

// The package's reference of a part of `anchor` (nil for nullptr), held by `holder` when a part
// made for a script holds it.
Variant PartRefOf(void* part, const TObject& anchor, const QString& className,
                  const TObject* holder = nullptr, void* context = nullptr);
// A reference that owns a part made for a script.
template <class T>
Variant OwningPartRef(std::unique_ptr<T> part, const TObject& anchor, const QString& className) {
    T* raw = part.release();
    return Variant::FromObject(new TPartRef(className, anchor, raw, [raw] { delete raw; }));
}
// Releases the references the package keeps.
void ReleasePartRefs();

// The part behind a reference argument; EConvertError for another value, and for a part whose
// anchor is gone.
void* PartOf(const Variant& value, const QString& className);
template <class T> T& PartArg(const Variant& value, const QString& className) {
    return *static_cast<T*>(PartOf(value, className));
}
// Inside a member of a part's class.
template <class T> T& PartSelf(TObject& self) {
    void* part = static_cast<TPartRef&>(self).Part();
    if (!part) throw EConvertError(QString::fromUtf8("Объект уже уничтожен"));
    return *static_cast<T*>(part);
}
