/*
 * Lets the user link a view element to another catalog document, and converts that link to and
 * from a text tag beginning with @DD?. Execute drives one round: ParseTagExpr fills the form from
 * the tag, the dialog runs modally, and GetTagExpr builds the new tag if it was accepted.
 * Parameter values live in two lists parallel to the target's parameters, one for expressions and
 * one for default flags, while a single editor panel shows one row at a time. StoreFocused and
 * ShowFocused move data between that panel and the lists, so the panel must be stored before the
 * shown row changes or the lists are read for output.
 */
#include "viewdesign/DrillDownForm.h"

#include "ViewDesignLog.h"

#include <viewrun/ViewRunParams.h>

#include <catalog/QzContentNodes.h>
#include <catalog/QzContents.h>
#include <catalogui/QzSelectFromTreeDlg.h>
#include <corelib/ContentsIntf.h>
#include <coreui/ModalResults.h>
#include <coreui/QzWinControlDlg.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcViewDesign, "vorna.viewdesign")

namespace {

const QString NodeIDName = QStringLiteral("DD_NodeID");
const QString CaptionName = QStringLiteral("DD_RepCaption");
const QString InfoFormat =
    QStringLiteral("<b>Имя параметра</b>: %1<br><b>Значение по умолчанию:</b> %2<br><b>Скрытый:</b> %3");

// The function-local static is constructed on first use, so a builder can be registered even
// during static initialisation of another source file.
TDrillDownExpressionBuilder& Builder() {
    static TDrillDownExpressionBuilder builder;
    return builder;
}

QToolButton* EllipsisButton(QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setText(QStringLiteral("..."));
    return button;
}

} // namespace

// The form's constructor checks for a builder once to decide whether its two builder buttons are
// visible, so register it before creating the form.
void SetDrillDownExpressionBuilder(TDrillDownExpressionBuilder builder) {
    Builder() = std::move(builder);
}

const TDrillDownExpressionBuilder& DrillDownExpressionBuilder() {
    return Builder();
}

// Doubles each inner apostrophe and wraps the result in apostrophes: O'Neil becomes 'O''Neil', and
// an empty text becomes a bare pair of quotes.
QString QuoteDrillDownValue(const QString& text) {
    QString quoted = text;
    quoted.replace(u'\'', QStringLiteral("''"));
    return u'\'' + quoted + u'\'';
}

