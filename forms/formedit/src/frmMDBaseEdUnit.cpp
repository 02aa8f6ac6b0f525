/*
 * Holds what the node editors have in common: a page of general fields, a page of parameters, and
 * helpers for script pages and option rows. ReadData loads the fields from m_editNode, WriteData
 * stores them back, and CloseQuery writes first and then validates what the node now holds. The
 * table list is a private copy of the shared tables dataset, for table nodes joined by tables
 * found in the live database, and it is rebuilt when the connection name changes. The
 * undescribed-table and undescribed-field records belong to that copy and are reset with it.
 */
#include "formedit/frmMDBaseEdUnit.h"

#include "FormEditLog.h"
#include "formedit/DefMDScript.h"
#include "formedit/MDLiveTables.h"
#include "formedit/MDRegAddDocItems.h"
#include "formedit/MDTablesList.h"
#include "formedit/ProviderNames.h"
#include "formedit/frmEditMDNodeUnit.h"

#include <catalog/MDColumns.h>
#include <catalog/MDTrees.h>
#include <catalog/QzContents.h>
#include <catalog/QzContentsRoot.h>
#include <catalogui/QzImageListEx.h>
#include <catalogui/frDBIni.h>
#include <corelib/ConsoleIntf.h>
#include <coreui/QzDialogs.h>
#include <ctrlkit/fraParamsEditUnit.h>
#include <dataclient/QzClientDataSet.h>
#include <dataset/DataPacket.h>
#include <dataset/Fields.h>
#include <formrun/QzFileSystem.h>
#include <variant/SysUtils.h>
#include <widgets/SqlMemo.h>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Console action codes are 0..255; their pictures follow the catalog's in imlSmall.
constexpr int ConsoleActionCount = 256;

const QString DBTableNameField = QStringLiteral("NAME");

// Replaces each "%s" in the format, so a format with two of them gets the same argument twice.
QString Fmt(const QString& format, const QString& arg) {
    QString text = format;
    return text.replace(QStringLiteral("%s"), arg);
}

} // namespace

