/*
 * Presents the published properties of a class, without its method-typed ones, as an indexed list
 * whose values can be read and written on an instance. An index is a position in m_props and is
 * not checked. Get and Set go through Reach, which lets an optional function lead from the given
 * instance to the object that really bears the properties.
 */
#include "srvcore/ClassTableSource.h"

TClassTableSource::TClassTableSource(const TClassInfo& info, TReach reach) : m_reach(std::move(reach)) {
    for (const TPropInfo* prop : info.Properties())
        if (prop->Kind() != TTypeKind::tkMethod) m_props.push_back(prop);
}

int TClassTableSource::Count() const {
    return int(m_props.size());
}

QString TClassTableSource::Name(int index) const {
    return m_props[size_t(index)]->Name;
}

bool TClassTableSource::IsSet(int index) const {
    return m_props[size_t(index)]->Kind() == TTypeKind::tkSet;
}

bool TClassTableSource::IsReadOnly(int index) const {
    return !m_props[size_t(index)]->Set;
}

void TClassTableSource::Reach(TObject& instance, const TUse& use) const {
    if (m_reach)
        m_reach(instance, use);
    else
        use(instance);
}

Variant TClassTableSource::Get(const TObject& instance, int index) const {
    // Filled by the callback through a reference, so m_reach must call it before returning; if it
    // never does, the result is an empty Variant.
    Variant value;
    // Reading changes nothing; the reach takes a writable object for the setters' sake.
    Reach(const_cast<TObject&>(instance),
          [&](TObject& described) { value = GetPropValue(described, *m_props[size_t(index)]); });
    return value;
}

void TClassTableSource::Set(TObject& instance, int index, const Variant& value) const {
    Reach(instance, [&](TObject& described) { SetPropValue(described, *m_props[size_t(index)], value); });
}
