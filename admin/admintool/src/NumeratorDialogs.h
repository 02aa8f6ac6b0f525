#pragma once
// The entry dialogs of the page "Генераторы": "Счетчик" ("Код:" of at most 22 characters, "Тип:",
// "Наименование:", "Начальное значение:", "Инкремент:" 1 to 10000, "текущее значение:",
// "Условия сброса:", the hidden "Системный") and "Серия номеров" ("Код:", "Наименование:",
// "Формат:", the hidden "Системный"); "OK" only while the code is not empty, "Отмена", "Справка".

#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

struct TCounterValues {
    QString Code;
    int Type = 0;
    QString Name;
    QString InitialValue;
    int Increment = 1;
    QString CurrentValue;
    QString ResetCondition;
    bool System = false;
};

struct TNumeratorValues {
    QString Code;
    QString Name;
    QString Format;
    bool System = false;
};

class TsfmCounterEntry : public QDialog {
    Q_OBJECT
public:
    explicit TsfmCounterEntry(QWidget* parent = nullptr);
    void Read(const TCounterValues& values);
    void Write(TCounterValues& values) const;

    QLineEdit* edCode;
    QComboBox* cbType;
    QLineEdit* edName;
    QLineEdit* edInitialValue;
    QSpinBox* seIncrement;
    QLineEdit* edCurrentValue;
    QLineEdit* edResetCondition;
    QCheckBox* cbSystem;
    QPushButton* btOk;
};

class TsfmNumeratorEntry : public QDialog {
    Q_OBJECT
public:
    explicit TsfmNumeratorEntry(QWidget* parent = nullptr);
    void Read(const TNumeratorValues& values);
    void Write(TNumeratorValues& values) const;

    QLineEdit* edCode;
    QLineEdit* edName;
    QLineEdit* edFormat;
    QCheckBox* cbSystem;
    QPushButton* btOk;
};

// Modal runs; true on OK with the edited values.
bool ShowCounterDialog(TCounterValues& values);
bool ShowNumeratorDialog(TNumeratorValues& values);
