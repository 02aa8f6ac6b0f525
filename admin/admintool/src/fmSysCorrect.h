#pragma once
// Unit fmSysCorrect: the store check, which removes what points nowhere. In this order:
//   1. "Проверка учетных записей...": user links whose user or role is missing are noted and
//      removed (the server skips them; left, they would be counted at every check);
//   2. "Проверка ссылок...": roles whose enterprise is missing are noted, then
//      "Обновление ссылок...": each is deleted (with its user links);
//   3. "Проверка содержаний...": catalog-store rows are noted when their role is missing, or when
//      their file has the extension ".URF", ".DBM" or ".SVR" and is not in the catalog folder
//      (names compared ignoring case); rows of other extensions with a role stay. Then
//      "Обновление содержаний...": each noted row is deleted, found by its key.
// The dialog (caption: the application title; "Старт", "Отмена") shows the label and a progress
// bar, one step per entry; at the end "Старт" is hidden, "Отмена" reads "OK", the label
// "Проверка завершена" and the summary below it says what was found and removed.

#include <QDialog>
#include <QString>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class TQzAppServerContents;
class TQzAppServerSecurity;

struct TStoreCheckResult {
    int DanglingUserLinks = 0;
    int DeletedUserLinks = 0;
    int DeletedRoles = 0;
    int DeletedContents = 0;
};

// What the user reads when the check is over, one line per kind of entry removed.
QString StoreCheckSummary(const TStoreCheckResult& result);

struct TStoreCheckProgress {
    std::function<void(const QString& label)> Label;
    std::function<void()> Step;
    // One entry more than first counted.
    std::function<void()> Grow;
};

// The whole check; store errors reach the caller.
TStoreCheckResult RunStoreCheck(TQzAppServerSecurity& security, TQzAppServerContents& contents,
                                const QString& contentsFolder, const TStoreCheckProgress& progress = {});

class TfmSysTableCorrect : public QDialog {
    Q_OBJECT
public:
    TfmSysTableCorrect(TQzAppServerSecurity& security, TQzAppServerContents& contents,
                       const QString& contentsFolder, QWidget* parent = nullptr);

    // "Старт": runs the check; a store error is shown and ends it.
    void Start();
    bool ModifiedStores() const noexcept { return m_modified; }

    QLabel* Label() const noexcept { return m_label; }
    QLabel* Summary() const noexcept { return m_summary; }
    QProgressBar* ProgressBar() const noexcept { return m_bar; }
    QPushButton* btStart() const noexcept { return m_start; }
    QPushButton* btCancel() const noexcept { return m_cancel; }

private:
    TQzAppServerSecurity& m_security;
    TQzAppServerContents& m_contents;
    QString m_folder;
    bool m_modified = false;
    QLabel* m_label;
    QLabel* m_summary;
    QProgressBar* m_bar;
    QPushButton* m_start;
    QPushButton* m_cancel;
};
