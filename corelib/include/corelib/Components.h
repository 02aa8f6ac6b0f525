#pragma once
// Components: named persistent objects that own other components. A component made with an
// owner is freed by it; one made without is the caller's.
//
// Free a component through TComponent::Free or a TComponentPtr: they run BeforeDestruction while
// the whole object still exists (a settings object saves itself there), which a bare `delete`
// skips. An owner runs BeforeDestruction of everything it owns before freeing it. An error raised
// there reaches the caller of Free (the component is freed all the same); a bare `delete` of the
// owner cannot report it and drops it.

#include "corelib/Persistent.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

// A component name that is not an identifier, or taken within the owner.
VORNA_EXCEPTION(EComponentError, Exception)

enum TComponentStateFlag : unsigned {
    csLoading = 0x01, // being read from a stream; Loaded ends it
    csReading = 0x02,
    csWriting = 0x04,
    csDestroying = 0x08, // BeforeDestruction has run
    csDesigning = 0x10   // in a designer, not running
};

class TComponent : public TPersistent {
    VORNA_PERSISTENT(TComponent)

    explicit TComponent(TComponent* owner = nullptr);
    ~TComponent() override;

    // Frees a component the right way (see above); nothing for nullptr.
    static void Free(TComponent* component);

    const QString& Name() const noexcept { return m_name; }
    // An identifier or empty, unique among the owner's components ignoring case: EComponentError
    // "Недопустимое имя компонента: \"%s\"" or "Компонент с именем %s уже существует".
    virtual void SetName(const QString& name);
    int Tag() const noexcept { return m_tag; }
    void SetTag(int tag) { m_tag = tag; }

    TComponent* Owner() const noexcept { return m_owner; }
    int ComponentCount() const noexcept { return int(m_components.size()); }
    TComponent* Components(int index) const;              // EListError outside the list
    TComponent* FindComponent(const QString& name) const; // ignoring case; nullptr when none
    void InsertComponent(TComponent* component);          // takes ownership (from its former owner)
    void RemoveComponent(TComponent* component);          // gives it up; the caller owns it

    unsigned ComponentState() const noexcept { return m_state; }
    bool IsDesigning() const noexcept { return (m_state & csDesigning) != 0; }
    bool IsLoading() const noexcept { return (m_state & csLoading) != 0; }
    // Marks this component and everything it owns as being designed.
    void SetDesigning(bool designing);

    // After the component was read from a stream (its properties are set).
    virtual void Loaded();
    // Before the component is freed, while all of it still exists.
    virtual void BeforeDestruction();
    // The components a stream of this one holds after its properties; none here.
    virtual void GetChildren(const std::function<void(TComponent*)>& proc, const TComponent* root) const;

    TPersistent* GetOwner() const override { return m_owner; }
    QString GetNamePath() const override { return m_name; }

private:
    friend class TReader;
    friend class TWriter;
    void SetState(unsigned flags, bool on) { m_state = on ? (m_state | flags) : (m_state & ~flags); }

    QString m_name;
    int m_tag = 0;
    TComponent* m_owner = nullptr;
    std::vector<TComponent*> m_components;
    unsigned m_state = 0;
};

struct TComponentDeleter {
    void operator()(TComponent* component) const { TComponent::Free(component); }
};
template <class T> using TComponentPtr = std::unique_ptr<T, TComponentDeleter>;
