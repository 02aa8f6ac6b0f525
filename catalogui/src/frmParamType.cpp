/*
 * Edits a parameter's name, caption and data type in a small dialog. The types are radio buttons
 * built from ftTypesArr, and each button's ID is its index there, which GetDataType and
 * SetDataType use to go between button and type.
 */
#include "catalogui/frmParamType.h"

#include <coreui/QzBtnsPnl.h>

#include <QButtonGroup>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

constexpr int TypeColumns = 2;

} // namespace

TfrmParamType::TfrmParamType(QWidget* owner)
    : TForm(owner), m_name(new QLineEdit(this)), m_caption(new QLineEdit(this)),
      m_types(new QButtonGroup(this)), m_buttons(new TQzButtonsPanel(this)) {
    setObjectName(QStringLiteral("frmParamType"));
    SetCaption(QStringLiteral("Свойства параметра"));
    m_name->setObjectName(QStringLiteral("edName"));
    m_caption->setObjectName(QStringLiteral("edCaption"));
    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("Имя:"), m_name);
    fields->addRow(QStringLiteral("Подпись:"), m_caption);
    auto* box = new QGroupBox(QStringLiteral(" Тип данных"), this);
    box->setObjectName(QStringLiteral("rgDataType"));
    auto* grid = new QGridLayout(box);
    // Rounds up, and the buttons fill column by column: 7 types would give (7 + 2 - 1) / 2 = 4
    // rows, with index 5 in row 1, column 1.
    const int rows = int(ftTypesArr.size() + TypeColumns - 1) / TypeColumns;
    for (int i = 0; i < int(ftTypesArr.size()); ++i) {
        auto* button = new QRadioButton(QString::fromLatin1(ftTypesArr[size_t(i)].Name), box);
        m_types->addButton(button, i);
        grid->addWidget(button, i % rows, i / rows);
    }
    m_types->button(0)->setChecked(true);
    m_buttons->CreateButtons({btOk, btCancel}, btOk);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(box);
    layout->addWidget(m_buttons);
}

TFieldType TfrmParamType::GetDataType() const {
    // checkedId is -1 when no button is checked; the first type is returned then.
    const int checked = m_types->checkedId();
    return ftTypesArr[size_t(checked < 0 ? 0 : checked)].DataType;
}

// A type missing from ftTypesArr leaves the current choice unchanged.
void TfrmParamType::SetDataType(TFieldType dataType) {
    for (size_t i = 0; i < ftTypesArr.size(); ++i) {
        if (ftTypesArr[i].DataType == dataType) {
            m_types->button(int(i))->setChecked(true);
            return;
        }
    }
}
