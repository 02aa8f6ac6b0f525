/*
 * Turns an exchange file into an SQL script and has the application server execute it. The data
 * file and the text of the rules go through the reader and the generator of S1Exchange; the result
 * fills the structure tree and the script editor, and Run sends what the editor then holds. Run
 * parameters may fix the files and the database in advance, which is done once, at construction or
 * at the first show. m_statements holds the last generated statements until the text is cleared or
 * loaded from a file.
 */
#include "formkit/S1ETL.h"

#include "FormKitLog.h"
#include "OfficeFiles.h"
#include "SessionWatch.h"
#include "formkit/S1Exchange.h"

#include <catalog/MDRunRights.h>
#include <clientkit/QzFormEventHandler.h>
#include <corelib/FileNames.h>
#include <corelib/QzParams.h>
#include <coreui/QzDialogs.h>
#include <coreui/QzFileDialogs.h>
#include <dataclient/QzDBClient.h>
#include <modkit/ConsoleModules.h>
#include <widgets/SqlHighlighter.h>
#include <widgets/SqlMemo.h>

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QScopeGuard>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QString DataFileParam = QStringLiteral("_DataFile_");
const QString RulesFileParam = QStringLiteral("_RulesFile_");
const QString ConnectionParam = QStringLiteral("_DBConnection_");
const QString ScriptFilter = QStringLiteral("Сценарии SQL|*.sql|Файлы INI|*.ini");

// The wait cursor while the scope lasts.
auto WaitCursor(Qt::CursorShape shape) {
    // Qt stacks override cursors, so each set needs its own restore. The guard restores on a
    // return and on an exception alike, but it must be kept in a named variable: a discarded one
    // ends at once.
    QGuiApplication::setOverrideCursor(shape);
    return qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
}

// The rules' text with its SQL marked.
QPlainTextEdit* RulesEditor(QWidget* parent) {
    auto* editor = new QPlainTextEdit(parent);
    editor->setObjectName(QStringLiteral("mmRules"));
    editor->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    editor->setLineWrapMode(QPlainTextEdit::NoWrap);
    new TSqlHighlighter(editor->document(), {});
    return editor;
}

// The script: SQL marked and the lines numbered.
QPlainTextEdit* ScriptEditor(QWidget* parent) {
    auto* editor = new TSqlMemo(parent);
    editor->setObjectName(QStringLiteral("mmScript"));
    return editor;
}

// QSaveFile writes to a temporary file and replaces the target only in commit(), so a failed write
// leaves the old file as it was. The text goes out as UTF-8, the encoding LoadRules and LoadScript
// read.
bool WriteText(const QString& fileName, const QString& text) {
    QSaveFile file(fileName);
    if (file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0 && file.commit()) return true;
    qCWarning(lcFormKit) << "file" << fileName << "not written:" << file.errorString();
    ErrorMsg(QStringLiteral("Не удается записать файл \"%1\": %2")
                 .arg(QFileInfo(fileName).fileName(), file.errorString()));
    return false;
}

} // namespace

TS1ETL::TS1ETL(const std::shared_ptr<IConsoleModule>& module)
    : TfmConsoleFormBase(module), m_pages(new QTabWidget(this)), m_dataFile(new QLineEdit(this)),
      m_dataButton(new QToolButton(this)), m_rulesFile(new QLineEdit(this)),
      m_rulesButton(new QToolButton(this)), m_rules(RulesEditor(this)), m_structure(new QTreeWidget(this)),
      m_script(ScriptEditor(this)), m_database(new QComboBox(this)) {
    setObjectName(QStringLiteral("S1ETL"));
    setWindowTitle(QStringLiteral("Импорт файла обмена 1С"));
    resize(720, 520);
    m_pages->setObjectName(QStringLiteral("pcMain"));
    m_dataFile->setObjectName(QStringLiteral("edDataFile"));
    m_rulesFile->setObjectName(QStringLiteral("edRulesFile"));
    m_structure->setObjectName(QStringLiteral("tvStructure"));
    m_structure->setHeaderHidden(true);
    m_database->setObjectName(QStringLiteral("cbDatabase"));
    m_database->setEditable(true);
    m_database->setMinimumContentsLength(16);
    for (QToolButton* button : {m_dataButton, m_rulesButton}) {
        button->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
        button->setToolTip(QStringLiteral("Выбрать файл"));
    }
    connect(m_dataButton, &QToolButton::clicked, this, [this] { PickDataFile(); });
    connect(m_rulesButton, &QToolButton::clicked, this, [this] { PickRulesFile(); });

    auto* source = new QWidget(m_pages);
    auto* sourceLayout = new QVBoxLayout(source);
    auto* files = new QFormLayout;
    auto* dataRow = new QHBoxLayout;
    dataRow->addWidget(m_dataFile, 1);
    dataRow->addWidget(m_dataButton);
    files->addRow(QStringLiteral("Файл обмена:"), dataRow);
    auto* rulesRow = new QHBoxLayout;
    rulesRow->addWidget(m_rulesFile, 1);
    rulesRow->addWidget(m_rulesButton);
    files->addRow(QStringLiteral("Файл правил:"), rulesRow);
    sourceLayout->addLayout(files);
    sourceLayout->addWidget(m_rules, 1);
    m_pages->addTab(source, QStringLiteral("Источник"));
    m_pages->addTab(m_structure, QStringLiteral("Структура"));
    m_pages->addTab(m_script, QStringLiteral("Скрипт"));

    auto* layout = new QVBoxLayout(this);
    // BuildBar comes first because the next line finds the bar by the name given there; the two
    // names must stay the same.
    BuildBar();
    layout->addWidget(findChild<QToolBar*>(QStringLiteral("BarMain")));
    layout->addWidget(m_pages, 1);
    // The watch comes after the editors, as its callback changes them. Its argument is ignored
    // because UpdateRights asks the broker itself.
    m_watch = std::make_unique<TSessionWatch>([this](bool) { UpdateRights(); });
    if (TQzParams* params = RunParams()) Setup(*params);
}

