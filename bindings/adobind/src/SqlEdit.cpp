/*
 * Edits an SQL text in a dialog, beside lists of tables and fields whose names can be put in at
 * the caret. EditSQL hands the text and the caller's callbacks to a TSQLEditForm, runs it, and
 * writes the text back only when the dialog is accepted. The first show fetches the tables, and
 * the chosen table fetches its fields, so the callbacks must be set before that. Chosen names are
 * quoted where needed and go in through InsertText, after which a marker shows the caret while the
 * memo lacks focus. TPopulateThread is separate: it runs a given method on its own thread.
 */
#include "adobind/SqlEdit.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTextBlock>
#include <QVBoxLayout>

namespace {

// Restores the cursor however the fetch ends.
struct HourGlass {
    // Qt keeps override cursors on a stack, so each one set needs exactly one restore; the
    // destructor gives it even when the callback throws.
    HourGlass() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~HourGlass() { QApplication::restoreOverrideCursor(); }
};

// A small upward triangle that points at the caret.
QPixmap MarkerPicture() {
    // The tip is at column 3 of the 7, which is why ShowMarker takes 3 off the caret's position.
    QPixmap picture(7, 4);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xC0, 0x00, 0x00));
    painter.drawPolygon(QPolygon({QPoint(3, 0), QPoint(6, 3), QPoint(0, 3)}));
    return picture;
}

// Stacks a heading, a body that takes the spare height, and a button if there is one; the SQL
// panel passes null. The layout makes the panel the parent of all three, whatever parent they were
// created with.
QWidget* Panel(QWidget* parent, QLabel* heading, QWidget* body, QPushButton* button) {
    auto* panel = new QWidget(parent);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(heading);
    layout->addWidget(body, 1);
    if (button) layout->addWidget(button);
    // The buddy makes the heading's & shortcut move the focus to the body.
    heading->setBuddy(body);
    return panel;
}

} // namespace

// Tells whether a name needs quotes when the caller gave no rule of its own. Digits, capital Latin
// letters and underscores do without: ORDERS_1 stays bare, while Orders is quoted for its small
// letters. An empty name gives false.
bool DefaultReqQuoteChar(const QString& name) {
    for (const QChar c : name)
        if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || c == u'_')) return true;
    return false;
}

TSQLEditForm::TSQLEditForm(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("CommandText Editor"));
    resize(560, 380);

    m_tables = new QListWidget(this);
    // Sorting makes row 0 the first table by name, which FetchTables relies on for its default
    // choice.
    m_tables->setSortingEnabled(true);
    m_fields = new QListWidget(this);
    m_fields->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_memo = new QPlainTextEdit(this);
    m_memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_addTable = new QPushButton(QStringLiteral("Add T&able to SQL"), this);
    m_addField = new QPushButton(QStringLiteral("Add F&ield to SQL"), this);
    // Push buttons in a dialog are auto-default, so without this Enter could press one of these in
    // place of OK.
    m_addTable->setAutoDefault(false);
    m_addField->setAutoDefault(false);

    // The lists keep at least 45 pixels above and 65 below their splitter; the lists and the
    // memo at least 101 and 100 pixels beside theirs.
    auto* lists = new QSplitter(Qt::Vertical, this);
    QWidget* tablePanel = Panel(lists, new QLabel(QStringLiteral("&Таблицы:"), this), m_tables, m_addTable);
    QWidget* fieldPanel = Panel(lists, new QLabel(QStringLiteral("&Поля:"), this), m_fields, m_addField);
    tablePanel->setMinimumHeight(45);
    fieldPanel->setMinimumHeight(65);
    lists->addWidget(tablePanel);
    lists->addWidget(fieldPanel);
    // Without this a drag could collapse a panel to nothing in spite of its minimum size.
    lists->setChildrenCollapsible(false);

    auto* main = new QSplitter(Qt::Horizontal, this);
    lists->setMinimumWidth(101);
    QWidget* sqlPanel = Panel(main, new QLabel(QStringLiteral("&SQL Запрос:"), this), m_memo, nullptr);
    sqlPanel->setMinimumWidth(100);
    main->addWidget(lists);
    main->addWidget(sqlPanel);
    main->setChildrenCollapsible(false);
    main->setStretchFactor(1, 1);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(main, 1);
    layout->addWidget(buttons);

    // As a child of the viewport the marker is placed in the coordinates of the visible text, the
    // same ones cursorRect uses. It lies over the text, so mouse events must pass through it.
    m_marker = new QLabel(m_memo->viewport());
    m_marker->setPixmap(MarkerPicture());
    m_marker->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_marker->hide();
    m_memo->installEventFilter(this);

    connect(m_addTable, &QPushButton::clicked, this, &TSQLEditForm::AddTable);
    connect(m_tables, &QListWidget::itemDoubleClicked, this, &TSQLEditForm::AddTable);
    connect(m_addField, &QPushButton::clicked, this, &TSQLEditForm::AddFields);
    connect(m_fields, &QListWidget::itemDoubleClicked, this, &TSQLEditForm::AddFields);
    connect(m_tables, &QListWidget::itemClicked, this, &TSQLEditForm::FetchFields);
}

