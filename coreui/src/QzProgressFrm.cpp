/*
 * Shows a progress window for a long job: a component holds captions, ranges, colours and a task
 * list, and a separate dialog displays them. Changes reach the window through Invalidate, which
 * copies the present values into the dialog's controls, lays them out again and repaints at once.
 * Start builds the dialog if there is none, and its set of controls is fixed at that point by
 * progress type, options and tasks. Closing may begin in Stop, in the cancel button or in the
 * window itself; all three meet in closeEvent, where m_stopping and m_closing tell them apart and
 * prevent a second close.
 */
#include "coreui/QzProgressFrm.h"

#include "coreui/QzButton.h"
#include "coreui/QzDialog.h"
#include "coreui/QzImageList.h"
#include "coreui/QzWaitingGradient.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>
#include <algorithm>
#include <QTreeWidget>

namespace {

constexpr int LabelLeft = 7;
constexpr int FormBorder = 3;
constexpr int TaskNodeHeight = 18;
constexpr int TaskListNodes = 5;

const QString RSCancel = QStringLiteral("Отмена");

// The picture with the colour of its bottom-left pixel made transparent.
QImage Transparent(const QImage& picture) {
    if (picture.isNull()) return picture;
    // This format gives one QRgb with an alpha value for each pixel, which the loop below needs.
    // The comparison is exact, so near shades of the mask stay.
    QImage result = picture.convertToFormat(QImage::Format_ARGB32);
    const QRgb mask = result.pixel(0, result.height() - 1);
    for (int y = 0; y < result.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x)
            if (line[x] == mask) line[x] = qRgba(0, 0, 0, 0);
    }
    return result;
}

// The client area of the window: it paints the tasks' picture under the controls.
class TProgressClient : public QWidget {
public:
    TProgressClient(QWidget* parent, QImage picture) : QWidget(parent), m_picture(std::move(picture)) {}

protected:
    void paintEvent(QPaintEvent*) override {
        if (m_picture.isNull()) return;
        QPainter painter(this);
        painter.drawImage(0, 0, m_picture);
    }

private:
    QImage m_picture;
};

QProgressBar* MakeBar(QWidget* parent, int width) {
    auto* bar = new QProgressBar(parent);
    bar->setTextVisible(false);
    bar->setGeometry(LabelLeft, 0, width, 16);
    return bar;
}

QLabel* MakeLabel(QWidget* parent, int top) {
    auto* label = new QLabel(parent);
    label->move(LabelLeft, top);
    label->adjustSize();
    return label;
}

void SetLabelText(QLabel* label, const QString& text) {
    if (label->text() == text) return;
    label->setText(text);
    label->adjustSize();
}

} // namespace

// --- properties ---

void TCustomQzProgressProps::SetCaption(const QString& value) {
    if (m_caption == value) return;
    m_caption = value;
    Invalidate();
}

void TCustomQzProgressProps::SetHeight(int value) {
    if (m_height == value) return;
    m_height = value;
    Invalidate();
}

void TCustomQzProgressProps::Invalidate() {
    if (m_owner) m_owner->Invalidate();
}

// Copies values but not the owner, and does not refresh, so that the component can call Invalidate
// once after a whole assignment.
void TCustomQzProgressProps::AssignBase(const TCustomQzProgressProps& source) {
    m_caption = source.m_caption;
    m_height = source.m_height;
}

void TQzProgressProps::Assign(const TQzProgressProps& source) {
    AssignBase(source);
    m_min = source.m_min;
    m_max = source.m_max;
    m_position = source.m_position;
}

// Neither limit is checked against the other or against the position here; ShowProgress brings
// them into order when it displays them, so they may be set in any order.
void TQzProgressProps::SetMin(int value) {
    m_min = value;
    Invalidate();
}

void TQzProgressProps::SetMax(int value) {
    m_max = value;
    Invalidate();
}

void TQzProgressProps::SetPosition(int value) {
    m_position = value;
    Invalidate();
}

