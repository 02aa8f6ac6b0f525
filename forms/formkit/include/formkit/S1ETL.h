#pragma once
// Unit sp: "Импорт файла обмена 1С". An exchange file of the outside accounting system becomes
// an SQL script by the templates of a rules file (S1Exchange.h); the script is shown for review
// and editing and runs on the server in one call of "MD_SYSTEM"/"MD_ExecSQL", which the server
// allows to administrators only. Opened by "TS1ETL.class" modules.
//
// Pages: "Источник" (the exchange file, the rules file and the rules' text, its SQL marked),
// "Структура" (the names met in the file) and "Скрипт" (the script, its SQL marked and its lines
// numbered). Run parameters (used when not empty; names
// ignoring case):
//   _DataFile_      the exchange file; its box is filled and disabled
//   _RulesFile_     the rules file; its box is filled and disabled, the rules are loaded
//   _DBConnection_  the database connection of the run; the combo "База данных" is disabled
//   _AdminOnly_     1: only an administrator opens the form (MDRunRights.h)
// A plain file name (no folder) is a file of the public folder: the server's copy is fetched
// when the client has none.
//
// Only an administrator edits the rules and the script; anyone who opened the form may generate,
// save and ask the server to run. No rules file means empty rules: nothing is generated.

#include <modkit/fmFormBase.h>

#include <QString>
#include <QStringList>
#include <memory>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;
class QToolButton;
class QTreeWidget;
struct TS1StructureNode;
class TSessionWatch;

inline const QString S1ETLClassName = QStringLiteral("TS1ETL");
inline const QString RSS1NoDatabase = QStringLiteral("Не указана база данных!");
inline const QString RSS1RunAsk = QStringLiteral("Выполнить подготовленный скрипт?");
inline const QString RSS1RunDone = QStringLiteral("Процедура выполнена.");
inline const QString RSS1RunFailed = QStringLiteral("Ошибка выполнения.\r\r%1");
inline const QString RSS1NoDataFile = QStringLiteral("Не указан файл обмена");
inline const QString RSS1RulesNotRead = QStringLiteral("Не удается прочитать файл правил \"%1\"");

class TS1ETL : public TfmConsoleFormBase {
    Q_OBJECT
public:
    explicit TS1ETL(const std::shared_ptr<IConsoleModule>& module = nullptr);
    ~TS1ETL() override;

    // Reads the run parameters (see top); an "_AdminOnly_" that refuses the user raises
    // EQzModuleError. The module's form does so when it is made.
    void Setup(const TQzParams& runParams);
    // The editors read-only unless the session's user is an administrator; again at every connect
    // and disconnect of the session.
    void UpdateRights();

    // "Сформировать": the script of the exchange file by the rules' text; false when the file
    // could not be read (the reason shown, the script left empty).
    bool Generate();
    // "Выполнить": true when the server ran the script (see the messages above).
    bool Run();
    // "Записать в файл...", "Загрузить из файла...", "Сохранить правила".
    void SaveScript();
    void LoadScript();
    void SaveRules();
    // Loads the rules file into the rules' text; false when it could not be read (shown).
    bool LoadRules(const QString& fileName);

    // The local path of a file box's name (see top); empty for an empty name.
    QString LocalFile(const QString& name) const;

    QLineEdit* edDataFile() const noexcept { return m_dataFile; }
    QLineEdit* edRulesFile() const noexcept { return m_rulesFile; }
    QPlainTextEdit* mmRules() const noexcept { return m_rules; }
    QPlainTextEdit* mmScript() const noexcept { return m_script; }
    QTreeWidget* tvStructure() const noexcept { return m_structure; }
    QComboBox* cbDatabase() const noexcept { return m_database; }
    QTabWidget* Pages() const noexcept { return m_pages; }
    const QStringList& Statements() const noexcept { return m_statements; }

protected:
    void DoShow() override;

private:
    void BuildBar();
    void ShowStructure(const TS1StructureNode& structure);
    void PickDataFile();
    void PickRulesFile();

    QTabWidget* m_pages;
    QLineEdit* m_dataFile;
    QToolButton* m_dataButton;
    QLineEdit* m_rulesFile;
    QToolButton* m_rulesButton;
    QPlainTextEdit* m_rules;
    QTreeWidget* m_structure;
    QPlainTextEdit* m_script;
    QComboBox* m_database;
    QStringList m_statements;
    std::unique_ptr<TSessionWatch> m_watch;
    bool m_setUp = false;
};
