#pragma once
// The group panel of the data grid: above the column captions, one button per field the rows are
// grouped by (outermost first), each with a button that ends that grouping; a column's caption
// dropped on the panel groups the rows by that column.

#include <QWidget>

class QHBoxLayout;
class QLabel;
class TQzDBGrid;

inline const QString RSGroupPanelHint = QStringLiteral("Перетащите сюда заголовок колонки для группировки");
inline const QString RSUngroup = QStringLiteral("Убрать группировку");

class TQzGroupPanel : public QWidget {
    Q_OBJECT
public:
    explicit TQzGroupPanel(TQzDBGrid& grid);
    int HeightHint() const;
    // Shows the grid's group fields again.
    void Refresh();

private:
    TQzDBGrid& m_grid;
    QHBoxLayout* m_layout;
    QLabel* m_hint;
    std::vector<QWidget*> m_groups;
};
