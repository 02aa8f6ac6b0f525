/*
 * Shows the report's variables and the available data as a two-column tree and turns edits of that
 * tree into changes of the report. Refresh rebuilds the tree from the flat variable list and the
 * data owner, tagging items with a kind and a name; the commands read those tags back to find the
 * variable by name. Adding and deleting change the list first, then call Refresh, then tell the
 * designer. m_filling is set while code here fills or corrects the tree, so that Renamed ignores
 * those writes.
 */
#include "DesignDictionary.h"

#include "DesignPropertyPane.h"

#include "reports/ReportDataSets.h"
#include "reports/ReportDesigner.h"
#include "reports/ReportExpressionEditor.h"

#include <dataset/DataSet.h>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Item data: the item's kind and, for variables, their name; for fields, their reference.
constexpr int kKindRole = Qt::UserRole + 1;
// Kept apart from the shown text, which differs for categories (no leading blank) and fields (no
// dataset name), and which an edit has already overwritten by the time Renamed needs the old name.
constexpr int kNameRole = Qt::UserRole + 2;
// ikHeading is 0, which is also what toInt() gives for an item without a kind, so an untagged item
// passes for a heading and cannot be renamed, deleted or used.
enum ItemKind : int { ikHeading, ikCategory, ikVariable, ikDataSet, ikField };

QTreeWidgetItem* AddItem(QTreeWidgetItem* parent, ItemKind kind, const QString& text, const QString& name) {
    auto* item = new QTreeWidgetItem(parent, {text});
    item->setData(0, kKindRole, int(kind));
    item->setData(0, kNameRole, name);
    return item;
}

// A name not yet in the dictionary: base followed by the first free number.
QString NewVariableName(const TfrVariables& variables, const QString& base) {
    // Takes the lowest free number, gaps included: with Variable1 and Variable3 present the result
    // is Variable2.
    for (int n = 1;; ++n)
        if (const QString name = base + QString::number(n); !variables.Contains(name)) return name;
}

} // namespace

TfrDesignDictionary::TfrDesignDictionary(TfrDesigner& designer, QWidget* parent)
    : QWidget(parent), m_designer(designer), m_tree(new QTreeWidget(this)) {
    setObjectName(QStringLiteral("Dictionary"));
    m_tree->setObjectName(QStringLiteral("tvDictionary"));
    m_tree->setColumnCount(2);
    m_tree->setHeaderLabels({QStringLiteral("Имя"), QStringLiteral("Значение")});
    m_tree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    auto* addVariable = new QPushButton(QStringLiteral("Переменная"), this);
    addVariable->setObjectName(QStringLiteral("btnAddVariable"));
    auto* addCategory = new QPushButton(QStringLiteral("Категория"), this);
    addCategory->setObjectName(QStringLiteral("btnAddCategory"));
    auto* remove = new QPushButton(QStringLiteral("Удалить"), this);
    remove->setObjectName(QStringLiteral("btnDeleteVariable"));
    connect(addVariable, &QPushButton::clicked, this, &TfrDesignDictionary::AddVariable);
    connect(addCategory, &QPushButton::clicked, this, &TfrDesignDictionary::AddCategory);
    connect(remove, &QPushButton::clicked, this, &TfrDesignDictionary::DeleteVariable);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(addVariable);
    buttons->addWidget(addCategory);
    buttons->addWidget(remove);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(QStringLiteral("Словарь:"), this));
    layout->addWidget(m_tree, 1);
    layout->addLayout(buttons);
    connect(m_tree, &QTreeWidget::itemChanged, this, &TfrDesignDictionary::Renamed);
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) { UseItem(item); });
}

// Clearing the tree deletes its items, so item pointers taken before a call are dead after it and
// the current item is lost; the add commands therefore select their new item again.
void TfrDesignDictionary::Refresh() {
    m_filling = true;
    m_tree->clear();
    const TfrVariables& variables = m_designer.Report().Variables();
    m_variables = new QTreeWidgetItem(m_tree, {QStringLiteral("Переменные")});
    m_variables->setData(0, kKindRole, int(ikHeading));
    // The list is flat: a category entry opens a group that runs to the next category. Variables
    // ahead of the first category hang directly under the heading.
    QTreeWidgetItem* category = m_variables;
    for (int i = 0; i < variables.Count(); ++i) {
        const QString& name = variables.Name(i);
        if (variables.IsCategory(i)) {
            category = AddItem(m_variables, ikCategory, name.trimmed(), name);
            continue;
        }
        QTreeWidgetItem* item = AddItem(category, ikVariable, name, name);
        item->setText(1, frPropertyText(variables.Value(i)));
        item->setFlags(item->flags() | Qt::ItemIsEditable);
    }
    m_data = new QTreeWidgetItem(m_tree, {QStringLiteral("Данные")});
    m_data->setData(0, kKindRole, int(ikHeading));
    if (const TfrDataOwner* owner = m_designer.DataOwner()) {
        // A source without a dataset still gets its row, with no fields under it. Field items show
        // the bare field name but carry the full reference, which Find matches and UseItem
        // inserts.
        auto addDataSet = [this](const QString& name, const TDataSet* dataSet) {
            QTreeWidgetItem* item = AddItem(m_data, ikDataSet, name, name);
            if (dataSet)
                for (const QString& field : frFieldNames(*dataSet))
                    AddItem(item, ikField, field, frFieldReference(name, field));
        };
        for (const TfrDBDataSet* source : owner->Sources())
            addDataSet(source->Name(), source->DataSet());
        for (const TDataSet* dataSet : owner->DataSets())
            addDataSet(dataSet->Name(), dataSet);
    }
    m_tree->expandAll();
    m_filling = false;
}

