/*
 * Shows the properties of the selected object, band or page as table rows and writes edited values
 * back. Inspect builds a Target (property definitions with a getter and a setter), lays out one
 * row per definition, and ShowValues fills in the texts. A changed value cell emits itemChanged,
 * which leads to Apply, then the setter, then either the designer's change notice or the error
 * label. Table rows and m_target.properties share their index. The getter and setter may refer to
 * the selected object itself, so Inspect has to run again when the selection changes or that
 * object goes away.
 */
#include "DesignPropertyPane.h"

#include "DesignPropertyCaptions.h"

#include "reports/ReportDesigner.h"
#include "reports/ReportErrors.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr int kChoicesRole = Qt::UserRole + 1;

// Choice rows edit in a drop-down list of their choices.
class ChoiceDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The list in the item's data decides the editor: rows without choices get the standard one.
    // The box is editable, so a value outside the list can be typed, and it is up to the setter to
    // refuse it.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        const QStringList choices = index.data(kChoicesRole).toStringList();
        if (choices.isEmpty()) return QStyledItemDelegate::createEditor(parent, option, index);
        auto* box = new QComboBox(parent);
        box->setEditable(true);
        box->addItems(choices);
        return box;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        if (auto* box = qobject_cast<QComboBox*>(editor))
            box->setCurrentText(index.data().toString());
        else
            QStyledItemDelegate::setEditorData(editor, index);
    }
    // Writing to the model emits the table's itemChanged, so a choice reaches Apply by the same
    // way as typed text.
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        if (auto* box = qobject_cast<QComboBox*>(editor))
            model->setData(index, box->currentText());
        else
            QStyledItemDelegate::setModelData(editor, model, index);
    }
};

} // namespace

// Floating values are cut to 12 significant digits, which hides binary noise: 0.30000000000000004
// shows as 0.3. From 1e12 up the format turns to exponents ("1e+12"). Apply compares against this
// text, so a change here also changes what counts as an edit.
QString frPropertyText(const Variant& value) {
    if (value.IsNull() || value.IsEmpty()) return QString();
    if (value.VarType() == varDouble || value.VarType() == varSingle || value.VarType() == varCurrency)
        return QString::number(value.ToDouble(), 'g', 12);
    return value.ToString();
}

TfrDesignPropertyPane::TfrDesignPropertyPane(TfrDesigner& designer, QWidget* parent)
    : QWidget(parent), m_designer(designer), m_table(new QTableWidget(0, 3, this)),
      m_error(new QLabel(this)) {
    setObjectName(QStringLiteral("Inspector"));
    m_table->setObjectName(QStringLiteral("tblProperties"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("Свойство"), QStringLiteral("Значение"), QString()});
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_table->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Fixed);
    m_table->horizontalHeader()->resizeSection(2, 24);
    // The table does not take ownership of a delegate, so the delegate gets the table as its
    // parent to be deleted with it.
    m_table->setItemDelegateForColumn(1, new ChoiceDelegate(m_table));
    m_error->setObjectName(QStringLiteral("lblError"));
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("color: #B00000"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(QStringLiteral("Свойства:"), this));
    layout->addWidget(m_table, 1);
    layout->addWidget(m_error);
    // Filling the table emits itemChanged too; without the m_filling test each value shown would
    // be written back to the object.
    connect(m_table, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (!m_filling && item->column() == 1) Apply(item->row());
    });
}

// The most specific selection wins: object, then band, then page. With no valid page the Target is
// empty, without getter or setter, and the table ends up with no rows.
TfrDesignPropertyPane::Target TfrDesignPropertyPane::MakeTarget() {
    TfrReport& report = m_designer.Report();
    if (TfrView* object = m_designer.SelectedObject()) return ObjectTarget(*object);
    if (TfrBand* band = m_designer.SelectedBand()) {
        Target target = frInspect(frBandPropertyRows(), TfrSelectedBand{*band, report});
        AddExpressionEditors(target);
        return target;
    }
    const int pageIndex = m_designer.Selection().Page;
    if (pageIndex < 0 || pageIndex >= report.PageCount()) return {};
    return frInspect(frPagePropertyRows(), TfrSelectedPage{report.Page(pageIndex), report});
}

