// The chart and organisation-chart editors: what they show of a wrapper, what they write at once
// and at the finish, their style-dependent layout and enabled states, the drill-down links page,
// and that what is set up here is what the view window then shows.

#include "EditorFixture.h"
#include "support/ModalDriver.h"

#include <viewdesign/ColorEdit.h>
#include <viewdesign/LinkedItemsPage.h>
#include <viewdesign/WrapperEditors.h>
#include <viewdesign/frmOrgChartEd.h>
#include <viewdesign/frmQzChartEd.h>

#include <clientkit/QzChartEx.h>
#include <coreui/QzDialogAnswers.h>
#include <modkit/ConsoleModules.h>
#include <variant/Exceptions.h>
#include <viewrun/RepNodeModuleRunner.h>
#include <viewrun/frmEndUserRepBase.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

namespace {

using DF = TQzChartWrapperDataFields;

// Holds the parameters and the module as members because a view window returned to a test goes on
// using them. The module is declared after the parameters it was given, so it is destroyed before
// them.
class KindEditors : public EditorFixture {
protected:
    // The view window of the node as the console opens it, its wrapper being `wrapper`.
    std::unique_ptr<TfrmEndUserRepBase> ViewWindow(const TCustomReportWrapper& wrapper) {
        // The wrapper reaches the window through the node's stored form, so a setting lost in
        // writing or reading would show up in the tests that use this helper.
        node.WriteWrapper(&wrapper);
        TQzRepNodeModuleRunner runner;
        module = TCustomQzModule::Create(runner.GetModuleClass(), &node, QString(), drmNormal, &params,
                                         rpmDefault);
        return std::make_unique<TfrmEndUserRepBase>(module);
    }