TfrmDrillDownForm::TfrmDrillDownForm(QWidget* parent)
    : QDialog(parent), m_params(std::make_unique<TQzParams>()) {
    setObjectName(QStringLiteral("frmDrillDownForm"));
    setWindowTitle(QStringLiteral("Настройка связанного модуля"));

    m_module = new QLineEdit(this);
    m_module->setObjectName(QStringLiteral("edModule"));
    m_module->setReadOnly(true);
    m_moduleButton = EllipsisButton(this);
    m_moduleButton->setObjectName(QStringLiteral("btnModule"));
    auto* moduleRow = new QHBoxLayout;
    moduleRow->addWidget(m_module, 1);
    moduleRow->addWidget(m_moduleButton);

    m_paramsList = new QTreeWidget(this);
    m_paramsList->setObjectName(QStringLiteral("lvParams"));
    m_paramsList->setHeaderHidden(true);
    m_paramsList->setRootIsDecorated(false);

    m_exprPanel = new QWidget(this);
    m_memo = new QPlainTextEdit(m_exprPanel);
    m_memo->setObjectName(QStringLiteral("mmExpression"));
    m_memoBuilder = EllipsisButton(m_exprPanel);
    m_memoBuilder->setObjectName(QStringLiteral("btnExpressionBuilder"));
    m_default = new QCheckBox(QStringLiteral("По умолчанию"), m_exprPanel);
    m_default->setObjectName(QStringLiteral("cbDefault"));
    auto* exprLayout = new QVBoxLayout(m_exprPanel);
    exprLayout->setContentsMargins(0, 0, 0, 0);
    auto* memoRow = new QHBoxLayout;
    memoRow->addWidget(m_memo, 1);
    memoRow->addWidget(m_memoBuilder, 0, Qt::AlignTop);
    exprLayout->addLayout(memoRow);
    exprLayout->addWidget(m_default);

    m_caption = new QLineEdit(this);
    m_caption->setObjectName(QStringLiteral("edCaption"));
    m_captionBuilder = EllipsisButton(this);
    m_captionBuilder->setObjectName(QStringLiteral("btnCaptionBuilder"));
    auto* captionRow = new QHBoxLayout;
    captionRow->addWidget(m_caption, 1);
    captionRow->addWidget(m_captionBuilder);

    m_info = new QLabel(this);
    m_info->setObjectName(QStringLiteral("lblInfo"));
    m_info->setTextFormat(Qt::RichText);
    m_info->setWordWrap(true);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Модуль:"), moduleRow);
    form->addRow(QStringLiteral("Параметры:"), m_paramsList);
    form->addRow(QStringLiteral("Значения параметров:"), m_exprPanel);
    form->addRow(QStringLiteral("Заголовок:"), captionRow);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_info);
    layout->addWidget(buttons);

    // Without a registered builder the two buttons would do nothing, so they are hidden.
    const bool builder = bool(Builder());
    m_memoBuilder->setVisible(builder);
    m_captionBuilder->setVisible(builder);
    connect(m_memoBuilder, &QToolButton::clicked, this, [this] { InsertFromBuilder(m_memo); });
    connect(m_captionBuilder, &QToolButton::clicked, this, [this] { InsertFromBuilder(m_caption); });
    connect(m_moduleButton, &QToolButton::clicked, this, &TfrmDrillDownForm::ChooseTarget);
    // Ticking the box only recolours the memo here; the flag reaches m_useDefault at the next
    // StoreFocused.
    connect(m_default, &QCheckBox::toggled, this, [this] { UpdatePanelLook(); });
    // When the signal arrives, m_shownIndex still names the row being left. Its edits must be
    // stored before the index moves, otherwise they would be written to the newly selected
    // parameter.
    connect(m_paramsList, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem*) {
                StoreFocused();
                m_shownIndex = current ? m_paramsList->indexOfTopLevelItem(current) : -1;
                ShowFocused();
            });

    // The whole catalog as the console shows it, for the node picker.
    if (ContentsInterface) {
        TCustomQzContents* built = nullptr;
        ContentsInterface->BuildContents(built);
        m_catalog.reset(built);
    }
    // Puts the form into its empty state: no rows, a disabled expression panel and a blank info
    // label.
    SetTarget(nullptr);
}

TfrmDrillDownForm::~TfrmDrillDownForm() = default;

// On cancel the function returns false and text keeps its original value.
bool TfrmDrillDownForm::Execute(QString& text, QWidget* parent) {
    TfrmDrillDownForm form(parent);
    form.ParseTagExpr(text);
    if (form.exec() != QDialog::Accepted) return false;
    text = form.GetTagExpr();
    return true;
}

// A handler in OnFindNode replaces the catalog lookup entirely, even when it returns null. With
// neither source available the result is null.
TCustomQzNode* TfrmDrillDownForm::FindNode(const TGUID& id) const {
    if (OnFindNode) return OnFindNode(id);
    return ContentsInterface ? ContentsInterface->FindNode(id, TGUID()) : nullptr;
}

// Makes node the link target and rebuilds the parameter rows; null clears the target. ChooseTarget
// and GetTagExpr read the node again later, so it must stay alive while it is the target.
void TfrmDrillDownForm::SetTarget(TCustomQzDocumentNode* node) {
    // With no row marked as shown, the StoreFocused call triggered by setCurrentItem below does
    // nothing.
    m_shownIndex = -1;
    m_target = node;
    m_params->Clear();
    if (node && node->Params()) m_params->Assign(*node->Params());
    m_module->setText(node ? node->GetText() : QString());
    // The entries made so far stay attached to their positions.
    m_expressions.resize(std::size_t(m_params->Count()));
    // Both lists must match the parameter count, since other methods index them by parameter
    // position. Going from 2 to 4 parameters adds two empty expressions with unticked defaults;
    // going from 3 to 2 drops the third entry.
    m_useDefault.resize(std::size_t(m_params->Count()), false);
    {
        // Clearing the list can change the current item, so signals are blocked to keep the row
        // handler from running on a half-built list.
        const QSignalBlocker blocker(m_paramsList);
        m_paramsList->clear();
        const QIcon icon = style()->standardIcon(QStyle::SP_FileIcon);
        // Rows are added in parameter order, so a top-level row index is also the index into
        // m_params and both value lists.
        for (int i = 0; i < m_params->Count(); ++i)
            (new QTreeWidgetItem(m_paramsList, {m_params->Items(i)->DisplayName()}))->setIcon(0, icon);
    }
    if (m_params->Count() > 0) {
        m_paramsList->setCurrentItem(m_paramsList->topLevelItem(0));
        m_paramsList->topLevelItem(0)->setSelected(true);
        m_shownIndex = 0;
    }
    // Needed for a target without parameters, where no row is selected and the panel still has to
    // be emptied.
    ShowFocused();
}

