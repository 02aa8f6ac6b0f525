// The browser form: import of rows from another data source of the catalog, record copy, the
// readable script of the pending changes, and formula recalculation.

#include "formrun/MDBrowserImport.h"

#include "formrun/frmMDBrowser.h"

#include "BusyCursor.h"
#include "FormRunLog.h"
#include "FormulaScope.h"
#include "Guarded.h"
#include "formrun/MDSettings.h"
#include "formrun/frmMDBrowserLookup.h"

#include <catalog/MDColumns.h>
#include <catalogui/QzSelectFromTreeDlg.h>
#include <coreui/ModalResults.h>
#include <coreui/QzDialogs.h>
#include <coreui/QzFileDialogs.h>
#include <coreui/QzProgressFrm.h>
#include <ctrlkit/DCEnterParamsDlg.h>
#include <dataclient/QzADOClient.h>
#include <dataclient/QzProviders.h>
#include <dataset/FieldTypes.h>
#include <dataset/Fields.h>
#include <script/DCScripter.h>
#include <srvcore/MetaDataUtils.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScopeGuard>
#include <QSet>
#include <QVBoxLayout>

namespace {

// The column names a source node states (empty when it states none).
QStringList SourceColumnNames(const TCustomQzContentNode& node) {
    // A node that is neither a view nor a table also gives an empty list; ImportData then cannot
    // judge the key early and leaves that to ImportSourceRows.
    QStringList names;
    if (const auto* view = dynamic_cast<const TMDViewNode*>(&node))
        for (int i = 0; i < view->Columns()->Count(); ++i)
            names << view->Columns()->Item(i)->Name();
    else if (const auto* table = dynamic_cast<const TMDTableNode*>(&node))
        for (int i = 0; i < table->Columns()->Count(); ++i)
            names << table->Columns()->Item(i)->Name();
    return names;
}

// The fields an import never copies from its source.
bool IsOwnRowField(const QString& name) {
    return name == u"POSTID" || name == u"OWNER" || name == u"PARTITION";
}

// The lines of a text, without empty ones.
QStringList TextLines(const QString& text) {
    // Trimming also takes off the carriage return of Windows line ends: "a\r\n\r\nb" gives the two
    // lines "a" and "b".
    QStringList lines;
    for (const QString& line : text.split(u'\n'))
        if (const QString trimmed = line.trimmed(); !trimmed.isEmpty()) lines << trimmed;
    return lines;
}

// An empty dataset of the source's data fields, to keep some of its rows.
std::unique_ptr<TQzADOClientDataSet> EmptyCopyOf(const TDataSet& source) {
    auto rows = std::make_unique<TQzADOClientDataSet>();
    rows->SetAppServerMode(false);
    // Calculated and lookup fields are left out, so a field's position here can differ from its
    // position in the source; rows must be filled by name.
    for (int i = 0; i < source.FieldCount(); ++i)
        if (const TField* field = source.Fields(i); field->FieldKind() == TFieldKind::fkData)
            rows->FieldDefs().Add(field->FieldName(), field->DataType(), field->Size());
    rows->CreateDataSet();
    return rows;
}

// The key values a dataset holds, so that an import tells a new key from a known one without
// searching every row for each source row. Only for keys of one kind on both sides (whole
// numbers, or texts compared exactly); any other pair, and a missing key value, is searched with
// the dataset's Locate, which converts between kinds.
class TKnownKeys {
public:
    TKnownKeys(TQzADOClientDataSet& dataSet, const QString& keyName, const TField* sourceKey)
        : m_dataSet(dataSet), m_keyName(keyName) {
        const TField* key = sourceKey ? dataSet.FindField(keyName) : nullptr;
        // Leaving here keeps both flags false, and Known then asks the dataset itself for each
        // key. The same happens without a source key or when the two sides are of different kinds.
        if (!key || key->FieldKind() != TFieldKind::fkData) return;
        // Both sides must agree: a number 7 and a text "007" have no common exact form, so such a
        // pair is left to Locate.
        m_integers = IsIntegerFieldType(key->DataType()) && IsIntegerFieldType(sourceKey->DataType());
        m_texts = IsStringFieldType(key->DataType()) && IsStringFieldType(sourceKey->DataType());
        if (!m_integers && !m_texts) return;
        // A clone walks the rows (also those a filter hides) without moving the dataset.
        TQzADOClientDataSet rows;
        rows.CloneCursor(dataSet, TADOLockType::ltReadOnly);
        rows.SetFiltered(false);
        const TField* held = rows.FindField(keyName);
        for (rows.First(); held && !rows.Eof(); rows.Next())
            Add(*held);
    }

