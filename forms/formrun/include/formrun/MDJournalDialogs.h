#pragma once
// The journal dialogs of the browser form and its journal panel:
//   TfrmMDDocs      "Журналы": the node's journals ("Учет", "Дата учета", "Журнал №",
//                   "Примечание", "Владелец"); "OK" and "Применить" only while there are journals;
//                   a double click on a journal chooses it.
//   TfrmPost        "Добавить в журнал": a journal picked from the list (its ID hidden) or a new
//                   one ("Журнал №:", "Примечание:"), "Владелец:" and "Выполнить учет журнала".
//   TfrmDocProps    "Свойства Журнала": number, note, date, status, owner, ID.
//   TfrmSvrUsers    "Список пользователей" ("Имя", "Примечание"); a double click chooses.
//   TMDJournalPanel the panel "Журнал №:" above the rows: the journal's number (its button opens
//                   the list) and its note or "новые записи"; a double click folds it to one line.
// A dialog runs through a TMDJournalDialogRunner, so that a test plays the user.

#include <QDialog>
#include <QString>
#include <QWidget>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class TDataSet;
class TDataSource;
class TQzDBGrid;

// Runs a dialog modally; true when the user chose OK.
using TMDJournalDialogRunner = std::function<bool(QDialog& dialog)>;
bool RunMDJournalDialog(QDialog& dialog, const TMDJournalDialogRunner& runner);

inline const QString RSJournalNewRows = QStringLiteral("новые записи");
inline const QString RSJournalNew = QStringLiteral("новый журнал");
inline const QString RSJournalPosted = QStringLiteral("учтен");
inline const QString RSJournalNotPosted = QStringLiteral("не учтен");

// A grid dialog over a dataset: the journals or the users.
class TMDGridDialog : public QDialog {
    Q_OBJECT
public:
    TMDGridDialog(QWidget* parent, TDataSet& dataSet, const QString& caption, bool withApply);
    ~TMDGridDialog() override;
    TQzDBGrid* Grid() const noexcept { return m_grid; }
    QPushButton* OkButton() const noexcept { return m_ok; }
    QPushButton* ApplyButton() const noexcept { return m_apply; }
    // "Применить": runs without closing the dialog.
    std::function<void()> OnApply;
    // The buttons that need a row follow the dataset.
    void UpdateButtons();

private:
    TDataSet& m_dataSet;
    TDataSource* m_source;
    TQzDBGrid* m_grid;
    QPushButton* m_ok;
    QPushButton* m_apply;
};

class TfrmMDDocs : public TMDGridDialog {
    Q_OBJECT
public:
    TfrmMDDocs(QWidget* parent, TDataSet& journals, bool withApply);
};

class TfrmSvrUsers : public TMDGridDialog {
    Q_OBJECT
public:
    TfrmSvrUsers(QWidget* parent, TDataSet& users);
};

class TfrmPost : public QDialog {
    Q_OBJECT
public:
    explicit TfrmPost(QWidget* parent);
    QLineEdit* edID() const noexcept { return m_id; }
    QLineEdit* edDocNo() const noexcept { return m_docNo; }
    QLineEdit* edDocName() const noexcept { return m_docName; }
    QLineEdit* edOwner() const noexcept { return m_owner; }
    QCheckBox* cbPost() const noexcept { return m_post; }
    QToolButton* DocNoButton() const noexcept { return m_pickDoc; }
    QToolButton* OwnerButton() const noexcept { return m_pickOwner; }
    // A journal picked from the list: its fields read-only, the check from its status.
    void SetPickedJournal(const QString& id, const QString& docNo, const QString& docName, bool posted,
                          const QString& owner);

private:
    QLineEdit* m_id;
    QLineEdit* m_docNo;
    QLineEdit* m_docName;
    QLineEdit* m_owner;
    QCheckBox* m_post;
    QToolButton* m_pickDoc;
    QToolButton* m_pickOwner;
};

class TfrmDocProps : public QDialog {
    Q_OBJECT
public:
    explicit TfrmDocProps(QWidget* parent);
    QLineEdit* edDocNo() const noexcept { return m_docNo; }
    QLineEdit* edDocName() const noexcept { return m_docName; }
    QLineEdit* edDate() const noexcept { return m_date; }
    QLineEdit* edStatus() const noexcept { return m_status; }
    QLineEdit* edOwner() const noexcept { return m_owner; }
    QLineEdit* edID() const noexcept { return m_id; }
    QToolButton* OwnerButton() const noexcept { return m_pickOwner; }

private:
    QLineEdit* m_docNo;
    QLineEdit* m_docName;
    QLineEdit* m_date;
    QLineEdit* m_status;
    QLineEdit* m_owner;
    QLineEdit* m_id;
    QToolButton* m_pickOwner;
};

class TMDJournalPanel : public QWidget {
    Q_OBJECT
public:
    explicit TMDJournalPanel(QWidget* parent);
    QLineEdit* edDocNo() const noexcept { return m_docNo; }
    QLineEdit* edDocName() const noexcept { return m_docName; }
    QToolButton* DocNoButton() const noexcept { return m_pick; }
    // The number, the name edit's text (the note or the status) and the number's hint.
    void Show(const QString& docNo, const QString& docName, const QString& hint);
    bool Folded() const noexcept { return m_folded; }
    void ToggleFolded();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QLabel* m_label;
    QLineEdit* m_docNo;
    QToolButton* m_pick;
    QLineEdit* m_docName;
    bool m_folded = false;
};
