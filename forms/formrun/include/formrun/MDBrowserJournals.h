#pragma once
// The browser window's journals: the journal shown, its list and header, the commands of "Журналы".
//
// The window shows new rows (PostIDStr the null GUID text) or one journal of cdsMDDocs. Every
// command that changes journals is one call of FormSvc (MD_PostJournal, MD_AddToJournal,
// MD_CancelJournal, MD_DeleteJournal, MD_AssignOwner) with the rows named by the node's key
// field; the master's pending edits are saved first, and a refused call changes nothing.

#include "formrun/FormRunUtils.h"
#include "formrun/MDJournalDialogs.h"

#include <QString>
#include <memory>

class QLineEdit;
class TClientDataSet;
class TDataSet;
class TfrmMDBrowser;
class TMDJournalPanel;
class TParams;
class TQzADOClientDataSet;

inline const QString RSJournalPostDenied = QStringLiteral("Учет недоступен для данного Журнала.");
inline const QString RSJournalUnpostDenied = QStringLiteral("Отмена учета недоступна для данного Журнала.");
inline const QString RSJournalIsPosted =
    QStringLiteral("Этот Журнал учтен.\rНеобходимо предварительно выполнить процедуру отмены учета.");
inline const QString RSJournalIsDerived =
    QStringLiteral("Этот производный Журнал создан автоматически процедурой учета.\rОтмените процедуру учета "
                   "или удалите главный журнал.");
inline const QString RSJournalCancelAsk = QStringLiteral("Вы действительно хотите отменить этот журнал?");
inline const QString RSJournalUnpostAsk = QStringLiteral(
    "Вы действительно хотите отменить учет журнала %1?\rОстатки вернутся к тому, что было до учета.");
inline const QString RSJournalDeleteAsk = QStringLiteral("Вы действительно хотите удалить этот журнал?");
inline const QString RSJournalCannotAdd = QStringLiteral("Невозможно добавить записи в журнал %1 ");
inline const QString RSJournalHint = QStringLiteral("Примечание: %1\rСоздан: %2\rСтатус: %3");
// What a posting command did, in the window's status line.
inline const QString RSJournalPostDone = QStringLiteral("Журнал %1 учтен.");
inline const QString RSJournalUnpostDone = QStringLiteral("Учет журнала %1 отменен.");
inline const QString RSJournalsPostDone = QStringLiteral("Учтено журналов: %1.");
inline const QString RSJournalsUnpostDone = QStringLiteral("Отменен учет журналов: %1.");
inline const QString RSJournalsRepostDone = QStringLiteral("Обновлено учтенных журналов: %1.");
// The journal procedures of the business module.
inline const QString MDPostJournalProcName = QStringLiteral("MD_PostJournal");
inline const QString MDRepostJournalProcName = QStringLiteral("MD_RepostJournal");
inline const QString MDAddToJournalProcName = QStringLiteral("MD_AddToJournal");
inline const QString MDCancelJournalProcName = QStringLiteral("MD_CancelJournal");
inline const QString MDDeleteJournalProcName = QStringLiteral("MD_DeleteJournal");
inline const QString MDAssignOwnerProcName = QStringLiteral("MD_AssignOwner");

// The journal commands of the menu "Журналы", by their action names.
enum TMDJournalCommand {
    jcNewRecords,    // "Новые записи"
    jcPost,          // "Учет"
    jcPostAll,       // "Учесть все Журналы"
    jcUnpostAll,     // "Отменить учет всех Журналов"
    jcRepostAll,     // "Обновить все учтенные Журналы"
    jcSetOwner,      // "Назначить владельца"
    jcOpenJournal,   // "Открыть Журнал..."
    jcAddToJournal,  // "Добавить в Журнал..."
    jcNewJournal,    // "Создать журнал..."
    jcJournalProps,  // "Свойства Журнала..."
    jcDeleteJournal, // "Удалить журнал..."
    jcCloseJournal   // "Отменить Журнал"
};
inline constexpr int MDJournalCommandCount = 12;

