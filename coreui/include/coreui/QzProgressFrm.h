#pragma once
// The small window of a long operation: one or two progress bars, or a moving band when the
// length of the work cannot be told, optionally a list of named tasks with done and current
// marks, and a cancel button. A form puts a TQzProgressForm on itself and drives it with Start,
// Stop, Progress().StepIt() and Tasks().Next(); the window is not modal and stays on top, and
// while it shows, the owner form (when the component's owner is a window) is disabled.
//
// Each change repaints the window at once, so a caller that works on the main thread without
// returning to the event loop still shows its progress; the band and the cancel button need the
// event loop to run.

#include "coreui/Controls.h"
#include "coreui/Forms.h"

#include <QColor>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <memory>
#include <set>

class QLabel;
class QProgressBar;
class QTreeWidget;
class TCustomQzProgressForm;
class TQzButton;
class TQzImageList;
class TQzProgressDlgForm;
class TQzWaitingGradient;

enum TQzProgressType { ptSimpleProgress, ptWaiting, ptDualProgress };
enum TQzProgressDlgOption { poAllowCancel, poShowTitle };
using TQzProgressDlgOptions = std::set<TQzProgressDlgOption>;

// What the window shows over one bar or band. Writing a value repaints the window of the
// component the properties belong to; Assign copies the values only.
class TCustomQzProgressProps {
public:
    explicit TCustomQzProgressProps(TCustomQzProgressForm* owner) : m_owner(owner) {}
    virtual ~TCustomQzProgressProps() = default;

    // The text over the bar or band.
    QString Caption() const { return m_caption; }
    void SetCaption(const QString& value);
    int Height() const { return m_height; }
    void SetHeight(int value);

protected:
    void Invalidate();
    void AssignBase(const TCustomQzProgressProps& source);

private:
    TCustomQzProgressForm* m_owner;
    QString m_caption;
    int m_height = 16;
};

class TQzProgressProps : public TCustomQzProgressProps {
public:
    using TCustomQzProgressProps::TCustomQzProgressProps;
    void Assign(const TQzProgressProps& source);

    int Min() const { return m_min; }
    void SetMin(int value);
    int Max() const { return m_max; }
    void SetMax(int value);
    int Position() const { return m_position; }
    void SetPosition(int value);
    // Position grows by `step`, never above Max.
    void StepBy(int step);
    void StepIt() { StepBy(1); }

private:
    int m_min = 0;
    int m_max = 100;
    int m_position = 0;
};

// The band's colours and pace. The colours repaint the window when changed; GradientWidth and
// Interval are only stored and take effect with the next repaint.
class TQzWaitingProps : public TCustomQzProgressProps {
public:
    explicit TQzWaitingProps(TCustomQzProgressForm* owner);
    void Assign(const TQzWaitingProps& source);

    QColor Color() const { return m_color; }
    void SetColor(const QColor& value);
    QColor StartColor() const { return m_startColor; }
    void SetStartColor(const QColor& value);
    QColor EndColor() const { return m_endColor; }
    void SetEndColor(const QColor& value);
    QColor MiddleColor() const { return m_middleColor; }
    void SetMiddleColor(const QColor& value);
    int GradientWidth() const { return m_gradientWidth; }
    void SetGradientWidth(int value) { m_gradientWidth = value; }
    int Interval() const { return m_interval; }
    void SetInterval(int value) { m_interval = value; }

private:
    void SetColorValue(QColor& field, const QColor& value);

    QColor m_color;
    QColor m_startColor;
    QColor m_endColor;
    QColor m_middleColor = Qt::black;
    int m_gradientWidth = 100;
    int m_interval = 40;
};

// The named tasks of the work, one per line of Items; CompletedCount of them are done and the
// next one is current.
class TQzProgressTasks {
public:
    explicit TQzProgressTasks(TCustomQzProgressForm* owner) : m_owner(owner) {}
    void Assign(const TQzProgressTasks& source);

    QStringList Items() const { return m_items; }
    // Copies the lines; no task is done yet.
    void SetItems(const QStringList& items);
    // Whether the window shows the list.
    bool Visible() const { return m_visible; }
    void SetVisible(bool value) { m_visible = value; }
    // Shown at the top left of the window, its bottom-left pixel's colour transparent.
    QImage Picture() const { return m_picture; }
    void SetPicture(const QImage& picture) { m_picture = picture; }
    // The list's border.
    TBorderStyle BorderStyle() const { return m_borderStyle; }
    void SetBorderStyle(TBorderStyle value) { m_borderStyle = value; }
    // Tasks done, which is also the index of the current task.
    int CompletedCount() const { return m_completedCount; }
    // The current task is done; nothing once every task is.
    void Next();

private:
    friend class TCustomQzProgressForm;

    TCustomQzProgressForm* m_owner;
    QStringList m_items;
    bool m_visible = false;
    QImage m_picture;
    TBorderStyle m_borderStyle = bsSingle;
    int m_completedCount = 0;
};

