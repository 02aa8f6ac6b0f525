/*
 * Edits a database dictionary, a data set of tables with nested field records, stored as an XML
 * file on the server. The chosen connection gives the file name and LoadXML fills m_tables;
 * ShowCurrentTable copies the current record into the controls, which write back through
 * SetTableValue. File import and database synchronisation work on the same data set. Changes wait
 * in its change log until SaveXML sends the file, and ChangeCount decides whether closing or
 * switching connections asks first. While m_filling is above zero, changes in the controls are not
 * taken as user input.
 */
#include "serveradmin/fmXMLTables.h"

#include "serveradmin/DataDictionary.h"

#include <catalogui/frDBIni.h>
#include <clientkit/QzFormEventHandler.h>
#include <corelib/ConsoleActions.h>
#include <coreui/QzDialogs.h>
#include <coreui/QzFileDialogs.h>
#include <coreui/QzProgressFrm.h>
#include <ctrlkit/QzDBGrid.h>
#include <dataclient/QzClientDataSet.h>
#include <dataclient/QzDBClient.h>
#include <dataset/DataSource.h>
#include <dataset/Fields.h>
#include <dataset/Params.h>
#include <variant/ExceptionText.h>

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QMenu>
#include <QVBoxLayout>
#include <algorithm>

namespace {

const QString WindowCaption = QStringLiteral("Каталог базы данных");
const QString SWriteToServer = QStringLiteral("Записать \"%1\" на сервер?");
const QString SNotWritten = QStringLiteral("Файл \"%1\" не записан на сервер: %2");
const QString SDeleteTable = QStringLiteral("Удалить %1 ?");
const QString SCreateTableFirst = QStringLiteral("Сначала создайте таблицу");
const QString SSyncQuestion = QStringLiteral("Синхронизировать каталог с базой данных?");
const QString SNoTablesListed = QStringLiteral("База данных не назвала ни одной таблицы: каталог не изменен.");
const QString SSyncCaption = QStringLiteral("Синхронизация...");
const QString SSyncDatabase = QStringLiteral("База данных подключения");
const QString SImportFilter = QStringLiteral("Файлы ERwin (*.xml)|*.xml|Все файлы (*.*)|*.*");
const QString SCantRead = QStringLiteral("Не удается прочитать файл \"%1\": %2");
const QString SRemoveQuestion = QStringLiteral("В базе данных нет того, что описано в каталоге:\n%1\n\n"
                                               "Удалить эти описания из каталога? «Нет» оставит их в каталоге.");
const QString SMoreRemovals = QStringLiteral("… и еще %1");
const QString SNoSuchField = QStringLiteral("Поля «%1» нет в таблице «%2». Выберите ключевое поле из ее полей.");
// The lines of a question that fit on a screen; the rest are counted.
constexpr int ShownRemovals = 15;

// haEdit is left out: a table's values are changed on the properties page through SetTableValue,
// and the tables grid itself is read-only.
constexpr TQzDSOItemHandledActions TablesActions =
    HandledAction(haInsert) | HandledAction(haDelete) | HandledAction(haNavigation) | HandledAction(haCopyRecord) |
    HandledAction(haLoadFromFile) | HandledAction(haSaveToFile);
constexpr TQzDSOItemHandledActions FieldsActions = HandledAction(haInsert) | HandledAction(haEdit) |
                                                   HandledAction(haDelete) | HandledAction(haNavigation) |
                                                   HandledAction(haFilter) | HandledAction(haClear);

// Field names are read as Latin-1 but captions as UTF-8, so Cyrillic text is possible only in the
// caption.
TQzDBGridColumn Column(const char* field, const char* caption, int width, bool visible = true) {
    TQzDBGridColumn column;
    column.FieldName = QString::fromLatin1(field);
    column.Caption = QString::fromUtf8(caption);
    column.Width = width;
    column.Visible = visible;
    return column;
}

TParam* AddParam(TParams& params, const QString& name, const QString& value) {
    TParam* param = params.CreateParam(TFieldType::ftString, name, TParamType::ptInput);
    param->SetAsString(value);
    return param;
}

// The lines of a listing, without line ends and blank lines.
QStringList ListingLines(const Variant& answer) {
    // Trimming also takes off the carriage return of CRLF line ends, and it has to come before the
    // removal, which matches only strings that are fully empty. "ORDERS\r\n\r\n ITEMS \n" splits
    // into four pieces and comes back as ORDERS and ITEMS.
    QStringList lines = VarToStr(answer).split(u'\n');
    for (QString& line : lines)
        line = line.trimmed();
    lines.removeAll(QString());
    return lines;
}

} // namespace

