#pragma once
// The script editor of the script page: the script language's words coloured, line numbers in
// a gutter, tab stops at columns 4 and 7, and a new line indented like the one before it.

#include <QPlainTextEdit>

class TScriptTextEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TScriptTextEdit(QWidget* parent = nullptr);

    int GutterWidth() const;
    void PaintGutter(QPaintEvent* event);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_gutter;
};
