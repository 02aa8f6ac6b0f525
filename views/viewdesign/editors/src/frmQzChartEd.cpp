/*
 * Edits a chart wrapper on three tabs: general settings, a grid of options and linked items.
 * Controls with a tag write to the wrapper as soon as they change, through Changed; the period and
 * the 1/0 boxes wait for DoCheckSaveWrapper, which also writes the line width and two of the
 * fields once more. DoDataSetChanged loads the controls with m_filling set, so that the signals
 * this raises are not taken for edits. ApplyStyleLayout fits captions, visible boxes and the stack
 * list to the chart style, both on loading and when the user picks another style.
 */
#include "viewdesign/frmQzChartEd.h"

#include "FieldLists.h"
#include "viewdesign/ColorEdit.h"
#include "viewdesign/LinkedItemsPage.h"

#include <clientkit/QzChartEx.h>
#include <variant/SysUtils.h>
#include <viewrun/UserRepClasses.h>

#include <QComboBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// Entry 0 hides the marks, and entry n stands for marks style n - 1, so the order must follow the
// style numbers. The entry at index 2, for example, is saved as style 1.
const QStringList cMarks{QStringLiteral("[нет]"),
                         QStringLiteral("Значение"),
                         QStringLiteral("Доля"),
                         QStringLiteral("Подпись"),
                         QStringLiteral("Подпись и Доля"),
                         QStringLiteral("Подпись и Значение"),
                         QStringLiteral("Категория"),
                         QStringLiteral("Процент от Всего"),
                         QStringLiteral("Подпись и Процент от Всего"),
                         QStringLiteral("Значение X"),
                         QStringLiteral("Значения XY")};
// The index is stored unchanged as MultiBar, so the order must match its values. The shorter
// cAreaStacks serves MultiArea in the same way.
const QStringList cBarStacks{QStringLiteral("[нет]"), QStringLiteral("Сторона"), QStringLiteral("Стопка"),
                             QStringLiteral("Стопка 100%"), QStringLiteral("Вся сторона")};
const QStringList cAreaStacks{QStringLiteral("[нет]"), QStringLiteral("Стопка"),
                              QStringLiteral("Стопка 100%")};
// The yes and no of the option boxes, as text. CheckText must give exactly these strings, or
// setCurrentText finds no entry to select.
const QStringList cCheckValues{QStringLiteral("1"), QStringLiteral("0")};

QString CheckText(bool value) {
    return value ? QStringLiteral("1") : QStringLiteral("0");
}
} // namespace

