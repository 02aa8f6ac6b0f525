#pragma once
// The organisation-chart editor ("Организационная диаграмма"): page "Общие" with the key,
// parent and text fields, orientation, the chart's options and background colour; page "Узлы"
// with the node colour and shape, each fixed or taken from a field, and the text alignment;
// page "Сервис" with the drill-down links. The fields, colours, shapes and options are written
// when the user finishes.

#include "viewdesign/frmBaseWrapperEd.h"

class QCheckBox;
class QComboBox;
class QRadioButton;
class QTabWidget;
class TColorEdit;
class TLinkedItemsPage;
class TQzOrgChartWrapper;

class TfrmOrgChartEd : public TfrmBaseWrapperEd {
    Q_OBJECT
public:
    // EInvalidCast when `wrapper` is no organisation-chart wrapper.
    TfrmOrgChartEd(QWidget* owner, TCustomReportWrapper& wrapper, TQzReportNode& node, TDataSet* dataSet);

    QTabWidget* Pages() const noexcept { return m_pages; }
    QComboBox* KeyField() const noexcept { return m_keyField; }
    QComboBox* ParentField() const noexcept { return m_parentField; }
    QComboBox* TextField() const noexcept { return m_textField; }
    QComboBox* Orientation() const noexcept { return m_orientation; }
    // "Авторазмер узлов", "Анимация", "Развернуть все", "Объемное изображение",
    // "Перенос по словам", "Выровнять по размеру окна" by caption.
    QCheckBox* OptionBox(const QString& caption) const;
    TColorEdit* BackgroundColor() const noexcept { return m_color; }
    TColorEdit* NodeColor() const noexcept { return m_nodeColor; }
    QRadioButton* FixedColor() const noexcept { return m_fixedColor; }
    QRadioButton* FieldColor() const noexcept { return m_fieldColor; }
    QComboBox* NodeColorField() const noexcept { return m_nodeColorField; }
    QRadioButton* FixedShape() const noexcept { return m_fixedShape; }
    QRadioButton* FieldShape() const noexcept { return m_fieldShape; }
    QComboBox* Shape() const noexcept { return m_shape; }
    QComboBox* ShapeField() const noexcept { return m_shapeField; }
    QComboBox* HorizontalAlign() const noexcept { return m_hAlign; }
    QComboBox* VerticalAlign() const noexcept { return m_vAlign; }
    TLinkedItemsPage* LinksPage() const noexcept { return m_links; }

    void DoCheckSaveWrapper() override;

protected:
    void DoDataSetChanged() override;

private:
    TQzOrgChartWrapper& OrgWrapper() const;
    void ApplyEnabledStates();

    QTabWidget* m_pages;
    QComboBox *m_keyField, *m_parentField, *m_textField, *m_orientation;
    std::vector<std::pair<QCheckBox*, int>> m_optionBoxes;
    TColorEdit *m_color, *m_nodeColor;
    QRadioButton *m_fixedColor, *m_fieldColor, *m_fixedShape, *m_fieldShape;
    QComboBox *m_nodeColorField, *m_shape, *m_shapeField, *m_hAlign, *m_vAlign;
    TLinkedItemsPage* m_links;
};
