/*
 * Edits a table node of the catalogue: general settings, columns, query conditions, SQL
 * statements, option rows and linked items, each on its own tab. ReadData fills the pages from the
 * node and WriteData stores them back, then regenerates the statements; a refusal is kept in
 * m_scriptError, and CloseQuery uses it to keep the dialog open. The conditions page and the
 * script page each show one kind at a time, so the current kind is saved before another is loaded.
 * The shared list of database tables supplies field names, types and defaults, and has to stand on
 * the chosen table before its fields are read.
 */
#include "formedit/frmMDTableEdUnit.h"

#include "FormEditLog.h"
#include "GridPickDialog.h"
#include "formedit/DefMDScript.h"
#include "formedit/MDNodePicker.h"
#include "formedit/MDRegAddDocItems.h"
#include "formedit/MDTablesList.h"
#include "formedit/TableScripts.h"
#include "formedit/frmBatchProcUnit.h"
#include "formedit/frmEditMDNodeUnit.h"
#include "formedit/frmMDColumnsPage.h"
#include "formedit/frmMDLinkedItemsPage.h"

#include <catalog/MDColumns.h>
#include <catalog/MDTableNavigator.h>
#include <catalog/MDTrees.h>
#include <catalog/QzContents.h>
#include <catalog/QzContentsRoot.h>
#include <catalogui/QzSelectFromTreeDlg.h>
#include <catalogui/frmLinkedItemProps.h>
#include <corelib/ContentsIntf.h>
#include <coreui/QzDialogs.h>
#include <ctrlkit/GridColors.h>
#include <ctrlkit/QzPropertyGrid.h>
#include <ctrlkit/QzSetupGridColors.h>
#include <dataclient/QzClientDataSet.h>
#include <dataclient/QzProviders.h>
#include <dataset/Fields.h>
#include <formrun/GridColorsStream.h>
#include <formrun/QzFileSystem.h>
#include <widgets/FilterBox.h>
#include <widgets/FilterBuilder.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int HelpContextBase = 200;
// %1: the generator's message.
const QString SScriptsNotGenerated = QStringLiteral("Скрипты не сгенерированы: %1");

// The pages by their place in the table editor's help.
int HelpPageIndex(const QString& pageName) {
    // The position is the help offset, so the order matters: tshColumns is at 1 and PageChanged
    // turns it into context 201. A page that is not listed gives -1 and leaves the help context
    // alone.
    static const QStringList pages = {QStringLiteral("tshGeneral"),   QStringLiteral("tshColumns"),
                                      QStringLiteral("tshParams"),    QStringLiteral("tshConditions"),
                                      QStringLiteral("tshScripts"),   QStringLiteral("tshOptions"),
                                      QStringLiteral("tshLinkedDocs")};
    return int(pages.indexOf(pageName));
}

// Turns row text into an index below count, so that the result can be cast to an enumeration. With
// count 3, " 2 " gives 2, while "3", "-1", "abc" and empty text give 0.
int NumberOr0(const QString& text, int count) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok && value >= 0 && value < count ? value : 0;
}

// Numbers(3) gives "0", "1", "2": the texts a choice row stores, which match the enumeration
// numbers ReadData writes into it.
QStringList Numbers(int count) {
    QStringList values;
    for (int i = 0; i < count; ++i)
        values << QString::number(i);
    return values;
}

// The field types of the tables list (0 string, 1 integer, 2 date, 3 other text) as the
// condition builder's.
TFieldType ListedFieldType(int type) {
    switch (type) {
    case 1:
        return TFieldType::ftInteger;
    case 2:
        return TFieldType::ftDateTime;
    default:
        return TFieldType::ftString;
    }
}

// The check rows of one set of flags of the node, each with its member.
struct TFlagRow {
    // Has to be the name of a row made in BuildOptionRows, since the row found by it is used at
    // once without a null check.
    const char* Row;
    std::uint8_t Flag;
};
// ReadData and WriteData both walk these tables, so one entry covers both directions. A flag
// without an entry is lost on writing, because the mask is built up from zero.
const TFlagRow OptionRows[] = {{"foGridEdit", tnoDisableGridEdit},
                               {"foReadOnly", tnoReadOnly},
                               {"foTabs", tnoNavPages},
                               {"foShowHeader", tnoShowHeader},
                               {"foCopyFrom", tnoCopyToRecMode},
                               {"foAutoRefresh", tnoRefreshAfterSave}};
const TFlagRow UseRows[] = {
    {"foAllowBatches", usePostings}, {"foPerms", usePermissions}, {"foLookup", useAsDictionary}};
const TFlagRow RightRows[] = {{"foEditRec", urtEdit},
                              {"foInsRec", urtInsert},
                              {"foDelRec", urtDelete},
                              {"foPostRec", urtPost},
                              {"foUndoPostRec", urtUndoPost}};

} // namespace

// The hooks replace the dialogs when set. This one returns an index into the names it receives; a
// negative one means that nothing was picked.
std::function<int(const QStringList& names)> TfrmMDTableEd::PickDBTableHook;
// Receives the present source in id and returns true with the caption and id of the new one.
std::function<bool(QString& caption, TGUID& id)> TfrmMDTableEd::PickImportSourceHook;
// Changes the bind map in place; the text is taken over only when it returns true.
std::function<bool(QString& bindMap)> TfrmMDTableEd::EditImportBindHook;

