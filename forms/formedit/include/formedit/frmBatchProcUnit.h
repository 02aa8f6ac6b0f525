#pragma once
// The posting procedures window "Процедуры учета" of a table node (the "Процедуры учета" option
// row's button): the procedure nodes run when a record is posted ("Учет", imPost) or its posting
// is undone ("Отмена учета", imUnpost). "Событие:" chooses the mode whose procedures trvProcs
// shows; the others stay in the list, hidden. A row shows its procedure's caption and picture, or
// "Процедура не найдена!" when the node is gone (it can still be removed or pointed elsewhere).
// Buttons: "Добавить..." (a procedure of the own catalog for the shown mode), "Удалить" (asks
// "Удалить процедуру?"), "Свойства..." (points the row at another procedure), "Закрыть".
// Every change goes to the working copy's procedure links.

#include <QDialog>

class QComboBox;
class QPushButton;
class TCustomQzContents;
class TLinkedProcItem;
class TMDReorderTree;
class TMDTableNode;
class TfrmMDBaseEd;

class TfrmBatchProc : public QDialog {
    Q_OBJECT
public:
    TfrmBatchProc(TfrmMDBaseEd* editor, TMDTableNode* node, QWidget* parent);

    // The rows of the procedure links, those of other modes hidden; the buttons updated.
    void PrepareProcsTree();
    void UpdateProcsButtons();
    // The mode chosen in "Событие:".
    int GetCurProcMode() const;
    // The picker "Выберите модуль" over the own catalog's procedures; with `item` null a new link
    // of the shown mode is added on OK. True when a procedure was chosen.
    bool AddLinkedProc(TLinkedProcItem* item);
    // The buttons.
    void AddProc();
    void DeleteCurrent();
    void EditCurrent();
    // The link at `from` takes index `to`; its row stays focused. False when refused.
    bool MoveItem(int from, int to);
    // The text of the row of link `index`.
    QString RowText(int index) const;

    QComboBox* cmbProcType() const { return m_procType; }
    TMDReorderTree* trvProcs() const { return m_tree; }
    QPushButton* btnAdd() const { return m_add; }
    QPushButton* btnDelete() const { return m_delete; }
    QPushButton* btnProps() const { return m_props; }

private:
    int CurrentLink() const;
    void FocusRow(int index);

    TfrmMDBaseEd* m_editor;
    TMDTableNode* m_node;
    QComboBox* m_procType;
    TMDReorderTree* m_tree;
    QPushButton* m_add;
    QPushButton* m_delete;
    QPushButton* m_props;
};
