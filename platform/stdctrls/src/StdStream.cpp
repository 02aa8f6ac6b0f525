// Live objects of script forms written back as a form stream.

#include "stdctrls/StdStream.h"
#include "StdClasses.h"
#include "StdMembers.h"

#include <script/ScriptDesign.h>
#include <script/ScriptValues.h>

#include <algorithm>
#include <optional>

namespace {

using namespace stdctrls;
using TKind = TFormValue::TKind;

// Equality by content, exact for floating numbers too. The fields are compared whatever the kind,
// and names in order, so two sets with the same members in another order count as different. The
// item counts are compared first, which keeps b.items[i] in range below.
bool Same(const TFormValue& a, const TFormValue& b) {
    if (a.kind != b.kind || a.integer != b.integer || a.number != b.number || a.text != b.text ||
        a.names != b.names || a.bytes != b.bytes || a.items.size() != b.items.size())
        return false;
    for (size_t i = 0; i < a.items.size(); ++i)
        if (!Same(a.items[i], b.items[i])) return false;
    return true;
}

// The stored form of a plain value; nothing for a value a form does not keep.
std::optional<TFormValue> Plain(const Variant& value) {
    // Asked before the general array case, so that bytes stay one binary value and do not become a
    // list of numbers.
    if (value.IsByteArray()) return FormBinary(value.Bytes());
    switch (value.VarType()) {
    case varEmpty:
        return FormIdent(QStringLiteral("nil"));
    case varNull:
        return FormIdent(QStringLiteral("Null"));
    case varBoolean:
        return FormIdent(value.ToBool() ? QStringLiteral("True") : QStringLiteral("False"));
    case varOleStr:
    case varString:
        return FormString(value.ToString());
    case varSingle:
    case varDouble: {
        TFormValue v;
        v.kind = TKind::Float;
        v.number = value.ToDouble();
        return v;
    }
    default:
        break;
    }
    if (value.IsArray()) {
        TFormValue list;
        list.kind = TKind::List;
        // Both bounds belong to the array: 0 and 2 give three items, and a high bound below the
        // low one gives an empty list. One element that cannot be stored drops the whole array, as
        // skipping it would shift those after it.
        for (int i = value.LowBound(); i <= value.HighBound(); ++i) {
            const auto item = Plain(value.GetElement(i));
            if (!item) return std::nullopt;
            list.items.push_back(*item);
        }
        return list;
    }
    if (value.IsOrdinal()) return FormInteger(value.ToInt64());
    return std::nullopt;
}

// The stored form of a property's value, by the property's type: enumerations, sets and colours
// by their names.
std::optional<TFormValue> Stored(const Variant& value, const QString& type) {
    if (const QStringList names = EnumNames(type); !names.isEmpty() && value.IsOrdinal()) {
        const int i = value.ToInt();
        // An ordinal outside the names is not an error; it falls through to the cases below. With
        // three names, 2 is written by its name and 3 as a number.
        if (i >= 0 && i < names.size()) return FormIdent(names[i]);
    }
    if (const QStringList names = SetNames(type); !names.isEmpty()) {
        TFormValue set;
        set.kind = TKind::Set;
        // Bit i stands for names[i]: bits 5 (binary 101) give the first and the third name.
        const quint64 bits = ScriptSetToBits(value);
        for (int i = 0; i < names.size(); ++i)
            if (bits & (quint64(1) << i)) set.names << names[i];
        return set;
    }
    if (type == QLatin1String("TColor") && value.IsOrdinal())
        if (const QString name = ColorName(value.ToInt()); !name.isEmpty()) return FormIdent(name);
    return Plain(value);
}

QString NameOf(TObject* object) {
    auto* q = dynamic_cast<QObject*>(object);
    return q ? q->objectName() : QString();
}

// Appends to out the properties that differ from fresh; without fresh, every one that can be
// stored. An owned object recurses with its property added to the prefix, so Style inside Font
// lands in the same flat list as Font.Style.
void WriteProperties(TObject& object, TObject* fresh, const QString& prefix,
                     std::vector<TFormProperty>& out) {
    const auto cls = FindDesignClass(DesignClassOf(object));
    if (!cls) return;
    for (const auto& [property, type] : cls->propertyTypes) {
        const Variant value = GetDesignProperty(object, property);
        const Variant initial = fresh ? GetDesignProperty(*fresh, property) : Variant();
        if (TObject* held = value.ToObject()) {
            const auto heldClass = FindDesignClass(DesignClassOf(*held));
            if (heldClass && !heldClass->create) {
                // An object the control owns (its font, its lines): its properties one by one.
                WriteProperties(*held, initial.ToObject(), prefix + property + u'.', out);
            } else if (const QString name = NameOf(held); !name.isEmpty()) {
                out.push_back({prefix + property, FormIdent(name)}); // another object of the form
            }
            // A reference to an object without a name is dropped here, since the name is all that
            // would be stored of it.
            continue;
        }
        const auto stored = Stored(value, type);
        if (!stored) continue;
        if (fresh) {
            const auto start = Stored(initial, type);
            if (start && Same(*start, *stored)) continue;
        }
        out.push_back({prefix + property, *stored});
    }
}

std::vector<TObject*> ChildrenOf(TObject& object) {
    std::vector<TObject*> children;
    // Pages are taken by index from the control, which keeps them in page order.
    if (auto* pages = dynamic_cast<TPageControl*>(&object)) {
        for (int i = 0; i < pages->count(); ++i)
            if (TTabSheet* page = pages->Page(i)) children.push_back(page);
        return children;
    }
    auto* control = dynamic_cast<TControl*>(&object);
    if (!control) return children;
    for (QObject* child : control->ChildHost().children()) {
        auto* held = dynamic_cast<TObject*>(child);
        if (!held || DesignClassOf(*held).isEmpty()) continue;
        const auto cls = FindDesignClass(DesignClassOf(*held));
        if (cls && cls->create) children.push_back(held);
    }
    return children;
}

} // namespace

TFormObject StreamScriptObject(TObject& root, const QString& name) {
    TFormObject out;
    out.className = DesignClassOf(root);
    out.name = name;
    const auto cls = FindDesignClass(out.className);
    // A new object of the same class gives the starting values to compare with. It has no parent
    // to delete it, so it is deleted below both after a normal run and when reading a property
    // throws.
    TDesignInstance fresh = cls && cls->create ? cls->create(nullptr) : TDesignInstance{};
    try {
        WriteProperties(root, fresh.object, QString(), out.properties);
    } catch (...) {
        if (fresh.widget)
            delete fresh.widget;
        else
            delete fresh.object;
        throw;
    }
    if (fresh.widget)
        delete fresh.widget;
    else
        delete fresh.object;
    std::vector<TDesignMember> members = DesignMembers(out.className);
    // Sorted by name, so the order of events in the stream does not depend on the order in which
    // the members are listed.
    std::sort(members.begin(), members.end(),
              [](const TDesignMember& a, const TDesignMember& b) { return a.name < b.name; });
    for (const TDesignMember& member : members) {
        if (!member.event) continue;
        // An event reads as the name of its handler routine; empty text means that none is bound.
        const QString routine = GetDesignProperty(root, member.name).ToString();
        if (!routine.isEmpty()) out.properties.push_back({member.name, FormIdent(routine)});
    }
    for (TObject* child : ChildrenOf(root))
        out.children.push_back(StreamScriptObject(*child, NameOf(child)));
    return out;
}
