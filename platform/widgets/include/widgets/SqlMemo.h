#pragma once
// The SQL memo of the forms' script pages (the node editors' "Скрипт", the exchange loader's
// script): the text in Courier New, unwrapped, its keywords marked (SqlHighlighter.h), and the
// number of each line on a gutter at its left (LineNumberedEdit.h).

#include "widgets/LineNumberedEdit.h"

#include <QStringList>

class TSqlMemo : public TLineNumberedEdit {
    Q_OBJECT
public:
    // `extraKeywords`: the words of the connection's dialect marked besides the standard ones.
    explicit TSqlMemo(QWidget* parent = nullptr, const QStringList& extraKeywords = {});
};
