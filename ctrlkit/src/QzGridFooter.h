#pragma once
// The footer of data grids and tree lists: under each column its footer summary over the
// records shown, aligned with the header's sections as they are scrolled, moved and resized.

#include <QWidget>

class QHeaderView;
class TQzGridColumns;

class TQzGridFooter : public QWidget {
    Q_OBJECT
public:
    TQzGridFooter(TQzGridColumns& columns, QHeaderView* header, QWidget* parent);
    int HeightHint() const;
    // The rectangle of a column's cell.
    QRect CellRect(int logical) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TQzGridColumns& m_columns;
    QHeaderView* m_header;
};
