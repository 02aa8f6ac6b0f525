#include "modkit/FormEventHandlerLink.h"

namespace {

TFormEventHandlerLookup& HandlerLookup() {
    static TFormEventHandlerLookup lookup;
    return lookup;
}

} // namespace

TFormEventHandlerLookup SetFormEventHandlerLookup(TFormEventHandlerLookup lookup) {
    std::swap(HandlerLookup(), lookup);
    return lookup;
}

std::shared_ptr<IFormEventHandlerLink> FindFormEventHandler(QWidget* form) {
    const TFormEventHandlerLookup& lookup = HandlerLookup();
    return form && lookup ? lookup(form) : nullptr;
}