TS1ETL::~TS1ETL() = default;

void TS1ETL::BuildBar() {
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("BarMain"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    const auto add = [this, bar](const char* name, const QString& caption, auto slot) {
        QAction* action = bar->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, slot);
    };
    add("actGenerate", QStringLiteral("Сформировать"), [this] { Generate(); });
    add("actRun", QStringLiteral("Выполнить"), [this] { Run(); });
    add("actSaveScript", QStringLiteral("Записать в файл..."), [this] { SaveScript(); });
    bar->addSeparator();
    bar->addWidget(new QLabel(QStringLiteral("База данных: "), bar));
    bar->addWidget(m_database);
    bar->addSeparator();
    add("actClear", QStringLiteral("Очистить"), [this] {
        m_script->clear();
        m_statements.clear();
    });
    add("actSaveRules", QStringLiteral("Сохранить правила"), [this] { SaveRules(); });
    add("actLoadScript", QStringLiteral("Загрузить из файла..."), [this] { LoadScript(); });
}

// Each value given is put into its field and the field is locked, while a missing or blank one
// leaves the field open to the user. The right to run is judged first, so a refusal throws
// EQzModuleError before a file is read.
void TS1ETL::Setup(const TQzParams& runParams) {
    m_setUp = true;
    TIntrConnectionBroker* broker = GetBrokerEntry();
    const bool connected = broker && broker->GetConnected();
    const QString refusal = MDRunRefusal(runParams, connected ? broker->GetNames(0) : QString(),
                                         connected && broker->GetIsAdmin());
    if (!refusal.isEmpty()) throw EQzModuleError(refusal);
    if (const QString data = RunParamText(runParams, DataFileParam).trimmed(); !data.isEmpty()) {
        m_dataFile->setText(data);
        m_dataFile->setEnabled(false);
        m_dataButton->setEnabled(false);
    }
    if (const QString rules = RunParamText(runParams, RulesFileParam).trimmed(); !rules.isEmpty()) {
        m_rulesFile->setText(rules);
        m_rulesFile->setEnabled(false);
        m_rulesButton->setEnabled(false);
        // The rules are loaded at once, unlike the data file, which is read in Generate. If they
        // cannot be read, LoadRules shows the error and the rest of the setup goes on.
        LoadRules(LocalFile(rules));
    }
    if (const QString connection = RunParamText(runParams, ConnectionParam).trimmed();
        !connection.isEmpty()) {
        m_database->addItem(connection);
        m_database->setCurrentText(connection);
        m_database->setEnabled(false);
    }
    UpdateRights();
}

// No broker or no connection counts as not being an administrator. Read-only concerns typing
// alone: setPlainText still works, so LoadRules and Generate fill the editors for other users too.
void TS1ETL::UpdateRights() {
    TIntrConnectionBroker* broker = GetBrokerEntry();
    const bool admin = broker && broker->GetConnected() && broker->GetIsAdmin();
    m_rules->setReadOnly(!admin);
    m_script->setReadOnly(!admin);
}