void TQzProgressProps::StepBy(int step) {
    // The sum is made in 64 bits so that a position near the int limit does not overflow. From 95
    // with a maximum of 100, a step of 10 ends at 100; there is no lower limit here, and
    // ShowProgress clamps what is shown.
    m_position = int(std::min<qint64>(qint64(m_position) + step, m_max));
    Invalidate();
}

TQzWaitingProps::TQzWaitingProps(TCustomQzProgressForm* owner) : TCustomQzProgressProps(owner) {
    const QColor face = QGuiApplication::palette().color(QPalette::Button);
    m_color = face;
    m_startColor = face;
    m_endColor = face;
}

void TQzWaitingProps::Assign(const TQzWaitingProps& source) {
    AssignBase(source);
    m_color = source.m_color;
    m_startColor = source.m_startColor;
    m_endColor = source.m_endColor;
    m_middleColor = source.m_middleColor;
    m_gradientWidth = source.m_gradientWidth;
    m_interval = source.m_interval;
}

void TQzWaitingProps::SetColorValue(QColor& field, const QColor& value) {
    if (field == value) return;
    field = value;
    Invalidate();
}

void TQzWaitingProps::SetColor(const QColor& value) {
    SetColorValue(m_color, value);
}

void TQzWaitingProps::SetStartColor(const QColor& value) {
    SetColorValue(m_startColor, value);
}

void TQzWaitingProps::SetEndColor(const QColor& value) {
    SetColorValue(m_endColor, value);
}

void TQzWaitingProps::SetMiddleColor(const QColor& value) {
    SetColorValue(m_middleColor, value);
}

void TQzProgressTasks::Assign(const TQzProgressTasks& source) {
    m_items = source.m_items;
    m_visible = source.m_visible;
    m_picture = source.m_picture;
    m_borderStyle = source.m_borderStyle;
    m_completedCount = source.m_completedCount;
}

void TQzProgressTasks::SetItems(const QStringList& items) {
    m_items = items;
    // The old count refers to the old list and could exceed the new one.
    m_completedCount = 0;
}

void TQzProgressTasks::Next() {
    // The count may reach the number of items but not pass it; at that point every task is shown
    // as done and none as running.
    if (m_completedCount >= m_items.size()) return;
    ++m_completedCount;
    if (m_owner) m_owner->Invalidate();
}

// --- the component ---

TCustomQzProgressForm::TCustomQzProgressForm(QObject* owner) : QObject(owner) {}

TCustomQzProgressForm::~TCustomQzProgressForm() {
    // Stop clears m_dialog, and a dialog that closes is deleted only later by the event loop. It
    // refers back to this object, so it is deleted here at once; the QPointer is null if it has
    // already gone.
    QPointer<TQzProgressDlgForm> dialog = m_dialog;
    Stop();
    delete dialog.data();
}

void TCustomQzProgressForm::Start() {
    m_cancel = false;
    m_tasks.m_completedCount = 0;
    if (!m_dialog) BuildDialog();
    // Disabling the parent window blocks input there while the job runs, though no modal loop is
    // started. Stop enables it again through m_disabledForm.
    if (auto* form = qobject_cast<QWidget*>(parent()); form && form->isWindow()) {
        form->setEnabled(false);
        m_disabledForm = form;
    }
    if (m_dialog->m_gradient) m_dialog->m_gradient->SetActive(true);
    m_dialog->show();
    Invalidate();
}

void TCustomQzProgressForm::BuildDialog() {
    auto* dialog = new TQzProgressDlgForm(this, m_progressType, m_options, m_tasks);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = dialog->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        dialog->move(frame.topLeft());
    }
    m_dialog = dialog;
}