    TQzParams params;
    std::shared_ptr<TCustomQzModule> module;
};

// The cast is unchecked, so the tag must belong to a combo box. As the tests use them, 1 is the
// style, 2 and 3 are X and Y, 4 the labels, 5 the marks, 6 the series, 7 the stack and 13 the
// series identifier.
QComboBox* Box(TfrmQzChartEd& editor, int tag) {
    return static_cast<QComboBox*>(editor.Control(tag));
}

// Uses an editor built directly over the wrapper, without a session, so a choice in a field list
// can be read back from the wrapper on the next line.
TEST_F(KindEditors, ChartShowsTheWrapperAndWritesFieldsAtOnce) {
    node.SetReportKind(rkTeeChart);
    TQzChartWrapper wrapper;
    wrapper.DataFields()->SetSourceProp(DF::XValues, QStringLiteral("YEAR"));
    wrapper.DataFields()->SetSourceProp(DF::YValues, QStringLiteral("AMOUNT"));
    // A stored name with no matching field must show as no selection, which differs from the empty
    // entry at index 0.
    wrapper.DataFields()->SetSourceProp(DF::Series, QStringLiteral("NOSUCH"));
    wrapper.Marks()->SetVisible(false);
    TfrmQzChartEd editor(nullptr, wrapper, node, &design);

    EXPECT_EQ(Box(editor, 1)->count(), 6);
    EXPECT_EQ(Box(editor, 1)->itemText(5), QStringLiteral("Горизонтальные столбцы"));
    EXPECT_EQ(Box(editor, 2)->count(), 5); // the empty entry and four fields
    EXPECT_EQ(Box(editor, 2)->itemText(0), QString());
    EXPECT_EQ(Box(editor, 2)->currentText(), QStringLiteral("YEAR"));
    EXPECT_EQ(Box(editor, 3)->currentText(), QStringLiteral("AMOUNT"));
    EXPECT_EQ(Box(editor, 6)->currentIndex(), -1); // a field the dataset lacks
    // Invisible marks are shown as the first entry of the style list, not by a separate control.
    EXPECT_EQ(Box(editor, 5)->currentText(), QStringLiteral("[нет]"));
    EXPECT_EQ(static_cast<QLineEdit*>(editor.OptionRow(QStringLiteral("Ширина")))->text(),
              QStringLiteral("1"));
    // Yes/no options are lists of the texts 0 and 1, so the comparison is with text.
    EXPECT_EQ(
        static_cast<QComboBox*>(editor.OptionRow(QStringLiteral("Объемное изображение")))->currentText(),
        QStringLiteral("1"));
    EXPECT_EQ(editor.Pages()->tabText(editor.Pages()->currentIndex()), QStringLiteral("Общие"));

    Box(editor, 4)->setCurrentText(QStringLiteral("CUSTOMER"));
    EXPECT_EQ(wrapper.DataFields()->GetSourceProp(DF::Labels), QStringLiteral("CUSTOMER"));
    // Entry 0 stands for no marks, which shifts the styles by one: index 4 turns the marks on and
    // stores style 3.
    Box(editor, 5)->setCurrentIndex(4);
    EXPECT_TRUE(wrapper.Marks()->Visible());
    EXPECT_EQ(wrapper.Marks()->Style(), 3);
    Box(editor, 5)->setCurrentIndex(0);
    EXPECT_FALSE(wrapper.Marks()->Visible());
    Box(editor, 13)->setCurrentText(QStringLiteral("REGION"));
    EXPECT_EQ(wrapper.DataFields()->GetSourceProp(DF::SeriesIdent), QStringLiteral("REGION"));

    // Without a dataset every field list is empty, without the empty entry.
    TfrmQzChartEd bare(nullptr, wrapper, node, nullptr);
    EXPECT_EQ(Box(bare, 2)->count(), 0);
    EXPECT_EQ(Box(bare, 11)->count(), 0);
}

// Style, then what the layout shows: Y, categories (with the stack), the X label and the stack list.
TEST_F(KindEditors, ChartLayoutFollowsTheStyle) {
    node.SetReportKind(rkTeeChart);
    TQzChartWrapper wrapper;
    // The two stack settings differ on purpose: index 3 in the table can come just from the bar
    // setting and index 2 just from the area setting.
    wrapper.SetMultiBar(3);
    wrapper.SetMultiArea(2);
    wrapper.DataFields()->SetSourceProp(DF::YValues, QStringLiteral("AMOUNT"));
    TfrmQzChartEd editor(nullptr, wrapper, node, &design);
    // One row per style. A stack list without entries has index -1, and the label is kept as UTF-8
    // bytes, hence the conversion when it is compared.
    struct Case {
        TQzChartStyle style;
        bool y, series;
        const char* xLabel;
        int stackEntries, stackIndex;
    };
    const Case cases[] = {
        {styLine, true, true, "Значения X:", 0, -1}, {styBar, true, true, "Значения X:", 5, 3},
        {styPie, false, false, "Значения:", 0, -1},  {styArea, true, true, "Значения X:", 3, 2},
        {styGantt, true, false, "Начало:", 0, -1},   {styHorBar, true, true, "Значения X:", 5, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.style));
        // The list index is used as the enum value, so the order of entries in the style list has
        // to follow TQzChartStyle.
        Box(editor, 1)->setCurrentIndex(c.style);
        EXPECT_EQ(wrapper.Style(), c.style);
        // isHidden reports the control's own state. isVisible would also depend on the editor
        // being on screen, and the test does not show it.
        EXPECT_EQ(!Box(editor, 3)->isHidden(), c.y);
        EXPECT_EQ(!Box(editor, 6)->isHidden(), c.series);
        EXPECT_EQ(!Box(editor, 13)->isHidden(), c.series);
        EXPECT_EQ(!Box(editor, 7)->isHidden(), c.series);
        EXPECT_EQ(editor.XLabel()->text(), QString::fromUtf8(c.xLabel));
        EXPECT_EQ(Box(editor, 7)->count(), c.stackEntries);
        EXPECT_EQ(Box(editor, 7)->currentIndex(), c.stackIndex);
    }
    // The stack writes the bar or the area setting by style.
    Box(editor, 1)->setCurrentIndex(styArea);
    Box(editor, 7)->setCurrentIndex(1);
    // The area setting goes from 2 to 1 while the bar setting keeps its 3; the same list then
    // writes 4 to the bar setting once the style is a bar.
    EXPECT_EQ(wrapper.MultiArea(), 1);
    EXPECT_EQ(wrapper.MultiBar(), 3);
    Box(editor, 1)->setCurrentIndex(styBar);
    Box(editor, 7)->setCurrentIndex(4);
    EXPECT_EQ(wrapper.MultiBar(), 4);

