/*
 * Shows the conditions of a TFilterBuilder as a table, one row of editors for each condition and a
 * last row that adds a new one when clicked. The builder holds the data. An edit goes through
 * UpdateItem to SetItem, while adding, deleting and clearing call the builder directly. The
 * builder answers through OnChange, which rebuilds the table with Reload unless m_updating says
 * that the change came from an editor in it. Editors know their condition by row number, so rows
 * and items must stay in the same order.
 */
#include "widgets/FilterBox.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

TFilterBox::TFilterBox(QWidget* parent) : QWidget(parent), m_table(new QTableWidget(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_table);
    m_table->setColumnCount(FilterBoxColumnCount);
    m_table->setHorizontalHeaderLabels({QString(), QStringLiteral("Поле"), QStringLiteral("Условие"),
                                        QStringLiteral("Значение"), QStringLiteral("по"),
                                        QStringLiteral("Без учета регистра")});
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->installEventFilter(this);
    connect(m_table, &QTableWidget::cellClicked, this, &TFilterBox::CellClicked);
    Reload();
}

// The builder's OnChange captures this box, so it must be cleared before the box goes. This
// touches the builder, which must therefore outlive the box or be detached first with
// SetBuilder(nullptr).
TFilterBox::~TFilterBox() {
    if (m_builder) m_builder->OnChange = nullptr;
}

// OnChange has room for one handler: attaching replaces whatever was set there, and detaching
// leaves it empty. With null the table shows just the prompt row.
void TFilterBox::SetBuilder(TFilterBuilder* builder) {
    if (m_builder) m_builder->OnChange = nullptr;
    m_builder = builder;
    if (m_builder)
        m_builder->OnChange = [this] {
            // A rebuild in the middle of an edit would throw away the editor the user is typing
            // in, and its focus with it.
            if (!m_updating) Reload();
        };
    Reload();
}

void TFilterBox::SetEmptyRowText(const QString& text) {
    m_emptyRowText = text;
    Reload();
}

void TFilterBox::Reload() {
    const int count = m_builder ? int(m_builder->Items().size()) : 0;
    m_table->clearSpans();
    // Going through zero rows drops the old cell editors, whose handlers hold row numbers that may
    // no longer fit.
    m_table->setRowCount(0);
    m_table->setRowCount(count + 1);
    for (int row = 0; row < count; ++row)
        FillRow(row);
    auto* prompt = new QTableWidgetItem(m_emptyRowText);
    // Enabled but not selectable or editable: the row still reports clicks, which CellClicked
    // needs.
    prompt->setFlags(Qt::ItemIsEnabled);
    prompt->setForeground(palette().color(QPalette::PlaceholderText));
    m_table->setItem(count, 0, prompt);
    m_table->setSpan(count, 0, 1, FilterBoxColumnCount);
    FitColumns();
}

// Makes each column as wide as the largest of its header, its possible choices and the editors now
// in it. Counting all choices, not just the chosen ones, keeps the columns steady while the user
// picks others. The sum goes to m_columnsWidth for sizeHint.
void TFilterBox::FitColumns() {
    const QHeaderView* header = m_table->horizontalHeader();
    // A drop-down list as wide as the widest of `choices`.
    const auto listWidth = [](const QStringList& choices) {
        // This box is never shown; it only lets the style work out the width, arrow and frame
        // included.
        QComboBox probe;
        probe.addItems(choices);
        return probe.sizeHint().width();
    };
    std::array<int, FilterBoxColumnCount> widths{};
    for (int c = 0; c < FilterBoxColumnCount; ++c)
        widths[std::size_t(c)] = header->sectionSizeHint(c);
    const auto widen = [&](int column, int width) {
        widths[std::size_t(column)] = std::max(widths[std::size_t(column)], width);
    };
    widen(fbcConnector, listWidth({QStringLiteral("и"), QStringLiteral("или")}));
    const int valueWidth = QLineEdit().sizeHint().width();
    widen(fbcValue, valueWidth);
    widen(fbcValue2, valueWidth);
    if (m_builder) {
        QStringList fields;
        for (const TFilterField& f : m_builder->Fields())
            if (f.Use) fields << f.DisplayLabel;
        widen(fbcField, listWidth(fields));
        QStringList comparisons;
        for (int number = 0; number < FilterTemplateCount; ++number)
            comparisons << m_builder->Template(number).Caption;
        widen(fbcTemplate, listWidth(comparisons));
    }
    // The last row is left out, as it holds the prompt and no editors.
    for (int row = 0; row + 1 < m_table->rowCount(); ++row)
        for (int c = 0; c < FilterBoxColumnCount; ++c)
            if (const QWidget* editor = m_table->cellWidget(row, c)) widen(c, editor->sizeHint().width());
    m_columnsWidth = 0;
    for (int c = 0; c < FilterBoxColumnCount; ++c) {
        m_table->setColumnWidth(c, widths[std::size_t(c)]);
        m_columnsWidth += widths[std::size_t(c)];
    }
    updateGeometry();
}