    bool Known(const TField& sourceKey) const {
        // Locate moves the dataset's current row, although this method is const. The import can
        // bear that, since it appends its new rows and does not rely on the position.
        if ((!m_integers && !m_texts) || sourceKey.IsNull())
            return m_dataSet.Locate(m_keyName, sourceKey.Value());
        return m_keys.contains(Text(sourceKey));
    }
    // The key of a row the import added.
    void Add(const TField& key) {
        // Missing keys are not stored, because Known never looks for them in the set.
        if ((m_integers || m_texts) && !key.IsNull()) m_keys.insert(Text(key));
    }

private:
    // Whole numbers are compared as decimal text, so 7 in a 32-bit field and 7 in a 64-bit field
    // both give "7". Texts are taken as they are: "A1" and "a1" are two keys.
    QString Text(const TField& key) const {
        return m_integers ? QString::number(key.Value().ToInt64()) : key.Value().ToString();
    }

    // Held by reference for the Locate fallback, so the dataset must outlive this object.
    TQzADOClientDataSet& m_dataSet;
    QString m_keyName;
    bool m_integers = false;
    bool m_texts = false;
    QSet<QString> m_keys;
};

// One parameter without poHidden is enough to make the dialog worth showing; an empty set needs
// none.
bool HasVisibleParams(const TQzParams& params) {
    for (int i = 0; i < params.Count(); ++i)
        if (!(params.Items(i)->Options() & poHidden)) return true;
    return false;
}

} // namespace

TMDBrowserImport::TMDBrowserImport(TfrmMDBrowser& browser) : m_browser(browser) {}

TMDBrowserImport::~TMDBrowserImport() = default;

// The id is tried as a view first and as a table second. A node that is no database source gives
// null as well, because ImportData needs its provider name and parameters.
TCustomQzContentNode* TMDBrowserImport::GetAutoImportSrcNode(const TMDTableNode& node) const {
    if (node.ImportSource() == GUID_NULL) return nullptr;
    TCustomQzContentNode* source = m_browser.FindViewNode(node.ImportSource());
    if (!source) source = m_browser.FindTableNode(node.ImportSource());
    return dynamic_cast<IDbSourceItem*>(source) ? source : nullptr;
}

// A null dataset stands for the current one. The dataset must belong to an item of the form, as
// the key, the field values and the formulas are worked out through that item. Errors end here
// with a message, whereas ImportData throws them to its caller.
void TMDBrowserImport::ImportRecords(TMDImportMode mode, TQzADOClientDataSet* dataSet) {
    if (!dataSet) dataSet = m_browser.GetCurrentADODataSet();
    if (!dataSet || !m_browser.Items().ItemByDataSet(dataSet)) return;
    TCustomQzContentNode* source = PickImportSource();
    if (!source) return;
    try {
        ImportData(*dataSet, mode, *source);
    } catch (const EAbort&) {
    } catch (const Exception& e) {
        qCWarning(lcFormRun) << "import into" << m_browser.windowTitle() << "failed:" << e.Message();
        ErrorMsg(e.Message());
    }
}

// Null has two causes: the user left the selection, which passes silently, or the form cannot find
// the chosen node as a view or a table, which is reported by its caption.
TCustomQzContentNode* TMDBrowserImport::PickImportSource() {
    TQzProviderManager manager;
    QString caption;
    bool several = false;
    TGUID nodeID;
    if (!SelectProviderManagerSourceEx(RSMDBrowserImportSources, manager, caption, several, nodeID))
        return nullptr;
    TCustomQzContentNode* source = m_browser.FindViewNode(nodeID);
    if (!source) source = m_browser.FindTableNode(nodeID);
    if (!source) ErrorMsg(RSMDBrowserImportNoSource.arg(caption));
    return source;
}

// False means the user cancelled and the import must not start. The entered values are taken over
// after OK alone; with nothing visible to ask, the parameters go on as they are.
bool TMDBrowserImport::AskImportParams(TQzParams& params) {
    if (!HasVisibleParams(params)) return true;
    TDCEnterParamsDlg dialog;
    dialog.SetCaption(RSMDBrowserEnterParams);
    dialog.SetIniFileName(m_browser.GetSettingsFileName());
    dialog.SetSectionName(mdsettings::ImportParams);
    dialog.SetParams(params);
    if (dialog.Execute(&m_browser) != mrOk) return false;
    params.AssignValues(dialog.Params());
    return true;
}

