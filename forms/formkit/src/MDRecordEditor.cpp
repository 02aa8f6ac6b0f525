/*
 * Edits one record of a table node in a vertical inspector, one row per column, which takes the
 * place of the browser's grid. The constructor finds the node from the run parameters, sets up the
 * form, builds the rows, opens the view and then fills the rows from the dataset. An edit travels
 * from a row into its field, and RefreshRows brings the field's value back; m_syncing is set
 * meanwhile, so neither direction sets off the other. Saving posts the record, uploads a file if
 * one is due, and applies the changes last.
 */
#include "formkit/MDRecordEditor.h"

#include "FormKitLog.h"
#include "OfficeFiles.h"

#include <catalog/ContentsImageList.h>
#include <catalog/MDColumns.h>
#include <catalog/MDTrees.h>
#include <catalog/QzContentNodes.h>
#include <catalog/QzContentsRoot.h>
#include <corelib/FileNames.h>
#include <coreui/ImgList.h>
#include <coreui/ModalResults.h>
#include <coreui/QzBtnsPnl.h>
#include <coreui/QzDialogs.h>
#include <ctrlkit/QzDBGrid.h>
#include <ctrlkit/QzDBIns.h>
#include <dataclient/QzADOClient.h>
#include <dataclient/QzDBClient.h>
#include <dataset/DataSource.h>
#include <dataset/Fields.h>
#include <formrun/MDGridColumns.h>
#include <formrun/MDNodeRunner.h>
#include <formrun/MDScriptHandler.h>
#include <modkit/NodeGridColumns.h>
#include <variant/Guid.h>
#include <widgets/DataEditing.h>

#include <QFile>
#include <QFileInfo>
#include <QLayout>
#include <QMenuBar>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QSplitter>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// Read by PostFile for the path of the local file when the run parameter _PostFile_ gives none.
const QString SourceFileField = QStringLiteral("SRCFILE");
// A memo row shows a few lines of its text.
constexpr int MemoRowHeight = 51;
const QString IDField = QStringLiteral("ID");

// True while the current record has an edit or insert not yet posted; this decides whether Edit,
// Post or Cancel is called.
bool Editing(const TDataSet& dataSet) {
    return dataSet.State() == TDataSetState::dsEdit || dataSet.State() == TDataSetState::dsInsert;
}

// The table node of "MDNode": in the catalog of the running node, else in the console's.
TMDTableNode* TableNodeOf(IConsoleModule* module, const TQzParams& params) {
    // Blank text and text that is no GUID both end in nullptr here, which the constructor turns
    // into an error that quotes the parameter.
    const QString text = RunParamText(params, QStringLiteral("MDNode")).trimmed();
    TGUID id;
    if (text.isEmpty() || !TryStringToGUID(text, id)) return nullptr;
    const auto* from = module ? dynamic_cast<TCustomQzContentNode*>(module->GetRunNode()) : nullptr;
    return FindTableNode(from, id);
}

// The kind also decides which columns get an editor item in the constructor: those whose row is
// rkButton. A column whose control has no case here, such as ectInput, becomes a button row only
// when it has details, else plain text.
TQzRowKind RowKindOf(const TMDColumnItem& column) {
    switch (column.EditControl()) {
    case ectCalculator:
        return TQzRowKind::rkCalc;
    case ectCalendar:
        return TQzRowKind::rkDate;
    case ectDictList:
    case ectCustomEditor:
    case ectGetFileName:
        return TQzRowKind::rkButton;
    case ectPickList:
        return TQzRowKind::rkImage;
    case ectGraphics:
        return TQzRowKind::rkGraphic;
    case ectMemo:
        return TQzRowKind::rkMemo;
    case ectCheckBox:
        return TQzRowKind::rkCheck;
    default:
        return column.IsDetailsExists() ? TQzRowKind::rkButton : TQzRowKind::rkText;
    }
}

} // namespace

