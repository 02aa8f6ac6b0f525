/*
 * Gives an exception's text: the platform's own by explicit length, others decoded from what() as
 * UTF-8.
 */
#include "variant/ExceptionText.h"

#include "variant/Exceptions.h"

QString ExceptionText(const std::exception& error) {
    if (const auto* own = dynamic_cast<const Exception*>(&error))
        return QString(own->Message().constData(), own->Message().size());
    return QString::fromUtf8(error.what());
}
