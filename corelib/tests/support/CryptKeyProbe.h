#pragma once
// Lets a test read back the key that a test business-module container was given.

#include <variant/Guid.h>
#include <variant/TObject.h>

class ICryptKeyProbe : public virtual IInterface {
public:
    static constexpr TGUID IID = TGUID::Parse("{AE01216A-3472-49E9-B98E-69E144BFF17C}");

    virtual TGUID CryptKey() = 0;
};
