#pragma once
// The display formats of a client or server settings file (section "Formats"), in four groups
// (numbers, sums, date, time). A group whose box "Использовать системные установки" is ticked
// writes nothing, so the locale values apply; an unticked group writes all its keys. The page
// fills itself only from a TQzIniFile and writes into any settings object.

#include "catalogui/FrameBaseForm.h"

#include <array>
#include <vector>

class QCheckBox;
class QComboBox;
class QTabWidget;

class TfmFormats : public TFrameBaseForm {
    Q_OBJECT
public:
    // The tabs, in order; each names its group of TQzIniFile::GetDefFormats.
    enum TTab { ftNumbers, ftSums, ftDate, ftTime, ftCount };

    TfmFormats(QWidget* parent, TCustomQzIniFile* settings);

    void Initialize(TCustomQzIniFile* settings) override;
    void Update(TCustomQzIniFile* settings, QStringList* list) override;

    QTabWidget* Tabs() const { return m_tabs; }
    QCheckBox* SystemBox(TTab tab) const { return m_system[tab]; }
    // The picker of a key of section "Formats"; nullptr for another key.
    QComboBox* Picker(const QString& key) const;

private:
    struct TPicker {
        QString Key;
        TTab Tab;
        QComboBox* Combo;
        QString Shown; // the text Initialize showed
    };
    void UpdateEnabled(TTab tab);

    QTabWidget* m_tabs;
    std::array<QCheckBox*, ftCount> m_system{};
    std::array<bool, ftCount> m_systemShown{}; // the boxes as Initialize ticked them
    std::array<std::vector<QWidget*>, ftCount> m_groupControls;
    std::vector<TPicker> m_pickers;
};
