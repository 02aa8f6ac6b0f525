#pragma once
// Base of the dialog forms the modal dialog components build.

#include "coreui/Forms.h"

class TQzBaseDialog : public TForm {
    Q_OBJECT
public:
    explicit TQzBaseDialog(QWidget* owner = nullptr) : TForm(owner) {}

    // Shows the message.
    virtual void SetText(const QString& text) = 0;
    // Sizes the form to its contents.
    virtual void PrepareSize() = 0;

    // Runs once the form is fully built, before anything else uses it: what the form's own
    // virtual operations must build goes here, not into a constructor.
    virtual void AfterConstruction() {}
};

// A form class: builds a form of that class owned by `owner`.
using TQzDialogFormClass = TQzBaseDialog* (*)(QWidget* owner);

template <class TFormClass> TQzBaseDialog* QzCreateDialogForm(QWidget* owner) {
    auto* form = new TFormClass(owner);
    form->AfterConstruction();
    return form;
}