TfrmMDTableEd::TfrmMDTableEd(TfrmEditMDNode* dialog, TCustomQzContents* contents,
                             TCustomMDDocumentNode* editNode, TCustomMDDocumentNode* sourceNode)
    : TfrmMDBaseEd(dialog, contents, editNode, sourceNode), m_fltBld(std::make_unique<TFilterBuilder>()),
      m_gridColors(std::make_unique<TGridColors>()) {
    // The table field gets the picker "Таблицы БД" beside it.
    auto* general = static_cast<QFormLayout*>(tshGeneral()->layout());
    m_pickTable = new QToolButton(tshGeneral());
    m_pickTable->setObjectName(QStringLiteral("btnDbTables"));
    m_pickTable->setText(QStringLiteral("…"));
    m_pickTable->setToolTip(QStringLiteral("Таблицы БД"));
    int row = -1;
    QFormLayout::ItemRole role;
    // The row is -1 when the field is not in this layout, and then the form is left as it is.
    general->getWidgetPosition(edtDbTableName(), &row, &role);
    if (row >= 0) {
        // The row is made again with the button beside the field; its old label goes.
        const QFormLayout::TakeRowResult taken = general->takeRow(row);
        if (taken.labelItem) {
            // takeRow hands over the layout items but does not delete their widgets. The old label
            // is deleted here because insertRow makes a new one, while the field widget itself
            // lives on inside the new line.
            delete taken.labelItem->widget();
            delete taken.labelItem;
        }
        delete taken.fieldItem;
        auto* line = new QHBoxLayout;
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(edtDbTableName(), 1);
        line->addWidget(m_pickTable);
        general->insertRow(row, QStringLiteral("Таблица БД:"), line);
    }
    connect(m_pickTable, &QToolButton::clicked, this, [this] { PickDBTable(); });

    m_columnsPage = new TfraMDColumns(this, Pages());
    Pages()->insertTab(1, m_columnsPage, QStringLiteral("Поля"));

    m_conditionsPage = new QWidget(Pages());
    m_conditionsPage->setObjectName(QStringLiteral("tshConditions"));
    auto* conditions = new QVBoxLayout(m_conditionsPage);
    auto* condLine = new QHBoxLayout;
    condLine->addWidget(new QLabel(QStringLiteral("Условия:"), m_conditionsPage));
    m_condType = new QComboBox(m_conditionsPage);
    m_condType->setObjectName(QStringLiteral("edCondType"));
    // The index in this list is used directly as the condition kind, so the order has to match the
    // tck constants that CondBlob and SetCondBlob compare with.
    m_condType->addItems(
        {QStringLiteral("Выборка"), QStringLiteral("Обновление"), QStringLiteral("Удаление")});
    condLine->addWidget(m_condType, 1);
    conditions->addLayout(condLine);
    m_conditionsBox = new TFilterBox(m_conditionsPage);
    m_conditionsBox->setObjectName(QStringLiteral("mQueryConditions"));
    m_conditionsBox->SetEmptyRowText(QStringLiteral("<Щелкните здесь для добавления нового условия>"));
    // The box works on the builder owned by this editor and does not own it; the destructor has to
    // take it away again.
    m_conditionsBox->SetBuilder(m_fltBld.get());
    conditions->addWidget(m_conditionsBox, 1);
    Pages()->addTab(m_conditionsPage, QStringLiteral("Условия"));

    m_scriptsPage = new QWidget(Pages());
    m_scriptsPage->setObjectName(QStringLiteral("tshScripts"));
    auto* scripts = new QVBoxLayout(m_scriptsPage);
    auto* scriptLine = new QHBoxLayout;
    scriptLine->addWidget(new QLabel(QStringLiteral("Скрипт:"), m_scriptsPage));
    m_scriptType = new QComboBox(m_scriptsPage);
    m_scriptType->setObjectName(QStringLiteral("cmbScriptType"));
    // The index is the script kind: 0 select, 1 insert, 2 update, 3 delete. The arrays in
    // SaveCurrentScript and RefreshScriptMemo use the same order and have to change together with
    // it.
    m_scriptType->addItems({QStringLiteral("Выборка"), QStringLiteral("Вставка"),
                            QStringLiteral("Обновление"), QStringLiteral("Удаление")});
    scriptLine->addWidget(m_scriptType, 1);
    auto* generate = new QPushButton(QStringLiteral("Сгенерировать"), m_scriptsPage);
    generate->setObjectName(QStringLiteral("btnGenerate"));
    connect(generate, &QPushButton::clicked, this, [this] { GenerateScripts(); });
    scriptLine->addWidget(generate);
    scripts->addLayout(scriptLine);
    m_scriptProblem = new QLabel(m_scriptsPage);
    m_scriptProblem->setObjectName(QStringLiteral("lblScriptProblem"));
    m_scriptProblem->setWordWrap(true);
    m_scriptProblem->setStyleSheet(QStringLiteral("color: #800000;"));
    // Stays hidden until Regenerate has a refusal to show.
    m_scriptProblem->hide();
    scripts->addWidget(m_scriptProblem);
    m_script = new QPlainTextEdit(m_scriptsPage);
    m_script->setObjectName(QStringLiteral("memScript"));
    m_script->setLineWrapMode(QPlainTextEdit::NoWrap);
    scripts->addWidget(m_script, 1);
    m_protect = new QCheckBox(QStringLiteral("Запретить автоматическую корректировку"), m_scriptsPage);
    m_protect->setObjectName(QStringLiteral("chbProtectScript"));
    scripts->addWidget(m_protect);
    Pages()->addTab(m_scriptsPage, QStringLiteral("Скрипты"));

    m_optionsPage = new QWidget(Pages());
    m_optionsPage->setObjectName(QStringLiteral("tshOptions"));
    auto* options = new QVBoxLayout(m_optionsPage);
    m_options = new TQzInspector(m_optionsPage);
    m_options->setObjectName(QStringLiteral("inspFormOptions"));
    options->addWidget(m_options, 1);
    auto* buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("TableAdvButtons"));
    auto* more = new QToolButton(m_optionsPage);
    more->setText(QStringLiteral("Дополнительно"));
    more->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(more);
    QAction* gridColors = menu->addAction(QStringLiteral("Выделение цветом в таблице"));
    gridColors->setObjectName(QStringLiteral("mGridColors"));
    connect(gridColors, &QAction::triggered, this, [this] { SetupGridColors(); });
    more->setMenu(menu);
    buttons->addWidget(more);
    buttons->addStretch(1);
    options->addLayout(buttons);
    Pages()->addTab(m_optionsPage, QStringLiteral("Опции"));
    // The rows have to exist before ReadData, which looks them up by name.
    BuildOptionRows();

    m_linkedPage = new TfraMDLinkedItems(
        this, [this] { return GetFullTree(); }, Pages());
    Pages()->addTab(m_linkedPage, QStringLiteral("Сервис"));

    connect(m_condType, &QComboBox::currentIndexChanged, this, [this](int kind) {
        // Saved while m_condKind still names the old kind; switching first would store the old
        // conditions under the newly chosen kind. The fields are built again because their names
        // depend on the kind.
        SaveCurrentCond();
        m_condKind = kind;
        InitConditionsFields();
        AssignConditionsItem(m_condKind);
    });
    connect(m_scriptType, &QComboBox::currentIndexChanged, this, [this](int kind) {
        // The memo still holds the statement of the previous kind, so it is stored before
        // m_scriptKind changes. With m_scriptKind at -1 the save does nothing.
        SaveCurrentScript();
        m_scriptKind = kind;
        RefreshScriptMemo();
    });
    // Connected after the tabs are in place, so that adding them does not run PageChanged on a
    // half-built editor.
    connect(Pages(), &QTabWidget::currentChanged, this, [this](int index) { PageChanged(index); });
    m_options->Model().OnEditButtonClick = [this](TQzInspectorRow& row, int button) {
        OptionButtonClick(row, button);
    };
}

