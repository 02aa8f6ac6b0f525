#pragma once
// Parameters for the tests of the stored and wire forms of parameter lists.

#include <corelib/QzParams.h>

// "Name": a text input parameter with every attribute set, Cyrillic where a form must carry it.
inline void AddParamWithEveryAttribute(TQzParams& params) {
    TQzParam* p = params.CreateParamEx(TFieldType::ftString, "Name", "Наименование", "Общие", poFavorities,
                                       TParamType::ptInput);
    p->SetValue(Variant(QStringLiteral("Иванов")));
    p->SetTag(-7);
    p->SetDictID("{DICT-1}");
    p->SetDisplayValue("Иванов И.И.");
    p->SetBindParamName("Other");
    p->SetEditMask("!999;1;_");
}
