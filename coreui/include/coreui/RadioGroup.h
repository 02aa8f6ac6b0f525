#pragma once
// The platform's radio group: a captioned box of radio buttons, one per item, each item with an
// object of its own; ItemIndex is the checked one (-1: none).

#include <QGroupBox>
#include <QString>

class QButtonGroup;
class QRadioButton;

class TRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit TRadioGroup(QWidget* parent = nullptr);

    int Count() const;
    QString ItemText(int index) const;
    QObject* ItemObject(int index) const;
    // The index of the first item holding `object`; -1 when none does.
    int IndexOfObject(const QObject* object) const;
    int AddItem(const QString& text, QObject* object = nullptr);
    void DeleteItem(int index);
    void MoveItem(int from, int to);
    void ClearItems();

    int ItemIndex() const;
    // Checks item `index` (none for an index out of range) without Clicked.
    void SetItemIndex(int index);

Q_SIGNALS:
    // The user checked an item.
    void Clicked();

private:
    QRadioButton* Button(int index) const;

    QButtonGroup* m_group;
};