    // A pie copies X into Y at once, and later X choices set both.
    Box(editor, 2)->setCurrentText(QStringLiteral("YEAR"));
    Box(editor, 1)->setCurrentIndex(styPie);
    EXPECT_EQ(wrapper.DataFields()->GetSourceProp(DF::YValues), QStringLiteral("YEAR"));
    Box(editor, 2)->setCurrentText(QStringLiteral("REGION"));
    EXPECT_EQ(wrapper.DataFields()->GetSourceProp(DF::XValues), QStringLiteral("REGION"));
    EXPECT_EQ(wrapper.DataFields()->GetSourceProp(DF::YValues), QStringLiteral("REGION"));
}

// Options on the grid are gathered when the session finishes, unlike the field lists. A number
// that cannot be converted stops the finish before the wrapper changes, and the same session can
// be finished again after the correction.
TEST_F(KindEditors, ChartOptionsAreWrittenAtTheFinishAndABadNumberIsAnError) {
    node.SetReportKind(rkTeeChart);
    TQzChartWrapper wrapper;
    TWrapperEditSession session(nullptr, wrapper, node, &design);
    auto& editor = *static_cast<TfrmQzChartEd*>(session.Editor());
    static_cast<QLineEdit*>(editor.OptionRow(QStringLiteral("Период диаграммы, дни")))
        ->setText(QStringLiteral("30"));
    static_cast<QComboBox*>(editor.OptionRow(QStringLiteral("Отображать легенду")))
        ->setCurrentText(QStringLiteral("0"));
    static_cast<QComboBox*>(editor.OptionRow(QStringLiteral("Разрешить выбор категорий")))
        ->setCurrentText(QStringLiteral("1"));
    static_cast<QComboBox*>(editor.OptionRow(QStringLiteral("Отображать панель инструментов")))
        ->setCurrentText(QStringLiteral("1"));
    static_cast<QComboBox*>(editor.OptionRow(QStringLiteral("Дата окончания задачи")))
        ->setCurrentText(QStringLiteral("YEAR"));
    // Taken after five valid options were entered: if the failed finish had written some of them
    // before reaching the bad width, the bytes would differ.
    const QByteArray before = Blob(wrapper);

    auto* width = static_cast<QLineEdit*>(editor.OptionRow(QStringLiteral("Ширина")));
    width->setText(QStringLiteral("толстая"));
    EXPECT_THROW(session.Finish(), EConvertError);
    EXPECT_EQ(Blob(wrapper), before);

    width->setText(QStringLiteral("3"));
    session.Finish();
    EXPECT_EQ(wrapper.GanttPeriod(), 30);
    EXPECT_EQ(wrapper.LineWidth(), 3);
    // The legend is hidden and its check boxes are on, which shows that the two settings are
    // stored independently.
    EXPECT_FALSE(wrapper.Legend()->Visible());
    EXPECT_TRUE(wrapper.Legend()->CheckBoxes());
    EXPECT_TRUE(wrapper.ViewToolbar());
    // This option was left alone, so the finish must write back the value the editor showed at the
    // start.
    EXPECT_TRUE(wrapper.View3D());
    EXPECT_EQ(wrapper.DataFields()->GetSourceProp(DF::EndValues), QStringLiteral("YEAR"));
}