// A path is returned trimmed but otherwise as given, and a plain name such as "rules.ini" becomes
// a path in the public folder. A local copy wins; the server is asked only when there is none. The
// path is returned even if the fetch failed, so the caller has to cope with a file that does not
// open.
QString TS1ETL::LocalFile(const QString& name) const {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty() || !IsPlainTypedFileName(trimmed)) return trimmed;
    const QString path = ConfinedFilePath(DeskFolders::GetPublicDir(), trimmed);
    if (path.isEmpty() || QFileInfo::exists(path)) return path;
    TIntrConnectionBroker* broker = GetBrokerEntry();
    if (broker && broker->GetConnected()) {
        try {
            if (!broker->GetFile(fdPublic, trimmed, true))
                qCInfo(lcFormKit).noquote()
                    << QStringLiteral("no file \"%1\" in the server's public folder").arg(trimmed);
        } catch (const Exception& e) {
            qCWarning(lcFormKit).noquote()
                << QStringLiteral("file \"%1\" not fetched: %2").arg(trimmed, e.Message());
        }
    }
    return path;
}

// Returns true only when the editor's text has been replaced; after an error message the old text
// stays, which PickRulesFile relies on to keep the file name and the rules in step.
bool TS1ETL::LoadRules(const QString& fileName) {
    QFile file(fileName);
    if (fileName.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        ErrorMsg(RSS1RulesNotRead.arg(QFileInfo(fileName).fileName()));
        return false;
    }
    // A rules file is a few templates: anything larger is not one.
    if (file.size() > S1ExchangeMaxFileSize) {
        ErrorMsg(RSS1RulesNotRead.arg(QFileInfo(fileName).fileName()));
        return false;
    }
    m_rules->setPlainText(QString::fromUtf8(file.readAll()));
    return true;
}

bool TS1ETL::Generate() {
    // Old results go before anything can fail, so that Run cannot send a script left from an
    // earlier file after an unsuccessful generation.
    m_structure->clear();
    m_script->clear();
    m_statements.clear();
    const QString dataFile = LocalFile(m_dataFile->text());
    if (dataFile.isEmpty()) {
        ErrorMsg(RSS1NoDataFile);
        return false;
    }
    const auto cursor = WaitCursor(Qt::WaitCursor);
    try {
        // The rules come from the editor and not from the file, so unsaved edits count.
        // toPlainText parts lines with '\n' alone, which makes the plain split enough.
        const TS1Rules rules = TS1Rules::FromIniLines(m_rules->toPlainText().split(u'\n'));
        const TS1Script script = GenerateS1Script(ReadS1ExchangeFile(dataFile), rules);
        m_statements = script.Statements;
        ShowStructure(script.Structure);
    } catch (const Exception& e) {
        qCWarning(lcFormKit).noquote()
            << QStringLiteral("exchange file \"%1\": %2").arg(dataFile, e.Message());
        ErrorMsg(e.Message());
        return false;
    }
    m_script->setPlainText(S1ScriptText(m_statements));
    m_pages->setCurrentWidget(m_script);
    return true;
}

void TS1ETL::ShowStructure(const TS1StructureNode& structure) {
    // A lambda cannot name itself, hence the std::function for the recursion. The root node has no
    // row of its own: its children become the top-level items.
    const std::function<void(const TS1StructureNode&, QTreeWidgetItem*)> add =
        [&](const TS1StructureNode& node, QTreeWidgetItem* parent) {
            for (const auto& child : node.Children) {
                auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_structure);
                item->setText(0, child->Name);
                item->setData(0, Qt::UserRole, child->Image);
                // The generator uses 5 for rules and table parts, 6 for properties and 7 for
                // properties of a reference type; 6 falls to the plain file icon.
                const QStyle::StandardPixmap icon = child->Image == 5   ? QStyle::SP_DirIcon
                                                    : child->Image == 7 ? QStyle::SP_FileLinkIcon
                                                                        : QStyle::SP_FileIcon;
                item->setIcon(0, style()->standardIcon(icon));
                add(*child, item);
            }
        };
    add(structure, nullptr);
}