TfrmQzChartEd::TfrmQzChartEd(QWidget* owner, TCustomReportWrapper& wrapper, TQzReportNode& node,
                             TDataSet* dataSet)
    : TfrmBaseWrapperEd(owner, wrapper, node) {
    ChartWrapper();
    setWindowTitle(QStringLiteral("Диаграмма"));
    m_pages = new QTabWidget(pnlClientArea());
    auto* clientLayout = new QVBoxLayout(pnlClientArea());
    clientLayout->addWidget(m_pages);

    auto* general = new QWidget(m_pages);
    auto* form = new QFormLayout(general);
    // Hands the label back as well as the box, because ApplyStyleLayout has to hide or rename some
    // labels along with their boxes.
    const auto addBox = [&](const QString& caption, QLabel*& label) {
        auto* box = new QComboBox(general);
        label = new QLabel(caption, general);
        form->addRow(label, box);
        return box;
    };
    QLabel* styleLabel = nullptr;
    QLabel* labelsLabel = nullptr;
    QLabel* marksLabel = nullptr;
    m_style = addBox(QStringLiteral("Тип диаграммы:"), styleLabel);
    // The entry's index is the style number that Changed stores, so the captions must be in the
    // order of the styles.
    for (const QString& caption : cChartStyleCaptions)
        m_style->addItem(caption);
    m_x = addBox(QStringLiteral("Значения X:"), m_xLabel);
    m_y = addBox(QStringLiteral("Значения Y:"), m_yLabel);
    m_labels = addBox(QStringLiteral("Подписи:"), labelsLabel);
    m_style->setObjectName(QStringLiteral("cbStyle"));
    m_x->setObjectName(QStringLiteral("cbXValues"));
    m_y->setObjectName(QStringLiteral("cbYValues"));
    m_labels->setObjectName(QStringLiteral("cbLabels"));
    m_marks = addBox(QStringLiteral("Метки:"), marksLabel);
    m_marks->addItems(cMarks);
    m_series = addBox(QStringLiteral("Категории:"), m_seriesLabel);
    m_seriesIdent = addBox(QStringLiteral("Иден. категории:"), m_seriesIdentLabel);
    m_stack = addBox(QStringLiteral("Стек:"), m_stackLabel);
    m_color = new TColorEdit(general);
    form->addRow(QStringLiteral("Цвет фона:"), m_color);
    m_pages->addTab(general, QStringLiteral("Общие"));

    m_options = new QTreeWidget(m_pages);
    m_options->setColumnCount(2);
    m_options->setHeaderHidden(true);
    m_options->setRootIsDecorated(false);
    // These editors are made without a parent; setItemWidget in AddOptionRow passes them to the
    // tree, which owns them from then on.
    m_endValues = new QComboBox;
    m_colorValues = new QComboBox;
    m_period = new QLineEdit;
    m_lineWidth = new QLineEdit;
    m_legend = new QComboBox;
    m_toolbar = new QComboBox;
    m_view3D = new QComboBox;
    m_checkBoxes = new QComboBox;
    for (QComboBox* box : {m_legend, m_toolbar, m_view3D, m_checkBoxes})
        box->addItems(cCheckValues);
    AddOptionRow(QStringLiteral("Дата окончания задачи"), m_endValues);
    AddOptionRow(QStringLiteral("Цвет линий"), m_colorValues);
    AddOptionRow(QStringLiteral("Период диаграммы, дни"), m_period);
    AddOptionRow(QStringLiteral("Ширина"), m_lineWidth);
    AddOptionRow(QStringLiteral("Отображать легенду"), m_legend);
    AddOptionRow(QStringLiteral("Отображать панель инструментов"), m_toolbar);
    AddOptionRow(QStringLiteral("Объемное изображение"), m_view3D);
    AddOptionRow(QStringLiteral("Разрешить выбор категорий"), m_checkBoxes);
    m_pages->addTab(m_options, QStringLiteral("Опции"));

    m_links = new TLinkedItemsPage(m_pages, *ChartWrapper().LinkedItems(), node);
    m_pages->addTab(m_links, QStringLiteral("Сервис"));
    connect(m_pages, &QTabWidget::currentChanged, this, [this](int index) {
        if (m_pages->widget(index) == m_links) m_links->Refresh();
    });

    // The tags tie each control to its case in Changed and in Control, so a new tag has to be
    // added in all three places. A control without a tag must be read in DoCheckSaveWrapper
    // instead.
    const std::pair<QComboBox*, int> tagged[] = {
        {m_style, 1},  {m_x, 2},     {m_y, 3},          {m_labels, 4},       {m_marks, 5},
        {m_series, 6}, {m_stack, 7}, {m_endValues, 11}, {m_colorValues, 12}, {m_seriesIdent, 13}};
    for (const auto& [box, tag] : tagged) {
        box->setProperty("tag", tag);
        // The init capture is needed because a structured binding cannot be captured by its plain
        // name before C++20.
        connect(box, &QComboBox::currentIndexChanged, this, [this, tag = tag] { Changed(tag); });
    }
    m_color->setProperty("tag", 15);
    connect(m_color, &TColorEdit::ColorChanged, this, [this] { Changed(15); });
    m_lineWidth->setProperty("tag", 16);
    connect(m_lineWidth, &QLineEdit::textChanged, this, [this] { Changed(16); });
    m_pages->setCurrentIndex(0);
    // The handlers are connected by now, so this first load relies on m_filling to keep it from
    // writing back to the wrapper.
    SetDataSet(dataSet);
}

TQzChartWrapper& TfrmQzChartEd::ChartWrapper() const {
    return WrapperAs<TQzChartWrapper>();
}

void TfrmQzChartEd::AddOptionRow(const QString& caption, QWidget* editor) {
    auto* row = new QTreeWidgetItem(m_options, {caption});
    m_options->setItemWidget(row, 1, editor);
}

// The caption is the key to the row and must match exactly; an unknown one gives nullptr.
QWidget* TfrmQzChartEd::OptionRow(const QString& caption) const {
    const auto rows = m_options->findItems(caption, Qt::MatchExactly);
    return rows.isEmpty() ? nullptr : m_options->itemWidget(rows.first(), 1);
}

