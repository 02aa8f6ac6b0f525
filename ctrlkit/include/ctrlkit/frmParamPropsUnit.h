#pragma once
// The form "Свойства параметра": the properties of one parameter of a catalog document in an
// inspector, rows in order:
//   dxiName           "Имя параметра"     the name
//   dxiFieldType      "Тип данных"        a choice: "String" 1, "Integer" 3, "Date" 11 (the
//                                         date-time type), "Guid" 35, "Float" 6, "LargeInt" 25
//   dxiTag            "Значение"          the dictionary: "Ввод" (plain entry, value empty) or
//                                         one of the listed dictionaries
//   dxiDisplayName    "Подпись"           the display name
//   dxiHidden         "Скрытый"           "True" or "False"
//   dxiValue          "По умолчанию"      the default value; its button picks it from the
//                                         chosen dictionary
//   dxiBindParamName  "Параметр сессии"   the global user parameter bound to: "нет" (value
//                                         empty) or one of the user's parameters
//   dxiParamEditMask  "Маска ввода"       the edit mask
// Besides the rows the form keeps the display text of the default value.
//
// OK is refused, with an error message, while the name is blank ("Наименование параметра не
// может быть пустым.") or no data type is chosen ("Выберите тип данных.").

#include "ctrlkit/QzPropertyGrid.h"

#include "ctrlkit/QzSchemeForm.h"

#include <QStringList>

class TQzButtonsPanel;

class TfrmParamProps : public TQzSchemeForm {
    Q_OBJECT
public:
    // `dictList`: one line per dictionary, ID=caption (nullptr: none, and no session
    // parameters are offered either).
    TfrmParamProps(QWidget* owner, const QStringList* dictList);
    ~TfrmParamProps() override;

    void SetDictList(const QStringList* dictList);
    const QStringList& GetDictList() const { return m_dictList; }

    TQzInspector* dxParams() const { return m_inspector; }
    TQzButtonsPanel* ButtonsPanel() const { return m_buttons; }
    TQzInspectorRow* dxiName() const { return m_name; }
    TQzInspectorRow* dxiFieldType() const { return m_fieldType; }
    TQzInspectorRow* dxiTag() const { return m_tag; }
    TQzInspectorRow* dxiDisplayName() const { return m_displayName; }
    TQzInspectorRow* dxiHidden() const { return m_hidden; }
    TQzInspectorRow* dxiValue() const { return m_value; }
    TQzInspectorRow* dxiBindParamName() const { return m_bindParamName; }
    TQzInspectorRow* dxiParamEditMask() const { return m_editMask; }

    // The display text of the default value.
    const QString& ValueDisplayText() const noexcept { return m_valueDisplayText; }
    void SetValueDisplayText(const QString& text) { m_valueDisplayText = text; }

    // Whether the form may close with OK (see the top of this file).
    bool FormCloseQuery();
    // The default value's button: runs the chosen dictionary (not for "Ввод") with the current
    // default value; a pick shows the picked value and keeps the picked text.
    void dxiValueButtonClick();

    // OK closes only when FormCloseQuery agrees.
    void done(int result) override;

private:
    TQzInspector* m_inspector;
    TQzButtonsPanel* m_buttons;
    TQzInspectorRow* m_name;
    TQzInspectorRow* m_fieldType;
    TQzInspectorRow* m_tag;
    TQzInspectorRow* m_displayName;
    TQzInspectorRow* m_hidden;
    TQzInspectorRow* m_value;
    TQzInspectorRow* m_bindParamName;
    TQzInspectorRow* m_editMask;
    QStringList m_dictList;
    QString m_valueDisplayText;
};
