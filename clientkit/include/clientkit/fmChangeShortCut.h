#pragma once
// Unit fmChangeShortCut: the small dialog "Сочетание клавиш" that captures one new key
// combination for an action, showing the one it has now.

#include <QDialog>
#include <QString>

class QKeySequenceEdit;
class QLineEdit;

inline const QString NoShortCutText = QStringLiteral("None");

class TfrmChangeShortCut : public QDialog {
    Q_OBJECT
public:
    explicit TfrmChangeShortCut(QWidget* parent = nullptr);

    // Shows `shortCut` (portable text, "None" when empty) as the current combination and offers it
    // for editing; on OK `shortCut` becomes the text of the new combination (empty: none) and the
    // answer is true, otherwise it is left as it was.
    static bool Execute(QString& shortCut, QWidget* parent = nullptr);

    QKeySequenceEdit* NewHotKey() const { return m_newHotKey; }
    QLineEdit* OldHotkey() const { return m_oldHotkey; }

private:
    QKeySequenceEdit* m_newHotKey;
    QLineEdit* m_oldHotkey;
};