// The closures hold the object by reference and are usable only while it exists. Name is handled
// here instead of by the object, because uniqueness can be checked only against the whole report;
// a refused name throws before anything is assigned.
TfrDesignPropertyPane::Target TfrDesignPropertyPane::ObjectTarget(TfrView& object) {
    Target target;
    TfrReport& report = m_designer.Report();
    object.DefineProperties(target.properties);
    target.get = [&object](const QString& name) { return object.GetPropValue(name); };
    target.set = [&object, &report](const QString& name, const Variant& value) {
        if (frIsProperty(name, "Name")) {
            const QString text = value.ToString().trimmed();
            if (text.isEmpty()) throw EReportError(QStringLiteral("Имя объекта не может быть пустым"));
            // Finding the object itself is no clash, so its own name can be entered again.
            if (const TfrView* other = report.FindObject(text); other && other != &object)
                throw EReportError(QStringLiteral("Объект с именем \"%1\" уже есть").arg(text));
            object.Name = text;
            return;
        }
        // Objects check a value before they take it (a refused one leaves them as they were);
        // a copy to try it on would link the datasets of controls twice.
        object.SetPropValue(name, value);
    };
    // The rows changed here are the Target's own definitions. Picture and Text keep an editor they
    // already have, and their Kind is left alone, so a button appears only if it is pkEditor. Tag
    // of a visual object is made an editor row that triggers the drill-down action.
    for (TfrPropertyDef& property : target.properties) {
        if (frIsProperty(property.Name, "Picture") && !property.Editor) {
            property.Editor = [this, &object] { m_designer.LoadPicture(object); };
        } else if (frIsProperty(property.Name, "Text") && !property.Editor) {
            property.Editor = [this, &object] { m_designer.EditMemoText(object); };
        } else if (frIsProperty(property.Name, "Tag") && object.IsVisual()) {
            property.Kind = TfrPropertyKind::pkEditor;
            property.Editor = [this] { m_designer.Action(QStringLiteral("actDrillDown"))->trigger(); };
        }
    }
    return target;
}

// A band's editor rows hold expressions, edited in the designer's expression editor.
void TfrDesignPropertyPane::AddExpressionEditors(Target& target) {
    for (TfrPropertyDef& property : target.properties) {
        if (property.Kind != TfrPropertyKind::pkEditor) continue;
        // Getter, setter and name are captured by value, so the editor does not depend on
        // m_target, which Inspect replaces. They must be in the Target before this runs. Without
        // an OnEditExpression handler, or when it returns false, nothing is set.
        property.Editor = [this, get = target.get, set = target.set, name = property.Name] {
            QString expression = get(name).ToString();
            if (m_designer.OnEditExpression && m_designer.OnEditExpression(expression)) {
                set(name, Variant(expression));
                m_designer.DesignChanged();
            }
        };
    }
}

void TfrDesignPropertyPane::Inspect() {
    m_target = MakeTarget();
    m_error->clear();
    m_filling = true;
    // Going through zero rows removes the old cell widgets; otherwise a "..." button could stay on
    // a row whose new property has no editor.
    m_table->setRowCount(0);
    m_table->setRowCount(int(m_target.properties.size()));
    for (int row = 0; row < int(m_target.properties.size()); ++row) {
        const TfrPropertyDef& property = m_target.properties[std::size_t(row)];
        auto* name = new QTableWidgetItem(frPropertyCaption(property.Name));
        name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        m_table->setItem(row, 0, name);
        auto* value = new QTableWidgetItem;
        // Each choice ends with a semicolon, and what follows the last one is dropped: "a;b;"
        // splits into a, b and an empty part, and the two semicolons keep the first two.
        if (property.Kind == TfrPropertyKind::pkChoice)
            value->setData(kChoicesRole, property.Choices.split(QLatin1Char(';'), Qt::KeepEmptyParts)
                                             .mid(0, property.Choices.count(QLatin1Char(';'))));
        m_table->setItem(row, 1, value);
        if (property.Kind == TfrPropertyKind::pkEditor && property.Editor) {
            auto* button = new QToolButton(m_table);
            button->setObjectName(QStringLiteral("btn") + property.Name);
            button->setText(QStringLiteral("..."));
            // The button keeps the name rather than the row or a reference into m_target;
            // RunEditor looks the row up afresh on each click.
            const QString propertyName = property.Name;
            connect(button, &QToolButton::clicked, this, [this, propertyName] { RunEditor(propertyName); });
            m_table->setCellWidget(row, 2, button);
        }
    }
    m_filling = false;
    // ShowValues sets and clears m_filling itself, and the flag does not nest, so it is called
    // only after the rows are complete.
    ShowValues();
    KeepNamesAndValuesWhole();
}