QWidget* TfrmQzChartEd::Control(int tag) const {
    switch (tag) {
    case 1:
        return m_style;
    case 2:
        return m_x;
    case 3:
        return m_y;
    case 4:
        return m_labels;
    case 5:
        return m_marks;
    case 6:
        return m_series;
    case 7:
        return m_stack;
    case 11:
        return m_endValues;
    case 12:
        return m_colorValues;
    case 13:
        return m_seriesIdent;
    case 15:
        return m_color;
    case 16:
        return m_lineWidth;
    default:
        return nullptr;
    }
}

void TfrmQzChartEd::DoDataSetChanged() {
    TQzChartWrapper& wrapper = ChartWrapper();
    const TQzChartWrapperDataFields& fields = *wrapper.DataFields();
    const QStringList names = DesignFieldList(DataSet());
    // FillFieldBox blocks its box's signals, but setting the marks, the style and the line width
    // below does send them. Changed returns at once while this flag is set.
    m_filling = true;
    FillFieldBox(m_x, names, fields.GetSourceProp(TQzChartWrapperDataFields::XValues));
    FillFieldBox(m_y, names, fields.GetSourceProp(TQzChartWrapperDataFields::YValues));
    FillFieldBox(m_labels, names, fields.GetSourceProp(TQzChartWrapperDataFields::Labels));
    FillFieldBox(m_series, names, fields.GetSourceProp(TQzChartWrapperDataFields::Series));
    FillFieldBox(m_seriesIdent, names, fields.GetSourceProp(TQzChartWrapperDataFields::SeriesIdent));
    FillFieldBox(m_endValues, names, fields.GetSourceProp(TQzChartWrapperDataFields::EndValues));
    FillFieldBox(m_colorValues, names, fields.GetSourceProp(TQzChartWrapperDataFields::ColorValues));
    m_period->setText(QString::number(wrapper.GanttPeriod()));
    // The reverse of case 5 in Changed: visible marks of style 2 select entry 3, and hidden marks
    // select entry 0 whatever their style.
    m_marks->setCurrentIndex(wrapper.Marks()->Visible() ? wrapper.Marks()->Style() + 1 : 0);
    m_style->setCurrentIndex(wrapper.Style());
    // Called directly, since the style box's own signal is ignored during filling. It reads the
    // style from the wrapper, not from the box.
    ApplyStyleLayout();
    m_color->SetColor(wrapper.Color());
    m_lineWidth->setText(QString::number(wrapper.LineWidth()));
    m_legend->setCurrentText(CheckText(wrapper.Legend()->Visible()));
    m_toolbar->setCurrentText(CheckText(wrapper.ViewToolbar()));
    m_view3D->setCurrentText(CheckText(wrapper.View3D()));
    m_checkBoxes->setCurrentText(CheckText(wrapper.Legend()->CheckBoxes()));
    m_filling = false;
}

void TfrmQzChartEd::ApplyStyleLayout() {
    TQzChartWrapper& wrapper = ChartWrapper();
    const int style = wrapper.Style();
    // A pie hides the Y box as well as the series and stack boxes. A Gantt chart keeps Y and hides
    // only the latter group.
    const bool yShown = style != styPie;
    const bool seriesShown = yShown && style != styGantt;
    m_yLabel->setVisible(yShown);
    m_y->setVisible(yShown);
    for (QWidget* widget : std::initializer_list<QWidget*>{m_seriesLabel, m_series, m_seriesIdentLabel,
                                                           m_seriesIdent, m_stackLabel, m_stack}) {
        widget->setVisible(seriesShown);
    }
    TQzChartWrapperDataFields& fields = *wrapper.DataFields();
    if (style == styPie) {
        m_xLabel->setText(QStringLiteral("Значения:"));
        // A pie has a single value field, picked in the X box and stored as both X and Y. This
        // writes to the wrapper even during a load; case 2 in Changed keeps the pair equal
        // afterwards.
        fields.SetSourceProp(TQzChartWrapperDataFields::YValues,
                             fields.GetSourceProp(TQzChartWrapperDataFields::XValues));
    } else {
        m_xLabel->setText(style == styGantt ? QStringLiteral("Начало:") : QStringLiteral("Значения X:"));
    }
    // The old value is restored, not simply reset: called from DoDataSetChanged, the flag must
    // still be set on return, while after a user's change of style it goes back to false.
    const bool filling = m_filling;
    m_filling = true;
    // The list depends on the style, so it is rebuilt and the index taken from the wrapper value
    // that belongs to that style. Styles other than bar, horizontal bar and area leave it empty.
    m_stack->clear();
    if (style == styBar || style == styHorBar) {
        m_stack->addItems(cBarStacks);
        m_stack->setCurrentIndex(wrapper.MultiBar());
    } else if (style == styArea) {
        m_stack->addItems(cAreaStacks);
        m_stack->setCurrentIndex(wrapper.MultiArea());
    }
    m_filling = filling;
}