// Checks the key, settles the parameters, opens the source and hands its rows to ImportSourceRows.
// The result is the number of rows added, or of statements made for impGenScript. Zero also stands
// for a read-only target, a dataset without an item and cancelled parameters.
int TMDBrowserImport::ImportData(TQzADOClientDataSet& dataSet, TMDImportMode mode,
                                 TCustomQzContentNode& sourceNode) {
    TMDBrowserItem* item = m_browser.Items().ItemByDataSet(&dataSet);
    auto* sourceItem = dynamic_cast<IDbSourceItem*>(&sourceNode);
    if (!item || !sourceItem || dataSet.ReadOnly()) return 0;
    const TMDTableNode* table = item->TableNode();
    const QString keyName = table ? table->GetStrProp(tsKeyField).trimmed() : QString();
    // A source without the key would import every row again: it is refused before it is read.
    const QStringList sourceColumns = SourceColumnNames(sourceNode);
    // An empty list of source columns proves nothing, so it passes here; ImportSourceRows looks
    // for the key again among the fields of the opened source.
    if (!keyName.isEmpty() && !sourceColumns.isEmpty() &&
        !sourceColumns.contains(keyName, Qt::CaseInsensitive))
        throw EMDReplaceError(RSMDBrowserImportNoKey.arg(sourceNode.GetText(), keyName));

    TQzParams params;
    // The import works on a copy, so neither the bound values nor the user's answers change the
    // parameters of the catalog node.
    if (TQzParams* sourceParams = sourceItem->GetDbSrcParams()) params.Assign(*sourceParams);
    // Bound values are filled in before the dialog, which therefore starts with those of the
    // current row and lets the user change the visible ones.
    if (table && !table->ImportBindMap().isEmpty())
        FormRunUtils::ApplyBindMapToParams(params, &dataSet, table->ImportBindMap());
    if (!AskImportParams(params)) return 0;

    TQzADOClientDataSet source;
    source.SetName(QStringLiteral("cdsImportSource"));
    source.SetRemoteServer(&m_browser.ConnectionBroker());
    source.SetProviderName(sourceItem->GetValidProviderName());
    source.SetReadOnly(true);
    source.SetParams(params);
    {
        // The busy cursor covers the opening alone and is gone before the progress window appears.
        const TBusyCursor busy;
        source.Open();
    }
    const auto close = qScopeGuard([&source] { source.Close(); });
    return ImportSourceRows(dataSet, source, sourceNode.GetText(), mode);
}

// The first template with any text wins: the dataset's own insert statement, then the one in the
// table's properties, and last a statement built from the fields both sides share.
QStringList TMDBrowserImport::ImportInsertTemplate(TQzADOClientDataSet& dataSet,
                                                   const TDataSet& source) const {
    if (const QStringList sent = TextLines(dataSet.InsertSQL().Text()); !sent.isEmpty()) return sent;
    TMDBrowserItem* item = m_browser.Items().ItemByDataSet(&dataSet);
    const TMDTableNode* table = item ? item->TableNode() : nullptr;
    if (table)
        if (const QStringList own = TextLines(table->GetStrProp(tsInsertSQL)); !own.isEmpty()) return own;
    QString tableName = table ? table->GetStrProp(tsDBTable).trimmed() : QString();
    // A table node without a table name, or no table node at all, leaves the provider's name to
    // stand in the statement.
    if (tableName.isEmpty()) tableName = dataSet.ProviderName();
    // The fields the row copy of an import fills.
    QStringList names;
    for (int i = 0; i < dataSet.FieldCount(); ++i) {
        const TField* field = dataSet.Fields(i);
        if (field->FieldKind() == TFieldKind::fkData && !IsOwnRowField(field->FieldName()) &&
            source.FindField(field->FieldName()))
            names << field->FieldName();
    }
    // For table T and the shared fields ID and NAME this gives "insert into T (ID, NAME) values
    // (:ID, :NAME)"; the joining ", :" puts the colon on each name after the first.
    return {QStringLiteral("insert into %1 (%2) values (:%3)")
                .arg(tableName, names.join(QStringLiteral(", ")), names.join(QStringLiteral(", :")))};
}

