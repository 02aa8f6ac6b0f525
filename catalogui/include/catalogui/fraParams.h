#pragma once
// A parameter list in a parameter inspector (ctrlkit's TQzParamsInspector) with a button bar:
//   "Добавить"     asks name, caption and data type (TfrmParamType) and appends an input
//                  parameter of them
//   "Удалить"      the focused parameter, after "Удалить параметр %s?" is answered Да
//   "Свойства..."  name, caption and data type of the focused parameter through the same dialog
// A name another parameter of the list has already (ignoring case) is refused with "Параметр с
// именем "%s" уже существует!". "Удалить" and "Свойства..." are enabled while a parameter row
// is focused; they follow the focus and are checked again when the inspector gets the focus.

#include <ctrlkit/QzParamsPropertyGrid.h>

#include <QWidget>

class TQzButtonsPanel;
class TfrmParamType;

class TfraParams : public QWidget {
    Q_OBJECT
public:
    enum TButton { btnAdd, btnDelete, btnProps };

    explicit TfraParams(QWidget* parent = nullptr);

    TQzParamsInspector* Inspector() const { return m_inspector; }
    TQzButtonsPanel* ButtonBar() const { return m_buttons; }
    // The parameter of the focused row; nullptr when none.
    TQzParam* FocusedParam() const;

    void AddClick();
    void DeleteClick();
    void PropsClick();
    void UpdateButtons();

private:
    // Whether a parameter of the list other than `except` is named `name` (ignoring case); it
    // says so when one is.
    bool IsNameTaken(const QString& name, const TQzParam* except) const;

    TQzParamsInspector* m_inspector;
    TQzButtonsPanel* m_buttons;
};
