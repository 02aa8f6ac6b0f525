#include "DesignPropertyPane.h"

#include "reports/ReportDataSets.h"
#include "reports/ReportDesigner.h"
#include "reports/ReportErrors.h"
#include "reports/ReportLayout.h"

#include <dataset/DataSet.h>

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kChoicesRole = Qt::UserRole + 1;
constexpr int kMinCopies = 1;
constexpr int kMaxCopies = 999;

// Choice rows edit in a drop-down list of their choices.
class ChoiceDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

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
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        if (auto* box = qobject_cast<QComboBox*>(editor))
            model->setData(index, box->currentText());
        else
            QStyledItemDelegate::setModelData(editor, model, index);
    }
};

TfrPropertyDef Property(const QString& name, TfrPropertyKind kind = TfrPropertyKind::pkText,
                        const QString& choices = QString()) {
    TfrPropertyDef property;
    property.Name = name;
    property.Kind = kind;
    property.Choices = choices;
    return property;
}

bool Is(const QString& name, const char* expected) {
    return name.compare(QLatin1String(expected), Qt::CaseInsensitive) == 0;
}

double Number(const Variant& value, double low, double high, const QString& what) {
    bool ok = false;
    const double number =
        value.ToString().trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    if (!ok) throw EReportError(QStringLiteral("Значение \"%1\" не число").arg(value.ToString()));
    if (number < low || number > high)
        throw EReportError(
            QStringLiteral("%1: значение %2 вне пределов %3..%4").arg(what).arg(number).arg(low).arg(high));
    return number;
}

bool Flag(const Variant& value) {
    const QString text = value.ToString().trimmed();
    if (Is(text, "True")) return true;
    if (Is(text, "False")) return false;
    throw EReportError(QStringLiteral("Значение \"%1\" не логическое").arg(text));
}

// The names a data band may walk: the data sources, then the datasets.
QString DataChoices(const TfrDataOwner* owner) {
    QString choices = QStringLiteral(";");
    if (!owner) return choices;
    for (const TfrDBDataSet* source : owner->Sources())
        choices += source->Name() + QLatin1Char(';');
    for (const TDataSet* dataSet : owner->DataSets())
        choices += dataSet->Name() + QLatin1Char(';');
    return choices;
}

} // namespace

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
    m_table->setItemDelegateForColumn(1, new ChoiceDelegate(m_table));
    m_error->setObjectName(QStringLiteral("lblError"));
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("color: #B00000"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(QStringLiteral("Свойства:"), this));
    layout->addWidget(m_table, 1);
    layout->addWidget(m_error);
    connect(m_table, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (!m_filling && item->column() == 1) Apply(item->row());
    });
}