void TfrmQzChartEd::Changed(int tag) {
    if (m_filling) return;
    TQzChartWrapper& wrapper = ChartWrapper();
    TQzChartWrapperDataFields& fields = *wrapper.DataFields();
    // Stores the field's name, not its index, so picking the blank first entry clears the source.
    const auto set = [&](TQzChartWrapperDataFields::TIndex index, const QComboBox* box) {
        fields.SetSourceProp(index, box->currentText());
    };
    switch (tag) {
    case 1:
        // The style has to be stored before the layout call, which reads it back from the wrapper.
        wrapper.SetStyle(m_style->currentIndex());
        ApplyStyleLayout();
        break;
    case 2:
        set(TQzChartWrapperDataFields::XValues, m_x);
        if (wrapper.Style() == styPie) set(TQzChartWrapperDataFields::YValues, m_x);
        break;
    case 3:
        set(TQzChartWrapperDataFields::YValues, m_y);
        break;
    case 4:
        set(TQzChartWrapperDataFields::Labels, m_labels);
        break;
    case 5:
        // Choosing entry 0 only switches the marks off and leaves their style as it was. Any other
        // entry is shifted down by one, so entry 3 sets style 2.
        if (m_marks->currentIndex() <= 0) {
            wrapper.Marks()->SetVisible(false);
        } else {
            wrapper.Marks()->SetVisible(true);
            wrapper.Marks()->SetStyle(m_marks->currentIndex() - 1);
        }
        break;
    case 6:
        set(TQzChartWrapperDataFields::Series, m_series);
        break;
    case 7:
        // An empty stack box has index -1, which must not be stored as a stacking mode.
        if (m_stack->currentIndex() < 0) break;
        if (wrapper.Style() == styBar || wrapper.Style() == styHorBar)
            wrapper.SetMultiBar(m_stack->currentIndex());
        else if (wrapper.Style() == styArea)
            wrapper.SetMultiArea(m_stack->currentIndex());
        break;
    case 11:
        set(TQzChartWrapperDataFields::EndValues, m_endValues);
        break;
    case 12:
        set(TQzChartWrapperDataFields::ColorValues, m_colorValues);
        break;
    case 13:
        set(TQzChartWrapperDataFields::SeriesIdent, m_seriesIdent);
        break;
    case 15:
        wrapper.SetColor(m_color->Color());
        break;
    case 16: {
        // Written for good when the user finishes, where a wrong text is an error.
        int width = 0;
        // Half-typed text, such as an empty line, does not convert and is passed over; the wrapper
        // keeps the last width that did.
        if (TryStrToInt(m_lineWidth->text(), width)) wrapper.SetLineWidth(width);
        break;
    }
    default:
        break;
    }
}

void TfrmQzChartEd::DoCheckSaveWrapper() {
    TQzChartWrapper& wrapper = ChartWrapper();
    // Both texts are converted before anything is written. If either is not a number, such as
    // "12a", StrToInt throws, this method has changed nothing, and the dialog shows the message
    // and stays open.
    const int period = StrToInt(m_period->text());
    const int width = StrToInt(m_lineWidth->text());
    wrapper.SetGanttPeriod(period);
    wrapper.SetLineWidth(width);
    wrapper.DataFields()->SetSourceProp(TQzChartWrapperDataFields::ColorValues, m_colorValues->currentText());
    wrapper.DataFields()->SetSourceProp(TQzChartWrapperDataFields::EndValues, m_endValues->currentText());
    wrapper.Legend()->SetVisible(m_legend->currentText() == QStringLiteral("1"));
    wrapper.Legend()->SetCheckBoxes(m_checkBoxes->currentText() == QStringLiteral("1"));
    wrapper.SetViewToolbar(m_toolbar->currentText() == QStringLiteral("1"));
    wrapper.SetView3D(m_view3D->currentText() == QStringLiteral("1"));
}
