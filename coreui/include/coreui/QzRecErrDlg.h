#pragma once
// The reconcile error dialog: one row the server refused while a client dataset applied its
// changes. It shows the update kind, the server's message and, field by field, the value the
// client sent, the value now on the server and the value the client started from; the user picks
// what becomes of the row and, with Корректировать, may correct the values sent again.

#include "coreui/QzDialog.h"

#include <dataset/DBErrors.h>
#include <dataset/FieldTypes.h>
#include <variant/Variant.h>

#include <QString>
#include <array>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QPlainTextEdit;
class QTableWidget;
class QTableWidgetItem;
class TDataSet;
class TField;

// Captions of the reconcile actions and of the update kinds, indexed by their ordinals.
inline const std::array<QString, 6> ActionStr = {
    QStringLiteral("Пропустить"),     QStringLiteral("Прервать"), QStringLiteral("Объеденить"),
    QStringLiteral("Корректировать"), QStringLiteral("Отменить"), QStringLiteral("Обновить")};
inline const std::array<QString, 3> UpdateKindStr = {QStringLiteral("Изменение"), QStringLiteral("Вставка"),
                                                     QStringLiteral("Удаление")};

// The text of a value that is not assigned (a field the row does not change, a value the server
// did not send), and of a value of a raw-data type.
inline const QString SNoValue = QStringLiteral("<неизменялось>");
inline const QString SBinary = QStringLiteral("(Двоичный)");

// One data field of the refused row, as the grid shows it.
struct TReconcileFieldEntry {
    TField* Field = nullptr;
    QString NewValue;
    QString OldValue;
    QString CurValue;
    QString EditValue;
    bool Edited = false;
};

// The text shown for a value of `field`: SNoValue when not assigned, SBinary for raw-data types,
// else its text form; a value that has no text form shows the conversion error's message.
QString ReconcileValueText(const TField* field, const Variant& value);

class TQzReconcileErrorDlg : public TQzDialog {
    Q_OBJECT
public:
    // The designed form, 554 × 317; grid, actions and check boxes stay disabled until Initialize.
    explicit TQzReconcileErrorDlg(QWidget* owner = nullptr);
    ~TQzReconcileErrorDlg() override;

    QLabel* Label1() const { return m_label1; }
    QLabel* UpdateType() const { return m_updateType; }
    QLabel* Label3() const { return m_label3; }
    QPlainTextEdit* ErrorMsg() const { return m_errorMsg; }
    QGroupBox* ActionGroup() const { return m_actionGroup; }
    QTableWidget* UpdateData() const { return m_updateData; }
    QCheckBox* ConflictsOnly() const { return m_conflictsOnly; }
    QCheckBox* ChangedOnly() const { return m_changedOnly; }

    // Fills the form for one refused row; without a dataset only the values are kept.
    void Initialize(TDataSet* dataSet, TUpdateKind updateKind, EReconcileError* reconcileError);
    // One entry per data field, in field order; ends with InitUpdateData.
    void InitDataFields();
    // The columns: field names, then new (old for a delete), conflicting when the row has server
    // values, and old for a modify.
    void InitUpdateData(bool hasCurValues);
    // Пропустить, Отменить, Корректировать, and with server values Обновить and Объеденить;
    // the first is selected.
    void InitReconcileActions();
    // Fills the grid for the selected action and the two filters (only while the form shows).
    void DisplayFieldValues(QObject* sender = nullptr);
    // Columns after the first share the grid's width.
    void AdjustColumnWidths();
    // The action of the selected item; raSkip when none is offered (a dialog without a dataset).
    TReconcileAction GetReconcileAction() const;
    // The actions offered, in item order.
    std::vector<TReconcileAction> ReconcileActions() const;
    // With Корректировать selected, writes the corrections into the dataset.
    void CheckCorrect();
    // Every corrected field gets its corrected text as its new value.
    void SetFieldValues(TDataSet* dataSet);

    // The designed form keeps its text and size.
    void SetText(const QString&) override {}
    void PrepareSize() override {}

    TDataSet* DataSet() const { return m_dataSet; }
    TUpdateKind UpdateKind() const { return m_updateKind; }
    EReconcileError* ReconcileError() const { return m_reconcileError; }
    const std::vector<TReconcileFieldEntry>& Entries() const { return m_entries; }
    // Grid columns of new, conflicting and old values; 0 when the grid has none.
    int NewColumn() const { return m_newColumn; }
    int CurColumn() const { return m_curColumn; }
    int OldColumn() const { return m_oldColumn; }

    // The grid counted as a string grid: row 0 holds the headings, column 0 the field names.
    int ColCount() const;
    int RowCount() const;
    QString Cells(int col, int row) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Editing is on exactly in the new-values column while Корректировать is selected.
    void UpdateDataSelectCell(int col, int row);
    // A correction typed into a cell: kept when the field can take it, refused with the
    // conversion error otherwise.
    void UpdateDataSetEditText(QTableWidgetItem* item);
    void SetCell(int col, int row, const QString& text);
    void SetColCount(int count);
    void SetRowCount(int count);

    QLabel* m_label1;
    QLabel* m_updateType;
    QLabel* m_label3;
    QPlainTextEdit* m_errorMsg;
    QGroupBox* m_actionGroup;
    QButtonGroup* m_actions;
    QTableWidget* m_updateData;
    QCheckBox* m_conflictsOnly;
    QCheckBox* m_changedOnly;

    TDataSet* m_dataSet = nullptr;
    TUpdateKind m_updateKind = TUpdateKind::ukModify;
    EReconcileError* m_reconcileError = nullptr;
    std::vector<TReconcileFieldEntry> m_entries;
    int m_newColumn = 0;
    int m_curColumn = 0;
    int m_oldColumn = 0;
    bool m_filling = false;
};

// Shows the dialog for one refused row and answers the chosen action: raAbort unless the user
// presses OK; with Корректировать the corrections are written into the dataset first.
TReconcileAction HandleReconcileError(TDataSet* dataSet, TUpdateKind updateKind,
                                      EReconcileError* reconcileError);
