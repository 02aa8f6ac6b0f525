/*
 * Supplies the property pages for five kinds of scenario step: script, question, console command,
 * document to run and message. RegisterScenarioPropertyPages gives ActionNodeServices a factory
 * for each kind, keyed by the step's class name. ReadActionData fills a page's controls from the
 * step, and what the user enters stays in the controls until WriteActionData stores it. The
 * document page also keeps a catalog, the chosen document and its parameters; the rows of its grid
 * follow those parameters. OnPageDeActivate has to run before that page is written, or a value
 * still open in a cell editor is missed.
 */
#include "scenarioedit/ScenarioPages.h"

#include "ScenarioEditLog.h"
#include "ScriptTextEdit.h"

#include <catalog/QzActTree.h>
#include <catalog/QzContentNodes.h>
#include <catalog/QzContents.h>
#include <catalogui/QzSelectFromTreeDlg.h>
#include <corelib/ConsoleActions.h>
#include <corelib/ContentsIntf.h>
#include <corelib/QzParams.h>
#include <coreui/ModalResults.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcScenarioEdit, "vorna.scenarioedit")

namespace {

// Casts the step to the kind a page was made for. A null pointer or a step of another kind throws,
// so the pages can use the returned reference without a check.
template <class T>
T& ActionAs(TObject* action) {
    auto* typed = dynamic_cast<T*>(action);
    if (!typed) throw Exception(QStringLiteral("Страница свойств не подходит к этому действию"));
    return *typed;
}

// Converts by way of the text, so a number and its string form give the same result: 2 and "2"
// both give 2. An invalid value, such as currentData() of a combo box with no selection, gives 0.
int IntOrZero(const QVariant& value) {
    bool ok = false;
    const int number = value.toString().toInt(&ok);
    return ok ? number : 0;
}

// The value cells of the bindings grid: a combo box of the scenario's parameter names, or a
// plain editor when it has none to offer.
class TBindSourceDelegate : public QStyledItemDelegate {
public:
    // The names come from a function and not from a stored list, because the scenario's parameters
    // may change while the grid exists. createEditor calls it anew for each editor it makes.
    TBindSourceDelegate(QObject* parent, std::function<QStringList()> names)
        : QStyledItemDelegate(parent), m_names(std::move(names)) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        const QStringList names = m_names ? m_names() : QStringList();
        if (names.isEmpty()) return QStyledItemDelegate::createEditor(parent, option, index);
        auto* combo = new QComboBox(parent);
        // The combo box is editable so that a value which is not a parameter name can be typed
        // too. It also lets setEditorData show such a value, since setCurrentText on a box that is
        // not editable can only pick a listed item.
        combo->setEditable(true);
        combo->addItems(names);
        return combo;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        if (auto* combo = qobject_cast<QComboBox*>(editor)) combo->setCurrentText(index.data().toString());
        else QStyledItemDelegate::setEditorData(editor, index);
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        if (auto* combo = qobject_cast<QComboBox*>(editor)) model->setData(index, combo->currentText());
        else QStyledItemDelegate::setModelData(editor, model, index);
    }
    // Stores and closes the editor of `index`, when one is open.
    void EndEdit(QAbstractItemView* view, const QModelIndex& index) {
        // indexWidget returns the open editor of the cell, or null when none is open. The commit
        // has to come before the close: commitData makes the view call setModelData, which still
        // reads the editor.
        if (QWidget* editor = index.isValid() ? view->indexWidget(index) : nullptr) {
            Q_EMIT commitData(editor);
            Q_EMIT closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
    }

private:
    std::function<QStringList()> m_names;
};

} // namespace

TfraActionPageBase::TfraActionPageBase(QWidget* owner) : QWidget(owner) {}

// ------------------------------------------------------------------------------ script

const QString TfraRunScriptPage::ScriptSkeleton =
    QStringLiteral("function Execute(var ActionResult; Action);\nbegin\n// текст скрипта\nend;");