TfrmMDTableEd::~TfrmMDTableEd() {
    // The builder dies with this class's members, but the box is a child widget and lives until
    // the base class destructor. It has to let go of the builder first.
    m_conditionsBox->SetBuilder(nullptr);
}

TMDTableNode* TfrmMDTableEd::GetTableNode() const {
    // The cast is unchecked: this editor has to be opened on a table node and on no other kind.
    return static_cast<TMDTableNode*>(EditNode());
}

TQzInspectorRow* TfrmMDTableEd::Row(const QString& name) const {
    return m_options->Model().FindRow(name);
}

void TfrmMDTableEd::BuildOptionRows() {
    TQzInspectorModel& model = m_options->Model();
    TQzInspectorRow* category = nullptr;
    // category is captured by reference, so each row goes under the category row made last before
    // it.
    auto add = [&](TQzRowKind kind, const char* name, const QString& caption) {
        return AddOptionRow(model, category, kind, name, caption);
    };
    auto categoryRow = [&](const QString& caption) {
        // Cleared first, so that the new category is not added beneath the previous one.
        category = nullptr;
        category = add(TQzRowKind::rkCategory, "", caption);
    };
    auto choices = [](TQzInspectorRow* row, const QStringList& descriptions) {
        // The row's text is the number and the description is what the user reads: in foTaskPanel
        // the text "1" stands for the task panel on the left.
        row->SetValues(Numbers(int(descriptions.size())));
        row->SetDescriptions(descriptions);
    };

    categoryRow(QStringLiteral("Вид"));
    choices(add(TQzRowKind::rkImage, "foViewStyle", QStringLiteral("Стиль отображения")),
            cMDTableNodeViewStyleDesc);
    add(TQzRowKind::rkMemo, "foFormCaption", QStringLiteral("Текст дополнительного заголовка"));
    add(TQzRowKind::rkText, "foOvrCaption", QStringLiteral("Текст на закладке Обзор"));
    add(TQzRowKind::rkCheck, "foGridEdit", QStringLiteral("Запретить редактирование в обзоре"));
    add(TQzRowKind::rkCheck, "foShowHeader", QStringLiteral("Показать панель заголовка"));
    add(TQzRowKind::rkButton, "foGroupCols", QStringLiteral("Колонки группировки в обзоре"));
    choices(add(TQzRowKind::rkImage, "foTaskPanel", QStringLiteral("Размещение сервисных функций")),
            {QStringLiteral("Только в меню"), QStringLiteral("Панель задач слева"),
             QStringLiteral("Панель задач справа")});
    choices(add(TQzRowKind::rkImage, "foPagesStyle", QStringLiteral("Размещение закладок")),
            cMDTableNodePagesStyleDesc);
    add(TQzRowKind::rkCheck, "foTabs", QStringLiteral("Показать закладки на панели задач"));
    // Rows whose value only their buttons set: 0 picks, 1 clears.
    auto picked = [&](const char* name, const QString& caption) {
        TQzInspectorRow* row = add(TQzRowKind::rkButton, name, caption);
        row->SetHideEditCursor(true);
        row->AddButton();
        return row;
    };
    picked("foNavModule", QStringLiteral("Модуль навигатора"));
    picked("foNavTreeListProvider", QStringLiteral("Провайдер списка разделов навигатора"));

    categoryRow(QStringLiteral("Запуск"));
    add(TQzRowKind::rkCheck, "foMulti", QStringLiteral("Разрешить запуск нескольких копий"));
    add(TQzRowKind::rkCheck, "foRunModal", QStringLiteral("Запуск в модальном режиме"));
    add(TQzRowKind::rkCheck, "foLookup", QStringLiteral("Использовать как справочник"));
    add(TQzRowKind::rkButton, "foHandler", QStringLiteral("Обработчик событий"))->AddButton();
    add(TQzRowKind::rkText, "foHelp", QStringLiteral("Раздел справки"));

    categoryRow(QStringLiteral("Правка"));
    add(TQzRowKind::rkCheck, "foAutoRefresh", QStringLiteral("Обновлять после сохранения"));
    add(TQzRowKind::rkCheck, "foReadOnly", QStringLiteral("Только просмотр данных"));
    add(TQzRowKind::rkCheck, "foPerms", QStringLiteral("Использовать разрешения"));
    add(TQzRowKind::rkCheck, "foEditRec", QStringLiteral("Редактирование"));
    add(TQzRowKind::rkCheck, "foInsRec", QStringLiteral("Вставка записей"));
    add(TQzRowKind::rkCheck, "foDelRec", QStringLiteral("Удаление записей"));
    add(TQzRowKind::rkCheck, "foPostRec", QStringLiteral("Учет"));
    add(TQzRowKind::rkCheck, "foUndoPostRec", QStringLiteral("Отмена учета"));
    picked("foImp", QStringLiteral("Источник импорта по умолчанию"));
    picked("foImpBind", QStringLiteral("Параметры источника"));
    add(TQzRowKind::rkCheck, "foCopyFrom", QStringLiteral("Копирование с выбором источника"));
    add(TQzRowKind::rkMemo, "foCopySet", QStringLiteral("Назначения"));

    categoryRow(QStringLiteral("База данных"));
    add(TQzRowKind::rkImage, "foKeyField", QStringLiteral("Ключевое поле"));
    add(TQzRowKind::rkCheck, "foIDField", QStringLiteral("Уникальный идентификатор"));
    // A hidden companion of the check row above it. It remembers the name of the identifier field,
    // from which DbTableNameChanged works out whether the check is set.
    add(TQzRowKind::rkImage, "foIDFieldName", QStringLiteral("Уникальный идентификатор"))->SetVisible(false);
    add(TQzRowKind::rkText, "edPartitionName", QStringLiteral("Раздел "));
    add(TQzRowKind::rkCheck, "foAllowBatches", QStringLiteral("Разрешить Журналы"));
    TQzInspectorRow* batches = add(TQzRowKind::rkButton, "foBatchProc", QStringLiteral("Процедуры учета"));
    batches->SetText(QStringLiteral("Нажмите на кнопку для настройка процедур учета"));
    batches->SetHideEditCursor(true);
}

