#pragma once
// The small dialog "Свойства параметра" that asks for a parameter's name ("Имя:"), caption
// ("Подпись:") and data type (the radio group " Тип данных", two columns of the types of
// ftTypesArr, the first chosen at creation).

#include <coreui/Forms.h>

#include <dataset/FieldTypes.h>

#include <array>

class QButtonGroup;
class QLineEdit;
class TQzButtonsPanel;

struct TftTypeRec {
    const char* Name;
    TFieldType DataType;
};

// The data types offered, in the order the dialog shows them.
inline constexpr std::array<TftTypeRec, 7> ftTypesArr{{{"Integer", TFieldType::ftInteger},
                                                       {"Float", TFieldType::ftFloat},
                                                       {"Currency", TFieldType::ftCurrency},
                                                       {"Boolean", TFieldType::ftBoolean},
                                                       {"Date", TFieldType::ftDate},
                                                       {"Time", TFieldType::ftTime},
                                                       {"String", TFieldType::ftString}}};

class TfrmParamType : public TForm {
    Q_OBJECT
public:
    explicit TfrmParamType(QWidget* owner = nullptr);

    QLineEdit* NameEdit() const { return m_name; }
    QLineEdit* CaptionEdit() const { return m_caption; }
    QButtonGroup* TypeGroup() const { return m_types; }
    TQzButtonsPanel* ButtonsPanel() const { return m_buttons; }

    // The data type of the chosen item.
    TFieldType GetDataType() const;
    // Chooses the first item of that type; a type the table does not hold changes nothing.
    void SetDataType(TFieldType dataType);

private:
    QLineEdit* m_name;
    QLineEdit* m_caption;
    QButtonGroup* m_types;
    TQzButtonsPanel* m_buttons;
};
