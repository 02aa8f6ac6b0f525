#pragma once
// The field-link editor of the data-source add-in: pairs of a detail field and a master field,
// kept as the detail's IndexFieldNames and MasterFields (names joined by ";"). On "OK" the pairs
// are set on the detail; "Отмена" leaves it as it was.

#include <QDialog>
#include <QStringList>

class QListWidget;
class QPushButton;
class TDataSet;

class TfrCDSFieldsLinkForm : public QDialog {
public:
    TfrCDSFieldsLinkForm(TDataSet* master, TDataSet* detail, QWidget* parent = nullptr);

    const QString& MasterFields() const noexcept { return m_masterFields; }
    const QString& IndexFieldNames() const noexcept { return m_indexFieldNames; }

    QListWidget* DetailList() const noexcept { return m_detailList; }
    QListWidget* MasterList() const noexcept { return m_masterList; }
    QListWidget* JoinList() const noexcept { return m_joinList; }
    QPushButton* AddButton() const noexcept { return m_add; }
    QPushButton* ClearButton() const noexcept { return m_clear; }

    // Fills the three lists from the two texts: every pair in the join list, its fields out of
    // the field lists.
    void FillLists();
    // "&Добавить" and "&Очистить".
    void AddPair();
    void ClearPairs();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void UpdateAdd();

    TDataSet* m_master;
    TDataSet* m_detail;
    QString m_masterFields;
    QString m_indexFieldNames;
    QStringList m_masterNames;
    QStringList m_detailNames;
    QListWidget* m_detailList;
    QListWidget* m_masterList;
    QListWidget* m_joinList;
    QPushButton* m_add;
    QPushButton* m_clear;
};