class TCustomQzProgressForm : public QObject {
    Q_OBJECT
public:
    explicit TCustomQzProgressForm(QObject* owner = nullptr);
    ~TCustomQzProgressForm() override;

    // Shows the window (building it when there is none) with nothing cancelled and no task done.
    void Start();
    // Closes the window and enables the owner form again; nothing when there is no window.
    void Stop();
    // Brings the window up to the current values and paints it at once.
    virtual void Invalidate();

    // The window's caption, shown with poShowTitle.
    QString Caption() const { return m_caption; }
    void SetCaption(const QString& value);
    TQzProgressProps& Progress() { return m_progress; }
    void SetProgress(const TQzProgressProps& value) { m_progress.Assign(value); }
    TQzProgressProps& Progress2() { return m_progress2; }
    void SetProgress2(const TQzProgressProps& value) { m_progress2.Assign(value); }
    // Takes effect when the window is built.
    TQzProgressType ProgressType() const { return m_progressType; }
    void SetProgressType(TQzProgressType value) { m_progressType = value; }
    TQzProgressDlgOptions Options() const { return m_options; }
    void SetOptions(const TQzProgressDlgOptions& value) { m_options = value; }
    TQzProgressTasks& Tasks() { return m_tasks; }
    void SetTasks(const TQzProgressTasks& value);
    TQzWaitingProps& Waiting() { return m_waiting; }
    void SetWaiting(const TQzWaitingProps& value);
    // The window's width when it is built.
    int Width() const { return m_width; }
    void SetWidth(int value) { m_width = value; }

    // Set when the user cancels.
    bool Cancel() const { return m_cancel; }
    void SetCancel(bool value) { m_cancel = value; }
    bool Showing() const;
    void SetShowing(bool value);

    // The window between Start and Stop; nullptr otherwise.
    TQzProgressDlgForm* Dialog() const { return m_dialog; }

private:
    friend class TQzProgressDlgForm;

    void BuildDialog();
    void DialogClosed();

    QString m_caption;
    TQzProgressProps m_progress{this};
    TQzProgressProps m_progress2{this};
    TQzProgressType m_progressType = ptSimpleProgress;
    TQzProgressDlgOptions m_options{poAllowCancel, poShowTitle};
    TQzProgressTasks m_tasks{this};
    TQzWaitingProps m_waiting{this};
    int m_width = 300;
    bool m_cancel = false;
    QPointer<TQzProgressDlgForm> m_dialog;
    QPointer<QWidget> m_disabledForm;
};

class TQzProgressForm : public TCustomQzProgressForm {
    Q_OBJECT
public:
    using TCustomQzProgressForm::TCustomQzProgressForm;
};

// The window of a progress component, built in code for the component's type, options and
// tasks; it frees itself when it closes.
class TQzProgressDlgForm : public TForm {
    Q_OBJECT
public:
    TQzProgressDlgForm(TCustomQzProgressForm* owner, TQzProgressType type,
                       const TQzProgressDlgOptions& options, const TQzProgressTasks& tasks);

    TCustomQzProgressForm* Owner() const { return m_owner; }
    TQzProgressType ProgressType() const { return m_type; }
    // The client area, which holds every control of the window.
    QWidget* Client() const { return m_client; }
    QLabel* Label1() const { return m_label1; }
    QLabel* Label2() const { return m_label2; }
    QProgressBar* Bar1() const { return m_bar1; }
    QProgressBar* Bar2() const { return m_bar2; }
    TQzWaitingGradient* Gradient() const { return m_gradient; }
    TQzButton* CancelButton() const { return m_cancelButton; }
    QTreeWidget* TaskList() const { return m_taskList; }
    // Done, current and waiting marks of the task list.
    TQzImageList* Images() const { return m_images; }
    QImage Picture() const { return m_picture; }

    // Places the controls one under another and fits the window's height to them.
    void Arrange();
    // Marks and texts of the task list: done, current (bold, focused), waiting.
    void ShowTasks(const QStringList& items, int completedCount);
    bool Closing() const { return m_closing; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    friend class TCustomQzProgressForm;

    // Closes the window for Stop: no cancel, whatever the options.
    void CloseForStop();
    void CancelClick();

    QPointer<TCustomQzProgressForm> m_owner;
    TQzProgressType m_type;
    TQzProgressDlgOptions m_options;
    QImage m_picture;
    QWidget* m_client;
    QLabel* m_label1;
    QLabel* m_label2 = nullptr;
    QProgressBar* m_bar1 = nullptr;
    QProgressBar* m_bar2 = nullptr;
    TQzWaitingGradient* m_gradient = nullptr;
    TQzButton* m_cancelButton = nullptr;
    QTreeWidget* m_taskList = nullptr;
    TQzImageList* m_images;
    bool m_stopping = false;
    bool m_closing = false;
};