TfrDesignPropertyPane::Target TfrDesignPropertyPane::MakeTarget() {
    Target target;
    TfrReport& report = m_designer.Report();
    if (TfrView* object = m_designer.SelectedObject()) {
        object->DefineProperties(target.properties);
        target.get = [object](const QString& name) { return object->GetPropValue(name); };
        target.set = [object, &report](const QString& name, const Variant& value) {
            if (Is(name, "Name")) {
                const QString text = value.ToString().trimmed();
                if (text.isEmpty()) throw EReportError(QStringLiteral("Имя объекта не может быть пустым"));
                if (const TfrView* other = report.FindObject(text); other && other != object)
                    throw EReportError(QStringLiteral("Объект с именем \"%1\" уже есть").arg(text));
                object->Name = text;
                return;
            }
            // Objects check a value before they take it (a refused one leaves them as they were);
            // a copy to try it on would link the datasets of controls twice.
            object->SetPropValue(name, value);
        };
        for (TfrPropertyDef& property : target.properties) {
            if (Is(property.Name, "Picture") && !property.Editor) {
                property.Editor = [this, object] { m_designer.LoadPicture(*object); };
            } else if (Is(property.Name, "Text") && !property.Editor) {
                property.Editor = [this, object] { m_designer.EditMemoText(*object); };
            } else if (Is(property.Name, "Tag") && object->IsVisual()) {
                property.Kind = TfrPropertyKind::pkEditor;
                property.Editor = [this] { m_designer.Action(QStringLiteral("actDrillDown"))->trigger(); };
            }
        }
        return target;
    }
    if (TfrBand* band = m_designer.SelectedBand()) {
        target.properties.push_back(Property(QStringLiteral("Name")));
        target.properties.push_back(Property(QStringLiteral("Height")));
        if (band->IsData())
            target.properties.push_back(Property(QStringLiteral("DataSet"), TfrPropertyKind::pkChoice,
                                                 DataChoices(report.DataOwner())));
        if (band->Type == TfrBandType::btGroupHeader) {
            TfrPropertyDef condition = Property(QStringLiteral("Condition"), TfrPropertyKind::pkEditor);
            condition.Editor = [this, band] {
                QString expression = band->Condition;
                if (m_designer.OnEditExpression && m_designer.OnEditExpression(expression)) {
                    band->Condition = expression.trimmed();
                    m_designer.DesignChanged();
                }
            };
            target.properties.push_back(condition);
        }
        target.properties.push_back(
            Property(QStringLiteral("Stretched"), TfrPropertyKind::pkChoice, QStringLiteral("False;True;")));
        target.properties.push_back(
            Property(QStringLiteral("NewPage"), TfrPropertyKind::pkChoice, QStringLiteral("False;True;")));
        target.get = [band](const QString& name) -> Variant {
            if (Is(name, "Name")) return Variant(band->Name);
            if (Is(name, "Height")) return Variant(band->Height);
            if (Is(name, "DataSet")) return Variant(band->DataSet);
            if (Is(name, "Condition")) return Variant(band->Condition);
            if (Is(name, "Stretched")) return Variant(band->Stretched);
            if (Is(name, "NewPage")) return Variant(band->NewPage);
            return Variant::Null();
        };
        target.set = [band, &report](const QString& name, const Variant& value) {
            if (Is(name, "Name")) {
                const QString text = value.ToString().trimmed();
                if (text.isEmpty()) throw EReportError(QStringLiteral("Имя полосы не может быть пустым"));
                for (int p = 0; p < report.PageCount(); ++p)
                    if (const TfrBand* other = report.Page(p).FindBand(text); other && other != band)
                        throw EReportError(QStringLiteral("Полоса с именем \"%1\" уже есть").arg(text));
                band->Name = text;
            } else if (Is(name, "Height")) {
                band->Height = Number(value, 0, reports::kMaxLayoutMm, name);
            } else if (Is(name, "DataSet")) {
                band->DataSet = value.ToString().trimmed();
            } else if (Is(name, "Condition")) {
                band->Condition = value.ToString().trimmed();
            } else if (Is(name, "Stretched")) {
                band->Stretched = Flag(value);
            } else if (Is(name, "NewPage")) {
                band->NewPage = Flag(value);
            }
        };
        return target;
    }
    const int pageIndex = m_designer.Selection().Page;
    if (pageIndex < 0 || pageIndex >= report.PageCount()) return target;
    TfrPage* page = &report.Page(pageIndex);
    for (const char* name : {"Name", "Width", "Height", "LeftMargin", "TopMargin", "RightMargin",
                             "BottomMargin", "ReportTitle", "Copies"})
        target.properties.push_back(Property(QString::fromLatin1(name)));
    target.get = [page, &report](const QString& name) -> Variant {
        if (Is(name, "Name")) return Variant(page->Name);
        if (Is(name, "Width")) return Variant(page->Width);
        if (Is(name, "Height")) return Variant(page->Height);
        if (Is(name, "LeftMargin")) return Variant(page->Margins.left());
        if (Is(name, "TopMargin")) return Variant(page->Margins.top());
        if (Is(name, "RightMargin")) return Variant(page->Margins.right());
        if (Is(name, "BottomMargin")) return Variant(page->Margins.bottom());
        if (Is(name, "ReportTitle")) return Variant(report.Title);
        if (Is(name, "Copies")) return Variant(report.DefaultCopies);
        return Variant::Null();
    };
    target.set = [page, &report](const QString& name, const Variant& value) {
        const double mm = reports::kMaxLayoutMm;
        if (Is(name, "Name"))
            page->Name = value.ToString().trimmed();
        else if (Is(name, "Width"))
            page->Width = Number(value, 1, mm, name);
        else if (Is(name, "Height"))
            page->Height = Number(value, 1, mm, name);
        else if (Is(name, "LeftMargin"))
            page->Margins.setLeft(Number(value, 0, page->Width / 2, name));
        else if (Is(name, "TopMargin"))
            page->Margins.setTop(Number(value, 0, page->Height / 2, name));
        else if (Is(name, "RightMargin"))
            page->Margins.setRight(Number(value, 0, page->Width / 2, name));
        else if (Is(name, "BottomMargin"))
            page->Margins.setBottom(Number(value, 0, page->Height / 2, name));
        else if (Is(name, "ReportTitle"))
            report.Title = value.ToString();
        else if (Is(name, "Copies"))
            report.DefaultCopies = int(Number(value, kMinCopies, kMaxCopies, name));
    };
    return target;
}

void TfrDesignPropertyPane::Inspect() {
    m_target = MakeTarget();
    m_error->clear();
    m_filling = true;
    m_table->setRowCount(0);
    m_table->setRowCount(int(m_target.properties.size()));
    for (int row = 0; row < int(m_target.properties.size()); ++row) {
        const TfrPropertyDef& property = m_target.properties[std::size_t(row)];
        auto* name = new QTableWidgetItem(property.Name);
        name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        m_table->setItem(row, 0, name);
        auto* value = new QTableWidgetItem;
        if (property.Kind == TfrPropertyKind::pkChoice)
            value->setData(kChoicesRole, property.Choices.split(QLatin1Char(';'), Qt::KeepEmptyParts)
                                             .mid(0, property.Choices.count(QLatin1Char(';'))));
        m_table->setItem(row, 1, value);
        if (property.Kind == TfrPropertyKind::pkEditor && property.Editor) {
            auto* button = new QToolButton(m_table);
            button->setObjectName(QStringLiteral("btn") + property.Name);
            button->setText(QStringLiteral("..."));
            const QString propertyName = property.Name;
            connect(button, &QToolButton::clicked, this, [this, propertyName] { RunEditor(propertyName); });
            m_table->setCellWidget(row, 2, button);
        }
    }
    m_filling = false;
    ShowValues();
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
        if (Is(m_target.properties[std::size_t(row)].Name, name.toLatin1().constData())) return row;
    return -1;
}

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
    m_table->item(row, 1)->setText(text);
    return m_error->text().isEmpty();
}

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
    if (text == frPropertyText(m_target.get(name))) {
        m_error->clear();
        return;
    }
    try {
        m_target.set(name, Variant(text));
        m_error->clear();
        m_designer.DesignChanged();
    } catch (const Exception& error) {
        m_error->setText(error.Message());
        ShowValues();
    }
}
