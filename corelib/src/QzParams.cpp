/*
 * Adds dictionary, display, grouping and editing data to dataset parameters, and wraps a list of
 * them in a component. The list creates its items as TQzParam, and its typed accessors check that
 * class on the way out, raising EConvertError for anything else. Operations that need nothing
 * beyond the base class use the base accessor and skip the check. The component owns one list,
 * which can be assigned from another component or list, or exchanged as a packed Variant.
 */
#include "corelib/QzParams.h"

#include <typeinfo>

namespace {

[[noreturn]] void AssignError(const QString& sourceClass, const QString& targetClass) {
    throw EConvertError(QStringLiteral("Cannot assign a %1 to a %2").arg(sourceClass, targetClass));
}

// `param` must not be null: the failing path asks it for its class name. FindParam therefore tests
// for null before calling this.
TQzParam* AsQzParam(TParam* param) {
    if (auto* p = dynamic_cast<TQzParam*>(param)) return p;
    AssignError(param->ClassName(), QStringLiteral("TQzParam"));
}

} // namespace

// ---- TQzParam --------------------------------------------------------------------------------

void TQzParam::Assign(const TParam& source) {
    TParam::Assign(source);
    if (&source == this) return;
    // The exact class is tried first: copying a catalog's parameters, a cast through the class
    // hierarchy would cost as much as the copy itself.
    const auto* s = typeid(source) == typeid(TQzParam) ? static_cast<const TQzParam*>(&source)
                                                       : dynamic_cast<const TQzParam*>(&source);
    // A source that is a plain TParam has none of these fields, so the ones here keep their former
    // values.
    if (s) {
        m_dictID = s->m_dictID;
        m_displayName = s->m_displayName;
        m_groupName = s->m_groupName;
        m_options = s->m_options;
        m_tag = s->m_tag;
        m_displayValue = s->m_displayValue;
        m_bindParamName = s->m_bindParamName;
        m_editMask = s->m_editMask;
    }
}

// Null when the parameter stands in no collection or in one of another class.
TQzParams* TQzParam::Get_Owner() const { return dynamic_cast<TQzParams*>(Collection()); }

QString TQzParam::DisplayName() const { return m_displayName.isEmpty() ? Name() : m_displayName; }

TGUID TQzParam::AsGuid() const {
    const QString text = AsString();
    // Empty text means no GUID and is answered here, without being passed to the parser.
    return text.isEmpty() ? GUID_NULL : StringToGUID(text);
}

void TQzParam::SetAsGuid(const TGUID& value) { SetValue(Variant(GUIDToString(value))); }

// ---- TQzParams -------------------------------------------------------------------------------

std::unique_ptr<TParam> TQzParams::CreateItem() { return std::make_unique<TQzParam>(); }

TQzParam* TQzParams::Items(int index) const { return AsQzParam(TParams::Items(index)); }

void TQzParams::SetItem(int index, const TParam& value) { Items(index)->Assign(value); }

// Collects the distinct group names in order of first appearance, ignoring case: "Main", "main",
// "Extra" gives "Main", "Extra". Parameters without a group contribute an empty name.
void TQzParams::GetGroups(QStringList* strings) const {
    if (!strings) return;
    strings->clear();
    for (int i = 0; i < Count(); ++i) {
        const QString& group = Items(i)->GroupName();
        if (!strings->contains(group, Qt::CaseInsensitive)) strings->append(group);
    }
}

TQzParam* TQzParams::CreateParamEx(TFieldType fieldType, const QString& name, const QString& displayName,
                                   const QString& groupName, TQzParamOptions options, TParamType paramType) {
    // The checked cast holds because the list's CreateItem makes TQzParam objects.
    TQzParam* p = AsQzParam(CreateParam(fieldType, name, paramType));
    p->SetDisplayName(displayName);
    p->SetGroupName(groupName);
    p->SetOptions(options);
    return p;
}

void TQzParams::ClearValues() {
    for (int i = 0; i < Count(); ++i) TParams::Items(i)->Clear();
}

// Sets each parameter whose name matches, not just the first, and does nothing when none does.
void TQzParams::SetParamValue(const QString& name, const Variant& value) {
    for (int i = 0; i < Count(); ++i) {
        TParam* p = TParams::Items(i);
        if (p->Name().compare(name, Qt::CaseInsensitive) == 0) p->SetValue(value);
    }
}

// Returns null for an unknown name, but raises an error if the parameter found is not a TQzParam.
TQzParam* TQzParams::FindParam(const QString& name) const {
    TParam* p = TParams::FindParam(name);
    return p ? AsQzParam(p) : nullptr;
}

TQzParam* TQzParams::ParamByName(const QString& name) const { return AsQzParam(TParams::ParamByName(name)); }

// ---- TCustomQzVParams ------------------------------------------------------------------------

TCustomQzVParams::TCustomQzVParams() : m_params(std::make_unique<TQzParams>(this)) {}

TCustomQzVParams::~TCustomQzVParams() = default;

Variant TCustomQzVParams::OleParams() const { return PackageParams(*m_params, AllParamTypes); }

void TCustomQzVParams::SetOleParams(const Variant& value) { UnpackParams(value, *m_params); }

// Accepts either a component of this kind or a bare parameter list; in both cases the contents are
// copied into the list already owned, so pointers to that list stay valid.
void TCustomQzVParams::Assign(const TObject& source) {
    if (const auto* component = dynamic_cast<const TCustomQzVParams*>(&source))
        m_params->Assign(*component->Params());
    else if (const auto* list = dynamic_cast<const TParams*>(&source))
        m_params->Assign(*list);
    else
        AssignError(source.ClassName(), ClassName());
}