// Follows a style from the editor through the session, the wrapper and the node to the chart
// template that the view window holds.
TEST_F(KindEditors, AChartStyleChosenHereIsWhatTheViewWindowDraws) {
    node.SetReportKind(rkTeeChart);
    TQzChartWrapper wrapper;
    const QByteArray before = Blob(wrapper);
    {
        // Leaving the block destroys the session without Finish, which is how a cancel looks here.
        // The style is normally written at once, yet the wrapper must keep its bytes, so such
        // writes have to stay inside the session.
        TWrapperEditSession cancelled(nullptr, wrapper, node, &design);
        Box(*static_cast<TfrmQzChartEd*>(cancelled.Editor()), 1)->setCurrentIndex(styPie);
    }
    EXPECT_EQ(Blob(wrapper), before);

    TWrapperEditSession session(nullptr, wrapper, node, &design);
    auto& editor = *static_cast<TfrmQzChartEd*>(session.Editor());
    Box(editor, 1)->setCurrentIndex(styHorBar);
    // Entry 2 of the stack list under horizontal bars is expected as mbStacked in the drawn
    // template.
    Box(editor, 7)->setCurrentIndex(2);
    Box(editor, 2)->setCurrentText(QStringLiteral("REGION"));
    Box(editor, 3)->setCurrentText(QStringLiteral("AMOUNT"));
    session.Finish();

    const auto window = ViewWindow(wrapper);
    // A fatal check, because the next line goes through the pointer.
    ASSERT_NE(window->ChartTemplates(), nullptr);
    const TQzChartTemplatesItem* drawn = window->ChartTemplates()->Templates().Items(0);
    EXPECT_EQ(drawn->Style(), styHorBar);
    EXPECT_EQ(drawn->MultiBar(), mbStacked);
    EXPECT_EQ(drawn->DataFields().GetSourceProp(TQzChartDataFields::XValues), QStringLiteral("REGION"));
    EXPECT_EQ(drawn->DataFields().GetSourceProp(TQzChartDataFields::YValues), QStringLiteral("AMOUNT"));
}

// Covers the controls filled from a wrapper, the pairs of radio buttons that choose between a
// fixed value and a field, and what a save makes of them.
TEST_F(KindEditors, OrgChartShowsTheWrapperAndItsEnabledStates) {
    node.SetReportKind(rkOrgChart);
    TQzOrgChartWrapper wrapper;
    wrapper.SetKeyField(QStringLiteral("CUSTOMER"));
    // Unlike the shape field below, this name is not in the dataset, so the two pairs of radio
    // buttons must open in opposite states.
    wrapper.SetNodeColorField(QStringLiteral("NOSUCH"));
    wrapper.SetShapeField(QStringLiteral("REGION"));
    wrapper.SetShape(shEllipse);
    wrapper.SetTextAlign(cwaRight);
    // The enum values are bit numbers, not masks, so each is shifted into place. ocwRotated shows
    // as the vertical orientation and ocwVCenter as entry 1 of the vertical alignment.
    wrapper.SetOptions((1u << ocwRotated) | (1u << ocwWrap) | (1u << ocwVCenter));
    TfrmOrgChartEd editor(nullptr, wrapper, node, &design);

    EXPECT_EQ(editor.KeyField()->currentText(), QStringLiteral("CUSTOMER"));
    EXPECT_EQ(editor.KeyField()->itemText(0), QString());
    EXPECT_EQ(editor.Orientation()->currentText(), QStringLiteral("Вертикально"));
    EXPECT_TRUE(editor.OptionBox(QStringLiteral("Перенос по словам"))->isChecked());
    EXPECT_FALSE(editor.OptionBox(QStringLiteral("Анимация"))->isChecked());
    EXPECT_EQ(editor.VerticalAlign()->currentIndex(), 1);
    EXPECT_EQ(editor.HorizontalAlign()->currentText(), QStringLiteral("По правому краю"));
    EXPECT_EQ(editor.Shape()->currentText(), QStringLiteral("Окружность"));
    // A colour field the dataset lacks: fixed colour; a known shape field: shape by field.
    EXPECT_TRUE(editor.FixedColor()->isChecked());
    EXPECT_TRUE(editor.NodeColor()->isEnabled());
    EXPECT_FALSE(editor.NodeColorField()->isEnabled());
    EXPECT_TRUE(editor.FieldShape()->isChecked());
    EXPECT_FALSE(editor.Shape()->isEnabled());
    EXPECT_TRUE(editor.ShapeField()->isEnabled());
    // Switching the radio button swaps which of the two colour controls is enabled. It is set back
    // to the fixed colour afterwards because the save below depends on it.
    editor.FieldColor()->setChecked(true);
    EXPECT_FALSE(editor.NodeColor()->isEnabled());
    EXPECT_TRUE(editor.NodeColorField()->isEnabled());
    editor.FixedColor()->setChecked(true);

    // Writes straight into the wrapper, there being no session. With the fixed colour chosen the
    // colour field is stored empty, so NOSUCH does not survive the save.
    editor.DoCheckSaveWrapper();
    EXPECT_TRUE(wrapper.NodeColorField().isEmpty());
    EXPECT_EQ(wrapper.ShapeField(), QStringLiteral("REGION"));
    // The set is rebuilt from the controls; equality shows that the three bits were kept and that
    // no other was added.
    EXPECT_EQ(wrapper.Options(), (1u << ocwRotated) | (1u << ocwWrap) | (1u << ocwVCenter));
    EXPECT_EQ(wrapper.TextAlign(), cwaRight);

    TQzChartWrapper chart;
    // A wrapper of another class is refused in the constructor, so no editor object comes into
    // being.
    EXPECT_THROW(TfrmOrgChartEd(nullptr, chart, node, &design), EInvalidCast);
}

