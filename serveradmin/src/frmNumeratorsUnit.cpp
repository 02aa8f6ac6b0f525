/*
 * Edits two server tables, counters and number series, in a two-page window. LoadData fills a
 * client data set for each and remembers its version; edits made through the modal dialogs collect
 * in the change logs until SaveData sends a whole table back with that version. Values are issued
 * by the server, so the Next methods save pending edits first and then refresh the local copy.
 * Menus, double clicks and console commands lead to the same named actions, whose enabled state
 * follows the tables. Scripts reach the open window through a shared pointer, on the main thread.
 */
#include "serveradmin/frmNumeratorsUnit.h"

#include "serveradmin/dmProfile.h"

#include "AdminGridColumn.h"

#include <clientkit/QzFormEventHandler.h>
#include <corelib/ConsoleActions.h>
#include <coreui/ModalResults.h>
#include <coreui/QzDialogs.h>
#include <ctrlkit/QzDBGrid.h>
#include <dataclient/QzClientDataSet.h>
#include <dataclient/QzDBClient.h>
#include <dataset/DataPacket.h>
#include <dataset/DataSource.h>
#include <dataset/Fields.h>
#include <rpc/Dispatch.h>
#include <rpc/MemberCall.h>
#include <script/ScriptRegistry.h>
#include <srvcore/CounterRules.h>
#include <srvcore/ServerIntf.h>
#include <srvcore/SessionContract.h>
#include <variant/ExceptionText.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QThread>
#include <QVBoxLayout>