void TCustomQzProgressForm::Stop() {
    if (!m_dialog) return;
    // CloseForStop runs closeEvent, which calls DialogClosed and so enters Stop a second time.
    // Closing() is true by then, so the inner call only restores the parent window and clears
    // m_dialog; the lines below must cope with both pointers being null already.
    if (!m_dialog->Closing()) m_dialog->CloseForStop();
    if (m_disabledForm) m_disabledForm->setEnabled(true);
    m_disabledForm = nullptr;
    m_dialog = nullptr;
}

void TCustomQzProgressForm::DialogClosed() {
    Stop();
}

bool TCustomQzProgressForm::Showing() const {
    return m_dialog && m_dialog->isVisible();
}

void TCustomQzProgressForm::SetShowing(bool value) {
    if (value == Showing()) return;
    if (value)
        Start();
    else
        Stop();
}

void TCustomQzProgressForm::SetCaption(const QString& value) {
    if (m_caption == value) return;
    m_caption = value;
    Invalidate();
}

void TCustomQzProgressForm::SetTasks(const TQzProgressTasks& value) {
    m_tasks.Assign(value);
    Invalidate();
}

void TCustomQzProgressForm::SetWaiting(const TQzWaitingProps& value) {
    m_waiting.Assign(value);
    Invalidate();
}

namespace {

void ShowProgress(QLabel* label, QProgressBar* bar, const TQzProgressProps& props) {
    SetLabelText(label, props.Caption());
    // A maximum below the minimum is raised to it. The range goes in before the value, because
    // QProgressBar ignores a value outside its current range. With 0 to 100, a position of 150
    // shows as 100.
    bar->setRange(props.Min(), std::max(props.Min(), props.Max()));
    bar->setValue(std::clamp(props.Position(), bar->minimum(), bar->maximum()));
    bar->resize(bar->width(), props.Height());
}

} // namespace

void TCustomQzProgressForm::Invalidate() {
    TQzProgressDlgForm* dialog = m_dialog;
    if (!dialog) return;
    if (m_options.count(poShowTitle) && dialog->windowTitle() != m_caption) dialog->setWindowTitle(m_caption);
    // Goes by the type the dialog was built with, since only the controls of that type exist.
    switch (dialog->ProgressType()) {
    case ptSimpleProgress:
        ShowProgress(dialog->m_label1, dialog->m_bar1, m_progress);
        break;
    case ptWaiting: {
        SetLabelText(dialog->m_label1, m_waiting.Caption());
        TQzWaitingGradient* band = dialog->m_gradient;
        band->SetColor(m_waiting.Color());
        band->SetStartColor(m_waiting.StartColor());
        band->SetMiddleColor(m_waiting.MiddleColor());
        band->SetEndColor(m_waiting.EndColor());
        band->resize(band->width(), m_waiting.Height());
        band->SetGradientWidth(m_waiting.GradientWidth());
        band->SetInterval(m_waiting.Interval());
        break;
    }
    case ptDualProgress:
        ShowProgress(dialog->m_label1, dialog->m_bar1, m_progress);
        ShowProgress(dialog->m_label2, dialog->m_bar2, m_progress2);
        break;
    }
    if (dialog->m_taskList) dialog->ShowTasks(m_tasks.Items(), m_tasks.CompletedCount());
    // Heights of bars and labels may have changed.
    dialog->Arrange();
    // The caller may be busy and not return to the event loop for a while.
    dialog->repaint();
}

// --- the window ---