// The order of the steps matters. The data set is created before the sources and grids use it, the
// action entries are added before BindFieldsDataSet looks one up by position, and the connection
// watch comes after the controls, the hooks and the entries, because ConnectionOpened works with
// them.
TfrmXMLTables::TfrmXMLTables(const std::shared_ptr<IConsoleModule>& module)
    : TfmConsoleFormBase(module), m_tables(std::make_unique<TQzClientDataSet>()),
      m_tablesSource(std::make_unique<TDataSource>()), m_fieldsSource(std::make_unique<TDataSource>()),
      m_tablesGrid(new TQzDBGrid(this)), m_fieldsGrid(new TQzDBGrid(this)), m_pages(new QTabWidget(this)),
      m_keyField(new QComboBox(this)), m_useGuidKey(new QCheckBox(QStringLiteral("Уникальный идентификатор"), this)),
      m_usePartitions(new QCheckBox(QStringLiteral("Разделы"), this)),
      m_usePermissions(new QCheckBox(QStringLiteral("Авторизация"), this)),
      m_usePosting(new QCheckBox(QStringLiteral("Журналы"), this)), m_name(new QLineEdit(this)),
      m_descr(new QLineEdit(this)), m_dbList(new QComboBox(this)), m_eventHandler(new TQzFormEventHandler(this)),
      m_progress(new TQzProgressForm(this)) {
    setObjectName(QStringLiteral("frmXMLTables"));
    setWindowTitle(WindowCaption);
    resize(640, 420);

    CreateDictionaryDataSet(*m_tables);
    m_tables->SetIndexFieldNames(QStringLiteral("NAME"));
    m_tablesSource->SetDataSet(m_tables.get());

    m_tablesGrid->setObjectName(QStringLiteral("grTables"));
    m_tablesGrid->SetDataSource(m_tablesSource.get());
    m_tablesGrid->SetEditingEnabled(false);
    TQzDBGridColumn tableName = Column("NAME", "Таблицы", 180);
    tableName.FooterKind = dskCount;
    m_tablesGrid->AddColumn(tableName);
    m_tablesGrid->SetShowFooter(true);

    m_fieldsGrid->setObjectName(QStringLiteral("grCols"));
    m_fieldsGrid->SetDataSource(m_fieldsSource.get());
    TQzDBGridColumn number = Column("NUM", "№ пп", 50);
    number.FooterKind = dskCount;
    for (const TQzDBGridColumn& column : {number, Column("NAME", "Имя поля", 140), Column("CAPTION", "Заголовок", 180),
                                          Column("DDLTYPE", "Формат", 80, false)})
        m_fieldsGrid->AddColumn(column);
    m_fieldsGrid->SetShowFooter(true);

    // "Свойства": the current table.
    auto* properties = new QWidget(this);
    auto* options = new QGroupBox(QStringLiteral("Опции"), properties);
    auto* optionsLayout = new QFormLayout(options);
    m_keyField->setObjectName(QStringLiteral("edKeyField"));
    // Has to precede the connections made below: QComboBox::lineEdit returns null while the box is
    // not editable.
    m_keyField->setEditable(true);
    optionsLayout->addRow(QStringLiteral("Ключевое поле"), m_keyField);
    for (QCheckBox* box : {m_useGuidKey, m_usePartitions, m_usePermissions, m_usePosting})
        optionsLayout->addRow(box);
    optionsLayout->addRow(QStringLiteral("Наименование таблицы"), m_name);
    optionsLayout->addRow(QStringLiteral("Описание"), m_descr);
    auto* propertiesLayout = new QVBoxLayout(properties);
    propertiesLayout->addWidget(options);
    propertiesLayout->addStretch();
    m_pages->addTab(properties, QStringLiteral("Свойства"));
    m_pages->addTab(m_fieldsGrid, QStringLiteral("Поля"));

    const auto bindText = [this](QLineEdit* edit, const char* field) {
        // editingFinished comes both on Enter and on loss of focus, so the same text can arrive
        // twice; in browse state SetTableValue ignores a value that is already stored.
        connect(edit, &QLineEdit::editingFinished, this, [this, edit, field] {
            if (!m_filling) SetTableValue(field, Variant(edit->text()));
        });
    };
    bindText(m_name, "NAME");
    bindText(m_descr, "DESCR");
    // A name of the pick list is taken at once; anything else typed is checked when the field is left.
    connect(m_keyField, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        if (m_keyField->findText(text, Qt::MatchExactly) >= 0) CommitKeyField();
    });
    connect(m_keyField->lineEdit(), &QLineEdit::editingFinished, this, [this] { CommitKeyField(); });
    const auto bindOption = [this](QCheckBox* box, const char* field) {
        // toggled is also emitted when ShowCurrentTable calls setChecked, hence the m_filling
        // test. Options are stored as 1 or 0, and on reading only 1 counts as set.
        connect(box, &QCheckBox::toggled, this, [this, field](bool on) {
            if (!m_filling) SetTableValue(field, Variant(on ? 1 : 0));
        });
    };
    bindOption(m_useGuidKey, "USEGUIDKEY");
    bindOption(m_usePartitions, "USEPARTITIONS");
    bindOption(m_usePermissions, "USEPERMISSIONS");
    bindOption(m_usePosting, "USEPOSTING");

    // The bar: import, synchronisation, the connection.
    auto* bar = new QToolBar(this);
    m_import = bar->addAction(QStringLiteral("Импорт из ERwin..."));
    m_import->setObjectName(QStringLiteral("Menu_ImportFromERWin"));
    connect(m_import, &QAction::triggered, this, [this] { ImportFromERWin(); });
    auto* syncMenu = new QMenu(QStringLiteral("Синхронизация"), this);
    syncMenu->setToolTip(QStringLiteral("Синхронизация с базой данных"));
    m_syncODBC = syncMenu->addAction(SSyncDatabase);
    m_syncODBC->setObjectName(QStringLiteral("GetODBCData"));
    connect(m_syncODBC, &QAction::triggered, this, [this] { ImportFromDB(QStringLiteral("GetTableNames")); });
    m_syncORACLE = syncMenu->addAction(QStringLiteral("ORACLE"));
    m_syncORACLE->setObjectName(QStringLiteral("GetORADate"));
    // Stays hidden until UpdateSyncCommands learns that the connection's engine is Oracle.
    m_syncORACLE->setVisible(false);
    connect(m_syncORACLE, &QAction::triggered, this, [this] { ImportFromDB(QStringLiteral("GetORATableNames")); });
    // The sub-menu's own command stands on the bar, so its items are reached as "Синхронизация/ODBC".
    QAction* syncAction = syncMenu->menuAction();
    syncAction->setToolTip(syncMenu->toolTip());
    bar->addAction(syncAction);
    // With InstantPopup a click on the button opens the menu at once; the sub-menu's own action
    // has no handler to trigger.
    if (auto* syncButton = qobject_cast<QToolButton*>(bar->widgetForAction(syncAction)))
        syncButton->setPopupMode(QToolButton::InstantPopup);
    bar->addSeparator();
    auto* dbLabel = new QLabel(QStringLiteral("База данных "), bar);
    dbLabel->setBuddy(m_dbList);
    bar->addWidget(dbLabel);
    m_dbList->setObjectName(QStringLiteral("btDBList"));
    m_dbList->setMinimumContentsLength(16);
    bar->addWidget(m_dbList);
    // textActivated is emitted only for a choice made by the user, so setCurrentIndex in
    // ConnectionOpened does not start a second load.
    connect(m_dbList, &QComboBox::textActivated, this, [this] { btDBListChange(); });

    auto* splitter = new QSplitter(this);
    splitter->addWidget(m_tablesGrid);
    splitter->addWidget(m_pages);
    splitter->setStretchFactor(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->addWidget(bar);
    layout->addWidget(splitter, 1);

    m_progress->SetProgressType(ptDualProgress);
    m_progress->SetCaption(SSyncCaption);
    m_progress->Progress2().SetCaption(QStringLiteral("Поля"));

    m_tablesHooks.Bind(m_tables.get());
    // Keeps the properties page in step with the tables grid. Code that may change the current
    // record's values without a scroll, such as the imports, calls ShowCurrentTable itself.
    m_tablesHooks.Set(&TDataSet::AfterScroll, [this](TDataSet&) { ShowCurrentTable(); });

    m_eventHandler->setObjectName(QStringLiteral("EventHandler"));
    m_eventHandler->SetMasterDataSet(m_tables.get());
    m_eventHandler->DataSetsOrder().AddEx(m_tables.get(), DSOOption(dsoConsoleHandled), TablesActions,
                                          QStringLiteral("QzDB"));
    // Added without a data set, because the nested one is replaced with each load. It must remain
    // the second entry, since BindFieldsDataSet reaches it as Items(1).
    m_eventHandler->DataSetsOrder().AddEx(nullptr, DSOOption(dsoRefresh) | DSOOption(dsoConsoleHandled),
                                          FieldsActions, QStringLiteral("Поля таблицы"));
    BindFieldsDataSet();
    m_eventHandler->OnBeforeActionExecute = [this](TQzFormEventHandler&, TConsoleAction action, Variant&,
                                                   bool& allowDefault) { BeforeAction(action, allowDefault); };

    m_connectWatch = std::make_unique<TConnectWatch>([this] { ConnectionOpened(); });
    if (IsGlobalAppServerConnected()) ConnectionOpened();
    // Needed when the form opens without a connection and ConnectionOpened has not run: it leaves
    // the controls blank and disabled.
    ShowCurrentTable();
}

