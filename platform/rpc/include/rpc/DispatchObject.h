#pragma once
// A dispatch object built from a table of members: each member has a DISPID, a name (found
// without regard to case) and a handler. Handlers see the arguments in call order and may
// assign to those passed by reference; an exception leaving a handler becomes the member's
// DISP_E_EXCEPTION with the exception's text.

#include "rpc/Dispatch.h"

#include <variant/MemberContract.h>

#include <QHash>
#include <QString>
#include <functional>
#include <map>

// The arguments of one call as a handler sees them.
class TDispCall {
public:
    TDispCall(TDispParams& params, int flags) : m_params(params), m_flags(flags) {}

    int Flags() const noexcept { return m_flags; }
    int Count() const noexcept { return int(m_params.args.size()); }
    bool IsByRef(int index) const { return At(index).byRef; }
    // The argument at `index` (call order); assignments to a by-reference argument travel back.
    Variant& operator[](int index) { return At(index).value; }
    const Variant& operator[](int index) const { return At(index).value; }
    // The argument, or `def` when the call has fewer arguments or the argument was omitted.
    Variant ArgOr(int index, const Variant& def) const;

private:
    TDispArg& At(int index) const;

    TDispParams& m_params;
    int m_flags;
};

using TDispHandler = std::function<Variant(TDispCall&)>;

class TDispatchObject : public IDispatch {
public:
    // A method taking between minArgs and maxArgs arguments (maxArgs -1: no upper limit).
    void AddMethod(int dispId, const QString& name, TDispHandler handler, int minArgs = 0, int maxArgs = -1);
    // A property; a put receives the new value as its last argument. Either handler may be
    // empty (a read-only or write-only property).
    void AddProperty(int dispId, const QString& name, TDispHandler getter, TDispHandler setter = {});
    // A member as its interface contract declares it (a read-only property, or a method taking
    // exactly the contract's arguments).
    template <class Member> void AddMember(TDispHandler handler) {
        if constexpr (Member::Kind == TMemberKind::Property)
            AddProperty(Member::DispId, Member::Name(), std::move(handler));
        else
            AddMethod(Member::DispId, Member::Name(), std::move(handler), Member::ArgCount, Member::ArgCount);
    }
    // Every member, as (DISPID, name), in DISPID order.
    std::vector<std::pair<int, QString>> Members() const;

    HRESULT GetIDsOfNames(const QStringList& names, std::vector<int>& dispIds) override;
    HRESULT Invoke(int dispId, int flags, TDispParams& params, Variant* result,
                   TExcepInfo& excepInfo) override;

private:
    struct Member {
        QString name;
        TDispHandler method;
        TDispHandler getter;
        TDispHandler setter;
        int minArgs = 0;
        int maxArgs = -1;
    };
    Member& Add(int dispId, const QString& name);

    std::map<int, Member> m_members;
    QHash<QString, int> m_byName; // lower-case name -> DISPID
};