// Fills either Name or Refusal. The file keeps only its last suffix and takes the row's ID as its
// name: folder "docs", ID " 17 " and "scan.old.pdf" give docs\17.pdf below RecordUploadFolder.
// Without a tag folder the file goes directly into RecordUploadFolder.
TRecordUploadName RecordUploadName(const QString& tagDir, const QString& rowID, const QString& localFile) {
    TRecordUploadName result;
    const QString folder = tagDir.trimmed();
    if (!folder.isEmpty() && !IsPlainTypedFileName(folder)) {
        result.Refusal = RSRecordUploadBadName.arg(folder);
        return result;
    }
    const QString suffix = QFileInfo(localFile).suffix();
    const QString name = rowID.trimmed() + (suffix.isEmpty() ? QString() : u'.' + suffix);
    // The ID is tested apart from the name because a blank ID with a suffix still makes a
    // non-empty name, ".pdf". An ID of ".." with a file that has no suffix would make the name of
    // the parent folder.
    if (rowID.trimmed().isEmpty() || !IsPlainTypedFileName(name) || name == u"..") {
        result.Refusal = RSRecordUploadBadName.arg(name);
        return result;
    }
    result.Name = RecordUploadFolder + u'\\' + (folder.isEmpty() ? QString() : folder + u'\\') + name;
    return result;
}