// The watch and the hooks go first, so that no callback runs on a form being torn down. The grids
// are child widgets, destroyed after the data sets and sources held as members, so they are
// detached from the sources here.
TfrmXMLTables::~TfrmXMLTables() {
    m_connectWatch.reset();
    m_tablesHooks.Release();
    m_tablesGrid->SetDataSource(nullptr);
    m_fieldsGrid->SetDataSource(nullptr);
}

TDataSet* TfrmXMLTables::cdsFields() const {
    return DictionaryFields(*m_tables);
}

// Must be called after each replacement of the dictionary, as the constructor and LoadXML do.
// Otherwise the fields grid and the action entry would keep pointing to the former nested data
// set, and the new one would lack the two handlers set below.
void TfrmXMLTables::BindFieldsDataSet() {
    // A dictionary read or made anew brings a nested dataset of its own.
    TDataSet* fields = cdsFields();
    m_fieldsSource->SetDataSet(fields);
    m_eventHandler->DataSetsOrder().Items(1)->SetDataSet(fields);
    if (!fields) return;
    // A field has to belong to a table, so the exception stops an insert while the dictionary has
    // none.
    fields->BeforeInsert = [this](TDataSet&) {
        if (!m_tables->Active() || m_tables->IsEmpty()) throw EDatabaseError(SCreateTableFirst);
    };
    // Ties the new field to its table by storing the current table's name in it.
    fields->OnNewRecord = [this](TDataSet& dataSet) {
        dataSet.FieldByName(QStringLiteral("DBTABLES_NAME"))
            ->SetAsString(m_tables->FieldByName(QStringLiteral("NAME"))->AsString());
    };
}