TfrmMDBaseEd::TfrmMDBaseEd(TfrmEditMDNode* dialog, TCustomQzContents* contents,
                           TCustomMDDocumentNode* editNode, TCustomMDDocumentNode* sourceNode)
    : QWidget(dialog), m_dialog(dialog), m_contents(contents), m_editNode(editNode), m_sourceNode(sourceNode),
      m_syntax(std::make_unique<TSQLSyntaxParams>(editNode)),
      m_dbTables(std::make_unique<TQzClientDataSet>()), m_images(new TQzImageListEx(this)),
      m_pages(new QTabWidget(this)) {
    setObjectName(QStringLiteral("pnlClientArea"));
    m_pages->setObjectName(QStringLiteral("PageControl"));
    // Every page's tab in sight: the dialog is as wide as its tabs need, no tab behind arrows.
    m_pages->setUsesScrollButtons(false);

    m_general = new QWidget(m_pages);
    m_general->setObjectName(QStringLiteral("tshGeneral"));
    auto* fields = new QFormLayout(m_general);
    m_name = new QLineEdit(m_general);
    m_name->setObjectName(QStringLiteral("edtName"));
    fields->addRow(QStringLiteral("Заголовок:"), m_name);
    m_hint = new QPlainTextEdit(m_general);
    m_hint->setObjectName(QStringLiteral("memHint"));
    m_hint->setTabChangesFocus(true);
    m_hint->setFixedHeight(m_hint->fontMetrics().lineSpacing() * 3 + 2 * m_hint->frameWidth() + 8);
    fields->addRow(QStringLiteral("Описание:"), m_hint);
    m_dbConnection = new QComboBox(m_general);
    m_dbConnection->setObjectName(QStringLiteral("edtDbConnection"));
    m_dbConnection->setEditable(true);
    fields->addRow(QStringLiteral("База данных:"), m_dbConnection);
    m_providerName = new QLineEdit(m_general);
    m_providerName->setObjectName(QStringLiteral("edtProviderName"));
    fields->addRow(QStringLiteral("Провайдер:"), m_providerName);
    m_dbTable = new QComboBox(m_general);
    m_dbTable->setObjectName(QStringLiteral("edtDbTableName"));
    m_dbTable->setEditable(true);
    fields->addRow(QStringLiteral("Таблица БД:"), m_dbTable);
    m_undescribed = new QLabel(m_general);
    m_undescribed->setObjectName(QStringLiteral("lblUndescribed"));
    m_undescribed->setWordWrap(true);
    fields->addRow(m_undescribed);
    m_generalFields = fields;
    m_pages->addTab(m_general, QStringLiteral("Общие"));

    m_paramsPage = new QWidget(m_pages);
    m_paramsPage->setObjectName(QStringLiteral("tshParams"));
    auto* paramsLayout = new QVBoxLayout(m_paramsPage);
    paramsLayout->setContentsMargins(8, 8, 8, 8);
    m_pages->addTab(m_paramsPage, QStringLiteral("Параметры"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pages);

    // Kinds without a connection, a published provider name or a table have no such row.
    const bool provider = dynamic_cast<TMDProviderNode*>(editNode) != nullptr;
    // Hidden rows keep their widgets, so code may still touch them. WriteData repeats the same
    // kind tests before storing, which keeps a hidden field's text out of nodes that have no such
    // property.
    fields->setRowVisible(m_dbConnection, provider);
    fields->setRowVisible(m_providerName, HasProviderName());
    fields->setRowVisible(m_dbTable, dynamic_cast<TMDTableNode*>(editNode) != nullptr);
    fields->setRowVisible(m_undescribed, false);

    // Only the names of the server's connections come: their connection strings stay there.
    QStringList connections;
    TQzDBIniFile().ReadServerSections(connections);
    m_dbConnection->addItems(connections);

    connect(m_pages, &QTabWidget::currentChanged, this, [this](int index) {
        // The flag makes the title take the focus once; later returns to this page do not force it
        // there.
        if (m_pages->widget(index) == m_general && !m_generalShown) {
            m_generalShown = true;
            m_name->setFocus();
        }
        // Leaving the parameters keeps what was typed there.
        if (m_pages->widget(index) != m_paramsPage && m_paramsFrame && m_editNode)
            m_editNode->SetParams(m_paramsFrame->Params());
    });

    PrepareImages();
    PrepareResWords();
}

TfrmMDBaseEd::~TfrmMDBaseEd() = default;

bool TfrmMDBaseEd::HasProviderName() const {
    return m_editNode && IsPublishedProviderNode(*m_editNode);
}

// Builds one list from three runs: console document types, the contents root's own images, and
// console actions. The two offsets mark where the later runs begin, so an index is the offset plus
// the picture's own number. With 40 types and 10 root images, the root run starts at 40, the
// action run at 50, and action code 3 sits at 53.
void TfrmMDBaseEd::PrepareImages() {
    m_images->Clear();
    const TConsoleDocTypes& types = ConsoleDocTypes();
    for (int i = 0; i < types.Count(); ++i) {
        const QImage bitmap = types.Bitmap(i);
        // A type without a bitmap still gets a blank picture; skipping it would shift the index of
        // each type after it.
        if (bitmap.isNull())
            m_images->Add(QImage(16, 16, QImage::Format_ARGB32_Premultiplied));
        else
            m_images->AddMasked(bitmap, bitmap.pixelColor(0, bitmap.height() - 1));
    }
    m_rootImagesOffset = m_images->Count();
    if (m_contents)
        if (TQzContentsRootNode* root = m_contents->GetRootNode()) {
            const TContentsImageList& images = *root->GetImages();
            for (int i = 0; i < images.Count(); ++i)
                m_images->InsertBitmap(-1, images.Image(i));
        }
    m_actionImagesOffset = m_images->Count();
    if (ConsoleInterface)
        for (int code = 0; code < ConsoleActionCount; ++code) {
            QAction* action = ConsoleInterface->GetAction(TConsoleAction(code));
            // Codes without an action or an icon also take a slot, so that a code can be added to
            // the offset directly.
            const QImage image = action ? action->icon().pixmap(16, 16).toImage() : QImage();
            m_images->InsertBitmap(-1, image.isNull() ? QImage(16, 16, QImage::Format_ARGB32_Premultiplied)
                                                      : image);
        }
}

// Appends to m_extraKeywords and so belongs in the constructor, where it runs once. The list must
// be filled before InsertScriptPage, which hands it to the script memo.
void TfrmMDBaseEd::PrepareResWords() {
    m_extraKeywords << QStringLiteral("TOP") << QStringLiteral("PERCENT") << QStringLiteral("RECORD")
                    << QStringLiteral("CROSS") << QStringLiteral("EXEC") << QStringLiteral("FETCH")
                    << QStringLiteral("NEXT") << QStringLiteral("OPEN") << QStringLiteral("CLOSE")
                    << QStringLiteral("DEALLOCATE") << QStringLiteral("COALESCE") << QStringLiteral("CASE")
                    << QStringLiteral("CONVERT") << QStringLiteral("OPENROWSET")
                    << QStringLiteral("CURRENT_DATE") << QStringLiteral("CURRENT_TIMESTAMP");
}

// Needs an edit node and a parent that already has a layout. The former frame is deleted first,
// which also takes it out of the layout, so a repeated ReadData does not stack two frames.
void TfrmMDBaseEd::CreateParamsFrame(QWidget* parent) {
    delete m_paramsFrame;
    m_paramsFrame = TfraParamsEdit::CreateParamsFrame(parent, *m_editNode->Params());
    parent->layout()->addWidget(m_paramsFrame);
}

// Asks the source node, not the one being edited. A provider node's answer is final even if it is
// empty; for other kinds the name comes from the root parameter pQzDB, and a null or absent
// parameter gives an empty name.
QString TfrmMDBaseEd::GetDBConnectName() const {
    if (auto* source = dynamic_cast<TMDProviderNode*>(m_sourceNode)) return source->GetDbConnection();
    if (m_contents)
        if (TQzContentsRootNode* root = m_contents->GetRootNode())
            if (TQzParam* param = root->Params()->FindParam(QStringLiteral("pQzDB")))
                return param->IsNull() ? QString() : param->Value().ToString();
    return QString();
}

// The source node's own contents come first; m_contents serves when there is no source node or it
// belongs to no contents.
TCustomQzContents* TfrmMDBaseEd::GetTree() const {
    if (m_sourceNode)
        if (TCustomQzContents* tree = m_sourceNode->GetContents()) return tree;
    return m_contents;
}

bool TfrmMDBaseEd::ListsLiveTables() const {
    return dynamic_cast<TMDTableNode*>(m_editNode) != nullptr;
}

// Rebuilds the private table list after RefreshDBTablesDataSet has loaded the shared one. The
// order counts: clear the old records, copy the packet, join the live tables, and only then open
// the dataset and fill the combo box from it.
void TfrmMDBaseEd::CloneDBTables() {
    // Clearing the combo box loses its text, so it is saved here and put back at the end. The box
    // is editable, so a name that is not in the new list survives too.
    const QString current = m_dbTable->currentText();
    // Refilled without a word to the editors: the first item the list gets is no table the user
    // chose (it would bring its key field along).
    const QSignalBlocker quiet(m_dbTable);
    m_dbTable->clear();
    if (m_dbTables->Active()) m_dbTables->Close();
    m_undescribedTables.clear();
    m_undescribedFields.clear();
    // DescribeLiveFields skips the tables named in this set. If it outlived the old list, the
    // fields of the same tables would not be joined to the new one.
    m_liveFieldsRead.clear();
    // A copy of the editor's own: the live tables join it, not the hooker's list.
    TDataPacket packet = EditorTablesPacket(GetDBTablesDataSet());
    if (ListsLiveTables()) {
        QStringList live;
        QString error;
        // A database that cannot be read is not an error for the user: the reason is logged and
        // the list holds just the described tables.
        if (ReadLiveTableNames(GetDBTablesConnectName(), live, error))
            m_undescribedTables = AddUndescribedTables(packet, live);
        else
            qCInfo(lcFormEdit).noquote() << "Таблицы базы данных не прочитаны:" << error;
    }
    m_dbTables->SetDataPacket(packet);
    // The index puts the rows in order of name, and the loop below passes that order on to the
    // combo box.
    m_dbTables->SetIndexFieldNames(DBTableNameField);
    QStringList tables;
    for (m_dbTables->First(); !m_dbTables->Eof(); m_dbTables->Next())
        tables << m_dbTables->FieldByName(DBTableNameField)->AsString();
    m_dbTable->addItems(tables);
    m_dbTable->setCurrentText(current);
    ShowUndescribed(current);
}

// Joins the live fields of one table to the private dataset, on demand and at most once per table
// until CloneDBTables runs again. Nothing happens for other node kinds, a blank name, a closed
// dataset or a table that is not in the list.
void TfrmMDBaseEd::DescribeLiveFields(const QString& table) {
    if (!ListsLiveTables() || table.trimmed().isEmpty() || !m_dbTables->Active()) return;
    if (!LocateListedTable(*m_dbTables, table.trimmed())) return;
    // From here on the name is spelled as in the list, whatever the user typed.
    const QString listed = m_dbTables->FieldByName(DBTableNameField)->AsString();
    if (m_liveFieldsRead.contains(listed.toLower())) return;
    // Marked before the read, so a table whose fields cannot be read is not tried again, and
    // logged again, on each call.
    m_liveFieldsRead.insert(listed.toLower());
    QStringList live;
    QString error;
    if (!ReadLiveFieldNames(GetDBTablesConnectName(), listed, live, error)) {
        qCInfo(lcFormEdit).noquote() << "Поля таблицы" << listed << "не прочитаны:" << error;
        return;
    }
    TDataPacket packet = m_dbTables->DataPacket();
    const QStringList added = AddUndescribedFields(packet, listed, live);
    if (added.isEmpty()) return;
    // A table that is itself undescribed gets no separate record of its fields. The key is in
    // lower case, as ShowUndescribed looks it up.
    if (!m_undescribedTables.contains(listed, Qt::CaseInsensitive)) m_undescribedFields.insert(listed.toLower(), added);
    // The changed packet replaces the dataset's data, so the index is set again and the cursor is
    // returned to the table.
    m_dbTables->SetDataPacket(packet);
    m_dbTables->SetIndexFieldNames(DBTableNameField);
    LocateListedTable(*m_dbTables, listed);
}

// A name found in the list is first turned into the list's spelling; one not found is used as
// typed. An empty notice hides the whole row. The call moves the cursor of m_dbTables.
void TfrmMDBaseEd::ShowUndescribed(const QString& table) {
    QString name = table.trimmed();
    if (!name.isEmpty() && m_dbTables->Active() && LocateListedTable(*m_dbTables, name))
        name = m_dbTables->FieldByName(DBTableNameField)->AsString();
    const QString notice =
        ListsLiveTables() ? UndescribedNotice(m_undescribedTables, name, m_undescribedFields.value(name.toLower()))
                          : QString();
    m_undescribed->setText(notice);
    m_generalFields->setRowVisible(m_undescribed, !notice.isEmpty());
}

// Fills the pages from the edited node. The fields come first, then the table list, then the
// connection's signal, because each step relies on the one before it.
void TfrmMDBaseEd::ReadData() {
    m_pages->setCurrentIndex(0);
    CreateParamsFrame(m_paramsPage);
    m_name->setText(m_editNode->GetText());
    m_hint->setPlainText(m_editNode->Hint());
    // The check box says hidden while the node stores visible, hence the negation here and again
    // in WriteData.
    m_dialog->chbHiddenDoc()->setChecked(!m_editNode->Visible());
    auto* provider = dynamic_cast<TMDProviderNode*>(m_editNode);
    m_dbConnection->setCurrentText(provider ? provider->DBConnection() : QString());
    if (auto* simple = dynamic_cast<TMDSimpleProviderNode*>(m_editNode))
        m_providerName->setText(simple->ProviderName());
    // Must come before CloneDBTables, which keeps whatever text the field has while it refills the
    // list.
    if (auto* table = dynamic_cast<TMDTableNode*>(m_editNode))
        m_dbTable->setCurrentText(table->GetStrProp(tsDBTable));

    // Remembered so that DbConnectionChanged can tell a new connection from the one whose tables
    // are already loaded.
    m_loadedConnection = GetDBConnectName();
    RefreshDBTablesDataSet(m_loadedConnection);
    CloneDBTables();
    // Connected only now, so that filling the field above reloads nothing.
    connect(m_dbConnection, &QComboBox::currentTextChanged, this, [this] { DbConnectionChanged(); });
    m_syntax->SetMode(GetDBSQLDialect());
    m_dialog->edIcon()->setCurrentText(QString::number(m_editNode->GetImageIndex()));
}

// A blank field means the inherited connection from GetDBConnectName. The field is editable, so
// this runs at each change of its text. With "Main" loaded, typing a space after it trims back to
// "Main" and reloads nothing.
void TfrmMDBaseEd::DbConnectionChanged() {
    const QString typed = m_dbConnection->currentText().trimmed();
    const QString name = typed.isEmpty() ? GetDBConnectName() : typed;
    // The list is fetched again only for another connection.
    if (name == m_loadedConnection) return;
    m_loadedConnection = name;
    RefreshDBTablesDataSet(name);
    CloneDBTables();
    m_syntax->SetMode(GetDBSQLDialect());
    DBTablesReloaded();
}

// Does nothing here. DbConnectionChanged calls it last, when the table list and the SQL dialect
// already belong to the new connection; the first load in ReadData does not call it.
void TfrmMDBaseEd::DBTablesReloaded() {}

// Stores the fields without checking them; CloseQuery does that afterwards on the node. Names of
// connection, provider and table are trimmed, while the title and the hint are kept as typed.
void TfrmMDBaseEd::WriteData() {
    m_editNode->SetText(m_name->text());
    m_editNode->SetVisible(!m_dialog->chbHiddenDoc()->isChecked());
    m_editNode->SetUpTime(Now());
    m_editNode->SetHint(m_hint->toPlainText());
    if (auto* provider = dynamic_cast<TMDProviderNode*>(m_editNode))
        provider->SetDBConnection(m_dbConnection->currentText().trimmed());
    // The cast is unchecked and relies on HasProviderName having recognised the node's kind.
    if (HasProviderName())
        static_cast<TMDSimpleProviderNode*>(m_editNode)->SetProviderName(m_providerName->text().trimmed());
    if (auto* table = dynamic_cast<TMDTableNode*>(m_editNode))
        table->SetStrProp(tsDBTable, m_dbTable->currentText().trimmed());
    if (m_paramsFrame) m_editNode->SetParams(m_paramsFrame->Params());
    m_editNode->SetImageIndex(m_dialog->IconIndex());
}

// Call only when HasProviderName() holds, since the cast is unchecked, and after WriteData, since
// the name is read from the node and not from the field.
bool TfrmMDBaseEd::CheckProviderName() {
    const QString name = static_cast<TMDSimpleProviderNode*>(m_editNode)->ProviderName();
    if (name.trimmed().isEmpty()) {
        ErrorMsg(QStringLiteral("Укажите имя провайдера."));
        return false;
    }
    std::vector<TProviderNameUse> uses;
    // Names from the tree and from the server are gathered into one list. Without a tree it stays
    // empty, and only the test for a blank name remains.
    if (TCustomQzContents* tree = GetTree()) {
        uses = ProviderNamesOf(*tree);
        for (TProviderNameUse& use : ServerProviderNames(*tree))
            uses.push_back(std::move(use));
    }
    // The node's own ID goes along with the name, because the gathered names may include the
    // node's own entry.
    if (const TProviderNameUse* clash = FindProviderClash(uses, m_editNode->ID(), name)) {
        ErrorMsg(Fmt(QStringLiteral("Имя провайдера \"%s\" уже используется.\r\nИмя провайдера должно быть "
                                    "уникальным."),
                     clash->ProviderName));
        return false;
    }
    return true;
}

// Returns whether the dialog may close. A refusal leaves the typed values in m_editNode, and the
// next attempt writes them anew.
bool TfrmMDBaseEd::CloseQuery() {
    WriteData();
    if (m_editNode->GetText().trimmed().isEmpty()) {
        ErrorMsg(QStringLiteral("Укажите заголовок для модуля."));
        m_name->setFocus();
        return false;
    }
    // The short circuit keeps CheckProviderName and its unchecked cast away from nodes without a
    // provider name.
    return !HasProviderName() || CheckProviderName();
}

// Returns the comma-separated list with one picked column name at its end, and leaves storing it
// to the caller. "A,B" with C picked gives "A,B,C", "A," gives "A,C", and an empty list gives "C".
// Other node kinds and a cancelled choice return the list unchanged.
QString TfrmMDBaseEd::SetupGroupFields(const QString& fields) {
    QStringList names;
    if (auto* view = dynamic_cast<TMDViewNode*>(m_editNode)) {
        for (int i = 0; i < view->Columns()->Count(); ++i)
            names << view->Columns()->Item(i)->Name();
    } else if (auto* table = dynamic_cast<TMDTableNode*>(m_editNode)) {
        for (int i = 0; i < table->Columns()->Count(); ++i)
            names << table->Columns()->Item(i)->Name();
    } else {
        return fields;
    }
    const int picked = SelectFromList(QStringLiteral("Выберите поле"), names);
    if (picked < 0 || picked >= names.size()) return fields;
    if (!fields.isEmpty() && !fields.endsWith(u',')) return fields + u',' + names[picked];
    return fields + names[picked];
}

namespace {

const QString ScriptFilter = QStringLiteral("Модули сценариев (*.pas)");

void RefuseOutsideUnits(const QString& folder) {
    FileMsg(diStop, QStringLiteral("Файл сценария должен лежать в папке сценариев."), folder);
}

} // namespace

// Lets the user choose an existing script and returns its path relative to the scripts folder.
// With the folder /units, the choice /units/a/x.pas is stored as a/x.pas. The argument changes
// only on success.
bool TfrmMDBaseEd::PickScriptFile(QString& file) {
    const QString folder = ScriptUnitsFolder();
    const QString start = file.trimmed().isEmpty() ? folder : ScriptFileFullPath(file);
    const QString chosen =
        QFileDialog::getOpenFileName(this, QString(), start.isEmpty() ? folder : start, ScriptFilter);
    if (chosen.isEmpty()) return false;
    const QString relative = QDir(folder).relativeFilePath(chosen);
    // ScriptFileFullPath answers with an empty string for a path it does not accept, so the
    // relative path is tested by resolving it back.
    if (ScriptFileFullPath(relative).isEmpty()) {
        RefuseOutsideUnits(folder);
        return false;
    }
    file = relative;
    return true;
}

// With a blank name the user is asked where to save; a given name is used without asking. The
// argument is assigned only after the file has been created, so a cancelled or failed call leaves
// it as it was.
bool TfrmMDBaseEd::CreateDefaultScriptFile(QString& file, const QString& createdMessage) {
    const QString folder = ScriptUnitsFolder();
    QString full;
    if (file.trimmed().isEmpty()) {
        full = QFileDialog::getSaveFileName(this, QString(), folder, ScriptFilter);
        if (full.isEmpty()) return false;
        // "Report" becomes "Report.pas", while a name that has a suffix keeps it.
        if (QFileInfo(full).suffix().isEmpty()) full += QStringLiteral(".pas");
    } else {
        full = ScriptFileFullPath(file);
    }
    const QString relative = QDir(folder).relativeFilePath(full);
    // The full path is already empty here when the given name was not accepted, so it is tested
    // alongside the relative one.
    if (full.isEmpty() || ScriptFileFullPath(relative).isEmpty()) {
        RefuseOutsideUnits(folder);
        return false;
    }
    try {
        // A false result ends the call without a message; an exception is shown to the user.
        if (!CreateDefMDScriptFile(ScriptFileFullPath(relative), m_editNode->GetMDDocType())) return false;
    } catch (const Exception& e) {
        ErrorMsg(e.Message());
        return false;
    }
    file = relative;
    InfoMsg(createdMessage);
    return true;
}

// The page and its layout belong to the tab widget; the caller gets just the memo, to load and
// store its text. The index is the tab position the page takes.
QPlainTextEdit* TfrmMDBaseEd::InsertScriptPage(int index) {
    auto* page = new QWidget(m_pages);
    page->setObjectName(QStringLiteral("tshScript"));
    auto* layout = new QVBoxLayout(page);
    auto* memo = new TSqlMemo(page, m_extraKeywords);
    memo->setObjectName(QStringLiteral("memScript"));
    layout->addWidget(memo);
    m_pages->insertTab(index, page, QStringLiteral("Скрипт"));
    return memo;
}

// Check rows exchange the texts "1" and "0" and start unchecked; rows of other kinds get no
// starting text. The name identifies the row, and the caption is what the user sees.
TQzInspectorRow* TfrmMDBaseEd::AddOptionRow(TQzInspectorModel& model, TQzInspectorRow* category,
                                            TQzRowKind kind, const char* name, const QString& caption) {
    TQzInspectorRow* row = model.AddRow(kind, category);
    row->SetName(QLatin1String(name));
    row->SetCaption(caption);
    if (kind == TQzRowKind::rkCheck) {
        row->SetValueChecked(QStringLiteral("1"));
        row->SetValueUnchecked(QStringLiteral("0"));
        row->SetText(QStringLiteral("0"));
    }
    return row;
}
