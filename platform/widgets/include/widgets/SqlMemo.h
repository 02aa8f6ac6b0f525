#pragma once
// The SQL memo of the forms' script pages (the node editors' "Скрипт", the exchange loader's
// script): the text in Courier New, unwrapped, its keywords marked (SqlHighlighter.h), and the
// number of each line on a gutter at its left, wide enough for the last line's number.

#include <QPlainTextEdit>
#include <QStringList>

class TSqlMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    // `extraKeywords`: the words of the connection's dialect marked besides the standard ones.
    explicit TSqlMemo(QWidget* parent = nullptr, const QStringList& extraKeywords = {});

    // The gutter's width in pixels for the current number of lines.
    int GutterWidth() const;
    QWidget* Gutter() const { return m_gutter; }
    // The line numbers the gutter shows now, top to bottom (those of the visible lines).
    QList<int> VisibleLineNumbers() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    friend class TSqlMemoGutter;
    void PaintGutter(QPaintEvent* event);
    void UpdateGutterWidth();
    void PlaceGutter();

    QWidget* m_gutter;
};