namespace {

const QString WindowCaption = QStringLiteral("Генераторы");
const QString SSaveChanges = QStringLiteral("Сохранить произведенные изменения?");
const QString SReloadTables = QStringLiteral("%1\nЗагрузить таблицы с сервера заново?");
const QString SSaveBeforeStep =
    QStringLiteral("Значение выдает сервер, а в окне есть несохраненные изменения.\n"
                   "Сохранить их на сервере перед генерацией?");
const QString ScriptPackageName = QStringLiteral("ServerAdminNumerators");
// Matches the flag written by the EditPost methods: an ordinary entry has 0 and stays visible, one
// marked as system has -1 and drops out of the view.
const QString FilterNotSystem = QStringLiteral("Flags>=0");

constexpr TQzDSOItemHandledActions TableActions =
    HandledAction(haInsert) | HandledAction(haEdit) | HandledAction(haDelete) | HandledAction(haNavigation) |
    HandledAction(haFilter) | HandledAction(haAutoFill) | HandledAction(haClear) | HandledAction(haSort) |
    HandledAction(haLoadFromFile) | HandledAction(haSaveToFile);

// The pointer clears itself when the window is destroyed, so script calls see either a live editor
// or null. Being a local static, it is created on first use and does not depend on the order in
// which globals are set up.
QPointer<TfrmNumerators>& CurrentEditor() {
    static QPointer<TfrmNumerators> editor;
    return editor;
}

void CreateTable(TQzClientDataSet& table, const std::vector<TFieldDefRec>& defs) {
    table.Close();
    // LoadData calls this again on a table that already has a structure. Without the clearing, the
    // same field definitions would be added a second time.
    table.FieldDefs().Clear();
    for (const TFieldDefRec& def : defs)
        table.FieldDefs().Add(def.Name, def.DataType, def.Size);
    table.CreateDataSet();
}

QString FieldText(TDataSet& table, const QString& name) {
    // Null and the empty string come back alike, so callers need only one isEmpty test.
    TField* field = table.FieldByName(name);
    return field->IsNull() ? QString() : field->AsString();
}

// What the user calls the current entry: its name, else its code.
QString EntryName(TDataSet& table) {
    // Trimming makes a name of blanks count as missing: with the name "  " and the code "A1" the
    // messages show "A1".
    const QString name = FieldText(table, CounterFields::Name).trimmed();
    return name.isEmpty() ? FieldText(table, CounterFields::Code) : name;
}

std::shared_ptr<IDispatch> Server() {
    TIntrConnectionBroker* broker = GetBrokerEntry();
    // Both checks raise the same message, so a caller gets either a usable interface or an
    // exception and never has to test for null.
    if (!broker || !broker->GetConnected())
        throw Exception(QStringLiteral("Эта операция требует подключения к серверу."));
    auto server = broker->GetAppServer().ToInterface<IDispatch>();
    if (!server) throw Exception(QStringLiteral("Эта операция требует подключения к серверу."));
    return server;
}

int PacketVersion(const Variant& data) {
    const Variant version = TDataPacket::FromVariant(data).Metadata->Property(CounterTableVersionProperty);
    // A packet without the property counts as version 0, the same number LoadData uses when the
    // server has no table at all.
    return version.IsEmptyOrNull() ? 0 : version.ToInt();
}

// The whole table with the version it was loaded at.
Variant PacketWithVersion(const TQzClientDataSet& table, int version) {
    TDataPacket packet = table.DataPacket();
    // The version is set on a copy of the metadata, because the packet holds it by pointer and
    // writing through that pointer would change an object the data set may still use.
    auto metadata = std::make_shared<TPacketMetadata>(*packet.Metadata);
    metadata->SetProperty(CounterTableVersionProperty, Variant(version));
    packet.Metadata = std::move(metadata);
    return packet.ToVariant();
}

// The common part of both entry dialogs: the hidden "Системный" box, the buttons, and OK
// enabled only while the code is not empty.
void FinishEntryDialog(QDialog& dialog, QFormLayout& form, QLineEdit& code, QCheckBox& system,
                       QDialogButtonBox& buttons) {
    code.setObjectName(QStringLiteral("edCode"));
    code.setMaxLength(CounterCodeSize);
    system.setVisible(false);
    form.addRow(&system);
    QPushButton* ok = buttons.button(QDialogButtonBox::Ok);
    ok->setText(QStringLiteral("OK"));
    ok->setDefault(true);
    buttons.button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addLayout(&form);
    layout->addWidget(&buttons);
    QObject::connect(&buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(&buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // An empty code must not be accepted, since Locate and the server calls find an entry by its
    // code. The test does not trim, so a code of blanks still enables OK.
    const auto codeChanged = [ok, &code] { ok->setEnabled(!code.text().isEmpty()); };
    QObject::connect(&code, &QLineEdit::textChanged, &dialog, codeChanged);
    // The signal fires only when the text changes, so a fresh dialog with an empty code needs this
    // first call to start with OK disabled.
    codeChanged();
}

// The kind of a counter by its name.
TQzDBGridColumn CounterTypeColumn() {
    TQzDBGridColumn column = AdminGridColumn(CounterFields::Type, "Тип", 150);
    column.Kind = dckPickList;
    // Values and Descriptions are matched by position, so both must be appended in the same pass:
    // the field stores the number and the grid shows the text.
    for (int type : {ctNumeric, ctAlpha, ctNational}) {
        column.Values << QString::number(type);
        column.Descriptions << CounterTypeGridText(type);
    }
    return column;
}

// Captions of two lines, each column at least as wide as the longest word of its caption and the
// longest name it shows, so that no caption and no name is cut.
void FitColumnsToCaptions(TQzDBGrid& grid) {
    constexpr int Margins = 16;
    grid.SetHeaderLines(2);
    const QFontMetrics metrics(grid.font());
    // The column is handled as a copy: it is measured, widened if necessary and written back with
    // SetColumn. Columns that already fit are skipped, so a width is only ever increased.
    for (int c = 0; c < grid.ColumnCount(); ++c) {
        TQzDBGridColumn column = grid.Column(c);
        int needed = 0;
        for (const QString& word : column.Caption.split(u' ', Qt::SkipEmptyParts))
            needed = qMax(needed, metrics.horizontalAdvance(word));
        for (const QString& text : column.Descriptions)
            needed = qMax(needed, metrics.horizontalAdvance(text));
        // With a longest word of 90 pixels, a column 100 wide becomes 90 + 16 = 106, while one 150
        // wide keeps its width.
        if (needed + Margins <= column.Width) continue;
        column.Width = needed + Margins;
        grid.SetColumn(c, column);
    }
}

} // namespace

TsfmCounter::TsfmCounter(QWidget* parent)
    : QDialog(parent), edCode(new QLineEdit(this)), cbType(new QComboBox(this)), edName(new QLineEdit(this)),
      edInitialValue(new QLineEdit(this)), seIncrement(new QSpinBox(this)),
      edCurrentValue(new QLineEdit(this)), edResetCondition(new QLineEdit(this)),
      cbSystem(new QCheckBox(QStringLiteral("Системный"), this)),
      buttons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this)) {
    setObjectName(QStringLiteral("sfmCounter"));
    setWindowTitle(QStringLiteral("Свойства счетчика"));
    // The type number travels as item data, and EditCounter and EditPostCounter look it up that
    // way rather than by position. Only NewCounter relies on the order, taking the first item,
    // ctNumeric, as the default.
    for (int type : {ctNumeric, ctAlpha, ctNational})
        cbType->addItem(CounterTypeEditorText(type), type);
    // The lower bound rules out a zero or negative step. A spin box also clamps what is loaded
    // into it, so a stored 0 appears as 1 and is written as 1 once the user presses OK.
    seIncrement->setRange(1, 10000);
    edName->setMaxLength(32);
    edInitialValue->setMaxLength(32);
    edCurrentValue->setMaxLength(32);
    edResetCondition->setMaxLength(128);
    // The form layout is created without a parent; FinishEntryDialog nests it in the dialog's main
    // layout, which then owns it.
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Код:"), edCode);
    form->addRow(QStringLiteral("Тип:"), cbType);
    form->addRow(QStringLiteral("Наименование:"), edName);
    form->addRow(QStringLiteral("Нач. значение:"), edInitialValue);
    form->addRow(QStringLiteral("Инкремент:"), seIncrement);
    form->addRow(QStringLiteral("Тек. значение:"), edCurrentValue);
    form->addRow(QStringLiteral("Условие сброса:"), edResetCondition);
    FinishEntryDialog(*this, *form, *edCode, *cbSystem, *buttons);
}