// Walks the tree from top to bottom ignoring case, and the first match wins, so a variable comes
// before a dataset of the same name.
QTreeWidgetItem* TfrDesignDictionary::Find(const QString& name) const {
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        const int kind = (*it)->data(0, kKindRole).toInt();
        if (kind == ikHeading) continue;
        const QString key = kind == ikCategory ? (*it)->text(0) : (*it)->data(0, kNameRole).toString();
        if (key.compare(name, Qt::CaseInsensitive) == 0) return *it;
    }
    return nullptr;
}

void TfrDesignDictionary::AddVariable() {
    TfrVariables& variables = m_designer.Report().Variables();
    // After the chosen variable, or at the end of the chosen category, or at the end.
    int at = variables.Count();
    if (QTreeWidgetItem* current = m_tree->currentItem()) {
        const int kind = current->data(0, kKindRole).toInt();
        const int index = variables.IndexOf(current->data(0, kNameRole).toString());
        if (kind == ikVariable && index >= 0) {
            at = index + 1;
        } else if (kind == ikCategory && index >= 0) {
            at = index + 1;
            // With the list " A", x, y, " B", z and " A" chosen, at starts at 1 and stops at 3, so
            // the new variable lands after y and before " B".
            while (at < variables.Count() && !variables.IsCategory(at))
                ++at;
        }
    }
    const QString name = NewVariableName(variables, QStringLiteral("Variable"));
    variables.Insert(at, name, Variant(QString()));
    Refresh();
    m_tree->setCurrentItem(Find(name));
    m_designer.DesignChanged();
}

void TfrDesignDictionary::AddCategory() {
    TfrVariables& variables = m_designer.Report().Variables();
    // Categories are stored with a leading blank. The blank is part of the base, so the number is
    // checked against stored category names; Find below wants the name without it.
    const QString name = QLatin1Char(' ') + NewVariableName(variables, QStringLiteral(" Category")).trimmed();
    variables.Insert(variables.Count(), name, Variant::Null());
    Refresh();
    m_tree->setCurrentItem(Find(name.trimmed()));
    m_designer.DesignChanged();
}

void TfrDesignDictionary::DeleteVariable() {
    QTreeWidgetItem* current = m_tree->currentItem();
    if (!current) return;
    const int kind = current->data(0, kKindRole).toInt();
    if (kind != ikVariable && kind != ikCategory) return;
    TfrVariables& variables = m_designer.Report().Variables();
    // Only this one index goes to Delete, for a category too. Refresh then groups by order again,
    // so variables still listed after a removed category show under the one before it.
    const int index = variables.IndexOf(current->data(0, kNameRole).toString());
    if (index < 0) return;
    variables.Delete(index);
    Refresh();
    m_designer.DesignChanged();
}

void TfrDesignDictionary::Renamed(QTreeWidgetItem* item, int column) {
    if (m_filling || item->data(0, kKindRole).toInt() != ikVariable) return;
    TfrVariables& variables = m_designer.Report().Variables();
    const QString oldName = item->data(0, kNameRole).toString();
    const int index = variables.IndexOf(oldName);
    if (index < 0) return;
    if (column == 1) {
        variables.SetValue(index, Variant(item->text(1)));
    } else {
        const QString newName = item->text(0).trimmed();
        // An empty name, a category name or the name of another variable is refused and the old
        // name put back in the cell. A change of case alone, total to Total, skips the Contains
        // test.
        if (newName.isEmpty() || TfrVariables::IsCategoryName(newName) ||
            (newName.compare(oldName, Qt::CaseInsensitive) != 0 && variables.Contains(newName))) {
            m_filling = true;
            item->setText(0, oldName);
            m_filling = false;
            return;
        }
        // A rename is a delete and an insert at the same index, which keeps the variable's place
        // and so its category. The value must be read before the delete.
        const Variant value = variables.Value(index);
        variables.Delete(index);
        variables.Insert(index, newName, value);
        m_filling = true;
        // The next edit looks the variable up by this name. Changing a role emits itemChanged as
        // well, hence the flag around it.
        item->setData(0, kNameRole, newName);
        m_filling = false;
    }
    m_designer.DesignChanged();
}

void TfrDesignDictionary::UseItem(QTreeWidgetItem* item) {
    if (!item) return;
    const int kind = item->data(0, kKindRole).toInt();
    if (kind != ikVariable && kind != ikField) return;
    auto* memo = dynamic_cast<TfrMemoView*>(m_designer.SelectedObject());
    if (!memo) return;
    memo->Text += frBracketed(item->data(0, kNameRole).toString());
    m_designer.DesignChanged();
}
