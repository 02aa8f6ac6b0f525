#pragma once
// The columns page "Поля" of the table node editor: the working copy's columns as a list of
// captions (dgrColumns) and an inspector (dxColumns) over the current column, with the buttons
// btnsColumns "Добавить", "Добавить все" and "Удалить". MDColumnFields.h holds what the rows
// are and which the column's kind enables.
//
// Every change of a row goes into the current column at once (the columns belong to the working
// copy; the catalog node takes them on OK). Refused, with a message, the row going back:
//   an alias (or a data field's name, which is its alias) another column has
//     "Псевдоним "%s" уже есть у колонки "%s"."
//   the separator of the lookup sources.
// "Добавить все" and the field picker need the table: without one (or with one the tables list
// has not) they say so as the generator does. A change with no column adds one. Dragging a row of the list onto another moves its column
// there, the moved column staying current.

#include "formedit/MDColumnFields.h"

#include <QWidget>
#include <functional>

class QListWidget;
class QPushButton;
class TfrmMDTableEd;
class TMDColumnItem;
class TQzDBInspector;
class TQzInspectorRow;

class TfraMDColumns : public QWidget {
    Q_OBJECT
public:
    TfraMDColumns(TfrmMDTableEd* editor, QWidget* parent);
    ~TfraMDColumns() override;

    // The lookup sources built again and the list filled from the working copy.
    void Prepare();
    // The value being typed into its row.
    void PostEditor();

    TMDColumns& Columns() const;
    int CurrentIndex() const { return m_current; }
    TMDColumnItem* Current() const;
    void SetCurrentIndex(int index);
    TQzInspectorRow* Row(const QString& field) const;
    bool RowEnabled(const QString& field) const;
    const TLookupSources& LookupSources() const { return m_sources; }

    void AddColumn();
    void AddAllColumns();
    void DeleteColumn();
    // The column at `from` takes index `to` and stays current.
    void MoveColumnTo(int from, int to);
    void PrepareLookups(const QString& id);
    // The row buttons: SQLExpression, Formula, Constraint, DefaultValue, PickList, Hint,
    // ConstraintErrMsg (one each), CustomEditor, Details, LookupBindMap (1 open, 2 clear).
    void RowButtonClick(TQzInspectorRow& row, int button);

    // Tests answer the modal editors here instead of a user: the expression editor (mode, text
    // in and out; false is Cancel) and the database field picker (the fields' names; the index
    // picked, -1 for Cancel).
    static std::function<bool(int mode, QString& text)> ExprEditorHook;
    static std::function<int(const QStringList& names)> PickDBFieldHook;

    QListWidget* dgrColumns() const { return m_list; }
    TQzDBInspector* dxColumns() const { return m_inspector; }
    QPushButton* btnDelete() const { return m_delete; }

private:
    void BuildRows();
    void FillList();
    void LoadCurrent();
    void RowChanged(TQzInspectorRow* row);
    void ApplyRowStates();
    void UpdateSummaryFieldChoices();
    void UpdateButtons();
    bool EditExpression(int mode, QString& text);
    void PickDBField();
    void EditLink(TQzInspectorRow& row, int button);
    bool StrEditor(const QString& caption, QString& text);
    TMDColumnItem& CheckEditMode();
    void SetRowText(TQzInspectorRow* row, const QString& text);
    void RefuseDuplicate(TMDColumnItem& other, const QString& name);

    TfrmMDTableEd* m_editor;
    TLookupSources m_sources;
    int m_current = -1;
    bool m_filling = false;
    QListWidget* m_list;
    TQzDBInspector* m_inspector;
    QPushButton* m_add;
    QPushButton* m_addAll;
    QPushButton* m_delete;
};
