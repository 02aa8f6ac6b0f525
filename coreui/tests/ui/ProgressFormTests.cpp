/*
 * Tests a progress window component: values are set on the component, Start builds a window from
 * them, and Stop or a cancel closes it. Changes made to the values while the window shows reach
 * its widgets directly, but a new progress type waits for the next Start. A closed window is
 * forgotten by the component at once and freed later by a deferred delete, so the tests hold it in
 * a QPointer and flush those deletes before checking that it is gone. The cancelled state outlives
 * the window and is cleared by the next start.
 */
#include "coreui/QzButton.h"
#include "coreui/QzImageList.h"
#include "coreui/QzProgressFrm.h"
#include "coreui/QzWaitingGradient.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Lets a closed window free itself.
void FlushDeletes() {
    // A deferred delete normally waits for control to return to the event loop, which these tests
    // do not run; sending that event type by hand, to all receivers, frees the objects now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A progress window dropped on a form.
struct ProgressForm : ::testing::Test {
    QWidget form;
    TQzProgressForm* progress = new TQzProgressForm(&form);

    // Runs before the fixture's members are destroyed, so windows closed by the test are freed
    // while the form still exists.
    void TearDown() override { FlushDeletes(); }
};

} // namespace

// A step past the maximum is cut to it: 3 + 1000 gives 10, and a step at 10 stays there. StepIt
// goes up by one, 5 to 6.
TEST(ProgressProps, StepsStopAtMax) {
    TQzProgressProps props(nullptr);
    props.SetMax(10);
    props.SetPosition(10);
    props.StepIt();
    EXPECT_EQ(props.Position(), 10);
    props.SetPosition(3);
    props.StepBy(1000);
    EXPECT_EQ(props.Position(), 10);
    props.SetPosition(5);
    props.StepIt();
    EXPECT_EQ(props.Position(), 6);
}

TEST_F(ProgressForm, ShowsTheValuesAtOnceAndDisablesItsFormUntilStopped) {
    progress->SetCaption(QStringLiteral("Импорт"));
    progress->Progress().SetCaption(QStringLiteral("Загрузка пользователей"));
    progress->Progress().SetMax(4);
    progress->Start();
    TQzProgressDlgForm* dialog = progress->Dialog();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(progress->Showing());
    // Input to the form is blocked by disabling it, not by a modal window. Qt does not pass the
    // disabled state on to child windows, so the dialog stays usable.
    EXPECT_FALSE(form.isEnabled());
    EXPECT_TRUE(dialog->isEnabled());
    EXPECT_TRUE(dialog->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(dialog->isModal());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Импорт"));
    EXPECT_EQ(dialog->Label1()->text(), QStringLiteral("Загрузка пользователей"));
    EXPECT_EQ(dialog->width(), 300);

    // Work on the main thread, no event loop: each step shows at once.
    for (int i = 1; i <= 3; ++i) {
        progress->Progress().StepIt();
        EXPECT_EQ(dialog->Bar1()->value(), i);
    }
    EXPECT_EQ(dialog->Bar1()->maximum(), 4);

    // The cancel button sits below the bar, and the window ends just below it.
    EXPECT_GT(dialog->CancelButton()->y(), dialog->Bar1()->geometry().bottom());
    // QRect::bottom() is the last row inside the rectangle, so + 1 gives the first row below the
    // button; 3 is the margin.
    EXPECT_EQ(dialog->Client()->height(), dialog->CancelButton()->geometry().bottom() + 1 + 3);
    EXPECT_EQ(dialog->CancelButton()->text(), QStringLiteral("Отмена"));

    QPointer<TQzProgressDlgForm> gone = dialog;
    progress->Stop();
    EXPECT_FALSE(progress->Dialog());
    EXPECT_FALSE(progress->Showing());
    EXPECT_TRUE(form.isEnabled());
    // Stopping from code does not count as a cancel.
    EXPECT_FALSE(progress->Cancel());
    FlushDeletes();
    EXPECT_TRUE(gone.isNull());
    // A second Stop, with no window left, has to be harmless.
    progress->Stop();
}

TEST_F(ProgressForm, CancelClosesTheWindowAndALaterStopDoesNothing) {
    progress->Start();
    QPointer<TQzProgressDlgForm> dialog = progress->Dialog();
    QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton);
    EXPECT_TRUE(progress->Cancel());
    EXPECT_FALSE(progress->Dialog());
    EXPECT_TRUE(form.isEnabled());
    FlushDeletes();
    EXPECT_TRUE(dialog.isNull());
    progress->Stop();
    // Stop keeps the cancelled state, so code that always ends with Stop can still ask afterwards
    // whether the user cancelled.
    EXPECT_TRUE(progress->Cancel());

    // Start again: nothing cancelled, a new window.
    progress->SetShowing(true);
    EXPECT_FALSE(progress->Cancel());
    ASSERT_TRUE(progress->Dialog());
    // The window's close command cancels as well.
    progress->Dialog()->close();
    EXPECT_TRUE(progress->Cancel());
    EXPECT_FALSE(progress->Showing());
}

