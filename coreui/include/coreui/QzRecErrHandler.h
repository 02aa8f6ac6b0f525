#pragma once
// The reconcile error handler a client dataset holds: for every row the server refused it either
// warns and aborts the apply, or (ExtendedDialog) shows the reconcile error dialog and answers
// the action the user chose there.

#include "coreui/QzModalDialog.h"

#include <dataset/DBErrors.h>
#include <dataset/FieldTypes.h>

#include <QString>

class TDataSet;

inline const QString RSRecDeleteAnotherUser = QStringLiteral("Запись была удалена другим пользователем !");
inline const QString RSRecInsertKeyViolate =
    QStringLiteral("Запись с таким идентификатором уже существует в базе !");

class TReconcileErrorHandler : public TCustomQzModalDialog {
    Q_OBJECT
public:
    // The exclamation picture; no extended dialog.
    explicit TReconcileErrorHandler(QObject* owner = nullptr);

    // Off: a warning for a refused change or insert (none for a delete) and raAbort. On: the
    // reconcile error dialog, with the buttons OK and Отмена.
    bool ExtendedDialog() const { return m_extendedDialog; }
    void SetExtendedDialog(bool value) { m_extendedDialog = value; }
    // Kept for stored forms: reads empty, writing has no effect.
    QString CaptionUser() const { return QString(); }
    void SetCaptionUser(const QString&) {}

    // Settles one refused row: the action chosen when the dialog ends with OK (corrections
    // written into the dataset first), raAbort otherwise.
    TReconcileAction HandleReconcileError(TDataSet* dataSet, TUpdateKind updateKind,
                                          EReconcileError* reconcileError, QObject* owner = nullptr);

    // The values of the call in progress and the action it chose.
    TDataSet* DataSet() const { return m_dataSet; }
    TUpdateKind UpdateKind() const { return m_updateKind; }
    EReconcileError* ReconcileError() const { return m_reconcileError; }
    TReconcileAction Action() const { return m_action; }

protected:
    TQzDialogFormClass GetDialogClass() const override;
    // Fills the dialog with the row in question, then fires OnCreate.
    void DoCreated(TQzBaseDialog* form) override;
    void DoExecute(int& modalResult, QObject* owner) override;

private:
    bool m_extendedDialog = false;
    TDataSet* m_dataSet = nullptr;
    TUpdateKind m_updateKind = TUpdateKind::ukModify;
    EReconcileError* m_reconcileError = nullptr;
    TReconcileAction m_action = TReconcileAction::raAbort;
};
