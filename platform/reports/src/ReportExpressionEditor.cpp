/*
 * Builds the dialog in which a report expression is typed or put together from a tree of data
 * fields, variables and functions. Fill creates the tree once, in the constructor, storing in each
 * item the text to insert and its hint. A double click passes the stored text through ReferenceOf
 * to Insert, while a change of the current item passes the hint to ShowHint. frEditExpression
 * wraps the dialog in a modal call and hands the text back on OK.
 */
#include "reports/ReportExpressionEditor.h"

#include "reports/ReportDataSets.h"
#include "reports/ReportFunctions.h"
#include "reports/ReportVariables.h"

#include <dataset/DataSet.h>

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Item data: what a double click inserts, and the hint shown under the lists.
constexpr int kReferenceRole = Qt::UserRole + 1;
constexpr int kHintRole = Qt::UserRole + 2;

// The hint is "caption/explanation" in UTF-8: the part before the first slash is shown in the
// tree, the rest under it. The reference is read as Latin-1, so it must stay within that set.
struct EngineFunction {
    const char* reference;
    const char* hint;
};
// A reference ending in "(" leaves the cursor where the arguments go; the ones without it, such as
// Page, are inserted complete.
const EngineFunction kEngineFunctions[] = {
    {"SUM(", "SUM(<Выражение> [, <Полоса>])/Сумма выражения по записям полосы данных"},
    {"AVG(", "AVG(<Выражение> [, <Полоса>])/Среднее значение выражения"},
    {"MIN(", "MIN(<Выражение> [, <Полоса>])/Наименьшее значение выражения"},
    {"MAX(", "MAX(<Выражение> [, <Полоса>])/Наибольшее значение выражения"},
    {"COUNT(", "COUNT([<Полоса>])/Число записей полосы данных"},
    {"Page", "Page/Номер листа"},
    {"TotalPages", "TotalPages/Число листов"},
    {"Line", "Line/Номер записи в полосе данных"},
    {"ReportTitle", "ReportTitle/Заголовок отчета"},
};

// An empty reference marks a heading: a double click on such an item inserts nothing.
QTreeWidgetItem* AddItem(QTreeWidgetItem* parent, const QString& text, const QString& reference,
                         const QString& hint = QString()) {
    auto* item = new QTreeWidgetItem(parent, {text});
    item->setData(0, kReferenceRole, reference);
    item->setData(0, kHintRole, hint);
    return item;
}

// A null data set still gets its heading, just without fields below it.
void AddDataSet(QTreeWidgetItem* parent, const QString& name, const TDataSet* dataSet) {
    QTreeWidgetItem* item = AddItem(parent, name, QString());
    if (!dataSet) return;
    for (const QString& field : frFieldNames(*dataSet))
        AddItem(item, field, frFieldReference(name, field));
}

// "NumberToStr(<Число>)/Возвращает Число прописью": the call as written, up to its "(".
QString CallOf(const QString& text, const QString& name) {
    // For the text "NumberToStr(<Число>)/..." the call is "NumberToStr(<Число>)" and the result
    // "NumberToStr("; a text without a parenthesis before its first slash yields the plain name.
    const QString call = text.section(QLatin1Char('/'), 0, 0);
    const qsizetype paren = call.indexOf(QLatin1Char('('));
    return paren < 0 ? name : call.left(paren + 1);
}

} // namespace

QString frBracketed(const QString& expression) {
    return QLatin1Char('[') + expression + QLatin1Char(']');
}

// Plain Latin identifiers stay bare, other names are quoted with inner quotes doubled: Orders and
// Total give Orders.Total, Unit price gives Orders."Unit price", and a"b gives Orders."a""b".
// Cyrillic field names therefore come out quoted. The data set name is used as it is.
QString frFieldReference(const QString& dataSet, const QString& field) {
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (identifier.match(field).hasMatch()) return dataSet + QLatin1Char('.') + field;
    QString quoted = field;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return dataSet + QStringLiteral(".\"") + quoted + QLatin1Char('"');
}