void TfrmMDTableEd::ReadData() {
    TfrmMDBaseEd::ReadData();
    // -1 says that the memo holds no statement yet. Until Regenerate chooses a kind,
    // SaveCurrentScript does nothing, so an empty or stale memo cannot overwrite a statement of
    // the node.
    m_scriptKind = -1;
    m_condKind = 0;
    TMDTableNode& node = *GetTableNode();
    auto text = [this](const char* name, const QString& value) { Row(QLatin1String(name))->SetText(value); };
    auto check = [this](const char* name, bool value) { Row(QLatin1String(name))->SetChecked(value); };
    auto showFlags = [this](const auto& rows, std::uint8_t flags) {
        // A row is checked when its own bit is set; the other bits of the mask do not affect it.
        for (const TFlagRow& row : rows)
            Row(QLatin1String(row.Row))->SetChecked((flags & row.Flag) != 0);
    };
    showFlags(OptionRows, node.TableOptions());
    showFlags(UseRows, node.UseOptions());
    showFlags(RightRows, node.UserRights());
    text("foViewStyle", QString::number(int(node.ViewStyle())));
    text("foFormCaption", node.GetStrProp(tsCaptionExpr));
    text("foOvrCaption", node.GetStrProp(tsString8));
    text("foGroupCols", node.GroupFields());
    text("foTaskPanel", QString::number(int(node.LinksBar())));
    text("foPagesStyle", QString::number(int(node.PagesStyle())));
    check("foMulti", node.GetAllowMultiInstance());
    check("foRunModal", node.GetRunMode() == drmModal);
    text("foHandler", node.ScriptFile());
    text("foHelp", node.GetHelpReference());
    text("foImpBind", node.ImportBindMap());
    QString copyTargets = node.CopyFieldMap()->Text();
    // The list text can end in a line break, which would show as an empty last line: "A\r\nB\r\n"
    // is shown as "A\r\nB".
    if (copyTargets.endsWith(QStringLiteral("\r\n"))) copyTargets.chop(2);
    text("foCopySet", copyTargets);
    text("foKeyField", node.GetStrProp(tsKeyField));
    // The node has no separate flag for this: a non-empty second field name means checked.
    check("foIDField", !node.GetStrProp(tsSecondField).isEmpty());
    text("foIDFieldName", node.GetStrProp(tsSecondField));
    text("edPartitionName", node.GetStrProp(tsPartition));

    // The node keeps ids and the rows show captions looked up in the tree. If the tree or the
    // target is missing the row stays blank, but the id in the node is untouched, because
    // WriteData does not store these rows.
    QString importSource, navigatorModule;
    if (TCustomQzContents* tree = GetTree())
        if (TQzContentsRootNode* root = tree->GetRootNode()) {
            if (node.ImportSource() != GUID_NULL)
                if (TCustomQzContentNode* source = root->GetNodeByID(node.ImportSource()))
                    if (dynamic_cast<IDbSourceItem*>(source)) importSource = source->GetText();
            if (node.Navigator()->NodeID() != GUID_NULL)
                if (TCustomQzContentNode* target = root->GetNodeByID(node.Navigator()->NodeID()))
                    navigatorModule = target->GetText();
        }
    text("foImp", importSource);
    text("foNavModule", navigatorModule);
    text("foNavTreeListProvider", node.Navigator()->Text());

    // Runs after the rows are filled: it proposes a key field only where foKeyField is empty and
    // works out foIDField from the name already loaded.
    DbTableNameChanged();
    m_columnsPage->Prepare();
    m_linkedPage->Prepare();
    // The builder needs its fields before the conditions that refer to them are loaded.
    InitConditionsFields();
    AssignConditionsItem(m_condKind);
    // Emptied before loading, so rules from an earlier read do not remain beside the new ones.
    m_gridColors->Clear();
    try {
        LoadGridColorRules(node.GridColors(), *m_gridColors);
    } catch (const Exception& e) {
        // Unreadable rules do not stop the editor from opening: the cause is logged and shown, and
        // reading goes on.
        qCWarning(lcFormEdit).noquote() << "Правила раскраски узла не прочитаны:" << e.Message();
        ErrorMsg(QStringLiteral("Правила раскраски таблицы не прочитаны: %1").arg(e.Message()));
    }
    // Connected only now, so that filling the field while reading changes nothing.
    if (!m_tableWatched) {
        // ReadData may run again on the same editor; a second connection would run the handler
        // twice for each change.
        m_tableWatched = true;
        connect(edtDbTableName(), &QComboBox::currentTextChanged, this, [this](const QString& name) {
            // The node gets the name at once rather than in WriteData, because the settings check
            // and the script generation take their input from the node.
            GetTableNode()->SetStrProp(tsDBTable, name.trimmed());
            DbTableNameChanged();
        });
    }
}

void TfrmMDTableEd::WriteData() {
    TfrmMDBaseEd::WriteData();
    // A value still being typed in a cell is not yet in its row, so open editors are posted before
    // the rows are read.
    m_options->PostEditor();
    m_columnsPage->PostEditor();
    TMDTableNode& node = *GetTableNode();
    auto text = [this](const char* name) { return Row(QLatin1String(name))->Text(); };
    auto checked = [this](const char* name) {
        return TfrmMDBaseEd::StrToBool(Row(QLatin1String(name))->Text());
    };
    auto flagsOf = [&checked](const auto& rows) {
        // Starts from zero and adds the bit of each checked row: with just foEditRec and foPostRec
        // checked the result is urtEdit | urtPost.
        std::uint8_t flags = 0;
        for (const TFlagRow& row : rows)
            if (checked(row.Row)) flags |= row.Flag;
        return flags;
    };
    node.SetStrProp(tsString8, text("foOvrCaption"));
    node.SetHelpReference(text("foHelp"));
    node.SetStrProp(tsPartition, text("edPartitionName"));

    // tnoCustomForm has no row: it ends cleared.
    node.SetTableOptions(flagsOf(OptionRows));
    // The targets are kept only while copying with a choice of source is on; clearing that check
    // empties the map.
    node.CopyFieldMap()->SetText(checked("foCopyFrom") ? text("foCopySet") : QString());

    node.SetRunMode(checked("foRunModal") ? drmModal : drmMDIChild);
    // A row text that is not a number from 0 to 2 falls back to 0, so the cast stays within the
    // choices offered. The two styles below are limited by the length of their description lists.
    node.SetLinksBar(TLinksNavStyle(NumberOr0(text("foTaskPanel"), 3)));
    node.SetViewStyle(
        TMDTableNodeViewStyle(NumberOr0(text("foViewStyle"), int(cMDTableNodeViewStyleDesc.size()))));
    node.SetPagesStyle(
        TMDTableNodePagesStyle(NumberOr0(text("foPagesStyle"), int(cMDTableNodePagesStyleDesc.size()))));
    node.SetStrProp(tsCaptionExpr, text("foFormCaption"));
    node.SetImportBindMap(text("foImpBind"));
    node.SetScriptFile(text("foHandler").trimmed());
    node.SetAllowMultiInstance(checked("foMulti"));

    node.SetUseOptions(flagsOf(UseRows));

    node.SetStrProp(tsKeyField, text("foKeyField").trimmed());
    // Reads back the key field stored just above, so the two lines have to keep this order.
    // Unchecked, the name is stored empty, which ReadData shows as unchecked again.
    node.SetStrProp(tsSecondField, checked("foIDField") ? node.GetStrProp(tsKeyField) : QString());

    node.SetUserRights(flagsOf(RightRows));

    node.SetGroupFields(text("foGroupCols"));
    // No rules are stored as empty bytes rather than as a saved empty list.
    node.SetGridColors(m_gridColors->Count() > 0 ? SaveGridColorRules(*m_gridColors) : QByteArray());

    // The memo text and its protection flag go into the node first, because the generator receives
    // the node's statements and protected kinds as input.
    SaveCurrentScript();
    // Cleared on each write, so an error that has since been corrected does not go on blocking
    // CloseQuery.
    m_scriptError.clear();
    try {
        UpdateTableScripts();
    } catch (const ETableScriptError& e) {
        // The statements stay as they were; OK is refused with this message.
        m_scriptError = e.Message();
        qCInfo(lcFormEdit).noquote() << "Запросы таблицы не созданы:" << m_scriptError;
    }
}