TQzProgressDlgForm::TQzProgressDlgForm(TCustomQzProgressForm* owner, TQzProgressType type,
                                       const TQzProgressDlgOptions& options, const TQzProgressTasks& tasks)
    : m_owner(owner), m_type(type), m_options(options), m_picture(Transparent(tasks.Picture())) {
    // An accepted close also deletes the window once control returns to the event loop.
    setAttribute(Qt::WA_DeleteOnClose);
    // CustomizeWindowHint switches off the default title bar hints, so only what the options add
    // below appears.
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowStaysOnTopHint;
    if (options.count(poShowTitle)) flags |= Qt::WindowTitleHint;
    if (options.count(poAllowCancel)) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    setWindowFlags(flags);

    m_images = new TQzImageList(this);
    m_images->SetResourceNames({QStringLiteral("Qz_TASKDONE"), QStringLiteral("Qz_APPRUN")});
    QImage blank(16, 16, QImage::Format_ARGB32);
    blank.fill(Qt::transparent);
    // ShowTasks counts on the order of the images: 0 for done, 1 for running and this blank one,
    // 2, for waiting, which keeps the texts aligned.
    m_images->Add(blank);

    SetBorderWidth(FormBorder);
    int width = owner ? owner->Width() : 300;
    // A title shown whole in its title bar, within the screen.
    if (owner && options.count(poShowTitle) && !owner->Caption().isEmpty())
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            width = std::max(width, std::min(TitleBarWidth(owner->Caption()), screen->availableGeometry().width()));
    resize(width, height());
    m_client = new TProgressClient(this, m_picture);
    m_client->setGeometry(FormBorder, FormBorder, width - 2 * FormBorder, 0);
    // At a width of 300 the client is 294 wide and a bar 280, with LabelLeft kept free on both
    // sides.
    const int clientWidth = m_client->width();
    const int barWidth = clientWidth - 2 * LabelLeft;

    m_label1 = MakeLabel(m_client, 20);
    switch (type) {
    case ptSimpleProgress:
        m_bar1 = MakeBar(m_client, barWidth);
        break;
    case ptWaiting:
        m_gradient = new TQzWaitingGradient(m_client);
        m_gradient->setGeometry(LabelLeft, 0, barWidth, m_gradient->height());
        break;
    case ptDualProgress:
        m_bar1 = MakeBar(m_client, barWidth);
        m_label2 = MakeLabel(m_client, 0);
        m_bar2 = MakeBar(m_client, barWidth);
        break;
    }

    if (options.count(poAllowCancel)) {
        m_cancelButton = new TQzButton(m_client);
        m_cancelButton->setText(RSCancel);
        m_cancelButton->resize(75, 25);
        m_cancelButton->move(clientWidth - m_cancelButton->width() - LabelLeft, 0);
        m_cancelButton->SetCancel(true);
        m_cancelButton->SetDefault(true);
        m_cancelButton->OnClick = [this](QObject*) { CancelClick(); };
    }

    if (tasks.Visible()) {
        m_taskList = new QTreeWidget(m_client);
        m_taskList->setHeaderHidden(true);
        m_taskList->setRootIsDecorated(false);
        m_taskList->setIndentation(0);
        m_taskList->setUniformRowHeights(true);
        m_taskList->setFocusPolicy(Qt::NoFocus);
        m_taskList->setSelectionMode(QAbstractItemView::NoSelection);
        m_taskList->setFrameShape(tasks.BorderStyle() == bsSingle ? QFrame::Box : QFrame::NoFrame);
        m_taskList->setFrameShadow(QFrame::Plain);
        QPalette palette = m_taskList->palette();
        palette.setColor(QPalette::Base, m_client->palette().color(QPalette::Window));
        m_taskList->setPalette(palette);
        // Room for five rows of 18 pixels, 90 plus the frame. Beside a taller picture the list
        // takes the picture's height instead.
        const int nodesHeight = TaskListNodes * TaskNodeHeight + 2 * m_taskList->frameWidth();
        if (m_picture.isNull())
            m_taskList->setGeometry(0, 0, clientWidth, nodesHeight);
        else
            m_taskList->setGeometry(m_picture.width(), 0, clientWidth - m_picture.width(),
                                    std::max(m_picture.height(), nodesHeight));
        ShowTasks(tasks.Items(), tasks.CompletedCount());
    }
    if (!options.count(poShowTitle)) setWindowTitle(QString());
    Arrange();
}

