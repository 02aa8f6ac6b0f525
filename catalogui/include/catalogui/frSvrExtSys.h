#pragma once
// The component modules of the application server (section "MAIN" of a TServerHostIni): the
// module files of the security store, the catalog store, messages, number generators and the
// libraries of dynamic business modules (a comma-separated list).

#include "catalogui/FrameBaseForm.h"

#include <array>

class QLineEdit;
class QToolButton;

class TfmSvrExtSystem : public TFrameBaseForm {
    Q_OBJECT
public:
    enum TField { efSecurity, efContents, efMessenger, efNumerators, efProviders, efCount };

    TfmSvrExtSystem(QWidget* parent, TCustomQzIniFile* settings);

    void Initialize(TCustomQzIniFile* settings) override;
    void Update(TCustomQzIniFile* settings, QStringList* list) override;

    QLineEdit* Edit(TField field) const { return m_edits[field]; }
    QToolButton* Button(TField field) const { return m_buttons[field]; }

private:
    void ChooseFile(TField field);

    std::array<QLineEdit*, efCount> m_edits{};
    std::array<QToolButton*, efCount> m_buttons{};
};