// Checks the settings with the same input that generation uses, but changes no statement. An empty
// result means that no missing setting was found, not that generation will succeed.
std::optional<TTableScriptProblem> TfrmMDTableEd::SettingsProblem() {
    TQzContentsRootNode* root = nullptr;
    if (TCustomQzContents* tree = GetTree()) root = tree->GetRootNode();
    try {
        return TableScriptSettingsProblem(TableScriptInputOf(*GetTableNode(), SQLSyntaxParams().Mode(),
                                                             GetDBSQLEngine(), &cdsDBTables(), root,
                                                             GetDBTablesConnectName()));
    } catch (const ETableScriptError&) {
        // Damaged conditions are no missing setting: the generation itself reports them.
        return std::nullopt;
    }
}

void TfrmMDTableEd::ShowSettingsProblem(const QString& message) {
    ErrorMsg(message);
    const std::optional<TTableScriptProblem> problem = SettingsProblem();
    // The problem is looked up afresh and compared by message. The focus moves only when the
    // message is about that very setting; any other text, such as a report of damaged conditions,
    // is just shown.
    if (!problem || problem->Message != message) return;
    switch (problem->Setting) {
    case TTableScriptSetting::Table:
        Pages()->setCurrentWidget(tshGeneral());
        edtDbTableName()->setFocus();
        break;
    case TTableScriptSetting::KeyField:
        Pages()->setCurrentWidget(m_optionsPage);
        m_options->SetFocusedRow(Row(QStringLiteral("foKeyField")));
        break;
    case TTableScriptSetting::LookupKeyField:
        Pages()->setCurrentWidget(m_columnsPage);
        // Column is the index of the lookup column whose key field is missing, and is used to
        // select that column on its page.
        m_columnsPage->SetCurrentIndex(problem->Column);
        break;
    }
}

// The checks run in a fixed order and the first failure ends them: the base class, a missing
// setting, a repeated column alias, and last the error that the latest WriteData left in
// m_scriptError. Each refusal shows a message, and where the place is known it also opens the
// page.
bool TfrmMDTableEd::CloseQuery() {
    if (!TfrmMDBaseEd::CloseQuery()) return false;
    TMDTableNode& node = *GetTableNode();
    if (const std::optional<TTableScriptProblem> problem = SettingsProblem()) {
        ShowSettingsProblem(problem->Message);
        return false;
    }
    const TMDColumns& columns = *node.Columns();
    for (int i = 0; i < columns.Count(); ++i)
        if (DuplicateColumnName(columns, columns.Item(i)->Name(), columns.Item(i))) {
            // The first repeated alias stops the loop, and its column is selected so the user can
            // rename it.
            ErrorMsg(QStringLiteral("Псевдоним \"%1\" повторяется в колонках.").arg(columns.Item(i)->Name()));
            Pages()->setCurrentWidget(m_columnsPage);
            m_columnsPage->SetCurrentIndex(i);
            return false;
        }
    if (!m_scriptError.isEmpty()) {
        ShowSettingsProblem(m_scriptError);
        return false;
    }
    return true;
}

// Besides the answer it has a side effect the callers rely on: the shared table list is left on
// the record of the chosen table, so its fields can be read next. False for an empty name or a
// list that is not open.
bool TfrmMDTableEd::LocateDBTable() {
    const QString name = edtDbTableName()->currentText().trimmed();
    if (name.isEmpty() || !cdsDBTables().Active()) return false;
    return LocateListedTable(cdsDBTables(), name);
}

// A guard for actions that need a known table: it reports whether the name is empty or not in the
// database, and moves the focus if that is also the problem the settings check finds.
bool TfrmMDTableEd::RequireDBTable() {
    if (LocateDBTable()) return true;
    const QString table = edtDbTableName()->currentText().trimmed();
    ShowSettingsProblem(table.isEmpty() ? QStringLiteral("Укажите таблицу БД.")
                                        : QStringLiteral("Таблица \"%1\" не найдена в базе данных \"%2\".")
                                              .arg(table, GetDBTablesConnectName()));
    return false;
}

void TfrmMDTableEd::DBTablesReloaded() {
    DbTableNameChanged();
}

