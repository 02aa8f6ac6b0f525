#pragma once
// The column customisation of the data grid and tree list: the columns that allow it, each with
// a check mark for being shown.

#include <coreui/Forms.h>

#include <QString>

class QAbstractItemModel;
class QListWidget;
class TQzButtonsPanel;
class TQzGridColumns;

inline const QString RSCustomizeColumns = QStringLiteral("Настройка колонок");

class TfrmQzGridCustomize : public TForm {
    Q_OBJECT
public:
    explicit TfrmQzGridCustomize(QWidget* parent = nullptr);

    // Lists the columns that are not marked DisableCustomizing, by caption.
    void Load(const TQzGridColumns& columns, const QAbstractItemModel& model);
    // Shows or hides the listed columns by their check marks.
    void Store(TQzGridColumns& columns) const;

    QListWidget* ColumnList() const noexcept { return m_list; }
    TQzButtonsPanel* ButtonsPanel() const noexcept { return m_buttons; }

private:
    QListWidget* m_list;
    TQzButtonsPanel* m_buttons;
};
