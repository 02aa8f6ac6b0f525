/*
 * Lets an object answer calls by name and id from a table of handlers, filled by AddMethod and
 * AddProperty. GetIDsOfNames turns names into ids, and Invoke finds the member by its id, picks
 * the method, getter or setter by the flags and runs it on a TDispCall over the caller's own
 * arguments. Standard exceptions from a handler do not leave Invoke but become a result code, with
 * details in excepInfo where there are some.
 */
#include "rpc/DispatchObject.h"

Variant TDispCall::ArgOr(int index, const Variant& def) const {
    if (index < 0 || index >= Count()) return def;
    const Variant& v = m_params.args[std::size_t(index)].value;
    // An argument the caller skipped arrives as this error value, and gets the default just like
    // one past the end.
    return v.IsError() && v.ErrorCode() == VAR_PARAM_NOT_FOUND ? def : v;
}

TDispArg& TDispCall::At(int index) const {
    // Thrown inside a handler, this error reaches the caller as the plain code
    // DISP_E_BADPARAMCOUNT, because Invoke catches it.
    if (index < 0 || index >= Count())
        throw EOleSysError(QStringLiteral("Неверное число параметров"), DISP_E_BADPARAMCOUNT);
    return m_params.args[std::size_t(index)];
}

TDispatchObject::Member& TDispatchObject::Add(int dispId, const QString& name) {
    // An id already present keeps its entry, so a second call adds to it. Members then lists the
    // newer name, while the older one still resolves through m_byName.
    Member& m = m_members[dispId];
    m.name = name;
    m_byName.insert(name.toLower(), dispId);
    return m;
}

std::vector<std::pair<int, QString>> TDispatchObject::Members() const {
    std::vector<std::pair<int, QString>> members;
    members.reserve(m_members.size());
    for (const auto& [dispId, member] : m_members)
        members.emplace_back(dispId, member.name);
    return members;
}

void TDispatchObject::AddMethod(int dispId, const QString& name, TDispHandler handler, int minArgs,
                                int maxArgs) {
    Member& m = Add(dispId, name);
    m.method = std::move(handler);
    m.minArgs = minArgs;
    m.maxArgs = maxArgs;
}

void TDispatchObject::AddProperty(int dispId, const QString& name, TDispHandler getter, TDispHandler setter) {
    Member& m = Add(dispId, name);
    m.getter = std::move(getter);
    m.setter = std::move(setter);
}

HRESULT TDispatchObject::GetIDsOfNames(const QStringList& names, std::vector<int>& dispIds) {
    dispIds.clear();
    HRESULT hr = S_OK;
    for (const QString& name : names) {
        const auto it = m_byName.constFind(name.toLower());
        if (it == m_byName.constEnd()) {
            // Each name gets its place in dispIds, known or not, so that the positions match: for
            // a known, an unknown and a known name the middle slot holds DISPID_UNKNOWN and the
            // whole call reports failure.
            dispIds.push_back(DISPID_UNKNOWN);
            hr = DISP_E_UNKNOWNNAME;
        } else {
            dispIds.push_back(*it);
        }
    }
    return hr;
}

HRESULT TDispatchObject::Invoke(int dispId, int flags, TDispParams& params, Variant* result,
                                TExcepInfo& excepInfo) {
    const auto it = m_members.find(dispId);
    if (it == m_members.end()) return DISP_E_MEMBERNOTFOUND;
    const Member& m = it->second;
    // Either put flag sends the call to the setter, whatever other flags come with it.
    const bool put = flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF);
    // Named arguments are understood only as the value of a property put.
    for (int named : params.namedDispIds)
        if (!put || named != DISPID_PROPERTYPUT) return DISP_E_PARAMNOTFOUND;
    const TDispHandler* handler = nullptr;
    if (put) {
        handler = m.setter ? &m.setter : nullptr;
        if (handler && params.args.empty()) return DISP_E_BADPARAMCOUNT;
    } else if (m.method && (flags & DISPATCH_METHOD)) {
        handler = &m.method;
        const int n = int(params.args.size());
        // A negative maxArgs means no upper limit: with minArgs 1 and maxArgs -1, one or fifty
        // arguments pass and none does not.
        if (n < m.minArgs || (m.maxArgs >= 0 && n > m.maxArgs)) return DISP_E_BADPARAMCOUNT;
    } else if (m.getter && (flags & DISPATCH_PROPERTYGET)) {
        // Reached with both the method and the get flag set only if the member has no method, so a
        // method goes before a getter.
        handler = &m.getter;
    } else if (m.method && (flags & DISPATCH_PROPERTYGET)) {
        handler = &m.method; // a method without arguments reads like a property
    }
    if (!handler) return DISP_E_MEMBERNOTFOUND;
    try {
        TDispCall call(params, flags);
        Variant value = (*handler)(call);
        // A reference to a typed value holds only that type.
        for (TDispArg& a : params.args)
            if (a.byRef && a.refType != varVariant && a.value.VarType() != a.refType)
                a.value = a.value.AsType(a.refType);
        // Stored after the by-reference values were converted, so a conversion that throws leaves
        // the caller's result as it was.
        if (result) *result = std::move(value);
        return S_OK;
    } catch (const EOleSysError& e) {
        // Only the code goes back; the text stays behind, and OleCheck makes its own from the
        // code.
        return e.ErrorCode();
    } catch (const std::exception& e) {
        excepInfo = ExcepInfoFromException(e);
        return DISP_E_EXCEPTION;
    }
}