// On false the name is left untouched. True can still come with an empty name, which
// ConnectionOpened treats like no answer.
bool TfrmXMLTables::AskDictionaryName(QString& name) {
    TParams params;
    Variant answer;
    if (!ExecAppServerProc(SystemModuleName, QStringLiteral("MD_GetDBTablesXMLName"), &params, answer)) return false;
    name = VarToStr(answer);
    return true;
}

void TfrmXMLTables::ConnectionOpened() {
    QStringList names;
    TQzDBIniFile().ReadServerSections(names);
    const QSignalBlocker block(m_dbList);
    m_dbList->clear();
    m_dbList->addItems(names);
    // A connection that came back finds the administrator's unsaved work as he left it.
    if (m_tables->Active() && m_tables->ChangeCount() > 0) {
        // indexOf gives -1 when the connection is no longer listed; the box then shows no choice,
        // while the dictionary and its file name are kept. Returning here also skips LoadXML,
        // which would replace the unsaved changes.
        m_dbList->setCurrentIndex(int(names.indexOf(m_connectionName)));
        return;
    }
    m_fileName.clear();
    m_connectionName.clear();
    if (QString name; AskDictionaryName(name)) m_fileName = name;
    // The page opens on a connection: the one whose dictionary the server named, else the first.
    qsizetype current = -1;
    // Looks for the connection whose name plus ".xml" equals the server's file name, ignoring
    // case. With the connections Main and Archive, the answer "archive.XML" gives index 1. No
    // match gives index 0, and an empty list leaves -1, so no connection is selected.
    for (qsizetype i = 0; i < names.size() && current < 0; ++i)
        if (m_fileName.compare(names[i] + QStringLiteral(".xml"), Qt::CaseInsensitive) == 0) current = i;
    if (current < 0 && !names.isEmpty()) current = 0;
    if (current >= 0) {
        m_connectionName = names[current];
        // Without a name from the server the file is named after the connection, so Main gives
        // "Main.xml".
        if (m_fileName.isEmpty()) m_fileName = m_connectionName + QStringLiteral(".xml");
    }
    m_dbList->setCurrentIndex(int(current));
    UpdateSyncCommands();
    if (!m_fileName.isEmpty()) LoadXML();
}