TsfmNumerator::TsfmNumerator(QWidget* parent)
    : QDialog(parent), edCode(new QLineEdit(this)), edName(new QLineEdit(this)),
      edFormat(new QLineEdit(this)), cbSystem(new QCheckBox(QStringLiteral("Системный"), this)),
      buttons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this)) {
    setObjectName(QStringLiteral("sfmNumerator"));
    setWindowTitle(QStringLiteral("Свойства серии номеров"));
    edName->setMaxLength(32);
    edFormat->setMaxLength(128);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Код:"), edCode);
    form->addRow(QStringLiteral("Наименование:"), edName);
    form->addRow(QStringLiteral("Формат:"), edFormat);
    FinishEntryDialog(*this, *form, *edCode, *cbSystem, *buttons);
}

TfrmNumerators::TfrmNumerators(const std::shared_ptr<IConsoleModule>& module)
    : TfmConsoleFormBase(module), m_counters(std::make_unique<TQzClientDataSet>()),
      m_numerators(std::make_unique<TQzClientDataSet>()), m_countersSource(std::make_unique<TDataSource>()),
      m_numeratorsSource(std::make_unique<TDataSource>()), m_countersGrid(new TQzDBGrid(this)),
      m_numeratorsGrid(new TQzDBGrid(this)), m_pages(new QTabWidget(this)),
      m_counterDialog(new TsfmCounter(this)), m_numeratorDialog(new TsfmNumerator(this)),
      m_eventHandler(new TQzFormEventHandler(this)) {
    setObjectName(QStringLiteral("frmNumerators"));
    setWindowTitle(WindowCaption);
    resize(640, 360);

    CreateTable(*m_counters, CounterFieldDefs);
    CreateTable(*m_numerators, NumeratorFieldDefs);
    // Both tables are sorted by code and filtered before the grids are attached. The filter also
    // narrows Locate, which is why the script and step methods treat a system code as unknown.
    for (TQzClientDataSet* table : {m_counters.get(), m_numerators.get()}) {
        table->SetIndexFieldNames(CounterFields::Code);
        table->SetFilter(FilterNotSystem);
        table->SetFiltered(true);
    }
    m_countersSource->SetDataSet(m_counters.get());
    m_numeratorsSource->SetDataSet(m_numerators.get());

    m_countersGrid->setObjectName(QStringLiteral("grdCounters"));
    m_countersGrid->SetDataSource(m_countersSource.get());
    // Cells cannot be edited in place, so a change to an entry goes through a dialog with its
    // length limits and its check for an empty code.
    m_countersGrid->SetEditingEnabled(false);
    for (const TQzDBGridColumn& column :
         {AdminGridColumn(CounterFields::Code, "Код", 90), CounterTypeColumn(),
          AdminGridColumn(CounterFields::Name, "Наименование", 150),
          AdminGridColumn(CounterFields::InitialValue, "Начальное значение", 100),
          AdminGridColumn(CounterFields::Increment, "Инкремент", 70),
          AdminGridColumn(CounterFields::CurrentValue, "Текущее значение", 100),
          AdminGridColumn(CounterFields::ResetCondition, "Условие сброса", 150)})
        m_countersGrid->AddColumn(column);
    m_numeratorsGrid->setObjectName(QStringLiteral("grdNumerators"));
    m_numeratorsGrid->SetDataSource(m_numeratorsSource.get());
    m_numeratorsGrid->SetEditingEnabled(false);
    for (const TQzDBGridColumn& column : {AdminGridColumn(CounterFields::Code, "Код", 90),
                                          AdminGridColumn(CounterFields::Name, "Наименование", 150),
                                          AdminGridColumn(CounterFields::Format, "Формат", 250)})
        m_numeratorsGrid->AddColumn(column);
    for (TQzDBGrid* grid : {m_countersGrid, m_numeratorsGrid})
        FitColumnsToCaptions(*grid);
    // Wide enough for every column of the counters.
    int columnsWidth = 0;
    // Measured after FitColumnsToCaptions, which may have widened some columns. A sum of 810 gives
    // a window 850 wide, while a sum of 500 gives 540 and leaves the 640 set above.
    for (int c = 0; c < m_countersGrid->ColumnCount(); ++c)
        columnsWidth += m_countersGrid->Column(c).Width;
    resize(qMax(width(), columnsWidth + 40), height());
    m_pages->addTab(m_countersGrid, QStringLiteral("Счетчики"));
    m_pages->addTab(m_numeratorsGrid, QStringLiteral("Серии номеров"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->addWidget(m_pages);

    // The object names given here are keys: the popup menus, UpdateActions and BeforeAction find
    // the actions by these strings, so a renamed action has to be renamed there too.
    connect(AddAction(QStringLiteral("actNewCounter"), QStringLiteral("Новый счетчик...")),
            &QAction::triggered, this, [this] { NewCounter(); });
    connect(AddAction(QStringLiteral("actEditCounter"), QStringLiteral("Редактировать...")),
            &QAction::triggered, this, [this] { EditCounter(); });
    connect(AddAction(QStringLiteral("actDelCounter"), QStringLiteral("Удалить")), &QAction::triggered, this,
            [this] { DeleteCounter(); });
    connect(AddAction(QStringLiteral("actGetCounter"), QStringLiteral("Генерация следующего значения...")),
            &QAction::triggered, this, [this] { ShowNextCounter(); });
    connect(AddAction(QStringLiteral("actCntReset"), QStringLiteral("Сброс счетчика")), &QAction::triggered,
            this, [this] {
                // The code is read from the current row, so an open table with at least one row is
                // required before ResetCounter can be called.
                if (m_counters->Active() && !m_counters->IsEmpty())
                    ResetCounter(FieldText(*m_counters, CounterFields::Code));
            });
    connect(AddAction(QStringLiteral("actNewNumerator"), QStringLiteral("Новая серия...")),
            &QAction::triggered, this, [this] { NewNumerator(); });
    connect(AddAction(QStringLiteral("actEditNumerator"), QStringLiteral("Редактировать...")),
            &QAction::triggered, this, [this] { EditNumerator(); });
    connect(AddAction(QStringLiteral("actDelNumerator"), QStringLiteral("Удалить")), &QAction::triggered,
            this, [this] { DeleteNumerator(); });
    connect(AddAction(QStringLiteral("actGetNumerator"), QStringLiteral("Генерация следующего номера...")),
            &QAction::triggered, this, [this] { ShowNextNumerator(); });
    connect(AddAction(QStringLiteral("actSave"), QStringLiteral("Сохранить")), &QAction::triggered, this,
            [this] { SaveData(); });

    // Builds a grid's context menu from action names, with an empty name standing for a separator.
    // The menu shares the window's actions, so enabling or disabling one shows in the menu as
    // well.
    const auto popup = [this](TQzDBGrid* grid, const QStringList& names) {
        auto* menu = new QMenu(grid);
        for (const QString& name : names) {
            if (name.isEmpty()) {
                menu->addSeparator();
                continue;
            }
            menu->addAction(Action(name));
        }
        // The second entry is the default one, which matches the double click on the grid. Each
        // list therefore needs its edit action at index 1.
        menu->setDefaultAction(menu->actions().at(1));
        grid->setContextMenuPolicy(Qt::CustomContextMenu);
        // A scroll area reports the click position in viewport coordinates, so the viewport does
        // the mapping; mapping from the grid itself would shift the menu by the header and frame.
        connect(grid, &QWidget::customContextMenuRequested, menu,
                [menu, grid](const QPoint& at) { menu->popup(grid->viewport()->mapToGlobal(at)); });
    };
    popup(m_countersGrid,
          {QStringLiteral("actNewCounter"), QStringLiteral("actEditCounter"), QStringLiteral("actDelCounter"),
           QString(), QStringLiteral("actGetCounter"), QStringLiteral("actCntReset")});
    popup(m_numeratorsGrid,
          {QStringLiteral("actNewNumerator"), QStringLiteral("actEditNumerator"),
           QStringLiteral("actDelNumerator"), QString(), QStringLiteral("actGetNumerator")});
    connect(m_countersGrid, &QAbstractItemView::doubleClicked, this, [this] {
        // A double click does not pass through the action, so its enabled state is checked by
        // hand; it is off while the table has no rows.
        if (Action(QStringLiteral("actEditCounter"))->isEnabled()) EditCounter();
    });
    connect(m_numeratorsGrid, &QAbstractItemView::doubleClicked, this, [this] {
        if (Action(QStringLiteral("actEditNumerator"))->isEnabled()) EditNumerator();
    });

    // Hooked up only after the actions exist, because UpdateActions uses the result of each lookup
    // without a null test.
    for (TQzClientDataSet* table : {m_counters.get(), m_numerators.get()}) {
        table->AfterScroll = [this](TDataSet&) { UpdateActions(); };
        table->AfterPost = [this](TDataSet&) { UpdateActions(); };
        table->AfterDelete = [this](TDataSet&) { UpdateActions(); };
    }

    m_eventHandler->setObjectName(QStringLiteral("EventHandler"));
    m_eventHandler->DataSetsOrder().AddEx(m_counters.get(), DSOOption(dsoConsoleHandled), TableActions,
                                          QStringLiteral("Счетчики"));
    m_eventHandler->DataSetsOrder().AddEx(m_numerators.get(), DSOOption(dsoConsoleHandled), TableActions,
                                          QStringLiteral("Серии номеров"));
    m_eventHandler->SetMasterDataSet(m_counters.get());
    m_eventHandler->OnBeforeActionExecute = [this](TQzFormEventHandler&, TConsoleAction action, Variant&,
                                                   bool& allowDefault) {
        BeforeAction(int(action), allowDefault);
    };

    // The window opened last becomes the one scripts talk to.
    CurrentEditor() = this;
    UpdateActions();
    m_connectWatch = std::make_unique<TConnectWatch>([this] { LoadData(); });
    // The watch is given LoadData for later connections; a connection that is already up when the
    // window opens is covered by this direct call.
    if (IsGlobalAppServerConnected()) LoadData();
}

TfrmNumerators::~TfrmNumerators() {
    // The watch goes first, because its callback would call LoadData on a window that is being
    // taken apart.
    m_connectWatch.reset();
    if (CurrentEditor() == this) CurrentEditor() = nullptr;
    // The grids are child widgets and are deleted by the base class, after the data sources and
    // tables held by this class are gone. Detaching them here keeps them from using freed sources.
    m_countersGrid->SetDataSource(nullptr);
    m_numeratorsGrid->SetDataSource(nullptr);
}

TfrmNumerators* TfrmNumerators::Current() {
    return CurrentEditor();
}

QAction* TfrmNumerators::AddAction(const QString& name, const QString& text) {
    // Parented directly to the window, which is what the direct-children search in Action relies
    // on.
    auto* action = new QAction(text, this);
    action->setObjectName(name);
    addAction(action);
    return action;
}

QAction* TfrmNumerators::Action(const QString& name) const {
    // Returns null for a name that was never added; the callers in this class pass only names
    // created in the constructor and use the result unchecked.
    return findChild<QAction*>(name, Qt::FindDirectChildrenOnly);
}

void TfrmNumerators::LoadData() {
    // Both tables are fetched before either local copy is touched, so an exception from a fetch
    // leaves the window as it was. Once they are replaced, unsaved edits are gone and the old row
    // position no longer holds; callers that care locate their row again.
    const Variant counters = LoadSecurityTable(int(TSecurityType::stCounter), 0);
    const Variant numerators = LoadSecurityTable(int(TSecurityType::stNumerator), 0);
    if (counters.IsEmptyOrNull()) {
        CreateTable(*m_counters, CounterFieldDefs);
        m_countersVersion = 0;
    } else {
        m_counters->SetData(counters);
        m_countersVersion = PacketVersion(counters);
    }
    // Merging here gives a zero change count after every load, so HasChanges reports only what the
    // user does from now on.
    m_counters->MergeChangeLog();
    if (numerators.IsEmptyOrNull()) {
        CreateTable(*m_numerators, NumeratorFieldDefs);
        m_numeratorsVersion = 0;
    } else {
        m_numerators->SetData(numerators);
        m_numeratorsVersion = PacketVersion(numerators);
    }
    m_numerators->MergeChangeLog();
    UpdateActions();
}

bool TfrmNumerators::HasChanges() const {
    return (m_counters->Active() && m_counters->ChangeCount() > 0) ||
           (m_numerators->Active() && m_numerators->ChangeCount() > 0);
}

bool TfrmNumerators::SaveData() {
    // Sends one table if it has pending changes; true means nothing is left to send for it. The
    // version it was loaded at goes along with the data.
    const auto save = [this](TQzClientDataSet& table, TSecurityType type, int version) {
        if (!table.Active() || table.ChangeCount() == 0) return true;
        try {
            // The whole table is sent, not just the changed rows. If this throws, the merge below
            // is skipped and the edits stay pending unless the user agrees to a reload, which
            // discards the edits of both tables.
            SendSecurityTable(int(type), 0, PacketWithVersion(table, version));
        } catch (const std::exception& e) {
            // The changes stay; a table changed on the server meanwhile can only be reloaded.
            if (YesNoMsg(SReloadTables.arg(ExceptionText(e)), btNo)) LoadData();
            // False even after a reload, because the user's edits did not reach the server; a
            // close or a step waiting for the save must not go on.
            return false;
        }
        // The change log is merged only once the server took the table.
        table.MergeChangeLog();
        return true;
    };
    // Counters go first, and a failure there leaves the series unsent. When neither table has
    // changes nothing is sent, but the reload below still happens.
    if (!save(*m_counters, TSecurityType::stCounter, m_countersVersion)) return false;
    if (!save(*m_numerators, TSecurityType::stNumerator, m_numeratorsVersion)) return false;
    // The versions rose with the saves.
    LoadData();
    return true;
}

bool TfrmNumerators::DoCloseQuery() {
    if (!HasChanges()) return true;
    switch (YesNoCancelMsg(SSaveChanges, btYes)) {
    case mrYes:
        // A failed save keeps the window open, so the edits can be corrected or dropped
        // deliberately.
        return SaveData();
    case mrNo:
        // Merging empties the change logs without sending anything, so HasChanges is false
        // afterwards and a repeated close query does not ask again.
        m_counters->MergeChangeLog();
        m_numerators->MergeChangeLog();
        return true;
    default:
        return false;
    }
}

bool TfrmNumerators::SavedBeforeStep() {
    // With nothing pending the answer is true without a question, so calling this twice in one
    // operation asks the user only once.
    if (!HasChanges()) return true;
    if (!YesNoMsg(SSaveBeforeStep, btYes)) return false;
    return SaveData();
}

QString TfrmNumerators::NextCounter(const QString& code) {
    // Only a code the window lists is stepped: system entries stay unknown here.
    if (!m_counters->Active() || !m_counters->Locate(CounterFields::Code, Variant(code))) return QString();
    // An unknown code, a missing connection and a refused save all give an empty string. Errors
    // raised by the server calls below are not caught here and pass to the caller.
    if (!IsGlobalAppServerConnected()) return QString();
    // A step changes the table on the server: pending edits go first, or they could not be saved.
    if (!SavedBeforeStep() || !m_counters->Locate(CounterFields::Code, Variant(code))) return QString();
    // The second Locate above is needed because SavedBeforeStep may have reloaded the tables: the
    // cursor has moved, and the code may no longer be in the list.
    const auto server = Server();
    const QString issued = VarToStr(CallMemberOf<QzSession::NextCounter>(*server, TDispArg(Variant(code))));
    // The current value is asked from the server separately instead of reusing the issued text,
    // and is used only if the local copy cannot simply be reloaded.
    ShowIssuedValue(code, VarToStr(CallMemberOf<QzSession::GetCounter>(*server, TDispArg(Variant(code)))));
    return issued;
}

QString TfrmNumerators::GetCounter(const QString& code) {
    // Answers from the local copy without a server call, so an edit not yet saved is visible in
    // the result. Locate also moves the current row, and the grid is attached to the same table.
    if (!m_counters->Active() || !m_counters->Locate(CounterFields::Code, Variant(code))) return QString();
    return FieldText(*m_counters, CounterFields::CurrentValue);
}

QString TfrmNumerators::NextNumerator(const QString& code) {
    if (!m_numerators->Active() || !m_numerators->Locate(CounterFields::Code, Variant(code)))
        return QString();
    // A series without a format has nothing to build a number from, so it ends here before the
    // user is asked to save.
    if (FieldText(*m_numerators, CounterFields::Format).isEmpty()) return QString();
    if (!IsGlobalAppServerConnected()) return QString();
    // The series' format steps counters on the server: pending edits go first.
    if (!SavedBeforeStep()) return QString();
    const QString number = GetBrokerEntry()->NextNumerator(code);
    // The series' format may have stepped counters: the copy shows them as the server holds them.
    if (m_counters->Active() && m_counters->ChangeCount() == 0) {
        // The reload loses the selected counter, so its code is noted first and located again
        // afterwards. An empty table has no row to remember.
        const QString current =
            m_counters->IsEmpty() ? QString() : FieldText(*m_counters, CounterFields::Code);
        LoadData();
        if (!current.isEmpty()) m_counters->Locate(CounterFields::Code, Variant(current));
    }
    return number;
}

void TfrmNumerators::ShowIssuedValue(const QString& code, const QString& value) {
    if (m_counters->ChangeCount() == 0) {
        // Nothing pending: the copy is read again, version and all, and stays on the counter.
        LoadData();
        m_counters->Locate(CounterFields::Code, Variant(code));
        return;
    }
    if (!m_counters->Locate(CounterFields::Code, Variant(code))) return;
    // The value comes from the server, so it must not count as a user edit. With logging off the
    // post leaves the change count alone; logging has to be back on before the user's next edit,
    // or that edit would never be sent.
    m_counters->SetLogChanges(false);
    m_counters->Edit();
    m_counters->FieldByName(CounterFields::CurrentValue)->SetAsString(value);
    m_counters->Post();
    m_counters->SetLogChanges(true);
}

bool TfrmNumerators::ResetCounter(const QString& code) {
    if (!m_counters->Active() || !m_counters->Locate(CounterFields::Code, Variant(code))) return false;
    // Nothing issued since the reset: the start value comes next.
    m_counters->Edit();
    m_counters->FieldByName(CounterFields::CurrentValue)->SetAsString(QString());
    m_counters->Post();
    return true;
}

void TfrmNumerators::EditPostCounter(const TsfmCounter& dialog) {
    // The table must already be in insert or edit state, through Append or Edit in the caller.
    // Post ends that state and, through AfterPost, refreshes the actions.
    m_counters->FieldByName(CounterFields::Code)->SetAsString(dialog.edCode->text());
    m_counters->FieldByName(CounterFields::Name)->SetAsString(dialog.edName->text());
    m_counters->FieldByName(CounterFields::InitialValue)->SetAsString(dialog.edInitialValue->text());
    m_counters->FieldByName(CounterFields::CurrentValue)->SetAsString(dialog.edCurrentValue->text());
    m_counters->FieldByName(CounterFields::ResetCondition)->SetAsString(dialog.edResetCondition->text());
    m_counters->FieldByName(CounterFields::Increment)->SetAsInteger(dialog.seIncrement->value());
    m_counters->FieldByName(CounterFields::Type)->SetAsInteger(dialog.cbType->currentData().toInt());
    // The hidden check box carries the system mark through the dialog. It is stored as -1 or 0,
    // the two values that FilterNotSystem tells apart.
    m_counters->FieldByName(CounterFields::Flags)->SetAsInteger(dialog.cbSystem->isChecked() ? -1 : 0);
    m_counters->Post();
}

void TfrmNumerators::EditPostNumerator(const TsfmNumerator& dialog) {
    // Same contract as EditPostCounter: the caller has called Append or Edit, and Post completes
    // the record.
    m_numerators->FieldByName(CounterFields::Code)->SetAsString(dialog.edCode->text());
    m_numerators->FieldByName(CounterFields::Name)->SetAsString(dialog.edName->text());
    m_numerators->FieldByName(CounterFields::Format)->SetAsString(dialog.edFormat->text());
    m_numerators->FieldByName(CounterFields::Flags)->SetAsInteger(dialog.cbSystem->isChecked() ? -1 : 0);
    m_numerators->Post();
}

void TfrmNumerators::NewCounter() {
    // The dialog object is reused for every counter, new or edited, so all its fields are reset
    // here; otherwise the previous entry's values would show up in the new one.
    TsfmCounter& dialog = *m_counterDialog;
    for (QLineEdit* edit : {dialog.edCode, dialog.edName, dialog.edInitialValue, dialog.edCurrentValue,
                            dialog.edResetCondition})
        edit->clear();
    dialog.seIncrement->setValue(1);
    dialog.cbType->setCurrentIndex(0);
    dialog.cbSystem->setChecked(false);
    if (dialog.exec() != QDialog::Accepted) return;
    // The row is appended only after OK, so a cancelled dialog leaves no empty record and no
    // pending change.
    m_counters->Append();
    EditPostCounter(dialog);
}

void TfrmNumerators::EditCounter() {
    if (!m_counters->Active() || m_counters->IsEmpty()) return;
    TsfmCounter& dialog = *m_counterDialog;
    dialog.edCode->setText(FieldText(*m_counters, CounterFields::Code));
    dialog.edName->setText(FieldText(*m_counters, CounterFields::Name));
    dialog.edInitialValue->setText(FieldText(*m_counters, CounterFields::InitialValue));
    dialog.edCurrentValue->setText(FieldText(*m_counters, CounterFields::CurrentValue));
    dialog.edResetCondition->setText(FieldText(*m_counters, CounterFields::ResetCondition));
    dialog.seIncrement->setValue(m_counters->FieldByName(CounterFields::Increment)->AsInteger());
    // findData gives -1 for a type the list does not contain; qMax turns that into 0, so the first
    // type is selected instead of none.
    dialog.cbType->setCurrentIndex(
        qMax(0, dialog.cbType->findData(m_counters->FieldByName(CounterFields::Type)->AsInteger())));
    dialog.cbSystem->setChecked(IsSystemEntry(m_counters->FieldByName(CounterFields::Flags)->AsInteger()));
    if (dialog.exec() != QDialog::Accepted) return;
    // Edit state starts only after the dialog is accepted, so cancelling needs no rollback in the
    // table.
    m_counters->Edit();
    EditPostCounter(dialog);
}

void TfrmNumerators::DeleteCounter() {
    if (!m_counters->Active() || m_counters->IsEmpty()) return;
    // The deletion is local and stays in the change log until the table is saved.
    if (YesNoMsg(QStringLiteral("Удалить счетчик «%1»?").arg(FieldText(*m_counters, CounterFields::Code)),
                 btYes))
        m_counters->Delete();
}

void TfrmNumerators::NewNumerator() {
    TsfmNumerator& dialog = *m_numeratorDialog;
    // The series dialog is reused as well, so the last entry's texts have to be cleared.
    for (QLineEdit* edit : {dialog.edCode, dialog.edName, dialog.edFormat})
        edit->clear();
    dialog.cbSystem->setChecked(false);
    if (dialog.exec() != QDialog::Accepted) return;
    m_numerators->Append();
    EditPostNumerator(dialog);
}

void TfrmNumerators::EditNumerator() {
    if (!m_numerators->Active() || m_numerators->IsEmpty()) return;
    TsfmNumerator& dialog = *m_numeratorDialog;
    // The fields are filled from the current row, and the same row is written back after OK.
    dialog.edCode->setText(FieldText(*m_numerators, CounterFields::Code));
    dialog.edName->setText(FieldText(*m_numerators, CounterFields::Name));
    dialog.edFormat->setText(FieldText(*m_numerators, CounterFields::Format));
    dialog.cbSystem->setChecked(IsSystemEntry(m_numerators->FieldByName(CounterFields::Flags)->AsInteger()));
    if (dialog.exec() != QDialog::Accepted) return;
    m_numerators->Edit();
    EditPostNumerator(dialog);
}

void TfrmNumerators::DeleteNumerator() {
    if (!m_numerators->Active() || m_numerators->IsEmpty()) return;
    // Removes the row from the local table only; the server keeps the series until SaveData
    // succeeds.
    if (YesNoMsg(
            QStringLiteral("Удалить серию номеров «%1»?").arg(FieldText(*m_numerators, CounterFields::Code)),
            btYes))
        m_numerators->Delete();
}

void TfrmNumerators::ShowNextCounter() {
    if (!m_counters->Active() || m_counters->IsEmpty()) return;
    // Code and name are taken before the save, since saving reloads the tables and the current row
    // may then be another one.
    const QString code = FieldText(*m_counters, CounterFields::Code);
    const QString name = EntryName(*m_counters);
    // NextCounter makes the same check, but a refusal there would come back as an empty value and
    // be shown as a server error. Asking here lets the user decline quietly, and the inner check
    // then finds nothing pending.
    if (!SavedBeforeStep()) return;
    const QString value = NextCounter(code);
    if (value.isEmpty())
        ErrorMsg(QStringLiteral("Сервер не выдал следующее значение счетчика «%1».").arg(name));
    else
        InfoMsg(QStringLiteral("Новое значение счетчика «%1»: %2.").arg(name, value));
}

void TfrmNumerators::ShowNextNumerator() {
    if (!m_numerators->Active() || m_numerators->IsEmpty()) return;
    const QString code = FieldText(*m_numerators, CounterFields::Code);
    const QString name = EntryName(*m_numerators);
    // Tested before the save question, because NextNumerator would return an empty string for this
    // case and the message would wrongly blame the server.
    if (FieldText(*m_numerators, CounterFields::Format).isEmpty()) {
        ErrorMsg(QStringLiteral("У серии номеров «%1» не задан формат.").arg(name));
        return;
    }
    // As with counters, declining the save ends here without an error message.
    if (!SavedBeforeStep()) return;
    const QString number = NextNumerator(code);
    if (number.isEmpty())
        ErrorMsg(QStringLiteral("Сервер не выдал следующий номер серии «%1».").arg(name));
    else
        InfoMsg(QStringLiteral("Следующий номер серии «%1»: %2.").arg(name, number));
}

void TfrmNumerators::UpdateActions() {
    // Actions that work on an existing row need an open table with at least one visible row; those
    // for creating and saving are left enabled.
    const bool counter = m_counters->Active() && !m_counters->IsEmpty();
    const bool numerator = m_numerators->Active() && !m_numerators->IsEmpty();
    for (const char* name : {"actEditCounter", "actDelCounter", "actGetCounter", "actCntReset"})
        Action(QLatin1String(name))->setEnabled(counter);
    for (const char* name : {"actEditNumerator", "actDelNumerator", "actGetNumerator"})
        Action(QLatin1String(name))->setEnabled(numerator);
}

void TfrmNumerators::BeforeAction(int action, bool& allowDefault) {
    const auto run = [&](const char* counterAction, const char* numeratorAction) {
        QAction* chosen = nullptr;
        // One console command serves both pages, and the focused grid decides which table it
        // applies to.
        if (m_countersGrid->hasFocus())
            chosen = Action(QLatin1String(counterAction));
        else if (m_numeratorsGrid->hasFocus())
            chosen = Action(QLatin1String(numeratorAction));
        if (!chosen) return; // neither grid has the focus: the console handles the action
        // Set even when the chosen action is disabled: the command belongs to this window, so the
        // console must not carry out its own version on an empty table.
        allowDefault = false;
        if (chosen->isEnabled()) chosen->trigger();
    };
    switch (TConsoleAction(action)) {
    case actNewRecord:
        run("actNewCounter", "actNewNumerator");
        break;
    case actEditRecord:
        run("actEditCounter", "actEditNumerator");
        break;
    case actDelRecord:
        run("actDelCounter", "actDelNumerator");
        break;
    case actSaveData:
        // Saving does not depend on the focus, because SaveData covers both tables.
        allowDefault = false;
        SaveData();
        break;
    default:
        break;
    }
}

// ---- script functions ----

namespace {

// The open editor, asked on the main thread only: the window and its tables live there.
TfrmNumerators* EditorForScripts() {
    // A call from another thread gets null, and the script functions then return an empty string,
    // just as when no editor is open.
    if (QThread::currentThread() != qApp->thread()) return nullptr;
    return TfrmNumerators::Current();
}

} // namespace

TNumeratorScriptFunctions::TNumeratorScriptFunctions() {
    // The script functions exist as long as this object does: registered here and removed by the
    // destructor. They keep no pointer to a window but look up the open editor on every call, so
    // windows may come and go in between.
    ScriptRegistry().RegisterPackage(ScriptPackageName, [](TScriptPackage& package) {
        package.RegisterProc(
            QStringLiteral("NextCounter"),
            [](TScriptArgs& args) {
                TfrmNumerators* editor = EditorForScripts();
                return Variant(editor ? editor->NextCounter(args[0].ToString()) : QString());
            },
            1, 1);
        package.RegisterProc(
            QStringLiteral("GetCounter"),
            [](TScriptArgs& args) {
                // Reads the value shown in the editor, while the script NextCounter may open the
                // save question and changes the counter on the server.
                TfrmNumerators* editor = EditorForScripts();
                return Variant(editor ? editor->GetCounter(args[0].ToString()) : QString());
            },
            1, 1);
    });
}

TNumeratorScriptFunctions::~TNumeratorScriptFunctions() {
    // No script call reaches the package once this returned.
    ScriptRegistry().UnregisterPackage(ScriptPackageName);
}
