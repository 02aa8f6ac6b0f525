#pragma once
// The editor of view nodes (an SQL query the runner shows in a grid) and procedure nodes (SQL
// the server runs without a form), embedded by the node edit dialog. On top of the base editor
// (frmMDBaseEdUnit.h) it has the pages
//   "Скрипт"   memScript: the node's SQL text, highlighted; leaving the page hands the text to
//              the working copy at once
//   "Колонки"  (views) dgrColumns, the column captions (dragging moves a column), and dxColumns,
//              the current column's rows "Заголовок" (Caption), "Итоги" (SummaryType: "нет",
//              "Сумма", "Минимум", "Максимум", "Счетчик", "Среднее"), "Скрытая" (Hidden),
//              "Описание" (Hint), "Формат отображения" (DisplayFormat, SummaryFormat),
//              "Показать в заголовке группы" (GroupHeaderSummary), "Имя поля" (Name); the
//              summary format and the group-header row are read-only without a summary. Buttons
//              "Добавить", "Добавить все" (the query's columns the view lacks, as the server
//              describes the query: QueryColumns.h) and "Удалить"
//   "Опции"    inspViewOptions, in "Вид": voGroupCols "Колонки группировки", voTaskBar
//              "Размещение сервисных функций"; in "Запуск": voHandler "Обработчик событий",
//              voHelp "Раздел справки", voSilent "Подавлять вывод сообщений", voDataSource
//              "Использовать как источник данных для импорта", voPostTarget "Вставка в журнал"
//              (a table node of the catalog that keeps journals, or "нет"); "Дополнительно" /
//              "Выделение цветом в таблице" (views) edits the grid colour rules
//   "Сервис"   (views) the linked items (frmMDLinkedItemsPage.h)
// A procedure node has no columns, service page, provider name, "Вид" rows, help, source flag or
// colours; a view node no silent switch and no journal target.
// Node values moved by ReadData/WriteData: provider name, source flag, placement, grouping and
// colours (views); silent option and journal target (procedures); SQL text, help reference and
// script file (both).

#include "formedit/frmMDBaseEdUnit.h"

#include <functional>
#include <memory>

class QListWidget;
class QPushButton;
class QToolButton;
class TCustomQzContents;
class TCustomMDColumnItem;
class TGridColors;
class TMDInsertNode;
class TMDProviderNode;
class TMDViewNode;
class TQzInspector;
class TQzInspectorRow;
class TfraMDLinkedItems;

class TfrmMDViewEd : public TfrmMDBaseEd {
    Q_OBJECT
public:
    TfrmMDViewEd(TfrmEditMDNode* dialog, TCustomQzContents* contents, TCustomMDDocumentNode* editNode,
                 TCustomMDDocumentNode* sourceNode);
    ~TfrmMDViewEd() override;

    void ReadData() override;
    void WriteData() override;

    bool IsView() const;
    TMDViewNode* GetViewNode() const;     // nullptr for a procedure node
    TMDInsertNode* GetInsertNode() const; // nullptr for a view node
    TMDProviderNode* GetProviderNode() const;
    // The tree of all catalogs of the console, built on first use; nullptr without a console.
    TCustomQzContents* GetFullTree();
    TQzInspectorRow* Row(const QString& name) const;

    // Columns page.
    TQzInspectorRow* ColumnRow(const QString& field) const;
    int CurrentColumn() const { return m_currentColumn; }
    void SetCurrentColumn(int index);
    void AddColumn();
    void DeleteColumn();
    // The column at `from` takes index `to` and stays current.
    void MoveColumn(int from, int to);
    // Appends a column (name and caption) for every column of the query the view lacks; the
    // server's text is shown (and put in `error`) when the query cannot be described. Answers
    // how many were added, -1 on a failure.
    int AddQueryColumns(QString* error = nullptr);
    void SummaryTypeChanged();
    // The grid colour dialog over the view's columns.
    void SetupGridColors();

    QWidget* tshScript() const { return m_scriptPage; }
    QPlainTextEdit* memScript() const { return m_script; }
    QWidget* tshColumns() const { return m_columnsPage; }
    QListWidget* dgrColumns() const { return m_columnList; }
    TQzInspector* dxColumns() const { return m_columnRows; }
    QPushButton* btnAddColumn() const { return m_addColumn; }
    QPushButton* btnAddQueryColumns() const { return m_addQueryColumns; }
    QPushButton* btnDeleteColumn() const { return m_deleteColumn; }
    QWidget* tshOptions() const { return m_optionsPage; }
    TQzInspector* inspViewOptions() const { return m_options; }
    QToolButton* pAdvButtons() const { return m_advanced; }
    TfraMDLinkedItems* tshLinkedDocs() const { return m_linkedPage; }
    TGridColors& PSCGridColors() const { return *m_gridColors; }

private:
    void Prepare();
    void BuildOptionRows();
    void BuildColumnRows();
    void FillColumnList();
    void LoadCurrentColumn();
    void ColumnRowChanged(TQzInspectorRow* row);
    void UpdateColumnButtons();
    void PageChanged(int index);
    void OptionButtonClick(TQzInspectorRow& row, int button);

    std::unique_ptr<TGridColors> m_gridColors;
    std::unique_ptr<TCustomQzContents> m_fullTree;
    bool m_fullTreeBuilt = false;
    int m_currentColumn = -1;
    bool m_fillingColumn = false;
    QWidget* m_prevPage = nullptr;

    QWidget* m_scriptPage;
    QPlainTextEdit* m_script;
    QWidget* m_columnsPage;
    QListWidget* m_columnList;
    TQzInspector* m_columnRows;
    QPushButton* m_addColumn;
    QPushButton* m_addQueryColumns;
    QPushButton* m_deleteColumn;
    QWidget* m_optionsPage;
    TQzInspector* m_options;
    QToolButton* m_advanced;
    TfraMDLinkedItems* m_linkedPage;
};