// Puts the engine's name on the general synchronisation command and shows the ORACLE command only
// for that engine. Without a connection, an answer or a chosen name, engine stays empty, which
// restores the plain caption and hides the ORACLE command, so nothing is left over from the
// previous connection.
void TfrmXMLTables::UpdateSyncCommands() {
    QString engine;
    if (IsGlobalAppServerConnected() && !m_connectionName.isEmpty()) {
        TParams params;
        AddParam(params, QStringLiteral("MethodName"), QStringLiteral("GetEngineName"));
        AddParam(params, QStringLiteral("_DBConnection_"), m_connectionName);
        Variant answer;
        try {
            if (ExecAppServerProc(SystemModuleName, QStringLiteral("MD_ConnectionService"), &params, answer))
                engine = VarToStr(answer).trimmed();
        } catch (const std::exception& e) {
            // The command keeps its plain caption; the synchronisation itself says what fails.
            qWarning("The engine of connection %s: %s", qUtf8Printable(m_connectionName), e.what());
        }
    }
    m_syncODBC->setText(engine.isEmpty() ? SSyncDatabase : engine);
    m_syncORACLE->setVisible(engine.compare(QLatin1String("Oracle"), Qt::CaseInsensitive) == 0);
}

// A file that is not received or has no content gives a new empty dictionary instead of an error,
// so one can be started for a connection that has none. The fields are bound again in both cases,
// because both bring a new nested data set.
void TfrmXMLTables::LoadXML() {
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    int age = 0;
    const bool received = !m_fileName.isEmpty() && GetBrokerEntry()->GetStream(fdDatabase, m_fileName, &stream, age);
    if (received && stream.size() > 0) {
        // Receiving the data moved the stream's position, so it is set back before reading.
        stream.seek(0);
        m_tables->LoadFromStream(stream);
        m_tables->First();
    } else {
        CreateDictionaryDataSet(*m_tables);
    }
    BindFieldsDataSet();
    setWindowTitle(m_fileName.isEmpty() ? WindowCaption : m_fileName);
    ShowCurrentTable();
}

