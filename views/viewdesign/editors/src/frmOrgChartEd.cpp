/*
 * Edits an organisation chart wrapper on three tabs: general settings, node appearance and linked
 * items. DoDataSetChanged loads the controls of the first two tabs from the wrapper and
 * DoCheckSaveWrapper writes them back, so the user's changes there reach the wrapper only at the
 * end. The linked items page works on the wrapper's collection directly. Node colour and node
 * shape can each be fixed or taken from a field; a pair of radio buttons decides, and
 * ApplyEnabledStates enables the control that goes with the choice.
 */
#include "viewdesign/frmOrgChartEd.h"

#include "FieldLists.h"
#include "viewdesign/ColorEdit.h"
#include "viewdesign/LinkedItemsPage.h"

#include <viewrun/UserRepClasses.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
// The colour value that means "the system's own colour", and the colour chosen to start with.
constexpr TColor cAutoColor = 536870912;
constexpr TColor cStartColor = 16777215;

struct TOptionBox {
    const char16_t* Caption;
    TQzOrgChartWrapperOption Option;
};
// ocwRotated and ocwVCenter are left out of the table because the orientation and vertical
// alignment boxes carry them.
constexpr TOptionBox cOptionBoxes[] = {
    {u"Авторазмер узлов", ocwZoom},     {u"Анимация", ocwAnimate},
    {u"Развернуть все", ocwFullExpand}, {u"Объемное изображение", ocwRect3D},
    {u"Перенос по словам", ocwWrap},    {u"Выровнять по размеру окна", ocwGrow}};

// The options are a set held in an integer, one bit for each enum value: an option with the value
// 3 gives 1u << 3 = 8.
unsigned Bit(TQzOrgChartWrapperOption option) {
    return 1u << unsigned(option);
}
} // namespace

