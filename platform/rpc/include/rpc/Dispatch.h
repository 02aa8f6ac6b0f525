#pragma once
// Late binding between processes: an object answers the numbers (DISPIDs) of its members by
// name and runs a member by number with an argument list. Arguments are held in call order
// (the first argument first); an argument marked by reference is written back after the call.
// A member that fails reports DISP_E_EXCEPTION with the failure's code and text, which the
// caller's side raises again as EOleException.

#include "variant/Exceptions.h"
#include "variant/TObject.h"
#include "variant/Variant.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

using HRESULT = std::int32_t;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_UNEXPECTED = HRESULT(0x8000FFFFu);
inline constexpr HRESULT E_FAIL = HRESULT(0x80004005u);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = HRESULT(0x80020003u);
inline constexpr HRESULT DISP_E_PARAMNOTFOUND = HRESULT(0x80020004u);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = HRESULT(0x80020005u);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = HRESULT(0x80020006u);
inline constexpr HRESULT DISP_E_EXCEPTION = HRESULT(0x80020009u);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = HRESULT(0x8002000Eu);
// A write refused because another holds the object's lock (or nobody, when the writer must).
inline constexpr HRESULT E_LOCK_VIOLATION = HRESULT(0x80070021u);

// Invoke flags.
inline constexpr int DISPATCH_METHOD = 1;
inline constexpr int DISPATCH_PROPERTYGET = 2;
inline constexpr int DISPATCH_PROPERTYPUT = 4;
inline constexpr int DISPATCH_PROPERTYPUTREF = 8;

// The named argument that carries the new value of a property put.
inline constexpr int DISPID_PROPERTYPUT = -3;
inline constexpr int DISPID_UNKNOWN = -1;

// One argument. `refType` is the type the reference was made with: varVariant for a reference
// to a whole variant (any value may come back), else the value's own type, which the value
// written back is converted to.
struct TDispArg {
    Variant value;
    bool byRef = false;
    TVarType refType = varVariant;

    TDispArg() = default;
    TDispArg(Variant v) : value(std::move(v)) {}
    static TDispArg ByRef(Variant v) {
        TDispArg a(std::move(v));
        a.byRef = true;
        return a;
    }
};

struct TDispParams {
    std::vector<TDispArg> args;    // in call order
    std::vector<int> namedDispIds; // DISPIDs of the last arguments, in the same order
};

// What a failed member reports.
struct TExcepInfo {
    HRESULT scode = 0;
    QString description;
};

class IDispatch : public virtual IInterface {
public:
    // One DISPID per name; a name the object does not know gives DISPID_UNKNOWN and the
    // result DISP_E_UNKNOWNNAME.
    virtual HRESULT GetIDsOfNames(const QStringList& names, std::vector<int>& dispIds) = 0;
    // `result` may be null when the caller expects none. On DISP_E_EXCEPTION `excepInfo` holds
    // the failure.
    virtual HRESULT Invoke(int dispId, int flags, TDispParams& params, Variant* result,
                           TExcepInfo& excepInfo) = 0;
};

// A server object that tells its listener whether its client has logged in: until one of the
// objects a client created says so, the client is held to the limits of a stranger (a short
// idle time-out, a small block size). An object whose session the server itself ended (the
// session was dropped for idleness or by the operator) says so; once every such object of an
// HTTP session says so, the HTTP session ends. A socket client stays connected, a stranger again,
// and is sent the reason unasked (DataBlock.h, "ended").
class IRpcLoginState {
public:
    virtual ~IRpcLoginState() = default;
    virtual bool RpcLoggedIn() const = 0;
    virtual bool RpcSessionEnded() const { return false; }
    // Why the server ended the session, in words for its user; empty when it gives none.
    virtual QString RpcSessionEndReason() const { return {}; }
    // For a session that outlives its connections (HTTP): told when the last connection that
    // carried it went (true), and when one carries it again (false). A socket session ends
    // with its connection and is never told.
    virtual void RpcConnectionGone(bool /*gone*/) {}
    // Ends the session from the serving side because its connection is dropped there: its client
    // is told `reason` as for any session the server ended.
    virtual void RpcEndSession(const QString& reason) { (void)reason; }
};

// A failure raised by a member on the other side: its code and text as the member reported them.
class EOleException : public Exception {
public:
    EOleException(const QString& message, HRESULT code) : Exception(message), m_code(code) {}
    HRESULT ErrorCode() const noexcept { return m_code; }
    QString ClassName() const override { return QStringLiteral("EOleException"); }

private:
    HRESULT m_code;
};

// A call that the dispatch refused (unknown name or member, wrong argument count or type).
class EOleSysError : public Exception {
public:
    EOleSysError(const QString& message, HRESULT code) : Exception(message), m_code(code) {}
    HRESULT ErrorCode() const noexcept { return m_code; }
    QString ClassName() const override { return QStringLiteral("EOleSysError"); }

private:
    HRESULT m_code;
};

// Raises for a failed HRESULT: EOleException for DISP_E_EXCEPTION, EOleSysError otherwise.
void OleCheck(HRESULT result, const TExcepInfo& excepInfo, const QString& memberName = {});
// The HRESULT and text that an exception escaping a member turns into.
TExcepInfo ExcepInfoFromException(const std::exception& e);

// Late-bound calls by name on any dispatch: the member's number is asked once per call.
// Arguments marked by reference hold the member's values afterwards.
Variant DispatchCall(IDispatch& target, const QString& name, std::vector<TDispArg>& args,
                     int flags = DISPATCH_METHOD);
Variant DispatchCall(IDispatch& target, const QString& name, std::vector<TDispArg>&& args = {},
                     int flags = DISPATCH_METHOD);
// A call to the member numbered `dispId`, for members of a published interface whose numbers are
// fixed: nothing is asked by name first. `name` names the member in errors.
Variant DispatchInvoke(IDispatch& target, int dispId, const QString& name, std::vector<TDispArg>& args,
                       int flags = DISPATCH_METHOD);
Variant DispatchGet(IDispatch& target, const QString& name);
void DispatchPut(IDispatch& target, const QString& name, const Variant& value);