int TMDBrowserImport::ApplyImportScript() {
    TQzADOClientDataSet* target = Guarded<TQzADOClientDataSet>(m_importScriptTarget);
    // The kept rows are taken out before they are imported, so one script cannot add its rows
    // twice. When a save is refused and tried again, this method finds nothing, returns 0, and the
    // save goes on with the rows already pending.
    const std::unique_ptr<TQzADOClientDataSet> rows = std::move(m_importScriptRows);
    m_importScript.clear();
    m_importScriptTarget.reset();
    if (!target || !rows || !target->Active() || !m_browser.Items().ItemByDataSet(target)) return 0;
    // The rows take the same way as a direct import, so a key that has become known since the
    // script was made is skipped.
    return ImportSourceRows(*target, *rows, rows->Name(), impInsertRows);
}

// Each source row goes one of three ways: a known key is skipped, script mode collects a statement
// and a copy of the row, and otherwise the row is appended and posted in the target. Nothing is
// sent to the server here; added rows stay pending until a save.
int TMDBrowserImport::ImportSourceRows(TQzADOClientDataSet& dataSet, TDataSet& source, const QString& caption,
                                       TMDImportMode mode) {
    TMDBrowserItem* item = m_browser.Items().ItemByDataSet(&dataSet);
    if (!item) return 0;
    const TMDTableNode* table = item->TableNode();
    const QString keyName = table ? table->GetStrProp(tsKeyField).trimmed() : QString();
    // A table without a key field has nothing to compare, so the pointer stays null and each
    // source row is taken as new.
    TField* sourceKey = keyName.isEmpty() ? nullptr : source.FindField(keyName);
    if (!keyName.isEmpty() && !sourceKey) throw EMDReplaceError(RSMDBrowserImportNoKey.arg(caption, keyName));

    // A record being typed is the user's own: settled before the import counts what was pending,
    // so that a failed import drops only its own rows.
    dataSet.CheckBrowseMode();
    const int pendingBefore = dataSet.GetChangeCount();
    std::vector<TBookmark> inserted;
    // impGenScript: the statements for reading, and the rows they stand for.
    const bool script = mode == impGenScript;
    TStringList statementTemplate;
    QStringList statements;
    std::unique_ptr<TQzADOClientDataSet> scriptRows;
    if (script) {
        // The template is worked out once, before the loop; each row then only has its values put
        // into it.
        statementTemplate.SetText(ImportInsertTemplate(dataSet, source).join(u'\n'));
        scriptRows = EmptyCopyOf(source);
        scriptRows->SetName(caption);
    }
    auto* adoSource = dynamic_cast<TQzADOClientDataSet*>(&source);
    TQzProgressForm progress(&m_browser);
    progress.SetProgressType(ptSimpleProgress);
    progress.SetCaption(caption);
    progress.Progress().SetMax(source.RecordCount());
    dataSet.DisableControls();
    // Known keys are looked for among all rows, also those a filter hides.
    const bool wasFiltered = dataSet.Filtered();
    dataSet.SetFiltered(false);
    ApplyFieldsMode = afmExternalRows;
    // Shared state for the field copy during the loop. The source belongs to the caller, so the
    // pointer must not remain after this method returns.
    m_importSource = &source;
    // Runs after success, cancel and failure alike. The undo in the catch block comes before it
    // and so still sees the unfiltered rows, and the user's filter is back before the controls are
    // switched on.
    const auto restore = qScopeGuard([&] {
        if (dataSet.Filtered() != wasFiltered) dataSet.SetFiltered(wasFiltered);
        progress.Stop();
        ApplyFieldsMode = afmNone;
        m_importSource = nullptr;
        dataSet.EnableControls();
    });
    progress.Start();
    const int total = source.RecordCount();
    int count = 0;
    // Created once the target's filter is off, because keys that are searched with Locate must
    // also be found in rows the filter would hide.
    TKnownKeys known(dataSet, keyName, sourceKey);
    TField* targetKey = sourceKey ? dataSet.FindField(keyName) : nullptr;
    try {
        // Cancel merely ends the loop. No exception is raised, so the rows added until then stay
        // and are counted in the result.
        for (source.First(); !source.Eof() && !progress.Cancel(); source.Next()) {
            if (sourceKey && known.Known(*sourceKey)) {
                // A known key: the row is the shop's already.
            } else if (script) {
                TStringList statement;
                if (adoSource)
                    adoSource->ParseSQL(statementTemplate, &statement);
                else
                    MDParseDataSetSQLDef(&source, statementTemplate, statement);
                statements << statement.Text().trimmed();
                std::vector<Variant> values;
                // Values are fetched by name in the order of the copy's fields, since the copy
                // holds data fields only and AppendRecord goes by position.
                for (int i = 0; i < scriptRows->FieldCount(); ++i)
                    values.push_back(source.FieldByName(scriptRows->Fields(i)->FieldName())->Value());
                scriptRows->AppendRecord(values);
            } else {
                // The order matters: the source values must be in the row before the formulas are
                // evaluated, and the formulas must be done before Post makes the row a pending
                // change.
                dataSet.Append();
                ApplyFieldsValues(dataSet);
                item->EvaluateCalcFields();
                dataSet.Post();
                // Kept so that a failure later on can find and delete exactly the rows of this
                // import.
                inserted.push_back(dataSet.Bookmark());
                // The key is read from the posted row, after formulas have had their say. A later
                // source row with the same key then counts as known, so a key repeated in the
                // source is added once.
                if (targetKey) known.Add(*targetKey);
            }
            // Skipped rows count too, so the bar shows rows read and not rows added. Handling
            // events at these steps is what lets a press on Cancel reach the loop.
            if (++count % ReplaceProgressStep == 0) {
                progress.Progress().SetPosition(count);
                progress.Progress().SetCaption(RSMDBrowserImportProgress.arg(count).arg(total));
                if (OnReplaceProgress) OnReplaceProgress(progress.Progress().Caption());
                QCoreApplication::processEvents();
            }
        }
    } catch (...) {
        // One import is one change: the rows it added go again.
        try {
            // The half-filled row is dropped first, so that the undo below starts from a browsing
            // dataset.
            if (dataSet.State() == TDataSetState::dsEdit || dataSet.State() == TDataSetState::dsInsert)
                dataSet.Cancel();
            // With nothing pending before, all changes are this import's and can be cancelled
            // together. Otherwise that would also throw away the user's own edits, so just the
            // remembered rows are deleted, the newest first.
            if (pendingBefore == 0) {
                dataSet.CancelUpdates();
            } else {
                for (auto row = inserted.rbegin(); row != inserted.rend(); ++row)
                    if (dataSet.BookmarkValid(*row)) {
                        dataSet.GotoBookmark(*row);
                        dataSet.Delete();
                    }
            }
        } catch (const Exception& e) {
            // A failing undo is logged and goes no further, so the caller gets the error that
            // stopped the import and not this one.
            qCWarning(lcFormRun) << "rows imported into" << m_browser.windowTitle()
                                 << "not dropped:" << e.Message();
        }
        throw;
    }
    if (!script) return int(inserted.size());
    // Stored after the loop has ended without an error; a script that fails halfway leaves the
    // members untouched. ShowSQLScript reads the text, and ApplyImportScript uses the rows and the
    // target.
    m_importScript = statements;
    m_importScriptRows = std::move(scriptRows);
    // A guard, because the target may be freed between making the script and applying it.
    m_importScriptTarget = dataSet.Guard();
    return int(statements.size());
}