QSize TFilterBox::sizeHint() const {
    // Room for the vertical scroll bar is counted even when it is hidden, so its appearance does
    // not cover the last column. Column widths of 500 in all, a frame of 1 and a bar of 15 give
    // 517.
    const int width = m_columnsWidth + 2 * m_table->frameWidth() +
                      m_table->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_table);
    return {width, QWidget::sizeHint().height()};
}

// Creates the editors of one row. Their handlers capture the row number and not the item, because
// the item's address may change when the builder's list grows. The signals used for lists and
// texts, activated and textEdited, come from the user alone, so filling an editor from code does
// not write back to the builder.
void TFilterBox::FillRow(int row) {
    const TFilterCondition& item = m_builder->Items()[std::size_t(row)];

    auto* connector = new QComboBox;
    connector->addItems({QStringLiteral("и"), QStringLiteral("или")});
    connector->setCurrentIndex(item.Connector);
    connector->setVisible(row > 0);
    connect(connector, &QComboBox::activated, this, [this, row](int index) {
        UpdateItem(row, [index](TFilterCondition& c) { c.Connector = TFilterConnector(index); });
    });
    m_table->setCellWidget(row, fbcConnector, connector);

    auto* field = new QComboBox;
    // A field no longer offered is still listed if this condition uses it, so that an existing
    // condition keeps showing its field.
    for (const TFilterField& f : m_builder->Fields())
        if (f.Use || f.FieldName.compare(item.FieldName, Qt::CaseInsensitive) == 0)
            field->addItem(f.DisplayLabel, f.FieldName);
    // MatchFixedString ignores case, as FindField does. A field name that is not found gives -1,
    // and the list shows no choice.
    field->setCurrentIndex(field->findData(item.FieldName, Qt::UserRole, Qt::MatchFixedString));
    connect(field, &QComboBox::activated, this, [this, row, field](int index) {
        const QString name = field->itemData(index).toString();
        UpdateItem(row, [this, &name](TFilterCondition& c) {
            c.FieldName = name;
            if (const TFilterField* f = m_builder->FindField(name)) {
                const std::vector<int> offered = m_builder->TemplatesFor(*f);
                // The comparison survives a change of field if the new field offers it too. Going
                // from a text field with template 11 to a number field, which offers 0 to 8, sets
                // it to 0; template 7 would stay.
                if (std::find(offered.begin(), offered.end(), c.Template) == offered.end())
                    c.Template = offered.front();
            }
        });
        FillTemplates(row);
    });
    m_table->setCellWidget(row, fbcField, field);

    auto* value = new QLineEdit(item.Value);
    connect(value, &QLineEdit::textEdited, this, [this, row](const QString& text) {
        UpdateItem(row, [&text](TFilterCondition& c) { c.Value = text; });
    });
    // The action is made only along with the row, which is why SetValuePicker has to reload the
    // table.
    if (m_valuePicker) {
        QAction* pick = value->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView),
                                         QLineEdit::TrailingPosition);
        pick->setObjectName(QStringLiteral("actPickValue"));
        pick->setToolTip(QStringLiteral("Выбрать значение"));
        pick->setShortcut(Qt::Key_F4);
        pick->setShortcutContext(Qt::WidgetShortcut);
        connect(pick, &QAction::triggered, this, [this, row] { PickValue(row); });
    }
    m_table->setCellWidget(row, fbcValue, value);

    auto* value2 = new QLineEdit(item.Value2);
    connect(value2, &QLineEdit::textEdited, this, [this, row](const QString& text) {
        UpdateItem(row, [&text](TFilterCondition& c) { c.Value2 = text; });
    });
    m_table->setCellWidget(row, fbcValue2, value2);

    auto* ignoreCase = new QCheckBox;
    ignoreCase->setChecked(item.Options & cfoIgnoreCase);
    connect(ignoreCase, &QCheckBox::toggled, this, [this, row](bool on) {
        UpdateItem(row, [on](TFilterCondition& c) {
            c.Options = on ? (c.Options | cfoIgnoreCase) : (c.Options & ~cfoIgnoreCase);
        });
    });
    m_table->setCellWidget(row, fbcIgnoreCase, ignoreCase);

    // The comparison comes last because FillTemplates also reaches for the value, second value and
    // case editors in the table, and does not check that they exist.
    auto* comparison = new QComboBox;
    connect(comparison, &QComboBox::activated, this, [this, row, comparison](int index) {
        const int number = comparison->itemData(index).toInt();
        UpdateItem(row, [number](TFilterCondition& c) { c.Template = number; });
        FillTemplates(row);
    });
    m_table->setCellWidget(row, fbcTemplate, comparison);
    FillTemplates(row);
}