TfrmMDRecordEditor::TfrmMDRecordEditor(const std::shared_ptr<IConsoleModule>& module)
    : TfrmMDBrowser(module), m_inspector(new TQzDBInspector(this)), m_buttons(new TQzButtonsPanel(this)),
      m_recData(std::make_unique<TDataSource>()), m_buttonImages(new TCustomImageList(this, 11, 11)),
      m_pickImages(new TCustomImageList(this)) {
    setObjectName(QStringLiteral("frmMDRecordEditor"));
    m_buttonImages->setObjectName(QStringLiteral("ImageList"));
    // CreateColumns takes these images by position: 0 is the clear button, 1 the details button.
    m_buttonImages->Add(style()->standardIcon(QStyle::SP_DialogResetButton).pixmap(11, 11).toImage());
    m_buttonImages->Add(style()->standardIcon(QStyle::SP_MediaPlay).pixmap(11, 11).toImage());
    m_pickImages->setObjectName(QStringLiteral("PickImages"));
    m_inspector->setObjectName(QStringLiteral("inspRecData"));
    m_inspector->setMinimumSize(320, 240);
    // The inspector takes the place of the grid and the record form view.
    if (TQzDBGrid* grid = dgrMDBrowser())
        if (auto* splitter = qobject_cast<QSplitter*>(grid->parentWidget()))
            if (QWidget* area = splitter->parentWidget()) area->hide();
    if (auto* box = qobject_cast<QVBoxLayout*>(layout())) {
        // Inserted where the modal buttons stand and given the stretch, so the inspector gets the
        // free height while the button panel stays at the bottom.
        box->insertWidget(box->indexOf(ModalButtons()), m_inspector, 1);
        box->addWidget(m_buttons);
        if (QWidget* menus = box->menuBar()) menus->hide();
    }
    m_buttons->setObjectName(QStringLiteral("ButtonsPanel"));
    // The order fixes the indexes used elsewhere: 0 is OK, 1 is Cancel in ButtonClick, and 2 is
    // Apply, which append mode disables.
    m_buttons->CreateButtons({btOk, btCancel, btApply}, btOk);
    // The save decides whether the window closes: a refused one leaves it open.
    for (int i = 0; i < 3; ++i)
        m_buttons->Buttons().Items(i)->SetModalResult(mrNone);
    m_buttons->OnButtonClick = [this](QObject*, int index) { ButtonClick(index); };
    // The model reports text set by RefreshRows as it does text typed by the user. Without the
    // m_syncing test each refresh would be written back into the dataset.
    connect(&m_inspector->Model(), &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& at) {
        if (TQzInspectorRow* row = m_inspector->Model().RowOf(at); row && !m_syncing) RowEdited(*row);
    });
    m_inspector->Model().OnEditButtonClick = [this](TQzInspectorRow& row, int button) {
        RowButton(row, button);
    };

    TQzParams* runParams = RunParams();
    if (!runParams) throw EQzModuleError(RSRecordEditorNoTableNode.arg(QStringLiteral("нет параметров")));
    TMDTableNode* table = TableNodeOf(Module().get(), *runParams);
    if (!table) {
        const QString given = RunParamText(*runParams, QStringLiteral("MDNode"));
        throw EQzModuleError(
            RSRecordEditorNoTableNode.arg(given.isEmpty() ? QStringLiteral("параметр не задан") : given));
    }
    // Who may open it is decided as for the node's own browser.
    const TMDRunUser user = SessionRunUser();
    // Works on a copy, so the node's own parameters keep their values. A run parameter counts only
    // if the node declares one of the same name, and object values are passed over.
    TQzParams nodeParams;
    nodeParams.Assign(*table->Params());
    for (int i = 0; i < nodeParams.Count(); ++i)
        if (const TQzParam* given = runParams->FindParam(nodeParams.Items(i)->Name());
            given && !given->Value().IsObject())
            nodeParams.Items(i)->SetValue(given->Value());
    // A refusal has to come before SetupNodeForm and OpenView, so that nothing of the node is
    // opened for a user who may not see it.
    const TMDModuleFormPlan plan = PlanMDModuleForm(*table, *runParams, user);
    if (plan.Kind == TMDModuleFormPlan::mfpRefused) throw EQzModuleError(plan.Refusal);

    QString caption = Module() ? Module()->GetModuleCaption() : table->GetText();
    if (const QString forced = RunParamText(*runParams, QStringLiteral("_ForceModuleCaption_")).trimmed();
        !forced.isEmpty())
        caption = forced;
    TQzParams serviceParams;
    serviceParams.Assign(*runParams);
    QString setupCaption = caption;
    TMDNodeFormSetup setup = MakeMDNodeFormSetup(*table, serviceParams, user, setupCaption);
    // Set again after the call, so the caption chosen above wins over whatever the setup came
    // with.
    setup.Caption = caption;
    if (setup.ViewStyle == tvsFormOnly) setup.ViewStyle = tvsNormal;
    // Only the value 1 turns the upload on. In any other mode SaveRecord ignores the file, the tag
    // folder and the message.
    m_postMode = RunParamInt(*runParams, QStringLiteral("PostMode"), 0) == 1;
    m_postMessage = RunParamText(*runParams, QStringLiteral("PostMessage"));
    m_postFile = RunParamText(*runParams, QStringLiteral("_PostFile_")).trimmed();
    m_tagDir = RunParamText(*runParams, QStringLiteral("_TagDir_")).trimmed();

    SetupNodeForm(*table, nodeParams, setup);
    ModalButtons()->hide();
    AppendMode = RunParamInt(*runParams, QStringLiteral("AppendMode"), 0) == 1;
    m_buttons->Buttons().Items(2)->SetEnabled(!AppendMode);

    // From here on, changes of the dataset's data or state refresh the rows, except those made
    // while m_syncing is set, which end in a refresh of their own.
    m_recData->SetDataSet(&cdsMDBrowser());
    m_recDataHooks.Bind(m_recData.get());
    m_recDataHooks
        .Set(&TDataSource::OnDataChange,
             [this](TDataSource&, TField*) {
                 if (!m_syncing) RefreshRows();
             })
        .Set(&TDataSource::OnStateChange, [this](TDataSource&) {
            if (!m_syncing) RefreshRows();
        });
    if (const TQzContentsRootNode* root = table->GetContentsRootNode())
        if (const TContentsImageList* pictures = root->GetImages()) {
            // Pictures are added in catalog order, so an index stored in a column's ImageIndexes
            // finds the same picture here. This must precede CreateColumns, which reads the list.
            m_pickImages->SetSize(pictures->Width(), pictures->Height());
            for (int i = 0; i < pictures->Count(); ++i)
                m_pickImages->Add(pictures->Image(i));
        }
    // The rows are built before the view opens, so data events raised by the opening already find
    // rows to fill.
    CreateColumns();
    if (!OpenView()) throw EAbort(QStringLiteral("Открытие отменено"));
    // The dictionaries and editors of the columns, for the inspector's buttons.
    if (TMDTableNode* node = GetTableNode())
        for (int i = 0; i < node->Columns()->Count(); ++i) {
            TMDColumnItem* column = node->Columns()->Item(i);
            // Fields can be looked up only now that the view is open. A field that already has a
            // custom editor is left alone, so it does not get a second one.
            TField* field = cdsMDBrowser().FindField(column->Name());
            if (field && RowKindOf(*column) == TQzRowKind::rkButton && !Items().FindCustomEditor(field))
                AddColumnEditorItem(&cdsMDBrowser(), column);
            // A key shows by its name, read now that the server is there.
            if (TQzInspectorRow* row = HasLookupNames(*column) ? RowOfField(column->Name()) : nullptr) {
                QStringList keys, names;
                Items().GetLookupNames(*column, keys, names);
                row->SetValues(keys);
                row->SetDescriptions(names);
            }
        }
    // With AppendMode the browser's opening has put the master on a new row.
    RefreshRows();
}

