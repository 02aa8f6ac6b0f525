#pragma once
// One element of an open argument list ("array of const"): the kind the caller passed and its
// value. Text kinds (characters, character pointers and the string types) all keep QString;
// the kind still tells them apart for readers that accept only some of them.

#include "variant/TObject.h"
#include "variant/Variant.h"

#include <QChar>
#include <QString>
#include <vector>

struct TVarRec {
    enum Kind : quint8 {
        vtInteger, vtBoolean, vtChar, vtExtended, vtString, vtPointer, vtPChar, vtObject,
        vtWideChar, vtPWideChar, vtAnsiString, vtCurrency, vtVariant, vtWideString, vtInt64,
        vtUnicodeString
    };

    Kind VType = vtInteger;
    qint64 VInteger = 0;         // vtInteger, vtInt64, vtBoolean (0 or 1), vtCurrency (scaled by 10000)
    long double VExtended = 0;   // vtExtended
    QString VText;               // the text kinds
    Variant VVariant;            // vtVariant
    TObject* VObject = nullptr;  // vtObject
    const void* VPointer = nullptr;  // vtPointer

    TVarRec() = default;
    TVarRec(int v) : VType(vtInteger), VInteger(v) {}
    TVarRec(long long v) : VType(vtInt64), VInteger(v) {}
    TVarRec(bool v) : VType(vtBoolean), VInteger(v ? 1 : 0) {}
    TVarRec(double v) : VType(vtExtended), VExtended(v) {}
    TVarRec(long double v) : VType(vtExtended), VExtended(v) {}
    TVarRec(QChar v) : VType(vtWideChar), VText(v) {}
    TVarRec(const char* utf8) : VType(vtPChar), VText(QString::fromUtf8(utf8)) {}
    TVarRec(const QString& v) : VType(vtUnicodeString), VText(v) {}
    TVarRec(const Variant& v) : VType(vtVariant), VVariant(v) {}
    TVarRec(TObject* v) : VType(vtObject), VObject(v) {}

    // A text of one of the text kinds (vtChar, vtString, vtPChar, vtWideChar, vtPWideChar,
    // vtAnsiString, vtWideString, vtUnicodeString).
    static TVarRec OfText(Kind kind, const QString& text) {
        TVarRec r;
        r.VType = kind;
        r.VText = text;
        return r;
    }
    static TVarRec OfCurrency(qint64 scaled) {
        TVarRec r;
        r.VType = vtCurrency;
        r.VInteger = scaled;
        return r;
    }
    static TVarRec OfPointer(const void* p) {
        TVarRec r;
        r.VType = vtPointer;
        r.VPointer = p;
        return r;
    }
};

using TVarRecs = std::vector<TVarRec>;