// True means that the caller may go on, not that the file was written: it is also returned when
// the user declines or there is no file name. False is kept for a failed write, and then closing
// or switching stops. A missing connection throws.
bool TfrmXMLTables::SaveXML() {
    if (!IsGlobalAppServerConnected()) throw EDatabaseError(SNeedsConnection);
    if (m_fileName.isEmpty()) return true;
    if (!YesNoMsg(SWriteToServer.arg(m_fileName), btYes)) return true;
    // Finishes open edits so that the copy made below contains them, the nested field record
    // before the table record that holds it.
    if (cdsFields()->State() != TDataSetState::dsBrowse) cdsFields()->Post();
    if (m_tables->State() != TDataSetState::dsBrowse) m_tables->Post();
    // The file is the dictionary as it will stand; the window's change log is merged only once
    // the server has taken it.
    TClientDataSet written;
    written.SetData(m_tables->Data());
    written.MergeChangeLog();
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    written.SaveToStream(stream, TDataPacketFormat::dfXML);
    stream.seek(0);
    QString error;
    TIntrConnectionBroker* broker = GetBrokerEntry();
    // PutStream can fail by returning false, with the reason held by the broker, or by throwing.
    // Both paths end in the same message and leave the change log unmerged, so ChangeCount still
    // reports the work as unsaved and it can be sent again.
    try {
        if (broker->PutStream(fdDatabase, m_fileName, &stream)) {
            m_tables->MergeChangeLog();
            return true;
        }
        error = broker->GetLastServerError();
    } catch (const std::exception& e) {
        error = ExceptionText(e);
    }
    ErrorMsg(SNotWritten.arg(m_fileName, error.isEmpty() ? QStringLiteral("сервер отказал") : error));
    return false;
}

// Clearing allowDefault marks an action as fully handled here; where it is left alone, the default
// handling follows after this step.
void TfrmXMLTables::BeforeAction(TConsoleAction action, bool& allowDefault) {
    switch (action) {
    case actSaveData:
        allowDefault = false;
        SaveXML();
        break;
    case actSaveToFile:
        if (m_tables->Active()) m_tables->MergeChangeLog();
        break;
    case actDelRecord:
        // The same action arrives for both grids. Only a table needs DeleteDictionaryTable; a
        // field record goes on to the default delete.
        if (m_eventHandler->GetDataset() != m_tables.get()) break;
        allowDefault = false;
        if (!m_tables->Active() || m_tables->IsEmpty()) break;
        if (YesNoMsg(SDeleteTable.arg(m_tables->FieldByName(QStringLiteral("NAME"))->AsString()), btYes))
            DeleteDictionaryTable(*m_tables);
        break;
    case actNewRecord:
        if (m_eventHandler->GetDataset() != m_tables.get()) break;
        // Brings up the properties page with the name field ready for typing; the default insert
        // still follows, as allowDefault is not changed.
        m_pages->setCurrentIndex(0);
        m_name->setFocus();
        break;
    default:
        break;
    }
}

// Without a connection the window closes without a question, because SaveXML would throw and keep
// it open. Otherwise the answer of SaveXML decides, so declining to save lets the window close and
// a failed write keeps it open.
bool TfrmXMLTables::DoCloseQuery() {
    if (!m_tables->Active() || m_tables->ChangeCount() == 0 || !IsGlobalAppServerConnected()) return true;
    return SaveXML();
}

void TfrmXMLTables::btDBListChange() {
    if (!IsGlobalAppServerConnected()) return;
    // Has to run before m_fileName changes, since SaveXML writes to the file it names; with the
    // new name set first, the old dictionary would go into the other connection's file.
    if (m_tables->Active() && m_tables->ChangeCount() > 0 && !SaveXML()) return;
    const QString text = m_dbList->currentText();
    if (!text.isEmpty()) {
        m_fileName = text + QStringLiteral(".xml");
        m_connectionName = text;
    } else if (QString name; AskDictionaryName(name)) {
        m_fileName = name;
    }
    UpdateSyncCommands();
    if (!m_fileName.isEmpty()) LoadXML();
}

void TfrmXMLTables::ImportFromERWin() {
    TQzFilePrompt prompt;
    prompt.Filter = SImportFilter;
    prompt.DefaultExt = QStringLiteral("xml");
    if (!QzFileDialogs().PromptOpen(prompt, this)) return;
    ImportFromFile(prompt.FileName);
}

