/*
 * Keeps a tree of components in which each owner holds plain pointers to the components it will
 * delete. A constructor given an owner goes through InsertComponent, which checks the name and
 * links both sides; the destructor unlinks through RemoveComponent, so the owner's list and the
 * child's owner pointer stay in step. Non-empty names are unique within one owner, compared
 * without case, and SetName and InsertComponent both enforce this through FindComponent. The
 * design and destruction flags travel from an owner down to what it owns.
 */
#include "corelib/Components.h"

#include <algorithm>

namespace {

// Accepts ASCII letters, digits and underscores, with no digit in first place: "Edit1" passes,
// while "1Edit" and an empty name fail.
bool IsIdent(const QString& name) {
    if (name.isEmpty()) return false;
    for (int i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        const bool letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
        if (!letter && !(i > 0 && c >= u'0' && c <= u'9')) return false;
    }
    return true;
}

} // namespace

const TClassInfo& TComponent::StaticClass() {
    using T = TComponent;
    static const TClassInfo info =
        TClassBuilder<T>(QStringLiteral("TComponent"), &TPersistent::StaticClass())
            .Creatable()
            .Property(QStringLiteral("Name"), TypeInfoOf<QString>(), &T::Name, &T::SetName)
            .Stored(false)
            .Property(QStringLiteral("Tag"), TypeInfoOf<int>(), &T::Tag, &T::SetTag)
            .Default(0)
            .Build();
    return info;
}

TComponent::TComponent(TComponent* owner) {
    if (owner) owner->InsertComponent(this);
}

TComponent::~TComponent() {
    m_state |= csDestroying;
    while (!m_components.empty()) {
        TComponent* last = m_components.back();
        try {
            if (!(last->m_state & csDestroying)) last->BeforeDestruction();
        } catch (...) {
            // A destructor has no one to report to; Free and BeforeDestruction of the owner do.
        }
        // The child's destructor calls RemoveComponent on this owner, which takes it off
        // m_components; without that the loop would meet the same pointer again.
        delete last;
    }
    if (m_owner) m_owner->RemoveComponent(this);
}

void TComponent::Free(TComponent* component) {
    if (!component) return;
    // Ownership is taken before BeforeDestruction runs, so the component is deleted even when that
    // call throws.
    std::unique_ptr<TComponent> owned(component);
    if (!(component->m_state & csDestroying)) component->BeforeDestruction();
}

void TComponent::SetName(const QString& name) {
    if (name == m_name) return;
    if (!name.isEmpty() && !IsIdent(name))
        throw EComponentError(QStringLiteral("Недопустимое имя компонента: \"%1\"").arg(name));
    if (m_owner && !name.isEmpty()) {
        TComponent* other = m_owner->FindComponent(name);
        // Finding this component itself is no clash, so a change of case alone, such as "edit1" to
        // "Edit1", is accepted.
        if (other && other != this)
            throw EComponentError(QStringLiteral("Компонент с именем %1 уже существует").arg(name));
    }
    m_name = name;
}

TComponent* TComponent::Components(int index) const {
    if (index < 0 || index >= ComponentCount())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return m_components[size_t(index)];
}

TComponent* TComponent::FindComponent(const QString& name) const {
    if (name.isEmpty()) return nullptr;
    for (TComponent* c : m_components)
        if (c->m_name.compare(name, Qt::CaseInsensitive) == 0) return c;
    return nullptr;
}

void TComponent::InsertComponent(TComponent* component) {
    if (!component || component->m_owner == this) return;
    // Checked before anything is unlinked: on a clash the component stays with its former owner.
    if (!component->m_name.isEmpty() && FindComponent(component->m_name))
        throw EComponentError(QStringLiteral("Компонент с именем %1 уже существует").arg(component->m_name));
    if (component->m_owner) component->m_owner->RemoveComponent(component);
    m_components.push_back(component);
    component->m_owner = this;
    if (IsDesigning()) component->SetDesigning(true);
}

void TComponent::RemoveComponent(TComponent* component) {
    auto it = std::find(m_components.begin(), m_components.end(), component);
    if (it == m_components.end()) return;
    m_components.erase(it);
    component->m_owner = nullptr;
}

void TComponent::SetDesigning(bool designing) {
    SetState(csDesigning, designing);
    for (TComponent* c : m_components)
        c->SetDesigning(designing);
}

void TComponent::Loaded() {
    SetState(csLoading, false);
}

void TComponent::BeforeDestruction() {
    // The flag makes a repeated call do nothing, so a subtree is told once.
    if (m_state & csDestroying) return;
    m_state |= csDestroying;
    for (auto it = m_components.rbegin(); it != m_components.rend(); ++it)
        (*it)->BeforeDestruction();
}

void TComponent::GetChildren(const std::function<void(TComponent*)>&, const TComponent*) const {}