void TfrDesignPropertyPane::KeepNamesAndValuesWhole() {
    // The names take what they need; the pane grows rather than squeeze the values beside them.
    constexpr int valueRoom = 100;
    QHeaderView* header = m_table->horizontalHeader();
    // QTableView makes sizeHintForColumn protected while its base class has it public, hence the
    // cast.
    const int names = std::max(static_cast<QAbstractItemView*>(m_table)->sizeHintForColumn(0), header->sectionSizeHint(0));
    const int values = std::max(header->sectionSizeHint(1), valueRoom);
    // Room for the scroll bar is counted even while it is hidden. Names of 180, values of 100, a
    // button column of 24, a frame of 1 and a bar of 16 give 180 + 100 + 24 + 2 + 16 = 322 pixels.
    m_table->setMinimumWidth(names + values + header->sectionSize(2) + 2 * m_table->frameWidth() +
                             m_table->verticalScrollBar()->sizeHint().width());
}

void TfrDesignPropertyPane::ShowValues() {
    m_filling = true;
    for (int row = 0; row < int(m_target.properties.size()); ++row) {
        QTableWidgetItem* item = m_table->item(row, 1);
        if (!item) continue;
        const TfrPropertyDef& property = m_target.properties[std::size_t(row)];
        const QString text = frPropertyText(m_target.get(property.Name));
        item->setText(text);
        // A text of several lines is edited in its own editor: a line editor would join them.
        const bool lines =
            property.Kind == TfrPropertyKind::pkEditor && property.Editor && text.contains(QLatin1Char('\n'));
        // Set both ways on each pass, so a row becomes editable again once its text is back to a
        // single line.
        item->setFlags(lines ? (item->flags() & ~Qt::ItemIsEditable) : (item->flags() | Qt::ItemIsEditable));
    }
    m_filling = false;
}

QStringList TfrDesignPropertyPane::PropertyNames() const {
    QStringList names;
    for (const TfrPropertyDef& property : m_target.properties)
        names << property.Name;
    return names;
}

int TfrDesignPropertyPane::RowOf(const QString& name) const {
    for (int row = 0; row < int(m_target.properties.size()); ++row)
        if (frIsProperty(m_target.properties[std::size_t(row)].Name, name.toLatin1().constData())) return row;
    return -1;
}

// Returns the text in the cell, formatted by frPropertyText, not the raw property value; empty
// when there is no such row.
QString TfrDesignPropertyPane::Value(const QString& name) const {
    const int row = RowOf(name);
    return row < 0 ? QString() : m_table->item(row, 1)->text();
}

bool TfrDesignPropertyPane::SetValue(const QString& name, const QString& text) {
    const int row = RowOf(name);
    if (row < 0) {
        m_error->setText(QStringLiteral("Нет свойства \"%1\"").arg(name));
        return false;
    }
    // A changed text emits itemChanged at once, so Apply has already run when the next line reads
    // its outcome from the error label.
    m_table->item(row, 1)->setText(text);
    return m_error->text().isEmpty();
}

// True means that the editor ran, not that a value changed.
bool TfrDesignPropertyPane::RunEditor(const QString& name) {
    const int row = RowOf(name);
    if (row < 0) return false;
    const TfrPropertyDef& property = m_target.properties[std::size_t(row)];
    if (property.Kind != TfrPropertyKind::pkEditor || !property.Editor) return false;
    const std::function<void()> editor = property.Editor; // the editor may inspect anew
    editor();
    return true;
}

QString TfrDesignPropertyPane::ErrorText() const {
    return m_error->text();
}

void TfrDesignPropertyPane::Apply(int row) {
    if (row < 0 || row >= int(m_target.properties.size()) || !m_target.set) return;
    const QString name = m_target.properties[std::size_t(row)].Name;
    const QString text = m_table->item(row, 1)->text();
    // An unchanged text is not written back: 0.333333333333333 shows with 12 digits, and leaving
    // the cell as it is must not store the shortened number. It still clears an earlier error.
    if (text == frPropertyText(m_target.get(name))) {
        m_error->clear();
        return;
    }
    try {
        // A setter that throws skips the two lines below, so a refused value is not announced as a
        // design change.
        m_target.set(name, Variant(text));
        m_error->clear();
        m_designer.DesignChanged();
    } catch (const Exception& error) {
        m_error->setText(error.Message());
        // Puts the property's present value back in the cell. This works under m_filling;
        // otherwise Apply would run again, find the text unchanged and clear the message just set.
        ShowValues();
    }
}