// True says that an import source is set for the table and has been run, even if it added no row
// or the user cancelled its parameters. Errors go on to the caller.
bool TMDBrowserImport::AutoFillFromImportSource(TQzADOClientDataSet& dataSet) {
    TMDBrowserItem* item = m_browser.Items().ItemByDataSet(&dataSet);
    const TMDTableNode* table = item ? item->TableNode() : nullptr;
    TCustomQzContentNode* source = table ? GetAutoImportSrcNode(*table) : nullptr;
    if (!source) return false;
    ImportData(dataSet, impInsertRows, *source);
    return true;
}

// ---- record copy ----------------------------------------------------------------------------------

void TMDBrowserImport::DoCopyRecord(TQzADOClientDataSet* dataSet) {
    if (!dataSet || !dataSet->Active() || dataSet->IsEmpty()) return;
    TMDBrowserItem* item = m_browser.Items().ItemByDataSet(dataSet);
    // With this option the copy fills the current row from a record the user picks; otherwise the
    // current row is duplicated into a new one.
    if (item && item->TableNode() && (item->TableNode()->TableOptions() & tnoCopyToRecMode)) {
        CopyToCurrentRecord(*item, *dataSet);
        return;
    }
    // Fields the item fills with its defaults on insert are left to them.
    std::vector<Variant> exclude;
    if (item)
        for (int i = 0; i < item->DefValues().Count(); ++i) {
            // A line "STATE=1" keeps STATE out of the copy, as its default will fill it. "STATE="
            // names no default, so the value of the copied row is used.
            const QString line = item->DefValues().Get(i);
            const qsizetype eq = line.indexOf(u'=');
            if (eq > 0 && !line.mid(eq + 1).trimmed().isEmpty())
                exclude.push_back(Variant(line.left(eq).trimmed()));
        }
    dataSet->DisableControls();
    const auto enable = qScopeGuard([dataSet] { dataSet->EnableControls(); });
    try {
        dataSet->CloneRecordEx(exclude, 0, true);
    } catch (...) {
        // A copy the dataset refuses (a key it cannot leave empty) leaves no half-made row.
        if (dataSet->State() == TDataSetState::dsInsert) dataSet->Cancel();
        throw;
    }
}