// Sends the text as the editor holds it, so manual edits are executed too and m_statements is not
// consulted. A blank database gets an error message, while a blank script ends the run silently.
bool TS1ETL::Run() {
    const QString database = m_database->currentText().trimmed();
    if (database.isEmpty()) {
        ErrorMsg(RSS1NoDatabase);
        return false;
    }
    const QString script = m_script->toPlainText();
    if (script.trimmed().isEmpty()) return false;
    if (!YesNoMsg(RSS1RunAsk)) return false;
    TQzParams params;
    params
        .CreateParamEx(TFieldType::ftString, QStringLiteral("_ExecSQL_"), QString(), QString(), poHidden,
                       TParamType::ptInput)
        ->SetAsString(script);
    params
        .CreateParamEx(TFieldType::ftString, ConnectionParam, QString(), QString(), poHidden,
                       TParamType::ptInput)
        ->SetAsString(database);
    Variant answer;
    bool done = false;
    {
        // The inner block ends the busy cursor before a message below is shown.
        const auto cursor = WaitCursor(Qt::BusyCursor);
        try {
            done =
                ExecAppServerProc(QStringLiteral("MD_SYSTEM"), QStringLiteral("MD_ExecSQL"), &params, answer);
        } catch (const Exception& e) {
            // An exception leaves `done` false and its text in `answer`, so it is reported the
            // same way as a refusal by the server.
            answer = Variant(e.Message());
        }
    }
    if (!done) {
        qCWarning(lcFormKit).noquote() << "exchange script refused:" << answer.ToString();
        ErrorMsg(RSS1RunFailed.arg(answer.IsEmptyOrNull() ? QString() : answer.ToString()));
        return false;
    }
    InfoMsg(RSS1RunDone);
    return true;
}

void TS1ETL::SaveScript() {
    if (m_script->toPlainText().isEmpty()) return;
    TQzFilePrompt prompt;
    prompt.Title = QStringLiteral("Записать в файл");
    prompt.Filter = ScriptFilter;
    prompt.FilterIndex = 1;
    prompt.DefaultExt = QStringLiteral("sql");
    if (!QzFileDialogs().PromptSave(prompt, this)) return;
    WriteText(prompt.FileName, m_script->toPlainText());
}

// The size limit of exchange files applies to scripts as well; a file over it, or one that does
// not open, leaves the editor unchanged.
void TS1ETL::LoadScript() {
    TQzFilePrompt prompt;
    prompt.Title = QStringLiteral("Загрузить из файла");
    prompt.Filter = QStringLiteral("Сценарии SQL|*.sql");
    if (!QzFileDialogs().PromptOpen(prompt, this)) return;
    QFile file(prompt.FileName);
    if (!file.open(QIODevice::ReadOnly) || file.size() > S1ExchangeMaxFileSize) {
        ErrorMsg(
            QStringLiteral("Не удается прочитать файл \"%1\"").arg(QFileInfo(prompt.FileName).fileName()));
        return;
    }
    m_script->setPlainText(QString::fromUtf8(file.readAll()));
    // The loaded text does not come from the last generation, so its statements no longer apply.
    m_statements.clear();
}

// Prompts only when the file field is empty. A picked name goes into the field before writing, so
// the next save does not ask again; a plain name typed there is written to the public folder
// through LocalFile.
void TS1ETL::SaveRules() {
    QString fileName = m_rulesFile->text().trimmed();
    if (fileName.isEmpty()) {
        TQzFilePrompt prompt;
        prompt.Title = QStringLiteral("Сохранить правила");
        prompt.Filter = ScriptFilter;
        prompt.FilterIndex = 2;
        prompt.DefaultExt = QStringLiteral("ini");
        if (!QzFileDialogs().PromptSave(prompt, this)) return;
        fileName = prompt.FileName;
        m_rulesFile->setText(fileName);
    }
    WriteText(LocalFile(fileName), m_rules->toPlainText());
}

void TS1ETL::PickDataFile() {
    TQzFilePrompt prompt;
    prompt.Title = QStringLiteral("Файл обмена");
    prompt.Filter = QStringLiteral("Файлы XML|*.xml");
    prompt.FileName = LocalFile(m_dataFile->text());
    if (QzFileDialogs().PromptOpen(prompt, this)) m_dataFile->setText(prompt.FileName);
}

void TS1ETL::PickRulesFile() {
    TQzFilePrompt prompt;
    prompt.Title = QStringLiteral("Файл правил");
    prompt.Filter = QStringLiteral("INI-файлы|*.ini");
    prompt.FileName = LocalFile(m_rulesFile->text());
    if (!QzFileDialogs().PromptOpen(prompt, this)) return;
    // The name changes only after the rules were read, so a file that fails to load does not
    // displace the previous name.
    if (LoadRules(prompt.FileName)) m_rulesFile->setText(prompt.FileName);
}

// Covers run parameters that arrive after construction; m_setUp keeps a later show from
// overwriting the fields. Setup runs before the base class, so a refusal throws before its part of
// showing starts.
void TS1ETL::DoShow() {
    if (!m_setUp && RunParams()) Setup(*RunParams());
    TfmConsoleFormBase::DoShow();
}
