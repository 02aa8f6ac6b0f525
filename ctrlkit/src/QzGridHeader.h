#pragma once
// The header of data grids and tree lists: band captions above the column captions, captions of
// several lines (as many as the grid asks for, words wrapped, or as many as the captions have),
// the sort arrow, and a filter drop-down button in columns that offer one.

#include <QHeaderView>

class TQzGridColumns;

class TQzGridHeader : public QHeaderView {
    Q_OBJECT
public:
    TQzGridHeader(TQzGridColumns& columns, QWidget* parent);

    QSize sizeHint() const override;
    int BandHeight() const;
    int CaptionHeight() const;
    // The band row's rectangle of a band (in the header's coordinates); empty when none of its
    // columns is shown.
    QRect BandRect(int band) const;
    // The filter button of a column (in the header's coordinates); empty without one.
    QRect FilterButtonRect(int logical) const;
    // Where a column's caption is written (in the header's coordinates): its section below the
    // bands, less the margins, the filter button and the sort arrow. Asked by name by those who
    // read what the header shows.
    Q_INVOKABLE QRect CaptionTextRect(int logical) const;

protected:
    // As wide as the caption's longest line (its widest word where the grid gives the captions
    // more lines than they have), its filter button and its sort arrow.
    QSize sectionSizeFromContents(int logical) const override;
    void paintEvent(QPaintEvent* event) override;
    void paintSection(QPainter* painter, const QRect& rect, int logical) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int LineHeight() const;
    // The caption's text room inside `caption` (the section's rectangle below the bands).
    QRect TextRect(const QRect& caption, int logical, bool sorted) const;
    TQzGridColumns& m_columns;
    int m_pressed = -1; // the section a press began on
};