void TfrmMDTableEd::DbTableNameChanged() {
    const QString table = edtDbTableName()->currentText();
    DescribeLiveFields(table);
    ShowUndescribed(table);
    // Without an open list or a matching record nothing is known about the table, so the rows keep
    // their values.
    if (!cdsDBTables().Active() || !LocateDBTable()) return;
    TCustomClientDataSet& tables = cdsDBTables();
    const QString keyField = tables.FieldByName(QStringLiteral("KEYFIELD"))->AsString();
    // The table's key field is only a proposal: a name already entered stays.
    if (!keyField.isEmpty() && Row(QStringLiteral("foKeyField"))->Text().isEmpty())
        Row(QStringLiteral("foKeyField"))->SetText(keyField);
    // A table with a GUID key takes its key field as the identifier when none is set. With
    // USEGUIDKEY 1, key field "ID" and an empty name, the name becomes "ID" and the check is set;
    // with USEGUIDKEY 0 the name stays empty and the check is cleared.
    QString idField = Row(QStringLiteral("foIDFieldName"))->Text();
    if (tables.FieldByName(QStringLiteral("USEGUIDKEY"))->AsInteger() == 1 && idField.isEmpty())
        idField = Row(QStringLiteral("foKeyField"))->Text();
    Row(QStringLiteral("foIDFieldName"))->SetText(idField);
    Row(QStringLiteral("foIDField"))->SetChecked(!idField.isEmpty());

    const bool posting = tables.FieldByName(QStringLiteral("USEPOSTING"))->AsInteger() == 1;
    for (const char* name : {"foAllowBatches", "foBatchProc", "foPostRec", "foUndoPostRec"})
        Row(QLatin1String(name))->SetVisible(posting);
    // Hidden rows are still read by WriteData, so they get fixed values here: no journals, and
    // both posting rights set. Otherwise the choices made for the previous table would be saved
    // unseen.
    if (!posting) {
        Row(QStringLiteral("foAllowBatches"))->SetChecked(false);
        Row(QStringLiteral("foPostRec"))->SetChecked(true);
        Row(QStringLiteral("foUndoPostRec"))->SetChecked(true);
    }
    // Both rows offer the fields of the chosen table; their present texts are not changed here.
    const QStringList fields = DBTableFieldNames(&tables, edtDbTableName()->currentText());
    Row(QStringLiteral("foKeyField"))->SetValues(fields);
    Row(QStringLiteral("foIDFieldName"))->SetValues(fields);
}

// Reads the nested rows of the record the table list stands on, so the wanted table has to be
// located first, for instance with RequireDBTable. It moves the nested cursor to the end, and
// gives an empty list when the tables are not open or the nested field is missing.
std::vector<TDBTableField> TfrmMDTableEd::DBTableFields() const {
    std::vector<TDBTableField> fields;
    auto* nested = dynamic_cast<TDataSetField*>(cdsDBTables().FindField(DBTablesFieldsName));
    TDataSet* rows = nested ? nested->NestedDataSet() : nullptr;
    if (!cdsDBTables().Active() || !rows) return fields;
    for (rows->First(); !rows->Eof(); rows->Next())
        fields.push_back({rows->FieldByName(QStringLiteral("NUM"))->AsInteger(),
                          rows->FieldByName(QStringLiteral("NAME"))->AsString(),
                          rows->FieldByName(QStringLiteral("CAPTION"))->AsString()});
    return fields;
}

// Builds the whole tree on first use and keeps it for later calls; the editor owns it. The result
// can be null, when there is no ContentsInterface or the build gave nothing.
TCustomQzContents* TfrmMDTableEd::GetFullTree() {
    if (!m_fullTreeBuilt && ContentsInterface) {
        // Set before the call, so a build that gives no tree is not tried again on each request.
        m_fullTreeBuilt = true;
        TCustomQzContents* tree = nullptr;
        ContentsInterface->BuildContents(tree);
        m_fullTree.reset(tree);
    }
    return m_fullTree.get();
}

void TfrmMDTableEd::PickDBTable() {
    QStringList names, descriptions;
    TCustomClientDataSet& tables = cdsDBTables();
    if (tables.Active())
        for (tables.First(); !tables.Eof(); tables.Next()) {
            names << tables.FieldByName(QStringLiteral("NAME"))->AsString();
            descriptions << tables.FieldByName(QStringLiteral("DESCR"))->AsString();
        }
    int picked = -1;
    if (PickDBTableHook) {
        picked = PickDBTableHook(names);
    } else {
        std::vector<QStringList> rows;
        // Names and descriptions were filled side by side, so one index serves both, and the row
        // picked in the grid is also the index of the name.
        for (int i = 0; i < names.size(); ++i)
            rows.push_back({names[i], descriptions[i]});
        picked = PickGridRow(this, QStringLiteral("frmDBTables"), QStringLiteral("Таблицы БД"),
                             {QStringLiteral("Наименование"), QStringLiteral("Примечание")}, rows,
                             int(names.indexOf(edtDbTableName()->currentText())), 0);
    }
    // Covers a cancelled pick as well as an index that does not fit the list.
    if (picked < 0 || picked >= names.size()) return;
    edtDbTableName()->setCurrentText(names[picked]);
    // Stored here too, because the change signal of the field writes to the node only after
    // ReadData has connected it.
    GetTableNode()->SetStrProp(tsDBTable, names[picked]);
}

// A kind other than update or delete means the select conditions; SetCondBlob makes the same
// choice, so the two have to stay in step.
QByteArray TfrmMDTableEd::CondBlob(int kind) const {
    const TMDTableNode& node = *GetTableNode();
    return kind == tckUpdate   ? node.UpdConditionsData()
           : kind == tckDelete ? node.DelConditionsData()
                               : node.ConditionsData();
}

void TfrmMDTableEd::SetCondBlob(int kind, const QByteArray& data) {
    TMDTableNode& node = *GetTableNode();
    if (kind == tckUpdate)
        node.SetUpdConditionsData(data);
    else if (kind == tckDelete)
        node.SetDelConditionsData(data);
    else
        node.SetConditionsData(data);
}

void TfrmMDTableEd::SaveCurrentCond() {
    // A builder without items is stored as empty bytes, which AssignConditionsItem takes to mean
    // no conditions.
    SetCondBlob(m_condKind, m_fltBld->Items().empty() ? QByteArray() : m_fltBld->SaveToBytes());
}

void TfrmMDTableEd::AssignConditionsItem(int kind) {
    // Cleared first, so a kind with no stored conditions does not show those of the kind before
    // it.
    m_fltBld->ClearItems();
    const QByteArray blob = CondBlob(kind);
    if (!blob.isEmpty()) {
        try {
            m_fltBld->LoadFromBytes(blob);
        } catch (const EFilterStateError& e) {
            // Unreadable conditions are logged and reported, and the page stays usable.
            qCWarning(lcFormEdit).noquote() << "Условия узла не прочитаны:" << e.Message();
            ErrorMsg(QStringLiteral("Условия не прочитаны: %1").arg(e.Message()));
        }
    }
    // Reloaded in each case, also after a failed load, because the box has to show what the
    // builder holds now.
    m_conditionsBox->Reload();
}