TfrmMDRecordEditor::~TfrmMDRecordEditor() {
    // The inspector is a child widget and outlives this class's members, so callbacks that capture
    // this are removed first. The hooks are released before the dataset is detached, or the
    // detaching could still call RefreshRows.
    m_inspector->Model().OnEditButtonClick = nullptr;
    m_inspector->Model().disconnect(this);
    m_recDataHooks.Release();
    m_recData->SetDataSet(nullptr);
}

bool TfrmMDRecordEditor::AskParams() {
    // The record's parameters come from the run parameters; the node's script may still set them.
    Items().ScriptHandler().DoParamsInitialized(&EnterParams(), nullptr);
    return true;
}

void TfrmMDRecordEditor::CreateColumns() {
    TQzInspectorModel& model = m_inspector->Model();
    // Held while rows are made, so that setting them up is not taken for user input. Locals are
    // destroyed in reverse order, so EndUpdate runs while the flag is still set.
    const QScopedValueRollback quiet(m_syncing, true);
    model.BeginUpdate();
    const auto done = qScopeGuard([&model] { model.EndUpdate(); });
    model.Clear();
    TMDTableNode* node = GetTableNode();
    if (!node) return;
    const QImage clear = m_buttonImages->Image(0);
    const QImage details = m_buttonImages->Image(1);
    for (int i = 0; i < node->Columns()->Count(); ++i) {
        const TMDColumnItem& column = *node->Columns()->Item(i);
        TQzInspectorRow* row = model.AddRow(RowKindOf(column));
        row->SetName(column.Name());
        row->SetCaption(column.Caption().isEmpty() ? column.Name() : column.Caption());
        row->SetReadOnly(!column.AllowEdit());
        row->SetVisible(!column.Hidden());
        switch (column.EditControl()) {
        case ectInput:
            // RowKindOf made this a button row because of the details; the edit cursor stays,
            // since the value can also be typed.
            if (column.IsDetailsExists()) {
                row->AddButton(details);
                row->SetHideEditCursor(false);
            }
            break;
        case ectDictList:
        case ectCustomEditor:
        case ectGetFileName:
            if (column.AllowEdit()) row->AddButton(clear);
            // The cursor stays for file names and for columns bound to a data field. A dictionary
            // list on any other column type hides it, as the value is then chosen and not typed.
            row->SetHideEditCursor(column.EditControl() != ectGetFileName &&
                                   column.ColumnType() != ctDataField);
            break;
        case ectPickList: {
            QStringList values, descriptions;
            for (const QString& line : column.GetStrProp(csPickList).split(u'\n', Qt::SkipEmptyParts)) {
                // Each line is split at its first equals sign: "Open=1" shows "Open" and stores
                // "1", "A=B=C" shows "A" and stores "B=C". A line without the sign serves as both.
                const qsizetype eq = line.indexOf(u'=');
                descriptions << (eq < 0 ? line : line.left(eq)).trimmed();
                values << (eq < 0 ? line : line.mid(eq + 1)).trimmed();
            }
            row->SetValues(values);
            row->SetDescriptions(descriptions);
            if (column.IsImageIndexesStored()) {
                std::vector<QImage> pictures;
                // Empty parts are kept, unlike in the pick list above, so pictures stay matched to
                // values by position: "3,,5" gives a picture, an empty image and a picture.
                for (const QString& text : column.ImageIndexes().split(u',')) {
                    bool isNumber = false;
                    const int index = text.trimmed().toInt(&isNumber);
                    pictures.push_back(isNumber ? m_pickImages->Image(index) : QImage());
                }
                row->SetImages(std::move(pictures));
            }
            break;
        }
        case ectMemo:
            row->SetHeight(MemoRowHeight);
            break;
        default:
            break;
        }
    }
}

