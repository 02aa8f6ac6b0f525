#pragma once
// The restrictions of a forms-and-queries table node in a role's catalog, caption "<node text>-
// Опции". The dialog edits a working copy of the node and copies the restrictions back only when
// confirmed:
//   "Записи"     group " Редактирование ": the rights byte, one box per bit 0..4 (edit, insert,
//                delete, posting, undoing a posting); enabled only when the node's use options
//                include usePermissions, the boxes showing the node's rights all the same, and a
//                line below saying why they are greyed
//   "Поля"       per column: "Наименование" (Caption, up to 255 characters), "Правка"
//                (AllowEdit), "Скрытое" (Hidden), "Обзор" (GridOutput), "Справочник"
//                (DictionaryOutput)
//   "Параметры"  per parameter: "Имя" (Name) and "Заголовок" (DisplayName), both read-only,
//                "Значение по умолчанию" (Value)
//   "Сервис"     per linked item: "Наименование" (Caption, read-only), "Скрыть" (Hidden)
// Each grid shows a virtual dataset over the working copy's items whose fields read and write the
// item's published property of the same name. Clearing "Скрытое" of a column clears its "Обзор"
// and "Справочник" too. OK posts pending grid edits and rebuilds the rights byte from the five
// boxes alone: bits above bit 4 are cleared.

#include <catalog/MDTrees.h>
#include <ctrlkit/QzSchemeForm.h>

#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QTabWidget;
class QTableView;
class TDataSetGridModel;
class TQzButtonsPanel;
class TQzVirtualDataset;

class TfrmTableNodePermissions : public TQzSchemeForm {
    Q_OBJECT
public:
    // Tabs, in order.
    enum TPage { pgRecords, pgColumns, pgParams, pgServices };

    // Edits the restrictions of `node`: true when confirmed, the node then carrying the edited
    // columns, parameters, linked items and rights byte. False for nil.
    static bool Execute(TMDTableNode* node);

    explicit TfrmTableNodePermissions(QWidget* parent = nullptr);
    ~TfrmTableNodePermissions() override;

    // Copies `node` into the working node and shows it (grids, boxes, caption, first tab).
    void SetNode(const TMDTableNode& node);
    // The working node's columns, parameters and linked items, and its rights byte, into `node`.
    void AssignTo(TMDTableNode& node) const;
    TMDTableNode& WorkNode() const noexcept { return *m_work; }
    // The rights byte the five boxes make.
    TUserRights CheckedRights() const;

    QTabWidget* Pages() const { return m_pages; }
    QGroupBox* gbRights() const { return m_rights; }
    // Shown while the rights are greyed: why.
    QLabel* lblRightsNotUsed() const { return m_rightsNote; }
    // The box of a right (urtEdit .. urtUndoPost).
    QCheckBox* cbRight(TUserRight right) const;
    QTableView* grColumns() const { return m_columnsGrid; }
    QTableView* grParams() const { return m_paramsGrid; }
    QTableView* grServices() const { return m_servicesGrid; }
    TQzVirtualDataset& ColumnsData() const noexcept { return *m_columns; }
    TQzVirtualDataset& ParamsData() const noexcept { return *m_params; }
    TQzVirtualDataset& ServicesData() const noexcept { return *m_services; }
    TQzButtonsPanel* ButtonsPanel() const { return m_buttons; }

    // On OK: posts the grids' pending edits and writes the boxes into the working node.
    void done(int result) override;

private:
    std::unique_ptr<TMDTableNode> m_work;
    std::unique_ptr<TQzVirtualDataset> m_columns;
    std::unique_ptr<TQzVirtualDataset> m_params;
    std::unique_ptr<TQzVirtualDataset> m_services;
    QTabWidget* m_pages;
    QGroupBox* m_rights;
    QCheckBox* m_rightBoxes[5];
    QLabel* m_rightsNote;
    QTableView* m_columnsGrid;
    QTableView* m_paramsGrid;
    QTableView* m_servicesGrid;
    TQzButtonsPanel* m_buttons;
};
