/*
 * Shows one record either as labels and editors at computed pixel positions inside a scroll box
 * or, in the grid-only style, as a bare page control. ReCreateFormControls drops the old widgets,
 * asks for a plan, measures the label column and lets BuildPage create the controls of each page.
 * BuildPage records every editor with its wanted width in m_placed, and Arrange turns those
 * records into geometry. The event filter runs Arrange again whenever a page's box is resized. The
 * label width and row step must be set before BuildPage runs, and m_placed must be emptied
 * whenever the widgets it points to go away.
 */
#include "MDTreeFormView.h"

#include <catalog/MDTrees.h>
#include <dataset/DataSet.h>
#include <dataset/FieldTypes.h>
#include <dataset/Fields.h>

#include <QAbstractButton>
#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr int Margin = 8;
constexpr int LabelGap = 14;
constexpr int RowGap = 16;
constexpr int SheetBorder = 3;

// The resizable setting makes the content widget follow the viewport's size. Without it a page's
// box would get no Resize event when the form changes, and anchored editors would keep their old
// width.
QScrollArea* NewScrollBox(QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    return scroll;
}

} // namespace

TMDTreeFormView::TMDTreeFormView(const TMDTableNode& node, IDocFormOwner* owner, QWidget* parent,
                                 TDataSource* source)
    : TDocFormView(node, owner, parent, source) {
    FieldNotFoundText = QStringLiteral(
        "Поле с именем \"%1\" не найдено. \r\nПроверьте правильность настройки колонки \"%2\".");
}

void TMDTreeFormView::ReCreateFormControls(TMDTableNodeViewStyle viewStyle, int& height) {
    DropFormControls();
    // The records hold plain pointers to boxes and editors under m_scroll, so they go before the
    // delete; an event arriving during the deletion then finds nothing to arrange.
    m_placed.clear();
    delete m_scroll;
    m_scroll = nullptr;
    height = 0;
    if (viewStyle == tvsGridOnly) {
        // No record form: a page control holds the linked pages beside the tree.
        SetPlan({});
        auto* pages = new QTabWidget(this);
        pages->setObjectName(MDTreeGridOnlyPagesName);
        layout()->addWidget(pages);
        SetPgControl(pages);
        return;
    }
    TDocFormPlan plan = PlanDocForm(Node(), viewStyle, Owner());
    QStringList pageNames;
    // The names only decide whether there is a page control at all; the tabs themselves come from
    // plan.Pages. The owner's comma-separated list wins, and the columns' own page names are used
    // when it is empty.
    if (Owner()) pageNames = Owner()->GetVisPages().split(u',', Qt::SkipEmptyParts);
    if (pageNames.isEmpty()) Node().Columns()->GetPageNames(pageNames);

    const QFontMetrics metrics(font());
    m_rowStep = metrics.height() + RowGap;
    m_labelWidth = 0;
    // The last character of each label text is left out of the measurement. All pages share one
    // column, so editors line up across tabs: a widest caption of 100 pixels gives an editor
    // column at 114.
    for (const TDocFormPagePlan& page : plan.Pages)
        for (const TDocFormFieldPlan& field : page.Fields)
            if (field.Kind != dekCheckBox)
                m_labelWidth = std::max(m_labelWidth, metrics.horizontalAdvance(field.LabelText.chopped(1)));
    m_labelWidth += LabelGap;

    m_scroll = NewScrollBox(this);
    m_scroll->setObjectName(MDTreeFormScrollName);
    layout()->addWidget(m_scroll);
    if (pageNames.isEmpty()) {
        auto* box = new QWidget;
        // An empty plan leaves the height at 0. BuildPage comes before setWidget, so its event
        // filter is already in place when the scroll box gives the page its real size.
        if (!plan.Pages.empty()) height = BuildPage(plan.Pages.front(), box);
        m_scroll->setWidget(box);
    } else {
        auto* pages = new QTabWidget;
        pages->setObjectName(QStringLiteral("Fields"));
        static const QTabWidget::TabPosition positions[] = {QTabWidget::North, QTabWidget::South,
                                                            QTabWidget::West, QTabWidget::East};
        // PagesStyle() is the index into this table: 0 is North, 1 South, 2 West and 3 East. A new
        // style needs an entry here.
        pages->setTabPosition(positions[Node().PagesStyle()]);
        m_scroll->setWidget(pages);
        for (const TDocFormPagePlan& page : plan.Pages) {
            auto* sheet = new QWidget;
            sheet->setObjectName(page.Name);
            auto* sheetLayout = new QVBoxLayout(sheet);
            sheetLayout->setContentsMargins(SheetBorder, SheetBorder, SheetBorder, SheetBorder);
            QScrollArea* scroll = NewScrollBox(sheet);
            sheetLayout->addWidget(scroll);
            auto* box = new QWidget;
            // The caller gets the height of the tallest page, so pages of 200 and 340 pixels
            // report 340.
            height = std::max(height, BuildPage(page, box));
            scroll->setWidget(box);
            pages->addTab(sheet, page.Caption);
        }
        pages->tabBar()->setVisible(pages->count() > 1);
        SetPgControl(pages);
    }
    // The plan is moved away here, so nothing below may read it; the pages were built from it
    // above.
    SetPlan(std::move(plan));
    RefreshValues();
}

