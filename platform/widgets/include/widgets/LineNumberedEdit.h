#pragma once
// A plain text editor with the number of each line on a gutter at its left, wide enough for the
// last line's number (two digits at least), beside the text only: the horizontal scroll bar below
// keeps its whole width. The SQL memo and the scenario script editor are such editors.

#include <QPlainTextEdit>

class TLineNumberedEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TLineNumberedEdit(QWidget* parent = nullptr);

    // The gutter's width in pixels for the current number of lines and the current font.
    int GutterWidth() const;
    QWidget* Gutter() const { return m_gutter; }
    // The line numbers the gutter shows now, top to bottom (those of the visible lines).
    QList<int> VisibleLineNumbers() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class TLineNumberGutter;
    void PaintGutter(QPaintEvent* event);
    void UpdateGutterWidth();
    void PlaceGutter();

    QWidget* m_gutter;
};