// Reuses the dictionary window to choose a record, then fills the current row by the node's copy
// map. True leaves the row in edit state for the user to post or cancel; false means nothing was
// chosen and nothing was written.
bool TMDBrowserImport::CopyToCurrentRecord(TMDBrowserItem& item, TQzADOClientDataSet& dataSet) {
    const TMDTableNode& node = *item.TableNode();
    // A row being typed (a new one too) takes the copy as it is.
    const bool browsing = dataSet.State() == TDataSetState::dsBrowse;
    // The records to choose from: the dataset's own, pending changes included.
    TQzADOClientDataSet records;
    records.SetName(QStringLiteral("cdsCopyRecord"));
    // Browsing the choices moves the clone's cursor, while the dataset stays on the row that is to
    // be filled.
    records.CloneCursor(dataSet, TADOLockType::ltReadOnly);
    TfrmMDBrowserLookup* form = m_browser.Dicts().frmLookup();
    const auto forget = qScopeGuard([form] { form->SetLookupDataSet(nullptr); });
    m_browser.Dicts().PrepareDictionaryGrid(node.ID(), records, QString(), false);
    form->SetCaption(RSMDBrowserCopyRecord);
    form->DblClickMode = dcmSelectValue;
    form->BaseFilter.clear();
    form->UpdateButtons();
    form->ShowQueryPanel(false, nullptr, QString());
    const QPointer<TfrmMDBrowser> alive(&m_browser);
    if (form->ShowModal() != mrOk || !alive || !dataSet.Active() || records.IsEmpty()) return false;

    dataSet.Edit();
    try {
        {
            // For this block the formulas take their values from the picked record. The scope ends
            // before the item's own formulas run, which must see the filled row again.
            const TFormulaScope scope(m_browser.Items(), &records);
            // Item calculations are held off while the fields are written one by one, so none
            // works on a half-copied row; the single evaluation after the block makes up for them.
            const TFlagScope reactions(item.CalcEnabled, false);
            const TStrings& targets = *node.CopyFieldMap();
            for (int i = 0; i < targets.Count(); ++i) {
                // Split at the first "=": "TOTAL=Price*2" writes the value of Price*2 into TOTAL,
                // and any further "=" belongs to the formula. Lines without a field name, and
                // fields the dataset lacks, are passed over.
                const QString line = targets.Get(i);
                const qsizetype eq = line.indexOf(u'=');
                if (eq <= 0) continue;
                if (TField* field = dataSet.FindField(line.left(eq).trimmed()))
                    field->SetValue(m_browser.Items().FormulaScripter().Evaluate(line.mid(eq + 1)));
            }
        }
        item.EvaluateCalcFields();
    } catch (...) {
        // A target that cannot be worked out leaves a row that was not being edited as it was.
        if (browsing) dataSet.Cancel();
        throw;
    }
    return true;
}

// ---- the readable script of the pending changes ----------------------------------------------

QStringList TMDBrowserImport::PrepareScript() {
    // The main dataset comes first; the loop then adds the changes of the other items.
    QStringList lines = m_browser.cdsMDBrowser().SQLScript().Text().split(u'\n', Qt::SkipEmptyParts);
    for (int i = 0; i < m_browser.Items().Count(); ++i) {
        TMDBrowserItem* item = m_browser.Items().GetItem(i);
        TQzADOClientDataSet* dataSet = item->DataSet();
        // An item that merely uses another's dataset is skipped, as is the main dataset, so that
        // no change is listed twice.
        if (!item->OwnsDataSet() || !dataSet || !dataSet->Active() || dataSet == &m_browser.cdsMDBrowser())
            continue;
        // A row still being typed is no pending change yet, so it is posted before counting.
        // Making the script therefore settles open edits in these datasets.
        if (dataSet->State() == TDataSetState::dsEdit || dataSet->State() == TDataSetState::dsInsert)
            dataSet->Post();
        if (dataSet->GetChangeCount() > 0)
            lines << dataSet->SQLScript().Text().split(u'\n', Qt::SkipEmptyParts);
    }
    return lines;
}

