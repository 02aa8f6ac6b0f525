#pragma once
// Unit QzSetupFields: the column picker of the colour rules dialog. It lists fields with check
// boxes, ticks those named in a comma-separated list (whole names) and answers the ticked names
// the same way: an empty list when every field is ticked, which means all columns.

#include <coreui/Forms.h>
#include <widgets/FilterBuilder.h>

#include <QString>
#include <vector>

class QListWidget;
class TDataSet;
class TQzButtonsPanel;

inline const QString RSSelectFields = QStringLiteral("Выберите поля");

class TfrmQzSelectFields : public TForm {
    Q_OBJECT
public:
    explicit TfrmQzSelectFields(QWidget* parent = nullptr);

    // The dataset's visible fields, each shown by its display name.
    void LoadFields(const TDataSet& dataSet, const QString& selected);
    // The fields marked for use, each shown by its display label.
    void LoadPSCFields(const std::vector<TFilterField>& fields, const QString& selected);
    QString SelectFields() const;
    // An item of any list (the column customisation lists the columns), ticked or not, and the
    // names of the ticked items in order.
    void AddItem(const QString& name, const QString& caption, bool checked);
    QStringList CheckedItems() const;

    QListWidget* FieldList() const noexcept { return m_list; }
    TQzButtonsPanel* ButtonsPanel() const noexcept { return m_buttons; }

private:
    void AddField(const QString& name, const QString& caption, const QString& selected);

    QListWidget* m_list;
    TQzButtonsPanel* m_buttons;
};