TEST_F(ProgressForm, WithoutCancelThereIsNoButtonNoMenuAndNoWayToClose) {
    progress->SetOptions({});
    progress->SetCaption(QStringLiteral("Импорт"));
    progress->Start();
    TQzProgressDlgForm* dialog = progress->Dialog();
    EXPECT_FALSE(dialog->CancelButton());
    // Without these hints the window has no title bar or system menu to close it from, and the
    // caption set above is left out of the title.
    EXPECT_FALSE(dialog->windowFlags() & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(dialog->windowFlags() & Qt::WindowTitleHint);
    EXPECT_TRUE(dialog->windowTitle().isEmpty());

    dialog->close();
    QTest::keyClick(dialog, Qt::Key_Escape);
    // Both close() and Escape are refused: the same window is still there, still visible, and
    // nothing counts as cancelled.
    EXPECT_EQ(progress->Dialog(), dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(progress->Cancel());
    // Without a button the window ends a label's top below the bar.
    EXPECT_EQ(dialog->Client()->height(), dialog->Bar1()->geometry().bottom() + 1 + dialog->Label1()->y());

    // Only the user's ways to close are blocked; Stop still ends the window and enables the form.
    progress->Stop();
    EXPECT_FALSE(progress->Cancel());
    EXPECT_TRUE(form.isEnabled());
}

TEST_F(ProgressForm, TasksAreMarkedDoneCurrentAndWaiting) {
    TQzProgressTasks tasks(nullptr);
    tasks.SetItems({QStringLiteral("Роли"), QStringLiteral("Пользователи"), QStringLiteral("Права")});
    tasks.SetVisible(true);
    progress->SetTasks(tasks);
    progress->Start();
    QTreeWidget* list = progress->Dialog()->TaskList();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->topLevelItemCount(), 3);
    // The label starts below the list.
    EXPECT_EQ(progress->Dialog()->Label1()->y(), list->height() + 10);

    // Done and current pictures of the base library, and a blank one for the tasks waiting.
    ASSERT_EQ(progress->Dialog()->Images()->Count(), 3);
    // If the two pictures were equal, the comparisons of row pictures below could not tell a done
    // task from the current one.
    EXPECT_NE(progress->Dialog()->Images()->Image(0), progress->Dialog()->Images()->Image(1));
    const QImage done = progress->Dialog()->Images()->Image(0);
    const QImage current = progress->Dialog()->Images()->Image(1);
    // QImage equality also compares the pixel format, so both sides are converted to ARGB32 before
    // they are compared.
    auto image = [&](int row) { return list->topLevelItem(row)->icon(0).pixmap(16, 16).toImage(); };
    auto bold = [&](int row) { return list->topLevelItem(row)->font(0).bold(); };

    // The first task starts as the current one; one Next() makes row 0 done, row 1 current and
    // bold, and leaves row 2 waiting.
    progress->Tasks().Next();
    EXPECT_EQ(progress->Tasks().CompletedCount(), 1);
    EXPECT_EQ(list->currentItem(), list->topLevelItem(1));
    EXPECT_EQ(image(0).convertToFormat(QImage::Format_ARGB32), done.convertToFormat(QImage::Format_ARGB32));
    EXPECT_EQ(image(1).convertToFormat(QImage::Format_ARGB32),
              current.convertToFormat(QImage::Format_ARGB32));
    EXPECT_FALSE(bold(0));
    EXPECT_TRUE(bold(1));
    EXPECT_FALSE(bold(2));

    // One task is done already, so five more calls would make six; the count stops at the three
    // tasks, and no row is current or bold any more.
    for (int i = 0; i < 5; ++i)
        progress->Tasks().Next();
    EXPECT_EQ(progress->Tasks().CompletedCount(), 3);
    EXPECT_EQ(list->currentItem(), nullptr);
    for (int row = 0; row < 3; ++row)
        EXPECT_FALSE(bold(row));

    // Start again: no task done.
    progress->Stop();
    progress->Start();
    EXPECT_EQ(progress->Tasks().CompletedCount(), 0);
    // The list is fetched again because the earlier pointer belongs to the window that Stop
    // closed.
    EXPECT_TRUE(progress->Dialog()->TaskList()->topLevelItem(0)->font(0).bold());
}

TEST_F(ProgressForm, APictureBesideTheTasksPushesTheListRight) {
    TQzProgressTasks tasks(nullptr);
    tasks.SetItems({QStringLiteral("Словарь")});
    tasks.SetVisible(true);
    QImage picture(40, 150, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    // The bottom-left pixel picks the colour to make transparent; it differs from the blue so that
    // the effect can be seen.
    picture.setPixelColor(0, 149, Qt::white);
    tasks.SetPicture(picture);
    progress->SetTasks(tasks);
    progress->Start();
    TQzProgressDlgForm* dialog = progress->Dialog();
    QTreeWidget* list = dialog->TaskList();
    // The list starts where the 40 pixel wide picture ends, takes its height of 150 and fills the
    // rest of the client width.
    EXPECT_EQ(list->x(), 40);
    EXPECT_EQ(list->height(), 150);
    EXPECT_EQ(list->x() + list->width(), dialog->Client()->width());
    // The white of the bottom-left pixel is transparent.
    EXPECT_EQ(dialog->Picture().pixelColor(0, 149).alpha(), 0);
    // QColor equality includes alpha, so this also shows that the other pixels stayed opaque.
    EXPECT_EQ(dialog->Picture().pixelColor(5, 5), QColor(Qt::blue));
}

TEST_F(ProgressForm, TheWaitingBandTakesItsValuesAndMovesWhileTheWindowShows) {
    progress->SetProgressType(ptWaiting);
    progress->Waiting().SetCaption(QStringLiteral("Синхронизация словаря"));
    progress->Waiting().SetGradientWidth(60);
    progress->Waiting().SetInterval(5);
    progress->Start();
    TQzWaitingGradient* band = progress->Dialog()->Gradient();
    ASSERT_TRUE(band);
    EXPECT_FALSE(progress->Dialog()->Bar1());
    EXPECT_EQ(progress->Dialog()->Label1()->text(), QStringLiteral("Синхронизация словаря"));
    EXPECT_EQ(band->GradientWidth(), 60);
    EXPECT_EQ(band->Interval(), 5);
    EXPECT_TRUE(band->Active());

    const int start = band->Position();
    // Polls in steps of 20 ms and stops at the first movement; the limit of 5000 ms only matters
    // if the band never moves.
    for (int waited = 0; waited < 5000 && band->Position() == start; waited += 20)
        QTest::qWait(20);
    EXPECT_NE(band->Position(), start);

    // A width of 0 keeps the band as it is.
    progress->Waiting().SetGradientWidth(0);
    progress->Waiting().SetMiddleColor(Qt::red);
    // The ignored width leaves 60 in place, while the colour set after it reaches the band already
    // showing.
    EXPECT_EQ(band->GradientWidth(), 60);
    EXPECT_EQ(band->MiddleColor(), QColor(Qt::red));

    // A new type shows with the next window.
    progress->Stop();
    progress->SetProgressType(ptDualProgress);
    progress->Progress2().SetCaption(QStringLiteral("Файлы"));
    progress->Progress2().SetPosition(7);
    progress->Start();
    TQzProgressDlgForm* dual = progress->Dialog();
    EXPECT_FALSE(dual->Gradient());
    ASSERT_TRUE(dual->Bar2());
    // Position and caption were set before Start, so the new window has to take them over when it
    // is built.
    EXPECT_EQ(dual->Bar2()->value(), 7);
    EXPECT_EQ(dual->Label2()->text(), QStringLiteral("Файлы"));
    // The second label leaves a gap of one bar height under the first bar: a bar at 40 and 16 high
    // ends at 56 and puts the label at 72.
    EXPECT_EQ(dual->Label2()->y(), dual->Bar1()->y() + 2 * dual->Bar1()->height());
    EXPECT_GT(dual->Bar2()->y(), dual->Label2()->y());
}

TEST_F(ProgressForm, AComponentDestroyedWhileShowingTakesItsWindowAlong) {
    progress->Start();
    QPointer<TQzProgressDlgForm> dialog = progress->Dialog();
    delete progress;
    // There is no flush here: the component's destructor has to destroy the window right away, not
    // leave it to a deferred delete, and enable the form again.
    EXPECT_TRUE(dialog.isNull());
    EXPECT_TRUE(form.isEnabled());
}

// The form is on the heap so that the test can delete it while the window shows and the waiting
// band is running. As above, the window must be gone by the time delete returns, with no flush in
// between.
TEST(ProgressFormOwner, AFormDestroyedWhileItsProgressShowsTakesTheWindowAlong) {
    auto* form = new QWidget;
    auto* progress = new TQzProgressForm(form);
    progress->SetProgressType(ptWaiting);
    progress->Start();
    QPointer<TQzProgressDlgForm> dialog = progress->Dialog();
    delete form;
    EXPECT_TRUE(dialog.isNull());
}