void TMDBrowserImport::ShowSQLScript() {
    if (m_browser.cdsMDBrowser().State() == TDataSetState::dsEdit ||
        m_browser.cdsMDBrowser().State() == TDataSetState::dsInsert)
        m_browser.cdsMDBrowser().Post();
    // The window's import goes to the dataset current now (the window takes the focus).
    TQzADOClientDataSet* current = m_browser.GetCurrentADODataSet();
    QDialog dialog(&m_browser);
    dialog.setObjectName(QStringLiteral("frmInsertScript"));
    dialog.setWindowTitle(m_browser.windowTitle() + QStringLiteral(" - Скрипт"));
    dialog.resize(640, 420);
    auto* layout = new QVBoxLayout(&dialog);
    auto* memo = new QPlainTextEdit(&dialog);
    memo->setObjectName(QStringLiteral("mInsertScript"));
    // For reading only: the changes reach the server as changed rows, never as this text.
    memo->setReadOnly(true);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setPlainText(PrepareScript().join(u'\n'));
    layout->addWidget(memo, 1);
    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* scriptButton = buttons->addButton(QStringLiteral("Скрипт"), QDialogButtonBox::ActionRole);
    QPushButton* apply = buttons->addButton(QStringLiteral("Применить"), QDialogButtonBox::ApplyRole);
    QPushButton* close = buttons->addButton(QStringLiteral("Закрыть"), QDialogButtonBox::RejectRole);
    scriptButton->setObjectName(QStringLiteral("btnScript"));
    apply->setObjectName(QStringLiteral("btnApply"));
    close->setDefault(true);
    auto* menu = new QMenu(scriptButton);
    menu->setObjectName(QStringLiteral("pmnSQLService"));
    QAction* import = menu->addAction(QStringLiteral("Импорт..."));
    import->setObjectName(QStringLiteral("mniGenImportSQL"));
    QAction* save = menu->addAction(QStringLiteral("Записать в файл..."));
    save->setObjectName(QStringLiteral("mniSaveToFile"));
    scriptButton->setMenu(menu);
    // Shared by the handlers below: "Применить" is enabled exactly while the memo holds some text,
    // and must be updated after each change of it.
    const auto updateApply = [memo, apply] { apply->setEnabled(!memo->toPlainText().trimmed().isEmpty()); };
    updateApply();
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    QObject::connect(import, &QAction::triggered, &dialog, [this, memo, updateApply, current] {
        ImportRecords(impGenScript, current);
        // The statements of the import take the window's place of the script.
        memo->setPlainText(m_importScript.join(u'\n'));
        updateApply();
    });
    QObject::connect(save, &QAction::triggered, &dialog, [this, memo] {
        TQzFilePrompt prompt;
        prompt.Filter = QStringLiteral("Сценарии SQL (*.sql)|*.sql|Все файлы (*.*)|*.*");
        prompt.DefaultExt = QStringLiteral("sql");
        if (!QzFileDialogs().PromptSave(prompt, &m_browser)) return;
        // QSaveFile writes to a temporary file and replaces the real one on commit, so a failed
        // write leaves an existing file as it was.
        QSaveFile file(QzWithDefaultExt(prompt.FileName, prompt.DefaultExt));
        if (!file.open(QIODevice::WriteOnly) || file.write(memo->toPlainText().toUtf8()) < 0 ||
            !file.commit())
            ErrorMsg(
                QStringLiteral("Не удается записать файл \"%1\"").arg(QFileInfo(file.fileName()).fileName()));
    });
    QObject::connect(apply, &QPushButton::clicked, &dialog, [this, memo, updateApply] {
        if (!YesNoMsg(RSMDBrowserApplyScript)) return;
        try {
            // The rows the statements stand for join the pending rows, and all of them go through
            // the node's provider in one apply, as any save does.
            ApplyImportScript();
        } catch (const EAbort&) {
            return;
        } catch (const Exception& e) {
            qCWarning(lcFormRun) << "imported rows of" << m_browser.windowTitle()
                                 << "not added:" << e.Message();
            ErrorMsg(e.Message());
            return;
        }
        // A refused save keeps the rows pending and the statements in view: "Применить" tries
        // again.
        if (!m_browser.Saving().SaveData()) return;
        // Empties the view after a successful save, which also switches "Применить" off until
        // another import fills it.
        memo->clear();
        updateApply();
    });
    dialog.exec();
    // Statements not applied are dropped with the window.
    m_importScript.clear();
    m_importScriptRows.reset();
    m_importScriptTarget.reset();
}