TfrmOrgChartEd::TfrmOrgChartEd(QWidget* owner, TCustomReportWrapper& wrapper, TQzReportNode& node,
                               TDataSet* dataSet)
    : TfrmBaseWrapperEd(owner, wrapper, node) {
    // Called for its class check alone, so that a wrapper of the wrong type is reported before any
    // control is built.
    OrgWrapper();
    setWindowTitle(QStringLiteral("Организационная диаграмма"));
    m_pages = new QTabWidget(pnlClientArea());
    auto* clientLayout = new QVBoxLayout(pnlClientArea());
    clientLayout->addWidget(m_pages);

    auto* general = new QWidget(m_pages);
    auto* form = new QFormLayout(general);
    m_keyField = new QComboBox(general);
    m_parentField = new QComboBox(general);
    m_textField = new QComboBox(general);
    m_orientation = new QComboBox(general);
    // The order counts: index 1 is loaded from and saved as ocwRotated.
    m_orientation->addItems({QStringLiteral("Горизонтально"), QStringLiteral("Вертикально")});
    form->addRow(QStringLiteral("Ключевое поле:"), m_keyField);
    form->addRow(QStringLiteral("Поле связи:"), m_parentField);
    form->addRow(QStringLiteral("Текст узла:"), m_textField);
    form->addRow(QStringLiteral("Ориентация:"), m_orientation);
    for (const TOptionBox& option : cOptionBoxes) {
        auto* box = new QCheckBox(QString::fromUtf16(option.Caption), general);
        form->addRow(box);
        // Loading and saving both walk this list, so a new line in cOptionBoxes needs no further
        // code.
        m_optionBoxes.emplace_back(box, int(option.Option));
    }
    m_color = new TColorEdit(general);
    form->addRow(QStringLiteral("Цвет фона:"), m_color);
    m_pages->addTab(general, QStringLiteral("Общие"));

    auto* nodes = new QWidget(m_pages);
    auto* nodesLayout = new QVBoxLayout(nodes);
    auto* colorGroup = new QGroupBox(QStringLiteral("Цвет узла"), nodes);
    auto* colorForm = new QFormLayout(colorGroup);
    m_fixedColor = new QRadioButton(QStringLiteral("Фиксированный"), colorGroup);
    m_nodeColor = new TColorEdit(colorGroup);
    m_fieldColor = new QRadioButton(QStringLiteral("По значению поля"), colorGroup);
    m_nodeColorField = new QComboBox(colorGroup);
    colorForm->addRow(m_fixedColor, m_nodeColor);
    colorForm->addRow(m_fieldColor, m_nodeColorField);
    auto* shapeGroup = new QGroupBox(QStringLiteral("Форма узла"), nodes);
    auto* shapeForm = new QFormLayout(shapeGroup);
    m_fixedShape = new QRadioButton(QStringLiteral("Фиксированная"), shapeGroup);
    m_shape = new QComboBox(shapeGroup);
    // The index is cast to and from TdxOcShape without a table, so the entries must stay in the
    // order of that enum.
    m_shape->addItems({QStringLiteral("Прямоугольник"), QStringLiteral("Скругленный прямоугольник"),
                       QStringLiteral("Окружность"), QStringLiteral("Ромб")});
    m_fieldShape = new QRadioButton(QStringLiteral("По значению поля"), shapeGroup);
    m_shapeField = new QComboBox(shapeGroup);
    shapeForm->addRow(m_fixedShape, m_shape);
    shapeForm->addRow(m_fieldShape, m_shapeField);
    auto* alignGroup = new QGroupBox(QStringLiteral("Выравнивание текста"), nodes);
    auto* alignForm = new QFormLayout(alignGroup);
    m_hAlign = new QComboBox(alignGroup);
    // These entries must follow the order of TQzOrgChartWrapperTextAlign for the same reason: the
    // index is the enum value.
    m_hAlign->addItems(
        {QStringLiteral("По левому краю"), QStringLiteral("По центру"), QStringLiteral("По правому краю")});
    m_vAlign = new QComboBox(alignGroup);
    // Index 1 stands for ocwVCenter; there is no enum behind this box, only that one option bit.
    m_vAlign->addItems({QStringLiteral("По верхнему краю"), QStringLiteral("По центру")});
    alignForm->addRow(QStringLiteral("Горизонтальное:"), m_hAlign);
    alignForm->addRow(QStringLiteral("Вертикальное:"), m_vAlign);
    nodesLayout->addWidget(colorGroup);
    nodesLayout->addWidget(shapeGroup);
    nodesLayout->addWidget(alignGroup);
    nodesLayout->addStretch();
    m_pages->addTab(nodes, QStringLiteral("Узлы"));
    // Each pair of radio buttons is a group of its own.
    auto* colorButtons = new QButtonGroup(this);
    colorButtons->addButton(m_fixedColor);
    colorButtons->addButton(m_fieldColor);
    auto* shapeButtons = new QButtonGroup(this);
    shapeButtons->addButton(m_fixedShape);
    shapeButtons->addButton(m_fieldShape);
    // A switch toggles both buttons of a pair, so the slot runs twice for it; it reads the current
    // state afresh each time.
    for (QRadioButton* button : {m_fixedColor, m_fieldColor, m_fixedShape, m_fieldShape}) {
        connect(button, &QRadioButton::toggled, this, &TfrmOrgChartEd::ApplyEnabledStates);
    }

    // The page keeps a pointer to this collection, so the wrapper has to outlive the editor.
    m_links = new TLinkedItemsPage(m_pages, *OrgWrapper().LinkedItems(), node);
    m_pages->addTab(m_links, QStringLiteral("Сервис"));
    connect(m_pages, &QTabWidget::currentChanged, this, [this](int index) {
        if (m_pages->widget(index) == m_links) m_links->Refresh();
    });
    SetDataSet(dataSet);
}

TQzOrgChartWrapper& TfrmOrgChartEd::OrgWrapper() const {
    return WrapperAs<TQzOrgChartWrapper>();
}

QCheckBox* TfrmOrgChartEd::OptionBox(const QString& caption) const {
    for (const auto& [box, option] : m_optionBoxes) {
        if (box->text() == caption) return box;
    }
    return nullptr;
}

