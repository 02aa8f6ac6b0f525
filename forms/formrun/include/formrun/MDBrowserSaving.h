#pragma once
// The browser window's saving: the master's events, the edit check, saving or dropping the changes.
//
// Every save (the console's "Сохранить", the modal "OK" and "Применить") goes through the form's
// event handler to the master's one apply, which carries the details' changes with it
// (FormRunUtils.h). A refused or vetoed save keeps every edit and the window, and shows the
// server's reason. The rights are the server's: the client's read-only state only spares the user
// edits the server would refuse. Details' rows set aside under other master records count as
// pending changes: reopening, refreshing or closing asks "Сохранить произведенные изменения?" first.

#include <dataset/HookBinding.h>

#include <functional>

class TDataSet;
class TfrmMDBrowser;
class TQzADOClientDataSet;
class Variant;

class TMDBrowserSaving {
public:
    explicit TMDBrowserSaving(TfrmMDBrowser& browser);
    ~TMDBrowserSaving();
    TMDBrowserSaving(const TMDBrowserSaving&) = delete;
    TMDBrowserSaving& operator=(const TMDBrowserSaving&) = delete;

    // The window's handlers on the master and on the modal buttons "OK", "Отмена", "Применить".
    void BindMasterEvents();
    // The items send the details' changes with the master's apply; the browser's steps wrap theirs.
    void ChainApplyEvents();
    // The handlers on the master cleared (the window going).
    void ReleaseMasterEvents() noexcept;

    // Saves through the event handler (the console's actSaveData); false when the save was
    // refused or vetoed (the reason was shown, every edit stays).
    bool SaveData();
    // Edits of the form view and the grids written into their records, the details' edits posted;
    // whether anything waits for the master's apply (details' rows set aside included).
    bool HasPendingChanges();
    // With pending changes: asks "Сохранить произведенные изменения?" and saves (yes) or drops
    // them (no); false when the user cancelled or the save failed.
    bool CheckSaveChanges(bool withCancel);
    // Drops every pending change of the master and the details (set-aside rows too).
    void DropChanges();
    // The edit check of "_CheckEdit_": raises EAbort when that provider does not return the row.
    void CheckEdit();
    // Grid editing off when DisableGridEdit is set or the master is read-only.
    void CheckDisableGridEdit();
    // The grid's columns built once the master shows its rows, then its stored layout.
    void CheckGridColumns();

private:
    void MasterBeforeOpen();
    void MasterAfterOpen();
    void MasterBeforeInsert(TDataSet& dataSet);
    void MasterAfterInsert(TDataSet& dataSet);
    void MasterBeforeEdit(TDataSet& dataSet);
    void MasterBeforeDelete(TDataSet& dataSet);
    void MasterBeforePost(TDataSet& dataSet);
    void MasterBeforeApplyUpdates(Variant& ownerData);
    void MasterAfterApplyUpdates(Variant& ownerData);
    void UpdateBrowserOptions();
    void ModalOk();
    void ModalCancel();
    void ModalApply();

    TfrmMDBrowser& m_browser;
    // The window's handlers on the master, cleared when the window goes.
    THookBinding<TQzADOClientDataSet> m_masterHooks;
    std::function<void(TQzADOClientDataSet&, Variant&)> m_itemsBeforeApply;
    std::function<void(TQzADOClientDataSet&, Variant&)> m_itemsAfterApply;
    bool m_columnsBuilt = false;
};
