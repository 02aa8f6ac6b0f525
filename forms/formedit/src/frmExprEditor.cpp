/*
 * Lets the user edit one expression in a modal dialog: a text memo, a bar of operator buttons, and
 * a list that shows either columns or parameters for insertion at the cursor. Execute puts the
 * caller's text into the memo, runs the dialog and copies the text back on mrOk. The mode sets the
 * rules: emSQL text is highlighted, while emCaption text must pass a syntax check in done() before
 * the dialog closes. FillList keeps m_entries and m_list in the same order, so a list row is also
 * an index into m_entries.
 */
#include "formedit/frmExprEditor.h"

#include <coreui/ModalResults.h>
#include <coreui/QzBtnsPnl.h>
#include <coreui/QzDialogs.h>
#include <widgets/SqlHighlighter.h>

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QShowEvent>
#include <QTabBar>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const char* const BarButtons[] = {"+", "-", "/", "*", ">", "<", "=", "<>", "and", "or", "not", "in", "like", "(", ")"};
constexpr int ExprEditorHelpContext = 271;

} // namespace

TfrmExprEditor::TfrmExprEditor(TMode mode, const TMDColumns* columns, const TQzParams* params,
                               const QStringList& extraKeywords, QWidget* parent)
    : TForm(parent), m_mode(mode), m_columns(columns), m_params(params) {
    setObjectName(QStringLiteral("frmExprEditor"));
    SetCaption(QStringLiteral("Редактор выражений"));
    SetHelpFile(QStringLiteral("MD.chm"));
    SetHelpContext(ExprEditorHelpContext);

    m_memo = new QPlainTextEdit(this);
    m_memo->setObjectName(QStringLiteral("mResultExpr"));
    m_memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::Monospace);
    m_memo->setFont(font);
    if (mode == emSQL) new TSqlHighlighter(m_memo->document(), extraKeywords);

    m_bar = new QWidget(this);
    m_bar->setObjectName(QStringLiteral("expEdButtons"));
    auto* bar = new QHBoxLayout(m_bar);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(1);
    auto* insert = new QToolButton(m_bar);
    insert->setText(QStringLiteral("Вставить"));
    connect(insert, &QToolButton::clicked, this, [this] { InsertSelectedEntry(); });
    bar->addWidget(insert);
    for (const char* caption : BarButtons) {
        auto* button = new QToolButton(m_bar);
        button->setText(QLatin1String(caption));
        // The pointer is captured by value and refers to a string literal, so it stays valid after
        // the loop ends.
        connect(button, &QToolButton::clicked, this, [this, caption] { InsertText(QLatin1String(caption)); });
        bar->addWidget(button);
    }
    bar->addStretch(1);

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("lstColumns"));
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { InsertSelectedEntry(); });
    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QStringLiteral("ExprObTabs"));
    m_tabs->setShape(QTabBar::RoundedSouth);
    m_tabs->addTab(QStringLiteral("Поля"));
    m_tabs->addTab(QStringLiteral("Параметры"));
    // Index 1 is the parameters tab by the order of the addTab calls. Connecting after them
    // matters: the first tab added becomes current and would otherwise fill the list during
    // construction.
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int tab) {
        if (tab == 1)
            InitExprParams();
        else
            InitExprFields();
    });

    m_buttons = new TQzButtonsPanel(this);
    m_buttons->CreateButtons({btOk, btCancel, btHelp}, btOk);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 0);
    layout->addWidget(m_memo, 2);
    layout->addWidget(m_bar);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_tabs);
    layout->addWidget(m_buttons);
    SetClientSize(520, 420);
    SetActiveControl(m_memo);
}

bool TfrmExprEditor::Execute(TMode mode, const TMDColumns* columns, const TQzParams* params,
                             const QStringList& extraKeywords, QString& text) {
    TfrmExprEditor form(mode, columns, params, extraKeywords);
    form.mResultExpr()->setPlainText(text);
    if (form.ShowModal() != mrOk) return false;
    text = form.mResultExpr()->toPlainText();
    return true;
}

void TfrmExprEditor::showEvent(QShowEvent* event) {
    TForm::showEvent(event);
    // Spontaneous events come from the window system, for instance when a minimised window is
    // restored; the chosen tab and row survive those.
    if (event->spontaneous()) return;
    // Blocked because the list is filled explicitly below: setCurrentIndex(0) emits nothing when
    // tab 0 is already current, and would fill the list twice when it is not.
    const QSignalBlocker blocker(m_tabs);
    m_tabs->setCurrentIndex(0);
    InitExprFields();
}

void TfrmExprEditor::FillList(std::vector<TExprEntry> entries) {
    m_entries = std::move(entries);
    m_list->clear();
    for (const TExprEntry& entry : m_entries)
        m_list->addItem(entry.Caption);
}

void TfrmExprEditor::InitExprFields() {
    FillList(m_columns ? ExprFieldEntries(*m_columns, m_mode == emSQL) : std::vector<TExprEntry>{});
}

void TfrmExprEditor::InitExprParams() {
    FillList(m_params ? ExprParamEntries(*m_params, m_mode == emSQL) : std::vector<TExprEntry>{});
}

void TfrmExprEditor::InsertText(const QString& text) {
    // Replaces the memo's selection, if there is one. The trailing space separates successive
    // insertions: "not" and then "(" gives "not ( ".
    m_memo->textCursor().insertText(text + u' ');
}

void TfrmExprEditor::InsertSelectedEntry() {
    const int row = m_list->currentRow();
    // With no row selected currentRow() is -1, and nothing is inserted.
    if (row < 0 || row >= int(m_entries.size())) return;
    InsertText(m_entries[size_t(row)].Insert);
}

// Blank text passes unchecked. On a syntax error TForm::done is not reached, so the dialog stays
// open with its text and the modal result is reset.
void TfrmExprEditor::done(int result) {
    if (result == mrOk && m_mode == emCaption) {
        const QString text = m_memo->toPlainText();
        if (!text.trimmed().isEmpty())
            if (const std::optional<TExprSyntaxError> error = CheckScriptExpression(text)) {
                SetModalResult(mrNone);
                ErrorMsg(QStringLiteral("Ошибка в выражении (строка %1, столбец %2): %3")
                             .arg(error->Line)
                             .arg(error->Column)
                             .arg(error->Text));
                QTextCursor cursor(m_memo->document()->findBlockByNumber(error->Line - 1));
                cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, error->Column - 1);
                m_memo->setTextCursor(cursor);
                return;
            }
    }
    TForm::done(result);
}