void TfrmXMLTables::ImportFromFile(const QString& fileName) {
    QFile file(fileName);
    // Refuses a large file before opening it. The shift by 20 turns bytes into megabytes for the
    // message: 8388608 >> 20 is 8.
    if (file.size() > MaxERwinFileSize)
        throw EDataDictionaryError(SBadERwinFile + QStringLiteral(" Файл больше %1 МБ.").arg(MaxERwinFileSize >> 20));
    if (!file.open(QIODevice::ReadOnly)) throw EDataDictionaryError(SCantRead.arg(fileName, file.errorString()));
    // The read is limited too, so a file that grows after the size test brings in at most one byte
    // more than the limit.
    const QByteArray xml = file.read(MaxERwinFileSize + 1);
    if (file.error() != QFile::NoError) throw EDataDictionaryError(SCantRead.arg(fileName, file.errorString()));
    ImportFromERwin(xml, *m_tables);
    ShowCurrentTable();
}

// Confirms with the user, then leaves the comparison to SyncWithDatabase and gives it three
// callbacks: one asks the server for table or field names, one moves the progress window, one asks
// about removals. methodName selects the server's table listing, GetTableNames or
// GetORATableNames.
void TfrmXMLTables::ImportFromDB(const QString& methodName) {
    if (!IsGlobalAppServerConnected()) throw EDatabaseError(SNeedsConnection);
    if (!YesNoMsg(SSyncQuestion, btYes)) return;
    // The names come from the server's own listing and go back only as parameters.
    const TDictionaryListing listing = [this](const QString& method, const QString& table, QStringList& names) {
        TParams params;
        AddParam(params, QStringLiteral("MethodName"), method);
        AddParam(params, QStringLiteral("TableName"), table);
        // Without a chosen connection the parameter is left out altogether instead of being sent
        // empty.
        if (!m_connectionName.isEmpty()) AddParam(params, QStringLiteral("_DBConnection_"), m_connectionName);
        Variant answer;
        if (!ExecAppServerProc(SystemModuleName, QStringLiteral("MD_ConnectionService"), &params, answer))
            return false;
        names = ListingLines(answer);
        // No table at all is a listing that does not apply (another engine's catalogue), not a
        // database whose tables were all dropped: the dictionary stays as it is.
        if (table.isEmpty() && method != QLatin1String("GetFieldNames") && names.isEmpty()) {
            InfoMsg(SNoTablesListed);
            return false;
        }
        return true;
    };
    const TDictionaryProgress progress = [this](int index, int count, const QString& table) {
        // Index 0 marks the start of a run, so the range and the position are set there, before
        // the first step. With a count of 3, the calls for 0, 1 and 2 make three steps.
        if (index == 0) {
            m_progress->Progress().SetMax(count);
            m_progress->Progress().SetPosition(0);
            m_progress->Start();
        }
        m_progress->Progress().SetCaption(table);
        m_progress->Progress().StepIt();
    };
    // The progress window is stopped before the question opens. With 20 removals the first 15 are
    // listed and a last line counts the other 5; with exactly 15 no such line is added. The
    // question is given btNo, while the other questions here are given btYes, because agreeing
    // deletes descriptions.
    const TDictionaryRemovalQuestion askRemoval = [this](const QStringList& removals) {
        m_progress->Stop();
        QStringList shown = removals.mid(0, ShownRemovals);
        if (removals.size() > ShownRemovals) shown << SMoreRemovals.arg(removals.size() - ShownRemovals);
        return YesNoMsg(SRemoveQuestion.arg(shown.join(u'\n')), btNo);
    };
    // Whatever is thrown, the progress window is stopped before the exception goes on to the
    // caller. If removals were asked about, Stop has already run once, so it has to bear a second
    // call.
    try {
        SyncWithDatabase(*m_tables, methodName, listing, progress, askRemoval);
    } catch (...) {
        m_progress->Stop();
        throw;
    }
    m_progress->Stop();
    ShowCurrentTable();
}

// Signals are blocked because clearing and refilling the box changes its text, which would
// otherwise reach CommitKeyField. The edit text is lost as well, so ShowCurrentTable sets the key
// again after this call.
void TfrmXMLTables::RefreshKeyFieldPickList() {
    const QSignalBlocker block(m_keyField);
    m_keyField->clear();
    if (!m_tables->Active()) return;
    m_keyField->addItems(DictionaryFieldNames(*m_tables));
}