// Stacks the controls from top to bottom and fits the window to them. With one bar, label and bar
// both 16 high and no task list, the label is at 20 and the bar at 44, ending at 60. Without a
// cancel button the height is 80, the top gap repeated below; a button 25 high sits at 67 and
// makes the height 95.
void TQzProgressDlgForm::Arrange() {
    if (m_taskList) {
        m_label1->move(m_label1->x(), m_taskList->height() + 10);
        m_taskList->resize(m_client->width() - m_taskList->x(), m_taskList->height());
    }
    const int labelHeight = m_label1->height();
    int y = m_label1->y();
    if (m_bar1) {
        m_bar1->move(m_bar1->x(), m_label1->y() + labelHeight + labelHeight / 2);
        y = m_bar1->geometry().bottom() + 1;
    }
    if (m_bar2) {
        m_label2->move(m_label2->x(), m_bar1->y() + 2 * m_bar1->height());
        const int label2Height = m_label2->height();
        m_bar2->move(m_bar2->x(), m_label2->y() + label2Height + label2Height / 2);
        y = m_bar2->geometry().bottom() + 1;
    }
    if (m_gradient) {
        m_gradient->move(m_gradient->x(), m_label1->y() + labelHeight + labelHeight / 2);
        y = m_gradient->geometry().bottom() + 1;
    }
    if (m_cancelButton) {
        m_cancelButton->move(m_cancelButton->x(), y + 7);
        y = m_cancelButton->geometry().bottom() + 1 + 3;
    } else {
        y += m_label1->y();
    }
    m_client->resize(m_client->width(), y);
    SetClientSize(m_client->width(), y);
}

void TQzProgressDlgForm::ShowTasks(const QStringList& items, int completedCount) {
    // Nodes are added or dropped only to match the count and otherwise reused, as this runs at
    // every refresh. takeTopLevelItem hands over ownership, so the node must be deleted.
    while (m_taskList->topLevelItemCount() > items.size())
        delete m_taskList->takeTopLevelItem(m_taskList->topLevelItemCount() - 1);
    while (m_taskList->topLevelItemCount() < items.size()) {
        auto* node = new QTreeWidgetItem(m_taskList);
        node->setSizeHint(0, QSize(0, TaskNodeHeight));
    }
    QTreeWidgetItem* current = nullptr;
    for (int i = 0; i < items.size(); ++i) {
        QTreeWidgetItem* node = m_taskList->topLevelItem(i);
        // With 2 of 4 tasks completed the images are 0, 0, 1, 2. When all are completed no item
        // gets 1, and current stays null.
        const int image = i < completedCount ? 0 : i == completedCount ? 1 : 2;
        node->setText(0, items[i]);
        node->setIcon(0, QIcon(QPixmap::fromImage(m_images->Image(image))));
        QFont font = m_taskList->font();
        font.setBold(image == 1);
        node->setFont(0, font);
        if (image == 1) current = node;
    }
    // Making the running task current lets the list scroll to it; null clears the current item.
    m_taskList->setCurrentItem(current);
    m_taskList->viewport()->update();
}

void TQzProgressDlgForm::CloseForStop() {
    // Set before close(), so closeEvent takes this as a stop by the program: it neither refuses
    // nor marks the job as cancelled.
    m_stopping = true;
    close();
}

// The button exists only with poAllowCancel, so the close that follows is accepted.
void TQzProgressDlgForm::CancelClick() {
    if (m_owner) m_owner->SetCancel(true);
    close();
}

void TQzProgressDlgForm::closeEvent(QCloseEvent* event) {
    if (!m_stopping) {
        // The window's own close command: only a window that may be cancelled goes.
        if (!m_options.count(poAllowCancel)) {
            event->ignore();
            return;
        }
        if (m_owner) m_owner->SetCancel(true);
    }
    event->accept();
    // Must be set before DialogClosed, or Stop would try to close the window again.
    m_closing = true;
    if (m_gradient) m_gradient->SetActive(false);
    // A dialog that the owner no longer holds must not stop a newer one.
    if (m_owner && m_owner->m_dialog == this) m_owner->DialogClosed();
}
