/*
 * Applies the component scheme on the form's first show only; a thrown Exception is logged and not
 * retried.
 */
#include "ctrlkit/QzSchemeForm.h"

#include <clientkit/QzScheme.h>

#include <variant/Exceptions.h>

void TQzSchemeForm::showEvent(QShowEvent* event) {
    TForm::showEvent(event);
    if (m_schemed) return;
    m_schemed = true;
    try {
        SetComponentScheme(this);
    } catch (const Exception& e) {
        qWarning("%s: %s", qUtf8Printable(objectName()), qUtf8Printable(e.Message()));
    }
}
