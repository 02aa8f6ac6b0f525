#pragma once
// Unit SqlEdit: the editor of an SQL command text. It lists the tables of a connection and the
// fields of the table chosen, and inserts them into the SQL text at the caret, quoted where a
// name needs it: "select" first, then the fields separated by commas, then "from" and the table.
//
// The lists come from the caller: the table-list provider fills a list with the table names
// (system tables excluded), the field-list provider with the field names of a table. They are
// fetched on the main thread, under the hourglass cursor; a provider that raises leaves its list
// as it is.

#include <QDialog>
#include <QString>
#include <QStringList>
#include <QThread>
#include <functional>

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSplitter;

// Whether a name must be quoted.
using TReqQuoteCharFunc = std::function<bool(const QString& name)>;
using TGetFieldNamesProc = std::function<void(const QString& tableName, QStringList& list)>;
using TGetTableNamesProc = std::function<void(QStringList& list)>;

// False when every character of the name is a digit, a capital Latin letter or "_".
bool DefaultReqQuoteChar(const QString& name);

// Shows the editor over `sql`; true when the user confirmed, and then `sql` holds the editor's
// text. `tableName` is selected in the table list when the list holds it. Names are quoted with
// `quoteChar` (none when it is empty or a blank) when `reqQuote` (DefaultReqQuoteChar when
// none is given) says so.
bool EditSQL(QString& sql, const QString& tableName, const QString& quoteChar, TReqQuoteCharFunc reqQuote,
             TGetFieldNamesProc getFields, TGetTableNamesProc getTables, QWidget* parent = nullptr);
// The same over a list of lines.
bool EditSQL(QStringList& sql, const QString& tableName, const QString& quoteChar, TReqQuoteCharFunc reqQuote,
             TGetFieldNamesProc getFields, TGetTableNamesProc getTables, QWidget* parent = nullptr);

class TSQLEditForm : public QDialog {
public:
    static constexpr int HelpContext = 27271;

    explicit TSQLEditForm(QWidget* parent = nullptr);
    ~TSQLEditForm() override;

    void SetQuoteChar(const QString& quoteChar) { m_quoteChar = quoteChar; }
    void SetReqQuote(TReqQuoteCharFunc reqQuote) { m_reqQuote = std::move(reqQuote); }
    void SetFieldNamesProc(TGetFieldNamesProc proc) { m_getFields = std::move(proc); }
    void SetTableNamesProc(TGetTableNamesProc proc) { m_getTables = std::move(proc); }
    void SetTableName(const QString& name) { m_tableName = name; }

    QString SQL() const;
    void SetSQL(const QString& sql);

    QListWidget* TableList() const { return m_tables; }
    QListWidget* FieldList() const { return m_fields; }
    QPlainTextEdit* Memo() const { return m_memo; }
    QPushButton* AddTableButton() const { return m_addTable; }
    QPushButton* AddFieldButton() const { return m_addField; }
    // The marker under the caret while the memo has no focus.
    QLabel* CaretMarker() const { return m_marker; }

    // The table chosen (or the field selection) into the SQL text at the caret.
    void AddTable();
    void AddFields();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FetchTables();
    void FetchFields();
    QString Quoted(const QString& name) const;
    bool AfterSelectWord() const;
    // Inserts at the caret, with ", " or " " in front as the text before asks.
    void InsertText(QString text, bool commaSeparated);
    void ShowMarker();

    QString m_quoteChar;
    QString m_tableName;
    TReqQuoteCharFunc m_reqQuote;
    TGetFieldNamesProc m_getFields;
    TGetTableNamesProc m_getTables;
    bool m_shown = false;

    QListWidget* m_tables = nullptr;
    QListWidget* m_fields = nullptr;
    QPlainTextEdit* m_memo = nullptr;
    QPushButton* m_addTable = nullptr;
    QPushButton* m_addField = nullptr;
    QLabel* m_marker = nullptr;
};

// Runs a method once on a thread of its own, started at once; an exception the method raises
// ends the thread quietly.
class TPopulateThread : public QThread {
public:
    explicit TPopulateThread(std::function<void()> method);
    ~TPopulateThread() override;

protected:
    void run() override;

private:
    std::function<void()> m_method;
};