// The comparisons offered for the row's field, and the value editors the chosen one needs.
void TFilterBox::FillTemplates(int row) {
    const TFilterCondition& item = m_builder->Items()[std::size_t(row)];
    auto* comparison = qobject_cast<QComboBox*>(m_table->cellWidget(row, fbcTemplate));
    const QSignalBlocker block(comparison);
    comparison->clear();
    const TFilterField* field = m_builder->FindField(item.FieldName);
    // For a field the builder does not know, the condition's own comparison is the only choice.
    std::vector<int> offered = field ? m_builder->TemplatesFor(*field) : std::vector<int>{item.Template};
    // A comparison that does not suit the field, for example from a loaded state, is added at the
    // end so that findData below can select it.
    if (std::find(offered.begin(), offered.end(), item.Template) == offered.end())
        offered.push_back(item.Template);
    for (int number : offered)
        comparison->addItem(m_builder->Template(number).Caption, number);
    comparison->setCurrentIndex(comparison->findData(item.Template));
    const TFilterTemplate& t = m_builder->Template(item.Template);
    // Template 6 takes two values and enables both editors; template 7 takes none and disables
    // both. Disabled editors keep their contents, so the values return with a comparison that uses
    // them.
    m_table->cellWidget(row, fbcValue)->setEnabled(t.ValueCount >= 1);
    m_table->cellWidget(row, fbcValue2)->setEnabled(t.ValueCount >= 2);
    m_table->cellWidget(row, fbcIgnoreCase)->setEnabled(t.Kind == ftkText);
}

// Applies `change` to a copy and hands it to SetItem, so the builder can check it and tell its
// listener. A row out of range is ignored.
void TFilterBox::UpdateItem(int row, const std::function<void(TFilterCondition&)>& change) {
    if (!m_builder || row < 0 || row >= int(m_builder->Items().size())) return;
    TFilterCondition item = m_builder->Items()[std::size_t(row)];
    change(item);
    // Clears the flag also when SetItem throws; otherwise later changes in the builder would no
    // longer reach the table.
    struct Updating {
        bool& flag;
        explicit Updating(bool& f) : flag(f) { flag = true; }
        ~Updating() { flag = false; }
    } updating(m_updating);
    m_builder->SetItem(row, item);
}

void TFilterBox::AddCondition() {
    if (!m_builder) return;
    m_builder->AddItem();
    // AddItem has already called OnChange, and Reload has built the new row by now, so its editor
    // can take the focus.
    const int row = int(m_builder->Items().size()) - 1;
    m_table->setCurrentCell(row, fbcField);
    if (QWidget* editor = m_table->cellWidget(row, fbcField)) editor->setFocus();
}

void TFilterBox::RemoveCondition(int index) {
    if (m_builder) m_builder->DeleteItem(index);
}

void TFilterBox::ClearConditions() {
    if (m_builder) m_builder->ClearItems();
}

void TFilterBox::SetValuePicker(TValuePicker picker) {
    m_valuePicker = std::move(picker);
    Reload();
}

void TFilterBox::PickValue(int index) {
    if (!m_builder || !m_valuePicker || index < 0 || index >= int(m_builder->Items().size())) return;
    TFilterCondition picked = m_builder->Items()[std::size_t(index)];
    // The picker works on a copy, and only Value is taken over from it below, whatever else it
    // changes.
    const bool handled = m_valuePicker(index, picked);
    // The picker may have run a window of its own: the rows may have changed meanwhile.
    if (index >= int(m_builder->Items().size())) return;
    auto* editor = qobject_cast<QLineEdit*>(m_table->cellWidget(index, fbcValue));
    if (!handled) {
        if (editor) editor->setFocus();
        return;
    }
    UpdateItem(index, [&picked](TFilterCondition& c) { c.Value = picked.Value; });
    // UpdateItem does not rebuild the table, so the editor is still there. setText does not emit
    // textEdited, so the value is not written a second time.
    if (editor) editor->setText(picked.Value);
}

void TFilterBox::CellClicked(int row, int) {
    // The prompt's row number equals the number of conditions: with three conditions in rows 0 to
    // 2, it is row 3.
    if (m_builder && row == int(m_builder->Items().size())) AddCondition();
}

bool TFilterBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_table && m_builder) {
        const int row = m_table->currentRow();
        // Keeps Delete and the menu away from the prompt row, which has no condition behind it.
        const bool onCondition = row >= 0 && row < int(m_builder->Items().size());
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete &&
            onCondition) {
            RemoveCondition(row);
            return true;
        }
        if (event->type() == QEvent::ContextMenu && onCondition) {
            QMenu menu;
            menu.addAction(QStringLiteral("Удалить условие"), this, [this, row] { RemoveCondition(row); });
            menu.exec(static_cast<QContextMenuEvent*>(event)->globalPos());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