// Names are compared without regard to case and the first match wins. The result is nullptr when
// no row has the name.
TQzInspectorRow* TfrmMDRecordEditor::RowOfField(const QString& fieldName) const {
    for (TQzInspectorRow* row : m_inspector->Model().AllRows())
        if (row->Name().compare(fieldName, Qt::CaseInsensitive) == 0) return row;
    return nullptr;
}

TMDColumnItem* TfrmMDRecordEditor::ColumnOfRow(const TQzInspectorRow& row) const {
    TMDTableNode* node = GetTableNode();
    return node ? node->Columns()->ItemByName(row.Name()) : nullptr;
}

// Copies the dataset into the rows. With a closed dataset, a missing field or a NULL, a row shows
// empty text and a check row shows as unchecked.
void TfrmMDRecordEditor::RefreshRows() {
    const QScopedValueRollback quiet(m_syncing, true);
    TQzADOClientDataSet& data = cdsMDBrowser();
    for (TQzInspectorRow* row : m_inspector->Model().AllRows()) {
        if (row->Kind() == TQzRowKind::rkGraphic) continue;
        TField* field = data.Active() ? data.FindField(row->Name()) : nullptr;
        QString text = field && !field->IsNull() ? field->AsString() : QString();
        // The pair of check texts follows the field type and must be set before the text is chosen
        // from it. For a field that is not Boolean only the text "1" is on; "2" or NULL shows as
        // off.
        if (row->Kind() == TQzRowKind::rkCheck) {
            const bool boolean = field && field->DataType() == TFieldType::ftBoolean;
            row->SetValueChecked(boolean ? QStringLiteral("True") : QStringLiteral("1"));
            row->SetValueUnchecked(boolean ? QStringLiteral("False") : QStringLiteral("0"));
            const bool on =
                field && !field->IsNull() && (boolean ? field->AsBoolean() : field->AsString() == u"1");
            text = on ? row->ValueChecked() : row->ValueUnchecked();
        }
        if (row->Text() != text) row->SetText(text);
    }
}

// Carries a row's new text into its field, and puts the record into edit mode on the first change.
// A refused value leads to a message, an abort to none, and both end in the refresh that restores
// the row.
void TfrmMDRecordEditor::RowEdited(TQzInspectorRow& row) {
    TQzADOClientDataSet& data = cdsMDBrowser();
    TField* field = data.Active() ? data.FindField(row.Name()) : nullptr;
    if (!field || row.ReadOnly() || row.Kind() == TQzRowKind::rkGraphic) return;
    try {
        // Declared inside the try, so the flag is already restored when a catch block shows its
        // message. The length check comes before Edit, so text that is too long does not start an
        // edit.
        const QScopedValueRollback quiet(m_syncing, true);
        CheckTextFits(*field, 0, row.Text());
        if (!Editing(data)) data.Edit();
        // Empty text means NULL. An unchecked row is not empty, its text being "False" or "0", so
        // it is stored as a value and not cleared.
        if (row.Text().isEmpty())
            field->Clear();
        else if (row.Kind() == TQzRowKind::rkCheck && field->DataType() == TFieldType::ftBoolean)
            field->SetAsBoolean(row.Checked());
        else
            field->SetAsString(row.Text());
    } catch (const EAbort&) {
    } catch (const Exception& e) {
        qCInfo(lcFormKit) << "value of" << row.Name() << "refused:" << e.Message();
        ErrorMsg(e.Message());
    }
    // What the field made of the text (or the value it kept) is what the row shows.
    RefreshRows();
}

void TfrmMDRecordEditor::RowButton(TQzInspectorRow& row, int button) {
    TMDColumnItem* column = ColumnOfRow(row);
    if (!column) return;
    // The sender stands in for a grid column, with no grid, so the browser's own lookup and editor
    // code serves the inspector too.
    TMDGridColumnSender sender(nullptr, &cdsMDBrowser(), column->Name(), column, row.ReadOnly());
    if (column->EditControl() == ectDictList)
        DoDictLookup(&sender, button);
    else
        DoCustomEditor(&sender, column->EditControl() == ectInput ? 2 : button);
    RefreshRows();
}

