#pragma once
// A modal form that lays the user's property scheme (SetComponentScheme, clientkit QzScheme.h)
// over itself the first time it is shown. A scheme that cannot be applied leaves the form in its
// own look and is written to the log.

#include <coreui/Forms.h>

class TQzSchemeForm : public TForm {
    Q_OBJECT
public:
    using TForm::TForm;

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool m_schemed = false;
};
