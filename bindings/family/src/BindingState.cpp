/*
 * Empties the three stores: handles first, then GUID records, held objects last.
 */
#include "bindings/GuidRecords.h"
#include "bindings/HeldObjects.h"
#include "bindings/ObjectHandles.h"
#include "bindings/ScriptBinding.h"

void ReleaseBindingState() {
    ReleaseHandles();
    ReleaseGuidRecords();
    ReleaseHeldObjects();
}
