#pragma once
// Values of a form stream as script values and back, shared by the form loader and the designer.

#include "designer/FormStream.h"

#include <variant/TObject.h>
#include <variant/Variant.h>

#include <QLoggingCategory>
#include <functional>
#include <optional>

Q_DECLARE_LOGGING_CATEGORY(lcDesigner)

namespace designer {

// The script value of a stored value. Identifiers name an object of the form (`findObject`), a
// registered constant, or True, False, nil and Null; anything else raises EConvertError (an
// identifier is never evaluated as script code).
Variant ToVariant(const TFormValue& value, const std::function<TObject*(const QString&)>& findObject);
// The stored value of a script value (an array of texts as a list); nothing for one that is
// stored otherwise (an object, a set).
std::optional<TFormValue> FromVariant(const Variant& value);

} // namespace designer