void TfrmDrillDownForm::ChooseTarget() {
    if (!m_catalog) return;
    TQzSelectFromTreeDlg dialog;
    dialog.SetCaption(QStringLiteral("Модуль"));
    dialog.SetSourceTree(m_catalog.get());
    dialog.SetShowHidden(true);
    // The current target may come from FindNode rather than from the tree shown here, so its
    // counterpart in m_catalog is looked up by ID.
    if (m_target) dialog.SetSelectedNode(FindInCatalog(m_target->ID()));
    if (dialog.Execute() != mrOk) return;
    // A selection that is not a document node leaves the present target and its values untouched.
    if (auto* chosen = dynamic_cast<TCustomQzDocumentNode*>(dialog.SelectedNode())) SetTarget(chosen);
}

TCustomQzNode* TfrmDrillDownForm::FindInCatalog(const TGUID& id) const {
    for (TCustomQzNode* node = m_catalog ? m_catalog->GetFirst() : nullptr; node;
         node = m_catalog->GetNext(node))
        if (auto* content = dynamic_cast<TCustomQzContentNode*>(node); content && content->ID() == id)
            return node;
    return nullptr;
}

// Reads the stored list, so text still being typed for the focused row appears only after
// StoreFocused. An index out of range gives an empty string.
QString TfrmDrillDownForm::Expression(int index) const {
    return index >= 0 && std::size_t(index) < m_expressions.size() ? m_expressions[std::size_t(index)]
                                                                   : QString();
}

bool TfrmDrillDownForm::UseDefault(int index) const {
    return index >= 0 && std::size_t(index) < m_useDefault.size() && m_useDefault[std::size_t(index)];
}

// For an existing row the selection handler does the storing and showing. A negative or too large
// index removes the focus instead.
void TfrmDrillDownForm::FocusParam(int index) {
    QTreeWidgetItem* item = index >= 0 ? m_paramsList->topLevelItem(index) : nullptr;
    if (item) {
        m_paramsList->setCurrentItem(item);
        return;
    }
    // These steps are done explicitly because setCurrentItem emits no signal if there was no
    // current row; if the handler does run, it repeats them harmlessly.
    StoreFocused();
    m_paramsList->setCurrentItem(nullptr);
    m_shownIndex = -1;
    ShowFocused();
}

// Returns either a valid parameter index or -1, which lets callers index the value lists after a
// single sign check.
int TfrmDrillDownForm::FocusedIndex() const {
    return m_shownIndex >= 0 && m_shownIndex < m_params->Count() ? m_shownIndex : -1;
}

void TfrmDrillDownForm::StoreFocused() {
    const int index = FocusedIndex();
    if (index < 0) return;
    m_expressions[std::size_t(index)] = m_memo->toPlainText();
    m_useDefault[std::size_t(index)] = m_default->isChecked();
}

void TfrmDrillDownForm::ShowFocused() {
    const int index = FocusedIndex();
    m_exprPanel->setEnabled(index >= 0);
    if (index < 0) {
        m_memo->clear();
        m_default->setChecked(false);
        m_info->clear();
        UpdatePanelLook();
        return;
    }
    m_memo->setPlainText(m_expressions[std::size_t(index)]);
    m_default->setChecked(m_useDefault[std::size_t(index)]);
    const TQzParam* param = m_params->Items(index);
    // The label renders rich text, so names and values are escaped; a name such as a<b would
    // otherwise be read as markup.
    const QString name = param->Name().isEmpty() ? QStringLiteral("<font color=red>не определено!</font>")
                                                 : param->Name().toHtmlEscaped();
    const QString value = param->IsNull() ? QStringLiteral("no") : param->AsString().toHtmlEscaped();
    const QString hidden = (param->Options() & poHidden) ? QStringLiteral("yes") : QStringLiteral("no");
    // The three-argument form of arg substitutes in one pass, so a %2 inside a parameter name is
    // not replaced by the value.
    m_info->setText(InfoFormat.arg(name, value, hidden));
    UpdatePanelLook();
}

