#pragma once
// The console's bars are the shared bars of the widgets library, where the bar items that other
// libraries offer (data state, document buttons) can derive from them.
#include <widgets/BarManager.h>
