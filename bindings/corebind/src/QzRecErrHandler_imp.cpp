// Import unit of the reconcile error handler.

#include "ImportUnits.h"
#include <bindings/ObjectHandles.h>

#include <coreui/QzRecErrHandler.h>

#include <dataset/DataSet.h>

#include <memory>

// Registers the handler class and its one method for scripts, then publishes the two message texts
// as constants.
void Register_QzRecErrHandler_imp(TBindingUnit& u) {
    const QString cls = QStringLiteral("TReconcileErrorHandler");
    AddHandleClass(cls);
    // The refused row's error reaches a script as its message text.
    u.NamedClass(cls, QStringLiteral("TCustomQzModalDialog"))
        .Method(
            QStringLiteral("HandleReconcileError"),
            [](TObject& self, TScriptArgs& a) {
                auto* dataSet = ArgObjectOrNil<TDataSet>(a, 0, QStringLiteral("TDataSet"));
                // The ordinal is checked before the cast to TUpdateKind: 0, 1 and 2 pass, while -1
                // or 3 raises EConvertError and the handler is not called.
                const int kind = a[1].ToInt();
                if (kind < 0 || kind > 2)
                    throw EConvertError(QStringLiteral("Неверный вид изменения: %1").arg(kind));
                // The error object lives on this stack frame and is passed by address, so the
                // pointer is valid only during the call.
                EReconcileError error(a[2].ToString(), QString(), 0, 0);
                // HandleObject is reached only for a real object; a missing or empty fourth
                // argument means no owner.
                QObject* owner = HasArg(a, 3) && a[3].ToObject() ? &HandleObject(a[3]) : nullptr;
                const TReconcileAction action = HandleSelf<TReconcileErrorHandler>(self).HandleReconcileError(
                    dataSet, TUpdateKind(kind), &error, owner);
                return Variant(int(action));
            },
            3, 4);
    u.Const(QStringLiteral("RSRecDeleteAnotherUser"), Text(RSRecDeleteAnotherUser));
    u.Const(QStringLiteral("RSRecInsertKeyViolate"), Text(RSRecInsertKeyViolate));
}
