#pragma once
// The script editor of the script page: the script language's words coloured, line numbers in
// a gutter (LineNumberedEdit.h), tab stops at columns 4 and 7, and a new line indented like the
// one before it.

#include <widgets/LineNumberedEdit.h>

class TScriptTextEdit : public TLineNumberedEdit {
    Q_OBJECT
public:
    explicit TScriptTextEdit(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
