#pragma once
// Unit fraMsgLogUnit: the message log of the messenger's windows. One row per message, each
// with its own renderer (MsgRender.h) that its delegate measures for the list's width and paints:
//
//   row width   the renderer's width + 4, for a layout width of the viewport's width - 4 - 2 x 3
//   row height  the renderer's height + 5
//   painting    the message's colour (mixed 15 % toward the highlight colour's bytes when the row
//               is selected and the list has the focus) in the cell narrowed by 1 at top and
//               bottom and by 3 at the right, a shadow (the list colour 40 % toward black) along
//               its bottom and right edges, the tokens at (2, 1) of the row
//
// Over a link (or a button token with a handler) the pointer is a hand, while no mouse button
// and no Shift, Ctrl or Alt is held. A left click on a link opens it as MsgUtils.h says (never
// through the console's module runners); on such a button token calls its handler.
//
// A double click opens, 50 ms later, a read-only box over the focused row holding
// "[date time] >> text", all of it selected for copying; Enter, Esc or leaving the box closes it.
// A right click selects the row under the pointer. Resizing lays the rows out again.

#include "messenger/MessengerClasses.h"
#include "messenger/MsgRender.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeView>
#include <QWidget>
#include <memory>
#include <vector>

#include <QPlainTextEdit>

// A message of the log with its renderer.
class TVTMsgDataNode : public TMessageData {
public:
    explicit TVTMsgDataNode(const IMessageData& msg) : TMessageData(msg) {}
    TMsgRenderer Renderer;
};

class TMsgLogModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // Appends the message with its tokens; answers its row.
    int Add(const IMessageData& msg);
    void Clear();
    TVTMsgDataNode* Node(int row) const;
    TVTMsgDataNode* Node(const QModelIndex& index) const { return index.isValid() ? Node(index.row()) : nullptr; }

private:
    std::vector<std::unique_ptr<TVTMsgDataNode>> m_nodes;
};

class TMsgLogDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int TextMargin = 3;

    explicit TMsgLogDelegate(QTreeView* view);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The layout width of a row.
    int MaxWidth() const;

private:
    QTreeView* m_view;
};

class TMsgLogView : public QTreeView {
    Q_OBJECT
public:
    explicit TMsgLogView(QWidget* parent = nullptr);

    TMsgLogModel& LogModel() { return m_model; }
    // The token under a point of the viewport; nullptr when none.
    TToken* TokenAt(const QPoint& pos) const;

Q_SIGNALS:
    void DoubleClickedRow();

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    TMsgLogModel m_model;
    TMsgLogDelegate m_delegate;
};

class TfraMsgLog : public QWidget {
    Q_OBJECT
public:
    explicit TfraMsgLog(QWidget* parent = nullptr);
    ~TfraMsgLog() override;

    TMsgLogView* VirtualLog = nullptr;
    QTimer* tmrEdit = nullptr;

    // Appends the message as the last row and scrolls to it.
    void AddMessage(const IMessageData& msg);
    void AddMessage(double stamp, const QString& text, const Variant& data, qint32 flags, TMsgType msgType);
    int MessageCount() const { return VirtualLog->LogModel().rowCount(); }
    TVTMsgDataNode* Message(int row) const { return VirtualLog->LogModel().Node(row); }
    void Clear() { VirtualLog->LogModel().Clear(); }
    // The row (the last one for an invalid index) scrolled into view; unless two or more rows are
    // selected it becomes the focused and only selected row. Without rows the focus is cleared.
    void ScrollToNode(const QModelIndex& index = QModelIndex());
    // Painting held off inside the bracket.
    void BeginUpdate();
    void EndUpdate();

    // The open copy box, nullptr when none.
    QPlainTextEdit* EditBox() const { return m_editBox; }
    // The text the copy box shows for a message.
    static QString EditText(const IMessageData& msg);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OpenEditBox();
    void CloseEditBox();

    QPointer<QPlainTextEdit> m_editBox;
    int m_updates = 0;
};
