#pragma once
// Names of the components the business tree dialog creates: a prefix ("cds", "ado", "spr",
// "cbr", "bdt") and the node's name in Latin letters (Cyrillic letters by a fixed row, a blank as
// "_", any other character as "X"; a digit in the first place as "_"), then, while the form
// holds that name, the trailing number raised by one or "2" appended:
// "Заказы" → cdsZakazy, cdsZakazy2, cdsZakazy3.

#include <QString>
#include <functional>

// `taken` tells whether the form holds a component of that name.
QString CreateComponentName(const QString& prefix, const QString& nodeName,
                            const std::function<bool(const QString&)>& taken);