TEST_F(KindEditors, AnOrganisationChartSetUpHereShowsInTheViewWindow) {
    node.SetReportKind(rkOrgChart);
    TQzOrgChartWrapper wrapper;
    const QByteArray before = Blob(wrapper);
    // The actions are handed over before the editor opens, because ExecuteWrapperEditor returns
    // after the dialog has closed. Changing a field first makes the cancel meaningful: there is
    // something to discard.
    WhenModal([](QWidget* w) {
        auto* editor = Find<TfrmOrgChartEd>(w);
        editor->KeyField()->setCurrentText(QStringLiteral("CUSTOMER"));
        PressButton(w, QStringLiteral("Отмена"));
    });
    EXPECT_FALSE(ExecuteWrapperEditor(nullptr, wrapper, node, &design));
    EXPECT_EQ(Blob(wrapper), before);

    WhenModal([](QWidget* w) {
        auto* editor = Find<TfrmOrgChartEd>(w);
        editor->KeyField()->setCurrentText(QStringLiteral("YEAR"));
        editor->ParentField()->setCurrentText(QStringLiteral("REGION"));
        editor->TextField()->setCurrentText(QStringLiteral("CUSTOMER"));
        // Entry 1 is the rotated layout, checked below through Rotated; the node autosize box is
        // checked through Zoom.
        editor->Orientation()->setCurrentIndex(1);
        editor->OptionBox(QStringLiteral("Авторазмер узлов"))->setChecked(true);
        // Choosing this mode enables the list of shape fields, so it comes before the choice of
        // the field.
        editor->FieldShape()->setChecked(true);
        editor->ShapeField()->setCurrentText(QStringLiteral("REGION"));
        PressButton(w, QStringLiteral("Готово"));
    });
    // A fatal check: without an accepted dialog the comparisons with the view window would have
    // nothing to compare.
    ASSERT_TRUE(ExecuteWrapperEditor(nullptr, wrapper, node, &design));
    EXPECT_EQ(wrapper.KeyField(), QStringLiteral("YEAR"));

    const auto window = ViewWindow(wrapper);
    ASSERT_NE(window->OrgChart(), nullptr);
    EXPECT_EQ(window->OrgChart()->Fields.Key, QStringLiteral("YEAR"));
    EXPECT_EQ(window->OrgChart()->Fields.Parent, QStringLiteral("REGION"));
    EXPECT_EQ(window->OrgChart()->Fields.Text, QStringLiteral("CUSTOMER"));
    EXPECT_EQ(window->OrgChart()->Fields.Shape, QStringLiteral("REGION"));
    EXPECT_TRUE(window->OrgChart()->Rotated());
    EXPECT_TRUE(window->OrgChart()->Zoom());
}

