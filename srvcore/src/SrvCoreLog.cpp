/*
 * Defines the log category and describes the exception in hand by rethrowing it and catching it by
 * type.
 */
#include "SrvCoreLog.h"

#include <variant/Exceptions.h>
#include <variant/ExceptionText.h>

#include <exception>

Q_LOGGING_CATEGORY(lcSrvCore, "vorna.srvcore")

QString CaughtErrorText() {
    try {
        // Needs an exception being handled; without one, a bare throw calls std::terminate.
        throw;
    } catch (const Exception& e) {
        return e.Message();
    } catch (const std::exception& e) {
        return ExceptionText(e);
    } catch (...) {
        return QStringLiteral("неизвестная ошибка");
    }
}
