/*
 * Edits the formats of numbers, sums, dates and times on four tabs, each with a check box for the
 * system's settings and combo boxes built from PickerDefs. Initialize fills the controls and
 * records what it showed in m_systemShown and in each picker's Shown. Update compares the controls
 * with that record, writes or deletes only what differs and renews the record. m_pickers must keep
 * the order of PickerDefs, because Initialize pairs the two by index.
 */
#include "catalogui/frFormats.h"

#include <variant/SysUtils.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

const QString Section = QStringLiteral("Formats");

// Groups of TQzIniFile::GetDefFormats, by tab.
constexpr std::array<int, TfmFormats::ftCount> TabGroups = {1, 0, 2, 3};
// Indexed by TTab, as are m_system, m_systemShown and m_groupControls, so the order must match the
// enum.
const std::array<QString, TfmFormats::ftCount> TabCaptions = {
    QStringLiteral("Числа"), QStringLiteral("Суммы"), QStringLiteral("Дата"), QStringLiteral("Время")};

// One row describes one combo box: its ini key, its tab, its label and the suggested values. Since
// the boxes are editable, Items does not limit what may be entered.
struct TPickerDef {
    const char* Key;
    TfmFormats::TTab Tab;
    QString Caption;
    QStringList Items;
    // The process's current value, shown when the file has none.
    QString (*Current)(const TFormatSettings&);
};

const std::vector<TPickerDef>& PickerDefs() {
    // Built once. A new row needs no other code: the constructor makes its control, and Initialize
    // and Update handle its key.
    static const std::vector<TPickerDef> defs = {
        {"DecimalSeparator",
         TfmFormats::ftNumbers,
         QStringLiteral("Разделитель дробной части:"),
         {QStringLiteral("."), QStringLiteral(",")},
         [](const TFormatSettings& fs) { return QString(fs.DecimalSeparator); }},
        {"ThousandSeparator",
         TfmFormats::ftNumbers,
         QStringLiteral("Разделитель групп разрядов:"),
         {QStringLiteral(" ")},
         [](const TFormatSettings& fs) { return QString(fs.ThousandSeparator); }},
        {"CurrencyString",
         TfmFormats::ftSums,
         QStringLiteral("Обозначение денежной единицы:"),
         {QStringLiteral("р."), QStringLiteral("$"), QStringLiteral("€")},
         [](const TFormatSettings& fs) { return fs.CurrencyString; }},
        {"CurrencyDecimals",
         TfmFormats::ftSums,
         QStringLiteral("Число дробных знаков:"),
         {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
          QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"),
          QStringLiteral("8"), QStringLiteral("9")},
         [](const TFormatSettings& fs) { return QString::number(fs.CurrencyDecimals); }},
        {"DateSeparator",
         TfmFormats::ftDate,
         QStringLiteral("Разделитель компонентов даты:"),
         {QStringLiteral("."), QStringLiteral("/"), QStringLiteral("-")},
         [](const TFormatSettings& fs) { return QString(fs.DateSeparator); }},
        {"ShortDateFormat",
         TfmFormats::ftDate,
         QStringLiteral("Краткий формат даты:"),
         {QStringLiteral("dd.MM.yyyy"), QStringLiteral("dd.MM.yy"), QStringLiteral("d.M.yy"),
          QStringLiteral("dd/MM/yy"), QStringLiteral("yyyy-MM-dd")},
         [](const TFormatSettings& fs) { return fs.ShortDateFormat; }},
        {"LongDateFormat",
         TfmFormats::ftDate,
         QStringLiteral("Полный формат даты:"),
         {QStringLiteral("d MMMM yyyy 'г.'"), QStringLiteral("dd MMMM yyyy 'г.'")},
         [](const TFormatSettings& fs) { return fs.LongDateFormat; }},
        {"TimeSeparator",
         TfmFormats::ftTime,
         QStringLiteral("Разделитель компонентов времени:"),
         {QStringLiteral(":")},
         [](const TFormatSettings& fs) { return QString(fs.TimeSeparator); }},
        {"ShortTimeFormat",
         TfmFormats::ftTime,
         QStringLiteral("Краткий формат времени:"),
         {QStringLiteral("H:mm")},
         [](const TFormatSettings& fs) { return fs.ShortTimeFormat; }},
        {"LongTimeFormat",
         TfmFormats::ftTime,
         QStringLiteral("Полный формат времени:"),
         {QStringLiteral("hh:mm:ss")},
         [](const TFormatSettings& fs) { return fs.LongTimeFormat; }},
    };
    return defs;
}

// The equal item, else the value as free text.
void Show(QComboBox* combo, const QString& value) {
    // The match respects letter case, because case carries meaning in a format: "H:mm" is not
    // taken for "h:mm". Free text needs an editable combo box, which the constructor sets up.
    const int index = combo->findText(value, Qt::MatchExactly);
    if (index >= 0)
        combo->setCurrentIndex(index);
    else
        combo->setEditText(value);
}

} // namespace