// Reloads the controls from the wrapper, so a change of dataset drops edits that
// DoCheckSaveWrapper has not yet written.
void TfrmOrgChartEd::DoDataSetChanged() {
    const TQzOrgChartWrapper& wrapper = OrgWrapper();
    // The automatic value must be known before any SetColor, which compares with it to tell an
    // automatic colour from a custom one.
    m_color->SetAutoColor(cAutoColor);
    m_nodeColor->SetAutoColor(cAutoColor);
    // Seeds the custom entry. If the wrapper's colour is then 536870912, SetColor further down
    // selects the automatic entry and leaves 16777215 as the custom colour on offer.
    m_color->SetColor(cStartColor);
    m_nodeColor->SetColor(cStartColor);
    const QStringList names = DesignFieldList(DataSet());
    m_pages->setCurrentIndex(0);

    FillFieldBox(m_keyField, names, wrapper.KeyField());
    FillFieldBox(m_parentField, names, wrapper.ParentField());
    FillFieldBox(m_textField, names, wrapper.TextField());
    m_orientation->setCurrentIndex(wrapper.HasOption(ocwRotated) ? 1 : 0);
    for (const auto& [box, option] : m_optionBoxes)
        box->setChecked(wrapper.HasOption(TQzOrgChartWrapperOption(option)));
    m_nodeColor->SetColor(wrapper.NodeColor());
    m_color->SetColor(wrapper.Color());
    // Entry 0 is the blank field and -1 means the name is not in the list, so only an index above
    // 0 checks the by-field button. The shape below follows the same rule.
    FillFieldBox(m_nodeColorField, names, wrapper.NodeColorField());
    (m_nodeColorField->currentIndex() > 0 ? m_fieldColor : m_fixedColor)->setChecked(true);
    FillFieldBox(m_shapeField, names, wrapper.ShapeField());
    (m_shapeField->currentIndex() > 0 ? m_fieldShape : m_fixedShape)->setChecked(true);
    m_shape->setCurrentIndex(int(wrapper.Shape()));
    m_hAlign->setCurrentIndex(int(wrapper.TextAlign()));
    m_vAlign->setCurrentIndex(wrapper.HasOption(ocwVCenter) ? 1 : 0);
    // setChecked sends toggled only when the state changes. On a reload with the same choice no
    // signal comes, so the states are applied here explicitly.
    ApplyEnabledStates();
}

// Reading the fixed buttons is enough, because in each group the by-field button is the opposite.
void TfrmOrgChartEd::ApplyEnabledStates() {
    m_nodeColor->setEnabled(m_fixedColor->isChecked());
    m_nodeColorField->setEnabled(!m_fixedColor->isChecked());
    m_shape->setEnabled(m_fixedShape->isChecked());
    m_shapeField->setEnabled(!m_fixedShape->isChecked());
}

void TfrmOrgChartEd::DoCheckSaveWrapper() {
    TQzOrgChartWrapper& wrapper = OrgWrapper();
    wrapper.SetKeyField(m_keyField->currentText());
    wrapper.SetParentField(m_parentField->currentText());
    wrapper.SetTextField(m_textField->currentText());
    wrapper.SetColor(m_color->Color());
    // The set is built from zero out of the controls, so an option that no control here shows is
    // cleared on saving. A new option needs a control to survive.
    TQzOrgChartWrapperOptions options = 0;
    if (m_orientation->currentIndex() == 1) options |= Bit(ocwRotated);
    for (const auto& [box, option] : m_optionBoxes) {
        if (box->isChecked()) options |= Bit(TQzOrgChartWrapperOption(option));
    }
    if (m_vAlign->currentIndex() == 1) options |= Bit(ocwVCenter);
    wrapper.SetOptions(options);
    wrapper.SetNodeColor(m_nodeColor->Color());
    // No separate flag stores the choice between fixed and by field. An empty name says "fixed":
    // on the next load it matches entry 0 and the fixed button is checked again.
    wrapper.SetNodeColorField(m_fixedColor->isChecked() ? QString() : m_nodeColorField->currentText());
    // A box with no selection gives -1, which qMax raises to 0, the first enum value.
    wrapper.SetShape(TdxOcShape(qMax(0, m_shape->currentIndex())));
    wrapper.SetShapeField(m_fieldShape->isChecked() ? m_shapeField->currentText() : QString());
    wrapper.SetTextAlign(TQzOrgChartWrapperTextAlign(qMax(0, m_hAlign->currentIndex())));
}
