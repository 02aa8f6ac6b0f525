/*
 * Calls members of an IDispatch object by name or id and translates failures between result codes
 * and exceptions. DispatchCall asks the target for the id and passes it to DispatchInvoke, which
 * packs the arguments, makes the call and hands them back. OleCheck throws for a failed code on
 * the calling side, while ExcepInfoFromException turns a caught exception into the record that
 * travels back.
 */
#include "rpc/Dispatch.h"

#include <variant/ExceptionText.h>

namespace {

QString SysErrorText(HRESULT code, const QString& member) {
    QString text;
    switch (code) {
    case DISP_E_UNKNOWNNAME:
        text = QStringLiteral("Неизвестное имя");
        break;
    case DISP_E_MEMBERNOTFOUND:
        text = QStringLiteral("Метод или свойство не найдены");
        break;
    case DISP_E_BADPARAMCOUNT:
        text = QStringLiteral("Неверное число параметров");
        break;
    case DISP_E_TYPEMISMATCH:
        text = QStringLiteral("Несовпадение типов параметров");
        break;
    case DISP_E_PARAMNOTFOUND:
        text = QStringLiteral("Параметр не найден");
        break;
    default:
        text = QStringLiteral("Ошибка вызова объекта");
        break;
    }
    // The cast keeps a negative code from printing with a minus sign: DISP_E_MEMBERNOTFOUND comes
    // out as (80020003).
    text += QStringLiteral(" (%1)").arg(quint32(code), 8, 16, QLatin1Char('0')).toUpper();
    if (!member.isEmpty()) text = QStringLiteral("%1: %2").arg(member, text);
    return text;
}

} // namespace

void OleCheck(HRESULT result, const TExcepInfo& excepInfo, const QString& memberName) {
    // Success is any code that is not negative, so S_FALSE passes as well as S_OK.
    if (result >= 0) return;
    // With this code the member itself failed and excepInfo holds its text and code; for other
    // failures the text is made from the code and the member's name.
    if (result == DISP_E_EXCEPTION) throw EOleException(excepInfo.description, excepInfo.scode);
    throw EOleSysError(SysErrorText(result, memberName), result);
}

TExcepInfo ExcepInfoFromException(const std::exception& e) {
    TExcepInfo info;
    // The two OLE types come first because they carry a code worth keeping; the later branches can
    // only report E_UNEXPECTED.
    if (const auto* ole = dynamic_cast<const EOleException*>(&e)) {
        info.scode = ole->ErrorCode();
        info.description = ole->Message();
    } else if (const auto* sys = dynamic_cast<const EOleSysError*>(&e)) {
        info.scode = sys->ErrorCode();
        info.description = sys->Message();
    } else if (const auto* ex = dynamic_cast<const Exception*>(&e)) {
        info.scode = E_UNEXPECTED;
        info.description = ex->Message();
    } else {
        info.scode = E_UNEXPECTED;
        info.description = ExceptionText(e);
    }
    return info;
}

Variant DispatchCall(IDispatch& target, const QString& name, std::vector<TDispArg>& args, int flags) {
    std::vector<int> ids;
    TExcepInfo info;
    OleCheck(target.GetIDsOfNames({name}, ids), info, name);
    // at() throws if the target reported success but gave no id.
    return DispatchInvoke(target, ids.at(0), name, args, flags);
}

Variant DispatchInvoke(IDispatch& target, int dispId, const QString& name, std::vector<TDispArg>& args,
                       int flags) {
    TExcepInfo info;
    TDispParams params;
    params.args = std::move(args);
    // A property put marks its new value with this named id.
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) params.namedDispIds = {DISPID_PROPERTYPUT};
    Variant result;
    const HRESULT hr = target.Invoke(dispId, flags, params, &result, info);
    // Must stand before OleCheck, which may throw: the caller then has its arguments back, with
    // what was written to the by-reference ones, even after a failed call.
    args = std::move(params.args);
    OleCheck(hr, info, name);
    return result;
}

Variant DispatchCall(IDispatch& target, const QString& name, std::vector<TDispArg>&& args, int flags) {
    // A named rvalue reference is an lvalue, so this picks the overload above and does not call
    // itself. Values written to by-reference arguments are lost with the temporary.
    return DispatchCall(target, name, args, flags);
}

Variant DispatchGet(IDispatch& target, const QString& name) {
    return DispatchCall(target, name, {}, DISPATCH_PROPERTYGET);
}

void DispatchPut(IDispatch& target, const QString& name, const Variant& value) {
    DispatchCall(target, name, {TDispArg(value)}, DISPATCH_PROPERTYPUT);
}