TfmFormats::TfmFormats(QWidget* parent, TCustomQzIniFile* settings) : TFrameBaseForm(parent) {
    auto* column = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    column->addWidget(m_tabs);
    // Holds the layouts only until the second loop has added the pickers; each belongs to its
    // page.
    std::array<QFormLayout*, ftCount> forms{};
    for (int tab = 0; tab < ftCount; ++tab) {
        auto* page = new QWidget(m_tabs);
        forms[tab] = new QFormLayout(page);
        m_system[tab] = new QCheckBox(QStringLiteral("Использовать системные установки"), page);
        forms[tab]->addRow(m_system[tab]);
        m_tabs->addTab(page, TabCaptions[tab]);
        // The tab number is captured by value, since the loop variable is gone when the signal
        // arrives. The controls are switched before the change is reported.
        connect(m_system[tab], &QCheckBox::toggled, this, [this, tab] {
            UpdateEnabled(TTab(tab));
            DoChange(m_system[tab]);
        });
    }
    for (const TPickerDef& def : PickerDefs()) {
        QWidget* page = m_tabs->widget(def.Tab);
        auto* label = new QLabel(def.Caption, page);
        auto* combo = new QComboBox(page);
        combo->setEditable(true);
        combo->addItems(def.Items);
        forms[def.Tab]->addRow(label, combo);
        // The label is stored with its combo box so that UpdateEnabled greys out both.
        m_groupControls[def.Tab].insert(m_groupControls[def.Tab].end(), {label, combo});
        m_pickers.push_back({QLatin1String(def.Key), def.Tab, combo, QString()});
        // Connected after addItems, because filling an empty combo box selects its first item and
        // would report a change.
        connect(combo, &QComboBox::currentTextChanged, this, [this, combo] { DoChange(combo); });
    }
    // Needed beside the toggled signal: a box that stays unchecked sends none, and Initialize may
    // return without touching the boxes.
    for (int tab = 0; tab < ftCount; ++tab)
        UpdateEnabled(TTab(tab));
    Initialize(settings);
}

// The key is matched without regard to case; an unknown one gives null, which the caller must
// expect.
QComboBox* TfmFormats::Picker(const QString& key) const {
    for (const TPicker& picker : m_pickers)
        if (picker.Key.compare(key, Qt::CaseInsensitive) == 0) return picker.Combo;
    return nullptr;
}

void TfmFormats::UpdateEnabled(TTab tab) {
    for (QWidget* control : m_groupControls[tab])
        control->setEnabled(!m_system[tab]->isChecked());
}

void TfmFormats::Initialize(TCustomQzIniFile* settings) {
    // Null or another kind of settings leaves the page as it is, because GetDefFormats is called
    // on TQzIniFile.
    auto* ini = dynamic_cast<TQzIniFile*>(settings);
    if (!ini) return;
    TFilling filling(*this);
    for (int tab = 0; tab < ftCount; ++tab) {
        // Tabs and groups are numbered differently: tab 0 asks for group 1 and tab 1 for group 0,
        // while 2 and 3 coincide.
        m_systemShown[tab] = ini->GetDefFormats(TabGroups[tab]);
        m_system[tab]->setChecked(m_systemShown[tab]);
    }
    const TFormatSettings& current = FormatSettings();
    for (size_t i = 0; i < m_pickers.size(); ++i) {
        // Index i picks both the control and its definition, whose Current supplies the value when
        // the key is missing.
        Show(m_pickers[i].Combo,
             ini->ReadString(Section, m_pickers[i].Key, PickerDefs()[i].Current(current)));
        // Records the text the control really shows, so Update compares it with the same source
        // and sees only later edits.
        m_pickers[i].Shown = m_pickers[i].Combo->currentText();
    }
}

void TfmFormats::Update(TCustomQzIniFile* settings, QStringList*) {
    if (!settings) return;
    // Only what the user changed: a group turned to the system's settings loses its keys, a
    // group turned away from them gets all of its keys, a changed value its own line.
    for (TPicker& picker : m_pickers) {
        const bool system = m_system[picker.Tab]->isChecked();
        const bool wasSystem = m_systemShown[picker.Tab];
        const QString text = picker.Combo->currentText();
        // If "." was shown and "," is chosen with the system box clear before and after, only
        // DecimalSeparator is written. If the box was and stays checked, neither branch runs and
        // the file keeps its keys.
        if (system && !wasSystem)
            settings->DeleteKey(Section, picker.Key);
        else if (!system && (wasSystem || text != picker.Shown))
            settings->WriteValue(Section, picker.Key, text);
        picker.Shown = text;
    }
    // Must wait until all pickers are done. Several share a tab, and updating the flag inside the
    // loop would hide the switch from every picker after the first.
    for (int tab = 0; tab < ftCount; ++tab)
        m_systemShown[tab] = m_system[tab]->isChecked();
}