TSQLEditForm::~TSQLEditForm() = default;

QString TSQLEditForm::SQL() const {
    return m_memo->toPlainText();
}

// Setting the plain text puts the caret at the start and clears the undo history.
void TSQLEditForm::SetSQL(const QString& sql) {
    m_memo->setPlainText(sql);
}

void TSQLEditForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A dialog can be shown more than once; the flag keeps a later show from fetching again and
    // resetting the lists.
    if (m_shown) return;
    m_shown = true;
    FetchTables();
}

// Fills the table list and chooses a table. The names are fetched before the list is cleared, so a
// failing callback leaves the old rows. The wait cursor covers only this fetch, not the one of the
// fields.
void TSQLEditForm::FetchTables() {
    try {
        if (m_getTables) {
            HourGlass wait;
            QStringList names;
            m_getTables(names);
            m_tables->clear();
            m_tables->addItems(names);
        }
        QListWidgetItem* chosen = nullptr;
        // The given name must match a row exactly, case included. If it is not found no row is
        // chosen; only when no name was given does the first row stand in.
        if (!m_tableName.isEmpty())
            for (int i = 0; i < m_tables->count() && !chosen; ++i)
                if (m_tables->item(i)->text() == m_tableName) chosen = m_tables->item(i);
        if (!chosen && m_tableName.isEmpty() && !m_tables->currentItem() && m_tables->count() > 0)
            chosen = m_tables->item(0);
        if (chosen) {
            // Setting the current row in code does not emit itemClicked, so the fields have to be
            // fetched explicitly.
            m_tables->setCurrentItem(chosen);
            FetchFields();
        }
    } catch (const std::exception& e) {
        // The text is edited all the same, without the list.
        qWarning("Редактор SQL: список таблиц не получен: %s", e.what());
    }
}

void TSQLEditForm::FetchFields() {
    QListWidgetItem* table = m_tables->currentItem();
    if (!table || !m_getFields) return;
    // This also runs as a slot, and exceptions must not pass through Qt's event loop.
    try {
        QStringList names;
        m_getFields(table->text(), names);
        m_fields->clear();
        m_fields->addItem(QStringLiteral("*"));
        m_fields->addItems(names);
    } catch (const std::exception& e) {
        // The text is edited all the same, without the list.
        qWarning("Редактор SQL: список полей таблицы не получен: %s", e.what());
    }
}

// A name that must be quoted is written between two quote characters; a quote character
// inside it is doubled, so that no name can close the quotes early.
QString TSQLEditForm::Quoted(const QString& name) const {
    // An empty quote character or a single space means that the database has no quoting, and the
    // name goes in as it is.
    if (m_quoteChar.isEmpty() || m_quoteChar == QStringLiteral(" ")) return name;
    const bool needed = m_reqQuote ? m_reqQuote(name) : DefaultReqQuoteChar(name);
    if (!needed) return name;
    QString inner = name;
    // With " as the quote character, the name My"T becomes "My""T".
    inner.replace(m_quoteChar, m_quoteChar + m_quoteChar);
    return m_quoteChar + inner + m_quoteChar;
}

// Puts the current table into the text. In an empty memo this gives "select  from ORDERS" with the
// caret after "select ", so the next field added lands between the two words.
void TSQLEditForm::AddTable() {
    QListWidgetItem* table = m_tables->currentItem();
    if (!table) return;
    const QString name = Quoted(table->text());
    const QString text = m_memo->toPlainText();
    const bool wasEmpty = text.isEmpty();
    // A text that starts with another word gets the name alone: "update " becomes "update ORDERS".
    if (!text.isEmpty() && !text.startsWith(QStringLiteral("select"), Qt::CaseInsensitive))
        InsertText(name, false);
    else
        InsertText(QStringLiteral(" %1 %2").arg(QStringLiteral("from"), name), false);
    if (wasEmpty) {
        // A new cursor on the document starts at position 0, ahead of the from clause just
        // inserted.
        QTextCursor cursor(m_memo->document());
        cursor.insertText(QStringLiteral("select "));
        m_memo->setTextCursor(cursor);
    }
    ShowMarker();
}

void TSQLEditForm::AddFields() {
    if (m_fields->selectedItems().isEmpty()) return;
    if (m_memo->toPlainText().isEmpty()) {
        m_memo->setPlainText(QStringLiteral("select"));
        // The caret is at the start after setPlainText, and the fields belong after the word.
        m_memo->moveCursor(QTextCursor::End);
    }
    // Walking the rows keeps the list's order, however the fields were picked.
    for (int i = 0; i < m_fields->count(); ++i) {
        QListWidgetItem* item = m_fields->item(i);
        if (!item->isSelected()) continue;
        const QString field = item->text();
        const bool star = field == QStringLiteral("*");
        // Asked anew for each field, because every insertion moves the caret: ID and NAME added
        // after "select" give "select ID, NAME".
        const bool comma = !star && !AfterSelectWord();
        InsertText(star ? field : Quoted(field), comma);
    }
    ShowMarker();
}

