/*
 * Holds two replaceable hooks, one that finds a form's event handler and one that creates its
 * scheme. Both start empty and yield null until set. Each setter returns the former hook, so a
 * caller can put it back.
 */
#include "modkit/FormEventHandlerLink.h"
#include "modkit/FormSchemeLink.h"

namespace {

TFormEventHandlerLookup& HandlerLookup() {
    static TFormEventHandlerLookup lookup;
    return lookup;
}

TFormSchemeFactory& SchemeFactory() {
    static TFormSchemeFactory factory;
    return factory;
}

} // namespace

TFormEventHandlerLookup SetFormEventHandlerLookup(TFormEventHandlerLookup lookup) {
    std::swap(HandlerLookup(), lookup);
    return lookup;
}

std::shared_ptr<IFormEventHandlerLink> GetFormEventHandler(QWidget* form) {
    const TFormEventHandlerLookup& lookup = HandlerLookup();
    return form && lookup ? lookup(form) : nullptr;
}

TFormSchemeFactory SetFormSchemeFactory(TFormSchemeFactory factory) {
    std::swap(SchemeFactory(), factory);
    return factory;
}

std::unique_ptr<IFormScheme> CreateFormScheme(QWidget* form) {
    const TFormSchemeFactory& factory = SchemeFactory();
    // A null form is passed on to the factory, whereas GetFormEventHandler answers null by itself.
    return factory ? factory(form) : nullptr;
}