// ---- formula recalculation --------------------------------------------------------------------

void TMDBrowserImport::RecalcFormulas() {
    QDialog dialog(&m_browser);
    dialog.setObjectName(QStringLiteral("frmUpdFormulas"));
    dialog.setWindowTitle(QStringLiteral("Пересчет формул"));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("Набор данных:"), &dialog));
    auto* dataSets = new QComboBox(&dialog);
    dataSets->setObjectName(QStringLiteral("edDataSet"));
    TMDBrowserItem* current = m_browser.GetCurrentItem();
    for (int i = 0; i < m_browser.Items().Count(); ++i)
        if (TMDBrowserItem* item = m_browser.Items().GetItem(i);
            item->DataSet() && !item->GetReadOnlyValue()) {
            // The entry carries the item's index among all items, because skipped ones shift the
            // positions: if item 0 is read-only, item 1 becomes the first entry and still carries
            // 1.
            dataSets->addItem(item->Caption(), i);
            if (item == current) dataSets->setCurrentIndex(dataSets->count() - 1);
        }
    // Without a single writable dataset there is nothing to choose, and the window is not shown.
    if (dataSets->count() == 0) return;
    layout->addWidget(dataSets);
    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    QPushButton* apply = buttons->addButton(QStringLiteral("Применить"), QDialogButtonBox::ApplyRole);
    layout->addWidget(buttons);
    // Both buttons run this; "OK" closes the window afterwards, while "Применить" leaves it open
    // for another dataset.
    const auto run = [this, dataSets] {
        if (TMDBrowserItem* item = m_browser.Items().GetItem(dataSets->currentData().toInt()))
            UpdFormulas(*item);
    };
    QObject::connect(ok, &QPushButton::clicked, &dialog, [run, &dialog] {
        run();
        dialog.accept();
    });
    QObject::connect(apply, &QPushButton::clicked, &dialog, run);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    dialog.exec();
}

// Opens the dataset if needed and evaluates the formulas of each row in turn. The results stay
// pending for the user to save. False means no dataset or one that would not open; an error in the
// pass itself is thrown.
bool TMDBrowserImport::UpdFormulas(TMDBrowserItem& item) {
    TQzADOClientDataSet* dataSet = item.DataSet();
    if (!dataSet) return false;
    if (!dataSet->Active()) {
        try {
            dataSet->Open();
        } catch (const Exception& e) {
            qCWarning(lcFormRun) << "dataset of" << item.Caption() << "not opened:" << e.Message();
            ErrorMsg(RSMDBrowserRecalcOpenError);
            return false;
        }
    }
    const int pendingBefore = dataSet->GetChangeCount();
    {
        const TBusyCursor busy;
        dataSet->DisableControls();
        const auto enable = qScopeGuard([dataSet] { dataSet->EnableControls(); });
        try {
            for (dataSet->First(); !dataSet->Eof(); dataSet->Next()) {
                dataSet->Edit();
                item.EvaluateCalcFields();
                try {
                    // Caught inside the loop, so an aborted Post passes over one row and the walk
                    // goes on; any other error ends the whole pass.
                    dataSet->Post();
                } catch (const EAbort&) {
                    // A row whose formulas change nothing is no change at all.
                    if (dataSet->State() == TDataSetState::dsEdit) dataSet->Cancel();
                }
            }
        } catch (...) {
            if (dataSet->State() == TDataSetState::dsEdit) dataSet->Cancel();
            // Dropping all changes is right only if none were pending before the pass. Otherwise
            // the user's own edits would go with them, so the rows recalculated so far remain
            // changed.
            if (pendingBefore == 0) dataSet->CancelUpdates();
            throw;
        }
    }
    // Shown after the block has ended, so the busy cursor is gone and the controls show the new
    // values while the message waits.
    InfoMsg(RSMDBrowserRecalcDone.arg(item.Caption()));
    return true;
}