// Offers the node's data columns as fields for the conditions, with types from the table list. It
// has to run again when the condition kind, the columns or the table change, and before the
// conditions are loaded.
void TfrmMDTableEd::InitConditionsFields() {
    m_fltBld->ClearFields();
    m_colorFields.clear();
    TCustomClientDataSet& tables = cdsDBTables();
    TDataSet* fields = nullptr;
    if (tables.Active() && LocateDBTable())
        if (auto* nested = dynamic_cast<TDataSetField*>(tables.FindField(DBTablesFieldsName)))
            fields = nested->NestedDataSet();
    auto listedType = [fields](const QString& name, TFieldType& type) {
        if (!fields) return false;
        // Searches the nested rows from the start for each column, ignoring case, so a column
        // field "Sum" finds the listed "SUM".
        for (fields->First(); !fields->Eof(); fields->Next())
            if (fields->FieldByName(QStringLiteral("NAME"))->AsString().compare(name, Qt::CaseInsensitive) ==
                0) {
                type = ListedFieldType(fields->FieldByName(QStringLiteral("TYPE"))->AsInteger());
                return true;
            }
        return false;
    };
    const TMDColumns& columns = *GetTableNode()->Columns();
    for (int i = 0; i < columns.Count(); ++i) {
        const TMDColumnItem& column = *columns.Item(i);
        // Columns of the other types have no table field behind them to compare with, so they are
        // not offered.
        if (column.ColumnType() != ctDataField) continue;
        const QString field = column.GetStrProp(csSQLExpression);
        TFieldType type = TFieldType::ftString;
        const bool known = listedType(field, type);
        // Select conditions name their fields with the prefix "D.", update and delete conditions
        // without it: AMOUNT is offered as "D.AMOUNT" for select and as "AMOUNT" for the others.
        TFilterField& added =
            m_fltBld->AddField(m_condKind == tckSelect ? QStringLiteral("D.") + field : field,
                               column.Caption(), known ? type : TFieldType::ftString);
        // A field not found in the list is treated as a string and gets no date handling.
        added.DateTime = known && type == TFieldType::ftDateTime;
    }
}

// Stores the memo and the protection check under m_scriptKind, so it has to run before that kind
// changes. RefreshScriptMemo is its counterpart.
void TfrmMDTableEd::SaveCurrentScript() {
    if (m_scriptKind < 0 || m_scriptKind > 3) return;
    TMDTableNode& node = *GetTableNode();
    const QString text = m_script->toPlainText();
    static const TProtectSQLKind kinds[4] = {pskCommandText, pskInsert, pskUpdate, pskDelete};
    switch (m_scriptKind) {
    case tskSelect:
        node.SetCommandText(text);
        break;
    case tskInsert:
        node.SetStrProp(tsInsertSQL, text);
        break;
    case tskUpdate:
        node.SetStrProp(tsUpdateSQL, text);
        break;
    default:
        node.SetStrProp(tsDeleteSQL, text);
        break;
    }
    // Only the bit of the shown kind changes. With update protected already, checking insert gives
    // both bits, and clearing insert later leaves update protected. The inverted mask is cast back
    // because ~ yields an int.
    TProtectSQLKinds protectedKinds = node.ProtectSQLKinds();
    if (m_protect->isChecked())
        protectedKinds |= kinds[m_scriptKind];
    else
        protectedKinds &= TProtectSQLKinds(~kinds[m_scriptKind]);
    node.SetProtectSQLKinds(protectedKinds);
}

void TfrmMDTableEd::RefreshScriptMemo() {
    // Before a kind is chosen there is nothing to show, and the memo is left alone.
    if (m_scriptKind < 0 || m_scriptKind > 3) return;
    const TMDTableNode& node = *GetTableNode();
    static const TProtectSQLKind kinds[4] = {pskCommandText, pskInsert, pskUpdate, pskDelete};
    const QString texts[4] = {node.CommandText(), node.GetStrProp(tsInsertSQL), node.GetStrProp(tsUpdateSQL),
                              node.GetStrProp(tsDeleteSQL)};
    m_script->setPlainText(texts[m_scriptKind]);
    m_protect->setChecked((node.ProtectSQLKinds() & kinds[m_scriptKind]) != 0);
}

// Generates the four statements from the node and stores them. It may throw ETableScriptError,
// which WriteData catches.
void TfrmMDTableEd::UpdateTableScripts() {
    // The conditions being edited exist only in the builder until they are saved, and the
    // generator reads them from the node.
    SaveCurrentCond();
    TMDTableNode& node = *GetTableNode();
    TQzContentsRootNode* root = nullptr;
    if (TCustomQzContents* tree = GetTree()) root = tree->GetRootNode();
    const TTableScriptInput input =
        TableScriptInputOf(node, SQLSyntaxParams().Mode(), GetDBSQLEngine(), &cdsDBTables(), root,
                           GetDBTablesConnectName());
    // The present statements go in together with the protected kinds. The node is written only
    // after generation has returned, so an error leaves the four statements unchanged instead of
    // replacing some of them.
    const TTableScripts scripts =
        GenerateTableScripts(input, node.ProtectSQLKinds(),
                             {node.CommandText(), node.GetStrProp(tsInsertSQL), node.GetStrProp(tsUpdateSQL),
                              node.GetStrProp(tsDeleteSQL)});
    node.SetCommandText(scripts.Select);
    node.SetStrProp(tsInsertSQL, scripts.Insert);
    node.SetStrProp(tsUpdateSQL, scripts.Update);
    node.SetStrProp(tsDeleteSQL, scripts.Delete);
}

void TfrmMDTableEd::GenerateScripts() {
    Regenerate(true);
}

void TfrmMDTableEd::Regenerate(bool showSetting) {
    // The statements of what the pages show, as OK would write them; a refusal is the message OK
    // gives for the same cause.
    WriteData();
    // The page says why its statements are not new; only "Сгенерировать" asks for the setting.
    m_scriptProblem->setText(m_scriptError.isEmpty() ? QString() : SScriptsNotGenerated.arg(m_scriptError));
    m_scriptProblem->setVisible(!m_scriptError.isEmpty());
    if (!m_scriptError.isEmpty() && showSetting) ShowSettingsProblem(m_scriptError);
    // On the first visit the kind is still -1, which kept WriteData from storing the empty memo
    // over the select statement. It is therefore set only after WriteData.
    if (m_scriptKind < 0) m_scriptKind = tskSelect;
    // Without the blocker a change of index would run the combo's handler, which saves the memo
    // first: the old text would overwrite the statement just generated, before RefreshScriptMemo
    // could show it.
    const QSignalBlocker blocker(m_scriptType);
    m_scriptType->setCurrentIndex(m_scriptKind);
    RefreshScriptMemo();
}