TfrExpressionEditor::TfrExpressionEditor(const TfrDataOwner* owner, const TfrVariables* variables,
                                         QWidget* parent)
    : QDialog(parent), m_editor(new QPlainTextEdit(this)), m_items(new QTreeWidget(this)),
      m_hint(new QLabel(this)) {
    setObjectName(QStringLiteral("frmExpressionEditor"));
    setWindowTitle(QStringLiteral("Редактор выражений"));
    m_editor->setObjectName(QStringLiteral("memExpression"));
    m_items->setObjectName(QStringLiteral("tvItems"));
    m_items->setHeaderHidden(true);
    m_hint->setObjectName(QStringLiteral("lblHint"));
    m_hint->setWordWrap(true);
    auto* expressionLabel = new QLabel(QStringLiteral("Выражение:"), this);
    expressionLabel->setBuddy(m_editor);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(expressionLabel);
    layout->addWidget(m_editor, 1);
    layout->addWidget(new QLabel(QStringLiteral("Вставить:"), this));
    layout->addWidget(m_items, 2);
    layout->addWidget(m_hint);
    layout->addWidget(buttons);
    resize(480, 460);

    // The tree is filled before the signals are connected, so building it cannot call the slots
    // below.
    Fill(owner, variables);
    connect(m_items, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        if (const QString reference = ReferenceOf(*item); !reference.isEmpty()) Insert(reference);
    });
    // The current item may be null, which ShowHint turns into an empty hint.
    connect(m_items, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { ShowHint(item); });
}

// Either pointer may be null; the top heading is then still created but stays empty.
void TfrExpressionEditor::Fill(const TfrDataOwner* owner, const TfrVariables* variables) {
    auto* data = new QTreeWidgetItem(m_items, {QStringLiteral("Данные")});
    if (owner) {
        for (const TfrDBDataSet* source : owner->Sources())
            AddDataSet(data, source->Name(), source->DataSet());
        for (const TDataSet* dataSet : owner->DataSets())
            AddDataSet(data, dataSet->Name(), dataSet);
    }
    auto* dictionary = new QTreeWidgetItem(m_items, {QStringLiteral("Переменные")});
    if (variables) {
        // The list is flat: a category entry takes in the variables after it until the next
        // category. Variables that come before the first category hang directly under the top
        // heading.
        QTreeWidgetItem* category = dictionary;
        for (int i = 0; i < variables->Count(); ++i) {
            const QString& name = variables->Name(i);
            if (variables->IsCategory(i))
                category = AddItem(dictionary, name.trimmed(), QString());
            else
                AddItem(category, name, name);
        }
    }
    auto* functions = new QTreeWidgetItem(m_items, {QStringLiteral("Функции")});
    for (const EngineFunction& function : kEngineFunctions) {
        const QString hint = QString::fromUtf8(function.hint);
        AddItem(functions, hint.section(QLatin1Char('/'), 0, 0), QString::fromLatin1(function.reference),
                hint);
    }
    // The list holds shared pointers, so a library unregistered meanwhile stays alive until this
    // loop is done.
    for (const auto& library : frFunctionLibraries()) {
        for (const TfrFunctionDescription& description : library->Descriptions()) {
            QTreeWidgetItem* category = functions;
            if (!description.Category.isEmpty()) {
                // A category is reused if an earlier function already created it. Requiring
                // children keeps a plain function with the same caption from being taken for a
                // category; a new category gets its first child right after this search, so the
                // test holds for it next time.
                category = nullptr;
                for (int i = 0; i < functions->childCount() && !category; ++i)
                    if (functions->child(i)->childCount() > 0 &&
                        functions->child(i)->text(0) == description.Category)
                        category = functions->child(i);
                if (!category) category = AddItem(functions, description.Category, QString());
            }
            AddItem(category, description.Name, CallOf(description.Text, description.Name), description.Text);
        }
    }
    data->setExpanded(true);
    dictionary->setExpanded(true);
}

void TfrExpressionEditor::ShowHint(QTreeWidgetItem* item) {
    const QString hint = item ? item->data(0, kHintRole).toString() : QString();
    // Takes everything after the first slash, so further slashes in the explanation survive:
    // "Page/Номер листа" shows "Номер листа".
    m_hint->setText(hint.section(QLatin1Char('/'), 1));
}

QString TfrExpressionEditor::ReferenceOf(const QTreeWidgetItem& item) {
    return item.data(0, kReferenceRole).toString();
}

QString TfrExpressionEditor::Expression() const {
    return m_editor->toPlainText();
}

void TfrExpressionEditor::SetExpression(const QString& expression) {
    m_editor->setPlainText(expression);
    // With the cursor at the end, the first inserted reference is appended to the existing text
    // instead of landing before it.
    m_editor->moveCursor(QTextCursor::End);
}

void TfrExpressionEditor::Insert(const QString& text) {
    // The text goes in at the cursor and replaces a selection if there is one. Focus returns to
    // the editor so that typing can go on from there.
    m_editor->insertPlainText(text);
    m_editor->setFocus();
}

// Runs the dialog modally. The caller's expression is overwritten after OK alone; on cancel it
// keeps its value and the result is false.
bool frEditExpression(QWidget* parent, const TfrDataOwner* owner, const TfrVariables* variables,
                      QString& expression) {
    TfrExpressionEditor editor(owner, variables, parent);
    editor.SetExpression(expression);
    if (editor.exec() != QDialog::Accepted) return false;
    expression = editor.Expression();
    return true;
}
