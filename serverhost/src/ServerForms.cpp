/*
 * Builds the close button of the server's small windows, owned by the form it closes.
 */
#include "ServerForms.h"

#include <coreui/ModalResults.h>
#include <coreui/QzButton.h>

TQzButton* NewCloseButton(QWidget* form) {
    auto* button = new TQzButton(form);
    button->setText(QStringLiteral("Закрыть"));
    button->SetModalResult(mrCancel);
    button->SetCancel(true);
    button->SetDefault(true);
    return button;
}