void TfrmXMLTables::ShowCurrentTable() {
    // A counter instead of a flag lets filling sections nest: an inner one that ends does not open
    // the outer one to change signals. Each increment needs its decrement before the method
    // returns.
    ++m_filling;
    RefreshKeyFieldPickList();
    const bool hasTable = m_tables->Active() && !m_tables->IsEmpty();
    const auto text = [&](const char* field) {
        return hasTable ? m_tables->FieldByName(QString::fromLatin1(field))->AsString() : QString();
    };
    const auto option = [&](const char* field) {
        return hasTable && m_tables->FieldByName(QString::fromLatin1(field))->AsInteger() == 1;
    };
    m_keyField->setCurrentText(text("KEYFIELD"));
    m_useGuidKey->setChecked(option("USEGUIDKEY"));
    m_usePartitions->setChecked(option("USEPARTITIONS"));
    m_usePermissions->setChecked(option("USEPERMISSIONS"));
    m_usePosting->setChecked(option("USEPOSTING"));
    m_name->setText(text("NAME"));
    m_descr->setText(text("DESCR"));
    // An insert counts as well: the first table of an empty dictionary has no stored record yet,
    // but its name has to be typed somewhere.
    for (QWidget* control : std::initializer_list<QWidget*>{m_keyField, m_useGuidKey, m_usePartitions,
                                                            m_usePermissions, m_usePosting, m_name, m_descr})
        control->setEnabled(hasTable || m_tables->State() == TDataSetState::dsInsert);
    --m_filling;
}

// Reached from the pick list and from the edit line, so one choice can arrive twice; the second
// time the text equals the stored key and the method returns. An empty text is accepted and clears
// the key.
void TfrmXMLTables::CommitKeyField() {
    if (m_filling || !m_tables->Active() || m_tables->IsEmpty()) return;
    const QString typed = m_keyField->currentText().trimmed();
    const QString current = m_tables->FieldByName(QStringLiteral("KEYFIELD"))->AsString();
    if (typed == current) return;
    // The key is one of the table's fields, in the dictionary's spelling; a table that describes
    // no field yet takes any name.
    const QStringList names = DictionaryFieldNames(*m_tables);
    QString key = typed;
    if (!typed.isEmpty() && !names.isEmpty()) {
        // An exact match wins over one that ignores case. With the fields Id and ID, typing "ID"
        // gives ID, although the search without case stops at Id. With only ID present, typing
        // "id" stores ID.
        const qsizetype at = names.indexOf(typed, 0);
        const auto same = std::find_if(names.begin(), names.end(), [&](const QString& name) {
            return name.compare(typed, Qt::CaseInsensitive) == 0;
        });
        if (at < 0 && same == names.end()) {
            // The stored key goes back into the box before the message opens. The dialog takes the
            // focus, and an editingFinished caused by that then finds the text equal to the key
            // and does not report the error again.
            ++m_filling;
            m_keyField->setCurrentText(current);
            --m_filling;
            ErrorMsg(SNoSuchField.arg(typed, m_tables->FieldByName(QStringLiteral("NAME"))->AsString()));
            return;
        }
        key = at >= 0 ? names[at] : *same;
    }
    SetTableValue("KEYFIELD", Variant(key));
    if (key != typed) {
        // Shows the dictionary's spelling in place of the typed one; the counter keeps this change
        // of text from starting another commit.
        ++m_filling;
        m_keyField->setCurrentText(key);
        --m_filling;
    }
}

// Writes one value of the current table and posts it at once, so each finished control is a change
// of its own. During an insert or edit already under way the value goes into that record, and Post
// completes it.
void TfrmXMLTables::SetTableValue(const char* field, const Variant& value) {
    if (!m_tables->Active()) return;
    TField* target = m_tables->FieldByName(QString::fromLatin1(field));
    if (m_tables->State() == TDataSetState::dsBrowse) {
        // An equal value is dropped before Edit, so leaving a control without changing it does not
        // raise ChangeCount and cause a question about saving.
        if (m_tables->IsEmpty() || target->Value() == value) return;
        m_tables->Edit();
    }
    target->SetValue(value);
    m_tables->Post();
}