// Work on the page being left comes before work on the page being opened, so the new page sees the
// edits made on the old one.
void TfrmMDTableEd::PageChanged(int index) {
    QWidget* page = Pages()->widget(index);
    if (m_prevPage == m_conditionsPage && page != m_conditionsPage) {
        // Saved and loaded again at once, so the builder ends up holding the conditions as the
        // node has them.
        SaveCurrentCond();
        InitConditionsFields();
        AssignConditionsItem(m_condKind);
    }
    if (m_prevPage == m_scriptsPage && page != m_scriptsPage) SaveCurrentScript();
    // A cell still being edited on the columns page is posted, since conditions and scripts are
    // built from the columns.
    if (m_prevPage == m_columnsPage && page != m_columnsPage) m_columnsPage->PostEditor();
    m_prevPage = page;
    if (page == m_conditionsPage) {
        // The columns or the table may have changed on other pages since the last visit, so the
        // fields are built afresh before the conditions.
        InitConditionsFields();
        AssignConditionsItem(m_condKind);
    } else if (page == m_scriptsPage) {
        // The user came to read the statements: what keeps them from being generated is said on
        // the page, which stays; a setting still missing is asked for when generating or on OK.
        Regenerate(false);
    } else if (page == m_linkedPage) {
        m_linkedPage->Prepare();
    }
    if (page) {
        const int helpPage = HelpPageIndex(page->objectName());
        // The list position plus the base: the options page is at 5 and gives 205.
        if (helpPage >= 0) Dialog()->SetHelpContext(helpPage + HelpContextBase);
    }
}

void TfrmMDTableEd::OptionButtonClick(TQzInspectorRow& row, int button) {
    // Rows that refer to other objects are handled there, and true means that nothing is left to
    // do here.
    if (ReferenceButtonClick(row.Name(), button)) return;
    if (row.Name() == QLatin1String("foGroupCols")) {
        row.SetText(SetupGroupFields(row.Text()));
    } else if (row.Name() == QLatin1String("foHandler")) {
        // Button 1 creates a default script file; the other button picks an existing one, and a
        // cancelled pick leaves the row as it was.
        if (button == 1) {
            CreateDefaultScript();
            return;
        }
        QString file = row.Text();
        if (PickScriptFile(file)) row.SetText(file);
    }
}

void TfrmMDTableEd::CreateDefaultScript() {
    TQzInspectorRow& row = *Row(QStringLiteral("foHandler"));
    QString file = row.Text();
    // The name is passed in as a proposal and may come back changed; the row takes it only on
    // success.
    if (CreateDefaultScriptFile(file, QStringLiteral("Скрипт \"по умолчанию\" создан."))) row.SetText(file);
}

// Offers the columns by name and caption, whatever their type, unlike the conditions page, which
// takes data fields only. The dialog works on m_gridColors, and the node gets the rules in
// WriteData.
void TfrmMDTableEd::SetupGridColors() {
    std::vector<TFilterField> fields;
    const TMDColumns& columns = *GetTableNode()->Columns();
    for (int i = 0; i < columns.Count(); ++i) {
        const TMDColumnItem& column = *columns.Item(i);
        TFilterField field;
        field.FieldName = column.Name();
        field.DisplayLabel = column.Caption();
        fields.push_back(field);
    }
    TfrmQzSetupGridColors::Execute(m_gridColors.get(), fields);
}

// Returns true when the row belongs here, even if the user cancelled, so that OptionButtonClick
// stops. The navigator and the import source are written to the node at once, because WriteData
// does not read their rows.
bool TfrmMDTableEd::ReferenceButtonClick(const QString& rowName, int button) {
    TMDTableNode& node = *GetTableNode();
    TQzInspectorRow& row = *Row(rowName);
    // A set of type bits: tables and views may be picked as navigators.
    const TMDDocTypes navTypes = MDDocTypeBit(mdtTable) | MDDocTypeBit(mdtView);
    if (rowName == QLatin1String("foNavModule")) {
        if (button == 1) {
            node.Navigator()->SetNodeID(GUID_NULL);
            node.Navigator()->SetText(QString());
            row.SetText(QString());
            // Clearing the module clears the section list provider with it, in the node's
            // navigator and in its row.
            Row(QStringLiteral("foNavTreeListProvider"))->SetText(QString());
            return true;
        }
        TMDPickedNode picked;
        // Without a tree there is nothing to choose from; the click then counts as handled and
        // changes nothing.
        if (TCustomQzContents* own = GetTree();
            own && PickMDNode(QStringLiteral("Выберите модуль навигатора"), *own, navTypes,
                              node.Navigator()->NodeID(), picked)) {
            node.Navigator()->SetNodeID(picked.ID);
            row.SetText(picked.Caption);
        }
        return true;
    }
    if (rowName == QLatin1String("foNavTreeListProvider")) {
        if (button == 1) {
            node.Navigator()->SetText(QString());
            row.SetText(QString());
            return true;
        }
        TMDPickedNode picked;
        if (TCustomQzContents* own = GetTree();
            own && PickMDNode(QStringLiteral("Выберите модуль списка разделов навигатора"), *own, navTypes,
                              GUID_NULL, picked)) {
            // The provider is kept by name, not by id, so the picker above starts with no node
            // selected.
            node.Navigator()->SetText(picked.ProviderName);
            row.SetText(picked.ProviderName);
        }
        return true;
    }
    if (rowName == QLatin1String("foImp")) {
        if (button == 1) {
            node.SetImportSource(GUID_NULL);
            row.SetText(QString());
            return true;
        }
        QString caption;
        // The dialog or hook starts from the present source; the node changes only if the pick is
        // accepted.
        TGUID id = node.ImportSource();
        bool picked = false;
        if (PickImportSourceHook) {
            picked = PickImportSourceHook(caption, id);
        } else {
            TQzProviderManager manager;
            bool flag = false;
            picked = SelectProviderManagerSourceEx(QStringLiteral("Выберите источник данных"), manager,
                                                   caption, flag, id);
        }
        if (picked) {
            node.SetImportSource(id);
            row.SetText(caption);
        }
        return true;
    }
    if (rowName == QLatin1String("foImpBind")) {
        if (button == 1) {
            // Only the row is cleared here. Unlike the import source, the bind map reaches the
            // node through WriteData.
            row.SetText(QString());
            return true;
        }
        QString bindMap = row.Text();
        // The full tree is asked for only when the dialog is really used, which puts off building
        // it until then.
        const bool edited = EditImportBindHook ? EditImportBindHook(bindMap)
                                               : TfrmLinkedItemProps::Execute(&node, GetFullTree(), bindMap);
        if (edited) row.SetText(bindMap);
        return true;
    }
    if (rowName == QLatin1String("foBatchProc")) {
        TfrmBatchProc window(this, &node, this);
        // Runs modally, so the window, which lives on the stack, stays alive while the user works
        // in it.
        window.exec();
        return true;
    }
    return false;
}
