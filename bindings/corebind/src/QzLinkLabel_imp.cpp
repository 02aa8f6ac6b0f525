// Import unit of the link label. The label is a component of the platform's widget set: scripts
// reach it through the widget classes, and this unit adds no names of its own.

#include "ImportUnits.h"

void Register_QzLinkLabel_imp(TBindingUnit&) {}