TfraRunScriptPage::TfraRunScriptPage(QWidget* owner) : TfraActionPageBase(owner), m_editor(new TScriptTextEdit(this)) {
    setObjectName(QStringLiteral("TfraRunScriptPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_editor);
}

void TfraRunScriptPage::ReadActionData(TObject* action) {
    const QString& script = ActionAs<TQzRunScriptNode>(action).Script();
    // A step without a script is shown with the skeleton, and WriteActionData stores whatever the
    // editor holds, so the skeleton becomes the step's script once the page is written.
    m_editor->setPlainText(script.isEmpty() ? ScriptSkeleton : script);
}

void TfraRunScriptPage::WriteActionData(TObject* action) {
    ActionAs<TQzRunScriptNode>(action).SetScript(m_editor->toPlainText());
}

// ------------------------------------------------------------------------------ question

TfraAskQuestionPage::TfraAskQuestionPage(QWidget* owner)
    : TfraActionPageBase(owner), m_question(new QPlainTextEdit(this)),
      m_okCancel(new QCheckBox(QStringLiteral("использовать \"OK\" и \"Отмена\" вместо \"Да\" и \"Нет\""), this)),
      m_failModes(new QButtonGroup(this)), m_noOrCancel(new QRadioButton(QStringLiteral("\"Отмена\" или \"Нет\""), this)),
      m_yesOrOk(new QRadioButton(QStringLiteral("\"OK\" или \"Да\""), this)) {
    setObjectName(QStringLiteral("TfraAskQuestionPage"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Текст вопроса:"), this));
    layout->addWidget(m_question, 1);
    layout->addWidget(m_okCancel);
    layout->addWidget(new QLabel(QStringLiteral("Прервать выполнение если:"), this));
    layout->addWidget(m_noOrCancel);
    layout->addWidget(m_yesOrOk);
    m_failModes->addButton(m_noOrCancel, afmNoOrCancel);
    m_failModes->addButton(m_yesOrOk, afmYesOrOk);
}

void TfraAskQuestionPage::ReadActionData(TObject* action) {
    const auto& question = ActionAs<TQzAskQuestionNode>(action);
    m_question->setPlainText(question.Question());
    // The box has the opposite sense of the step's flag: checked means OK and Cancel, which is
    // UseYesNo false. WriteActionData inverts it again.
    m_okCancel->setChecked(!question.UseYesNo());
    // afmPutInVar selects neither button: the group lets go of its choice only while open.
    m_failModes->setExclusive(false);
    m_noOrCancel->setChecked(question.FailMode() == afmNoOrCancel);
    m_yesOrOk->setChecked(question.FailMode() == afmYesOrOk);
    m_failModes->setExclusive(true);
}

void TfraAskQuestionPage::WriteActionData(TObject* action) {
    auto& question = ActionAs<TQzAskQuestionNode>(action);
    question.SetQuestion(m_question->toPlainText());
    question.SetUseYesNo(!m_okCancel->isChecked());
    // The third mode has no button of its own: neither button checked is stored as afmPutInVar,
    // which matches how ReadActionData shows it.
    question.SetFailMode(m_noOrCancel->isChecked() ? afmNoOrCancel
                         : m_yesOrOk->isChecked() ? afmYesOrOk
                                                  : afmPutInVar);
}

// ------------------------------------------------------------------------------ console command

TfraConsoleActionPage::TfraConsoleActionPage(QWidget* owner)
    : TfraActionPageBase(owner), m_actions(new QComboBox(this)), m_showHideRow(new QWidget(this)),
      m_hide(new QRadioButton(QStringLiteral("Скрыть"), m_showHideRow)),
      m_show(new QRadioButton(QStringLiteral("Показать"), m_showHideRow)) {
    setObjectName(QStringLiteral("TfraConsoleActionPage"));
    // The blank entry must stay at index 0. ReadActionData falls back to it for a command that is
    // not in the list, and WriteActionData takes an index above 0 to mean that a command was
    // chosen.
    m_actions->addItem(QString(), NoActionCode);
    for (const ActionRec& rec : cMacrosAvailActions) m_actions->addItem(rec.Caption, int(rec.Action));
    auto* rowLayout = new QHBoxLayout(m_showHideRow);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->addWidget(new QLabel(QStringLiteral("Действие:"), m_showHideRow));
    rowLayout->addWidget(m_hide);
    rowLayout->addWidget(m_show);
    rowLayout->addStretch();
    m_hide->setChecked(true);
    auto* layout = new QFormLayout(this);
    layout->addRow(QStringLiteral("Команда:"), m_actions);
    layout->addRow(m_showHideRow);
    connect(m_actions, &QComboBox::currentIndexChanged, this, [this] { UpdateShowHideRow(); });
    // The signal is connected after the list is filled, so the first state of the row has to be
    // set by hand.
    UpdateShowHideRow();
}

bool TfraConsoleActionPage::ShowHideRowVisible() const {
    // isHidden looks at the row's own flag. isVisible would also be false while the page around
    // the row is not on screen, for example on a tab that is not shown.
    return !m_showHideRow->isHidden();
}

void TfraConsoleActionPage::UpdateShowHideRow() {
    m_showHideRow->setVisible(m_actions->currentData().toInt() == ShowHideContentsCode);
}

void TfraConsoleActionPage::ReadActionData(TObject* action) {
    const auto& command = ActionAs<TQzConsoleActionNode>(action);
    const int index = m_actions->findData(int(command.ConsoleAction()));
    m_actions->setCurrentIndex(index < 0 ? 0 : index);
    // The parameter counts only for the show/hide command. "TRUE" in any letter case selects
    // "Показать"; a null or any other text selects "Скрыть".
    const bool show = command.ConsoleAction() == ShowHideContentsCode && !command.Param().IsNull() &&
                      command.Param().ToString().compare(QStringLiteral("TRUE"), Qt::CaseInsensitive) == 0;
    (show ? m_show : m_hide)->setChecked(true);
    // Called explicitly because currentIndexChanged is not emitted when the new index equals the
    // old one.
    UpdateShowHideRow();
}

void TfraConsoleActionPage::WriteActionData(TObject* action) {
    auto& command = ActionAs<TQzConsoleActionNode>(action);
    const int code = m_actions->currentData().toInt();
    command.SetConsoleAction(TConsoleAction(code));
    // Other commands get a null parameter, so a "TRUE" or "FALSE" left from an earlier show/hide
    // choice does not stay in the step.
    command.SetParam(code == ShowHideContentsCode
                         ? Variant(m_show->isChecked() ? QStringLiteral("TRUE") : QStringLiteral("FALSE"))
                         : Variant::Null());
    // The step takes the command's caption as its name only while its name is blank or still the
    // default of its kind. A name the user typed is kept, and so is a caption taken over earlier,
    // even if another command is chosen later.
    if (m_actions->currentIndex() > 0 &&
        (command.Name().trimmed().isEmpty() || command.Name() == command.GetActionName()))
        command.SetName(m_actions->currentText());
}

// ------------------------------------------------------------------------------ run document

TfraRunConsoleAppPage::TfraRunConsoleAppPage(QWidget* owner)
    : TfraActionPageBase(owner), m_module(new QLineEdit(this)), m_choose(new QPushButton(QStringLiteral("..."), this)),
      m_caption(new QLineEdit(this)), m_style(new QComboBox(this)), m_grid(new QTableWidget(0, 2, this)),
      m_docParams(std::make_unique<TQzParams>()) {
    setObjectName(QStringLiteral("TfraRunConsoleAppPage"));
    m_module->setReadOnly(true);
    m_style->addItem(QStringLiteral("По умолчанию"), 0);
    m_style->addItem(QStringLiteral("Окно в рабочей области"), 1);
    m_style->addItem(QStringLiteral("Модальный диалог"), 2);
    m_grid->setHorizontalHeaderLabels({QStringLiteral("Имя параметра"), QStringLiteral("Значение")});
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->verticalHeader()->hide();
    m_grid->verticalHeader()->setDefaultSectionSize(22);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // The view does not take ownership of a column delegate, so the grid is passed as its parent
    // to have it deleted with the grid.
    m_grid->setItemDelegateForColumn(1, new TBindSourceDelegate(m_grid, [this] { return ScenarioParamNames(); }));
    auto* moduleRow = new QHBoxLayout;
    moduleRow->addWidget(m_module, 1);
    moduleRow->addWidget(m_choose);
    auto* layout = new QFormLayout(this);
    layout->addRow(QStringLiteral("Модуль:"), moduleRow);
    layout->addRow(QStringLiteral("Заголовок:"), m_caption);
    layout->addRow(QStringLiteral("Стиль:"), m_style);
    layout->addRow(m_grid);
    connect(m_choose, &QPushButton::clicked, this, [this] { SelectDocument(); });
    // Moving to another row opens its value cell at once, whichever column was clicked. The row is
    // -1 when the grid has no current cell, for instance after its rows are removed.
    connect(m_grid, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (row >= 0 && m_document && m_docParams->Count() > 0) m_grid->editItem(m_grid->item(row, 1));
    });
}

TfraRunConsoleAppPage::~TfraRunConsoleAppPage() {
    // The page owns the tree that BuildContents returned through m_catalog. The pointer is null,
    // and the delete does nothing, if InitPage never built one.
    delete m_catalog;
}

void TfraRunConsoleAppPage::InitPage(TObject*) {
    // The catalog is built once per page, so a repeated call neither builds it again nor loses the
    // first tree. Without the console interface m_catalog stays null and SelectDocument only logs
    // a warning.
    if (m_catalog || !ContentsInterface) return;
    ContentsInterface->BuildContents(m_catalog);
}

void TfraRunConsoleAppPage::OnPageDeActivate() {
    // Moves the text of an open value editor into its grid item, which is where WriteActionData
    // reads it. The cast relies on the constructor having set this delegate for column 1.
    static_cast<TBindSourceDelegate*>(m_grid->itemDelegateForColumn(1))->EndEdit(m_grid, m_grid->currentIndex());
}

QStringList TfraRunConsoleAppPage::ScenarioParamNames() const {
    QStringList names;
    // A page without an owner, or an owner without parameters, gives an empty list, and the
    // delegate then opens a plain editor.
    if (TQzParams* params = PageOwner() ? PageOwner()->GetParams() : nullptr)
        for (int i = 0; i < params->Count(); ++i) names << params->Items(i)->Name();
    return names;
}

void TfraRunConsoleAppPage::SelectDocument() {
    if (!m_catalog) {
        qCWarning(lcScenarioEdit) << "no catalog of the console to choose a document from";
        return;
    }
    TQzSelectFromTreeDlg dialog;
    dialog.SetCaption(QStringLiteral("Выберите модуль"));
    dialog.SetSourceTree(m_catalog);
    // Preselects the current document. The nodes are compared by ID and not by pointer, because
    // m_document may come from ContentsInterface->FindNode and need not be an object of m_catalog.
    // With no document chosen the loop does not run.
    for (TCustomQzNode* node = m_catalog->GetFirst(); node && m_document; node = m_catalog->GetNext(node))
        if (auto* content = dynamic_cast<TCustomQzContentNode*>(node); content && content->ID() == m_document->ID()) {
            dialog.SetSelectedNode(node);
            break;
        }
    if (dialog.Execute() != mrOk) return;
    // Confirming a node that is not a document, such as a folder, leaves the present choice and
    // its bindings alone.
    if (auto* chosen = dynamic_cast<TCustomQzDocumentNode*>(dialog.SelectedNode())) SetDocument(chosen);
}

// Switches the page to another document and starts over: the caption becomes the document's text
// and the grid gets empty values. A null document leaves no parameters, hence no rows.
// ReadActionData therefore restores the stored caption and bindings after this call.
void TfraRunConsoleAppPage::SetDocument(TCustomQzDocumentNode* document) {
    m_document = document;
    m_docParams = std::make_unique<TQzParams>();
    if (document && document->Params()) m_docParams->Assign(*document->Params());
    const QString caption = document ? document->GetText() : QString();
    m_module->setText(caption);
    m_caption->setText(caption);
    FillGrid();
}

void TfraRunConsoleAppPage::FillGrid() {
    // Row N always belongs to parameter N of m_docParams, and ReadActionData uses a parameter's
    // index as the row. Both cells get an item, even an empty one, because the reading and writing
    // code calls item() without a null check.
    m_grid->setRowCount(m_docParams->Count());
    for (int row = 0; row < m_docParams->Count(); ++row) {
        auto* name = new QTableWidgetItem(m_docParams->Items(row)->Name());
        name->setFlags(name->flags() & ~Qt::ItemIsEditable);
        m_grid->setItem(row, 0, name);
        m_grid->setItem(row, 1, new QTableWidgetItem());
    }
}

void TfraRunConsoleAppPage::ReadActionData(TObject* action) {
    auto& step = ActionAs<TQzRunConsoleAppNode>(action);
    TQzRunConsoleAppLinkItem& link = *step.LinkedItem();
    TCustomQzDocumentNode* document = nullptr;
    if (link.ID() != TGUID()) {
        // The console's own catalog is asked first; the link's node serves when the console is
        // absent or does not find a document under this ID.
        if (ContentsInterface)
            document = dynamic_cast<TCustomQzDocumentNode*>(ContentsInterface->FindNode(link.ID(), TGUID()));
        if (!document) document = link.GetLinkNode();
    }
    SetDocument(document);
    // Has to follow SetDocument, which puts the document's own text into this field.
    m_caption->setText(link.Caption());
    const int style = m_style->findData(int(link.FormStyle()));
    m_style->setCurrentIndex(style < 0 ? 0 : style);
    if (!document) return;
    TStrings& bindMap = *link.BindMap();
    // Runs from the last line to the first because Delete shifts the lines behind it. If two lines
    // name the same parameter, the earlier one wins: with "A=1" and "A=2", row A gets 2 first and
    // then 1.
    for (int line = bindMap.Count() - 1; line >= 0; --line) {
        const QString text = bindMap.Get(line);
        // Splits at the first "=", so "Code=ID=5" binds the parameter Code to "ID=5". A line
        // without "=" is a parameter name with an empty value.
        const qsizetype equals = text.indexOf(QLatin1Char('='));
        const QString target = equals < 0 ? text : text.left(equals);
        int row = -1;
        for (int i = 0; i < m_docParams->Count() && row < 0; ++i)
            if (m_docParams->Items(i)->Name().compare(target, Qt::CaseInsensitive) == 0) row = i;
        // A line whose parameter the document does not have is dropped from the map, as it has no
        // row to be shown in.
        if (row < 0) bindMap.Delete(line);
        else m_grid->item(row, 1)->setText(equals < 0 ? QString() : text.mid(equals + 1));
    }
}

void TfraRunConsoleAppPage::WriteActionData(TObject* action) {
    auto& step = ActionAs<TQzRunConsoleAppNode>(action);
    TQzRunConsoleAppLinkItem& link = *step.LinkedItem();
    link.SetID(m_document ? m_document->ID() : TGUID());
    link.SetCaption(m_caption->text());
    link.SetFormStyle(TQzRunModuleFormStyle(IntOrZero(m_style->currentData())));
    TStrings& bindMap = *link.BindMap();
    // The map is rebuilt from the grid. Parameters with an empty value get no line, so a missing
    // line and an empty cell mean the same.
    bindMap.Clear();
    for (int row = 0; row < m_grid->rowCount(); ++row) {
        const QString source = m_grid->item(row, 1)->text();
        if (!source.isEmpty()) bindMap.Add(m_grid->item(row, 0)->text() + QLatin1Char('=') + source);
    }
    // A step that still has the default name of its kind gets the caption added in quotes: the
    // kind name K and the caption "Sales" give K "Sales". The name then differs from the default,
    // so later writes leave it as it is.
    if (step.Name() == step.GetActionName() && !m_caption->text().isEmpty())
        step.SetName(step.GetActionName() + QStringLiteral(" \"") + m_caption->text() + QLatin1Char('"'));
}

// ------------------------------------------------------------------------------ message

TfraActMessagePage::TfraActMessagePage(QWidget* owner)
    : TfraActionPageBase(owner), m_msg(new QPlainTextEdit(this)), m_type(new QComboBox(this)) {
    setObjectName(QStringLiteral("TfraActMessagePage"));
    const QStyle* style = this->style();
    m_type->addItem(style->standardIcon(QStyle::SP_MessageBoxInformation), QStringLiteral("Информация"), 0);
    m_type->addItem(style->standardIcon(QStyle::SP_MessageBoxWarning), QStringLiteral("Предупреждение"), 1);
    m_type->addItem(style->standardIcon(QStyle::SP_MessageBoxCritical), QStringLiteral("Ошибка"), 2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Текст сообщения:"), this));
    layout->addWidget(m_msg, 1);
    auto* typeRow = new QFormLayout;
    typeRow->addRow(QStringLiteral("Вид сообщения:"), m_type);
    layout->addLayout(typeRow);
}

void TfraActMessagePage::ReadActionData(TObject* action) {
    const auto& message = ActionAs<TQzActMessageNode>(action);
    m_msg->setPlainText(message.Msg());
    const int index = m_type->findData(message.MsgType());
    // An unknown message type gives index -1 and an empty selection; WriteActionData then stores
    // type 0 unless the user picks one.
    m_type->setCurrentIndex(index);
}

void TfraActMessagePage::WriteActionData(TObject* action) {
    auto& message = ActionAs<TQzActMessageNode>(action);
    message.SetMsg(m_msg->toPlainText());
    message.SetMsgType(IntOrZero(m_type->currentData()));
}

// ------------------------------------------------------------------------------ registration

void RegisterScenarioPropertyPages() {
    const std::shared_ptr<IActionNodeServices> services = ActionNodeServices;
    if (!services) return;
    // Wraps one factory function as the page list of a kind. The widget a factory makes is a child
    // of the owner passed to it.
    const auto page = [](auto make) { return TActionPropertyPageClasses{make}; };
    services->RegisterPropertyPages(QStringLiteral("TQzRunScriptNode"),
                                    page([](QWidget* owner) -> QWidget* { return new TfraRunScriptPage(owner); }));
    services->RegisterPropertyPages(QStringLiteral("TQzAskQuestionNode"),
                                    page([](QWidget* owner) -> QWidget* { return new TfraAskQuestionPage(owner); }));
    services->RegisterPropertyPages(QStringLiteral("TQzRunConsoleAppNode"),
                                    page([](QWidget* owner) -> QWidget* { return new TfraRunConsoleAppPage(owner); }));
    services->RegisterPropertyPages(QStringLiteral("TQzConsoleActionNode"),
                                    page([](QWidget* owner) -> QWidget* { return new TfraConsoleActionPage(owner); }));
    services->RegisterPropertyPages(QStringLiteral("TQzActMessageNode"),
                                    page([](QWidget* owner) -> QWidget* { return new TfraActMessagePage(owner); }));
}

void UnregisterScenarioPropertyPages() {
    const std::shared_ptr<IActionNodeServices> services = ActionNodeServices;
    if (!services) return;
    // The kinds must be the same names as in RegisterScenarioPropertyPages. Registering an empty
    // list takes the place of a separate call to unregister.
    for (const char* kind : {"TQzRunScriptNode", "TQzAskQuestionNode", "TQzRunConsoleAppNode", "TQzConsoleActionNode",
                             "TQzActMessageNode"})
        services->RegisterPropertyPages(QString::fromLatin1(kind), {});
}