// Works on the wrapper's own collection of linked items, with the page as a view of it. The steps
// build on each other, so the order of items left by one is what the next starts from.
TEST_F(KindEditors, LinksPageAddsKeepsDeletesAndReorders) {
    node.SetReportKind(rkTeeChart);
    TQzChartWrapper wrapper;
    TfrmQzChartEd editor(nullptr, wrapper, node, &design);
    TLinkedItemsPage& page = *editor.LinksPage();
    EXPECT_FALSE(page.DeleteButton()->isEnabled());
    EXPECT_FALSE(page.PropertiesButton()->isEnabled());

    // A cancelled "Добавить..." keeps an item with no document and an empty caption.
    WhenModal([](QWidget* w) { w->close(); });
    // The click opens a modal window, so the call that closes it has to be in place already.
    page.AddButton()->click();
    ASSERT_EQ(wrapper.LinkedItems()->Count(), 1);
    EXPECT_TRUE(wrapper.LinkedItems()->GetItem(0)->Caption().isEmpty());
    EXPECT_EQ(page.List()->count(), 1);
    EXPECT_TRUE(page.DeleteButton()->isEnabled());

    // Captions and the second item are set behind the page's back, so its list is out of date
    // until the page is shown again.
    wrapper.LinkedItems()->GetItem(0)->SetCaption(QStringLiteral("Заказы"));
    wrapper.LinkedItems()->Add();
    static_cast<TQzChartLinkedItem*>(wrapper.LinkedItems()->Item(1))->SetCaption(QStringLiteral("Клиенты"));
    editor.Pages()->setCurrentWidget(&page); // the page refreshes when shown
    ASSERT_EQ(page.List()->count(), 2);
    EXPECT_EQ(page.List()->item(1)->text(), QStringLiteral("Клиенты"));
    // The arguments are the old and the new row. The order becomes Клиенты, Заказы and the focus
    // follows the moved item to row 0, so the deletion below concerns Клиенты.
    page.MoveItem(1, 0);
    EXPECT_EQ(wrapper.LinkedItems()->GetItem(0)->Caption(), QStringLiteral("Клиенты"));
    EXPECT_EQ(page.List()->currentRow(), 0);

    // Declining the question must leave both items in place.
    TQzDialogAnswerScope no({TQzDialogAnswer::Press(QStringLiteral("Нет"))});
    page.DeleteFocused();
    EXPECT_EQ(wrapper.LinkedItems()->Count(), 2);
    // This scope is opened while the first still exists and answers the second question; Enter
    // accepts the deletion. It also records the question, which is read back at the end.
    TQzDialogAnswerScope yes({TQzDialogAnswer::Enter()});
    page.DeleteFocused();
    ASSERT_EQ(wrapper.LinkedItems()->Count(), 1);
    EXPECT_EQ(wrapper.LinkedItems()->GetItem(0)->Caption(), QStringLiteral("Заказы"));
    EXPECT_EQ(yes.Requests().at(0).Text, QStringLiteral("Удалить связанный модуль?"));
}

TEST(WrapperEditorsRegistry, KindsAndCaptions) {
    EXPECT_EQ(WrapperEditorCaption(rkDCube), QStringLiteral("Сводная таблица"));
    EXPECT_EQ(WrapperEditorCaption(rkTeeChart), QStringLiteral("Диаграмма"));
    EXPECT_EQ(WrapperEditorCaption(rkOrgChart), QStringLiteral("Организационная диаграмма"));
    // A report kind can be without an editor, so HasWrapperEditor has to be able to answer no.
    EXPECT_FALSE(HasWrapperEditor(rkFastReport));
    EXPECT_EQ(WrapperEditorCaption(rkXLReport), QStringLiteral("Excel"));
}

} // namespace