// Gives the memo the normal input background only when a row is focused and its default box is
// unticked. Text typed earlier remains, although GetTagExpr skips it while the box is ticked.
void TfrmDrillDownForm::UpdatePanelLook() {
    const bool window = m_exprPanel->isEnabled() && !m_default->isChecked();
    QPalette palette = m_memo->palette();
    // Colours come from the application palette because the memo's own Base colour may already
    // have been changed by an earlier call.
    palette.setColor(QPalette::Base,
                     window ? QPalette().color(QPalette::Base) : QPalette().color(QPalette::Button));
    m_memo->setPalette(palette);
}

// The text goes in at the cursor and replaces any selection. If the builder returns false, the
// editor is left alone.
void TfrmDrillDownForm::InsertFromBuilder(QWidget* editor) {
    const TDrillDownExpressionBuilder& builder = Builder();
    QString expression;
    if (!builder || !builder(this, expression)) return;
    if (auto* memo = qobject_cast<QPlainTextEdit*>(editor))
        memo->insertPlainText(expression);
    else if (auto* line = qobject_cast<QLineEdit*>(editor))
        line->insert(expression);
}

// Stores the focused row first so that its latest edits are included. A parameter Year with value
// 2024 and the caption Sales add &Year='2024'&DD_RepCaption='Sales' after the node ID. Parameters
// set to default and an empty caption are left out, and a missing target is written as a default
// TGUID.
QString TfrmDrillDownForm::GetTagExpr() {
    StoreFocused();
    QString tag = QStringLiteral("@DD?") + NodeIDName + u'=' +
                  QuoteDrillDownValue(m_target ? GUIDToString(m_target->ID()) : GUIDToString(TGUID()));
    for (int i = 0; i < m_params->Count(); ++i)
        if (!m_useDefault[std::size_t(i)])
            tag +=
                u'&' + m_params->Items(i)->Name() + u'=' + QuoteDrillDownValue(m_expressions[std::size_t(i)]);
    if (!m_caption->text().isEmpty())
        tag += u'&' + CaptionName + u'=' + QuoteDrillDownValue(m_caption->text());
    return tag;
}

void TfrmDrillDownForm::ParseTagExpr(const QString& text) {
    // Declared outside the try block so that values read before a parse error remain usable below.
    TQzParams values;
    try {
        ParseDrillDownParams(text, values);
    } catch (const std::exception& e) {
        // A malformed tag is read as far as it is well formed.
        qCInfo(lcViewDesign, "Связь прочитана не полностью: %s", e.what());
    }
    try {
        if (const TQzParam* caption = values.FindParam(CaptionName)) m_caption->setText(caption->AsString());
        const TQzParam* nodeID = values.FindParam(NodeIDName);
        // Without a node ID only the caption is taken from the tag, and the current target stays.
        if (!nodeID) return;
        SetTarget(dynamic_cast<TCustomQzDocumentNode*>(FindNode(nodeID->AsGuid())));
        for (int i = 0; i < m_params->Count(); ++i) {
            const TQzParam* given = values.FindParam(m_params->Items(i)->Name());
            m_expressions[std::size_t(i)] = given ? given->AsString() : QString();
            // Absence from the tag means default, mirroring GetTagExpr; a parameter given as an
            // empty string is therefore not a default.
            m_useDefault[std::size_t(i)] = given == nullptr;
        }
        // SetTarget displayed the first row before the loop filled the lists. Without this
        // refresh, the next StoreFocused would overwrite the parsed values with the old panel
        // contents.
        ShowFocused();
    } catch (const std::exception& e) {
        qCInfo(lcViewDesign, "Связь прочитана не полностью: %s", e.what());
    }
}

// Both accept and reject end here. On acceptance GetTagExpr also stores the focused row, and the
// label shows the finished tag, escaped because it is rich text.
void TfrmDrillDownForm::done(int result) {
    if (result == QDialog::Accepted) m_info->setText(GetTagExpr().toHtmlEscaped());
    QDialog::done(result);
}