QString TfrmMDRecordEditor::PostFile() const {
    // The run parameter wins over the field. An empty result tells SaveRecord that there is
    // nothing to upload.
    if (!m_postFile.isEmpty()) return m_postFile;
    const TQzADOClientDataSet& data = cdsMDBrowser();
    const TField* field = data.Active() ? data.FindField(SourceFileField) : nullptr;
    return field ? field->AsString().trimmed() : QString();
}

// Returns false with the reason in error, whether the file cannot be opened, the connection is
// absent, or PutStream returns false or throws. The caller thus has one kind of failure to handle.
bool TfrmMDRecordEditor::UploadPublicFile(const QString& localFile, const QString& serverName,
                                          QString& error) {
    QFile file(localFile);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return false;
    }
    TIntrConnectionBroker* broker = GetBrokerEntry();
    if (!broker || !broker->GetConnected()) {
        error = QStringLiteral("Нет соединения с сервером");
        return false;
    }
    try {
        if (broker->PutStream(fdPublic, serverName, &file)) return true;
        error = broker->GetLastServerError();
    } catch (const Exception& e) {
        error = e.Message();
    }
    qCWarning(lcFormKit).noquote()
        << QStringLiteral("upload of \"%1\" as \"%2\" failed: %3").arg(localFile, serverName, error);
    return false;
}

bool TfrmMDRecordEditor::SaveRecord() {
    // Text still in the open row editor must reach the field before the post, or the last thing
    // typed would be missing from the record.
    m_inspector->PostEditor();
    TQzADOClientDataSet& data = cdsMDBrowser();
    if (!data.Active()) return false;
    try {
        if (Editing(data)) data.Post();
    } catch (const EAbort&) {
        return false;
    } catch (const Exception& e) {
        ErrorMsg(e.Message());
        return false;
    }
    const QString local = m_postMode ? PostFile() : QString();
    // Outside post mode, or when the path names no existing file, the record is saved without an
    // upload and without the closing message.
    if (local.isEmpty() || !QFileInfo(local).isFile()) return Saving().SaveData();
    const TField* id = data.FindField(IDField);
    // A missing ID field gives blank text, which RecordUploadName refuses, so no file is sent
    // without a row to belong to.
    const TRecordUploadName name = RecordUploadName(m_tagDir, id ? id->AsString() : QString(), local);
    if (!name.Refusal.isEmpty()) {
        ErrorMsg(name.Refusal);
        return false;
    }
    QString error;
    // The upload comes before SaveData: if it fails, the posted record is still unapplied and the
    // window stays open for another try.
    if (!UploadPublicFile(local, name.Name, error)) {
        ErrorMsg(RSRecordUploadFailed.arg(QFileInfo(local).fileName(), error));
        return false;
    }
    qCInfo(lcFormKit).noquote() << QStringLiteral("\"%1\" uploaded as \"%2\"").arg(local, name.Name);
    if (!Saving().SaveData()) return false;
    if (!m_postMessage.isEmpty()) InfoMsg(m_postMessage);
    return true;
}

void TfrmMDRecordEditor::DropPending() {
    TQzADOClientDataSet& data = cdsMDBrowser();
    // The open edit is cancelled first, then CancelUpdates drops what was posted but never
    // applied, such as the record left by a failed upload.
    if (Editing(data)) data.Cancel();
    if (data.Active()) data.CancelUpdates();
}

void TfrmMDRecordEditor::ButtonClick(int index) {
    // Cancel. Setting the modal result ends a modal run; a window shown otherwise has to be closed
    // here.
    if (index == 1) {
        DropPending();
        SetModalResult(mrCancel);
        if (!IsShownModal()) close();
        return;
    }
    // After a refused save the modal result is left untouched, so the user can correct the record.
    if (!SaveRecord()) return;
    SetModalResult(mrOk);
}

// Every close that asks this query drops unsaved edits without a question. The call names
// TfmConsoleFormBase, so an override in TfrmMDBrowser would not run.
bool TfrmMDRecordEditor::DoCloseQuery() {
    DropPending();
    return TfmConsoleFormBase::DoCloseQuery();
}