class TMDBrowserJournals {
public:
    explicit TMDBrowserJournals(TfrmMDBrowser& browser);
    ~TMDBrowserJournals();
    TMDBrowserJournals(const TMDBrowserJournals&) = delete;
    TMDBrowserJournals& operator=(const TMDBrowserJournals&) = delete;

    // The journal panel and list of a node that keeps postings (at the master's first open).
    void InitJournals();
    // A command of the menu "Журналы"; its errors are shown.
    void RunJournalCommand(TMDJournalCommand command);

    TQzADOClientDataSet& cdsMDDocs() const noexcept { return *m_mdDocs; }
    TClientDataSet& cdsUsers() const noexcept { return *m_users; }
    TMDJournalPanel* JournalPanel() const noexcept { return m_journalPanel; }
    QString GetPostIDStr() const;
    // Also the items' journal and the run parameter "_PostID_" when there is one.
    void SetPostIDStr(const QString& id);
    TDocPostStatus GetPostStatus() const;
    void SetPostStatus(TDocPostStatus status);
    const QString& DocStatus() const noexcept { return m_docStatus; }
    const QString& DocName() const noexcept { return m_docName; }
    void SetDocStatus(const QString& status);
    bool JournalOpen() const;
    // Plays the user of the journal dialogs (tests); empty: they run modally.
    TMDJournalDialogRunner JournalDialogRunner;
    void OpenCurrentMDDoc();
    // "Новые записи"; false when the user kept the journal shown (a save cancelled or refused).
    bool ShowNewRows();
    void CreateNewJournal();
    void CreateDoc(bool post);
    // Posts (PostStatus not posted) or unposts the journal cdsMDDocs stands on; false when refused.
    bool PostCurrentDoc(bool apply, bool silent, bool keepEditable);
    void DoPostCurrentDoc();
    void ChangeDocsPostStatus(TDocPostStatus status);
    void RepostAllDocs();
    void ShowDocProps();
    void RemoveCurrentDoc(bool deleteRows);
    void AssignToUser();
    void DoCheckNotify(const QString& owner);
    void UpdateDocHeader();
    void ClearDocHeader();
    // The users of the owner pickers (the server's users, or "_UsersProvider_"'s), read once.
    TDataSet& OwnerUsers();
    // Picks a user into `edit` through "Список пользователей"; false when cancelled.
    bool PickOwner(QLineEdit& edit);

private:
    void ReopenJournals();
    void DocsAfterOpen();
    // The master saved (after asking when `ask`); false when the user cancelled or it was refused.
    bool SaveBeforeJournalCommand(bool ask);
    // The keys of the rows the user chose: the grid's selected rows, else every row shown.
    QString ChosenKeys(bool& selected);
    // A FormSvc journal procedure; false (the server's reason shown) when it failed.
    bool ExecJournalProc(const QString& procName, TParams& params);
    // A TParams with NODE, the node's GUID text.
    std::unique_ptr<TParams> JournalCall() const;
    bool LocateCurrentDoc();
    void ReopenMaster();
    // Says in the window's status line (the console's status bar while the window is active)
    // what the last command posted; empty clears it.
    void TellDone(const QString& text);
    // The journal cdsMDDocs stands on, as its user names it: «number» or, without one, «note».
    QString JournalTitle() const;
    enum TJournalPostOutcome { jpoDone, jpoRefused, jpoFailed };
    // Posts or unposts (by PostStatus) the journal cdsMDDocs stands on.
    TJournalPostOutcome PostJournalRow(bool silent);
    TQzADOClientDataSet& Master() const;
    TMDTableNode& Node() const;

    TfrmMDBrowser& m_browser;
    std::unique_ptr<TQzADOClientDataSet> m_mdDocs;
    std::unique_ptr<TClientDataSet> m_users;
    bool m_usersRead = false;
    TMDJournalPanel* m_journalPanel = nullptr;
    QString m_docStatus;
    QString m_docName;
};