// Walks down the page with a running top and adds each control's record to `placed`. The returned
// height is the top that a further control would get, so it already includes the space below the
// last one.
int TMDTreeFormView::BuildPage(const TDocFormPagePlan& page, QWidget* box) {
    const QFontMetrics metrics(font());
    const int w = metrics.horizontalAdvance(u'W');
    TPlacedPage placed{box, {}};
    TDataSet* dataSet = GetDataSet();
    int top = Margin;
    for (const TDocFormFieldPlan& plan : page.Fields) {
        QWidget* editor = MakeEditor(plan, box);
        TPlaced control{editor, top};
        control.FillsPage = plan.FillsPage;
        if (plan.Kind != dekCheckBox && !plan.FillsPage) {
            auto* label = new QLabel(plan.LabelText, box);
            // The label's name reuses the editor's name without its first five characters.
            label->setObjectName(QStringLiteral("Label_") + plan.EditorName.mid(5));
            label->setBuddy(editor);
            if (plan.Bold) {
                QFont bold = label->font();
                bold.setBold(true);
                label->setFont(bold);
            }
            // Centres the label on its editor: with heights of 24 and 16 it stands 4 pixels lower.
            // A label taller than its editor starts at the same top instead of rising into the row
            // above.
            label->move(Margin,
                        top + std::max(0, (editor->sizeHint().height() - label->sizeHint().height()) / 2));
            // Starting at Margin, this width ends the label exactly where the editor column
            // begins, unless its own text needs more.
            label->resize(std::max(label->sizeHint().width(), m_labelWidth - Margin),
                          label->sizeHint().height());
        }
        // An explicit column width takes precedence over the field's size. With a "W" of 12
        // pixels, Width 10 gives 120; without a column width, a string field of size 20 with an
        // 18-pixel button gives 258. If no branch applies, or there is no dataset to find the
        // field in, Width stays 0 and Arrange uses the editor's size hint.
        const int columnWidth = plan.Column->Width();
        TField* field = dataSet ? dataSet->FindField(plan.Column->Name()) : nullptr;
        if (columnWidth == -1) {
            control.Anchored = true;
        } else if (columnWidth > 0) {
            control.Width = w * columnWidth;
        } else if (field && IsStringFieldType(field->DataType()) && plan.Kind != dekImageCombo &&
                   plan.Kind != dekGraphic) {
            int buttons = 0;
            for (const QAbstractButton* button : editor->findChildren<QAbstractButton*>())
                buttons += button->sizeHint().width();
            control.Width = w * field->Size() + buttons;
            control.StringWidth = true;
        }
        placed.Controls.push_back(control);
        const bool tall = plan.Kind == dekMemo || plan.Kind == dekGraphic;
        top += tall ? editor->sizeHint().height() + Margin : m_rowStep;
    }
    // The box may grow with the viewport but not shrink below its content, which is what makes the
    // scroll bar appear.
    box->setMinimumHeight(top);
    box->installEventFilter(this);
    m_placed.push_back(std::move(placed));
    // `placed` has been moved from, so the stored copy is arranged.
    Arrange(m_placed.back());
    return top;
}

void TMDTreeFormView::Arrange(TPlacedPage& page) {
    const int boxWidth = page.Box->width();
    // What remains to the right of the label column: a box of 400 with a label column of 114
    // leaves 278. It becomes 0, not negative, in a very narrow box.
    const int room = std::max(0, boxWidth - m_labelWidth - Margin);
    for (const TPlaced& control : page.Controls) {
        // This editor has no label, so it starts at the left margin and reaches down to 8 pixels
        // above the box's bottom, but never gets lower than its size hint.
        if (control.FillsPage) {
            control.Editor->setGeometry(
                Margin, control.Top, std::max(0, boxWidth - 2 * Margin),
                std::max(control.Editor->sizeHint().height(), page.Box->height() - control.Top - Margin));
            continue;
        }
        // Only a width taken from a string field is capped by the room; a width set on the column
        // is kept even when the box is narrower.
        int width = control.Editor->sizeHint().width();
        if (control.Anchored)
            width = room;
        else if (control.StringWidth)
            width = std::min(control.Width, room);
        else if (control.Width > 0)
            width = control.Width;
        control.Editor->setGeometry(m_labelWidth, control.Top, width, control.Editor->sizeHint().height());
    }
}

// Arrange moves the editors and not the box, so it does not set off another resize of the box. The
// event is then passed to the base class and is not swallowed here.
bool TMDTreeFormView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize)
        for (TPlacedPage& page : m_placed)
            if (page.Box == watched) Arrange(page);
    return TDocFormView::eventFilter(watched, event);
}