// Whether the text before the caret ends with the word "select": the first field after it takes
// no comma, wherever the caret stands in the query.
bool TSQLEditForm::AfterSelectWord() const {
    const QString before = m_memo->toPlainText().left(m_memo->textCursor().position()).trimmed();
    if (!before.endsWith(QStringLiteral("select"), Qt::CaseInsensitive)) return false;
    // 6 is the length of "select". The character before it must not continue a word, so "(select"
    // counts and "preselect" does not.
    const qsizetype start = before.size() - 6;
    return start == 0 || !(before.at(start - 1).isLetterOrNumber() || before.at(start - 1) == u'_');
}

// Inserts the text at the caret with the separator it needs. Nothing is added at the start, after
// a space or an opening bracket, or before a text that begins with a space. After "ID" a field
// gets ", "; after "ID," it gets only a space.
void TSQLEditForm::InsertText(QString text, bool commaSeparated) {
    QTextCursor cursor = m_memo->textCursor();
    const QString all = m_memo->toPlainText();
    const int pos = cursor.position();
    if (!all.isEmpty() && pos > 0) {
        const QChar before = all.at(pos - 1);
        if (before != u' ' && before != u'(' && !text.startsWith(u' '))
            text.prepend(commaSeparated && before != u',' ? QStringLiteral(", ") : QStringLiteral(" "));
    }
    cursor.insertText(text);
    m_memo->setTextCursor(cursor);
}

// The marker sits under the caret: at the width of the line's text up to the caret less 3, one
// line below the caret's line.
void TSQLEditForm::ShowMarker() {
    if (m_memo->hasFocus()) {
        m_marker->hide();
        return;
    }
    const QTextCursor cursor = m_memo->textCursor();
    const QFontMetrics metrics(m_memo->font());
    const int lineHeight = metrics.height();
    const QString upToCaret = cursor.block().text().left(cursor.positionInBlock());
    // With a margin of 4 and 50 pixels of text x is 51, which brings the tip at column 3 to 54.
    const int x = int(m_memo->document()->documentMargin()) + metrics.horizontalAdvance(upToCaret) - 3;
    const int line = qMax(0, m_memo->cursorRect(cursor).top()) / qMax(1, lineHeight);
    m_marker->move(x, (line + 1) * lineHeight);
    m_marker->show();
}

// Watches the memo's focus without consuming the events, so the memo still handles them.
bool TSQLEditForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_memo) {
        if (event->type() == QEvent::FocusIn) m_marker->hide();
        if (event->type() == QEvent::FocusOut) ShowMarker();
    }
    return QDialog::eventFilter(watched, event);
}

// Returns false and leaves the caller's text untouched when the dialog is cancelled.
bool EditSQL(QString& sql, const QString& tableName, const QString& quoteChar, TReqQuoteCharFunc reqQuote,
             TGetFieldNamesProc getFields, TGetTableNamesProc getTables, QWidget* parent) {
    TSQLEditForm form(parent);
    form.SetSQL(sql);
    form.SetTableName(tableName);
    form.SetQuoteChar(quoteChar);
    form.SetReqQuote(std::move(reqQuote));
    form.SetFieldNamesProc(std::move(getFields));
    form.SetTableNamesProc(std::move(getTables));
    if (form.exec() != QDialog::Accepted) return false;
    sql = form.SQL();
    return true;
}

bool EditSQL(QStringList& sql, const QString& tableName, const QString& quoteChar, TReqQuoteCharFunc reqQuote,
             TGetFieldNamesProc getFields, TGetTableNamesProc getTables, QWidget* parent) {
    QString text = sql.join(u'\n');
    if (!EditSQL(text, tableName, quoteChar, std::move(reqQuote), std::move(getFields), std::move(getTables),
                 parent))
        return false;
    // Splitting an empty text would give a list with one empty line, so it is turned into an empty
    // list instead.
    sql = text.isEmpty() ? QStringList() : text.split(u'\n');
    return true;
}

// The thread starts inside the constructor, so the method has to be in place by then; the
// initializer list sees to that.
TPopulateThread::TPopulateThread(std::function<void()> method) : m_method(std::move(method)) {
    start();
}

// Blocks until the method returns. A QThread must not be destroyed while it runs, and the method
// is a member that run still uses.
TPopulateThread::~TPopulateThread() {
    wait();
}

// Runs off the GUI thread, so the method must not touch widgets. An exception leaving run would
// end the process.
void TPopulateThread::run() {
    try {
        if (m_method) m_method();
    } catch (const std::exception& e) {
        // Nothing waits for the method: its error ends here, in the log.
        qWarning("Редактор SQL: ошибка заполнения списка: %s", e.what());
    }
}
