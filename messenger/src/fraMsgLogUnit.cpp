/*
 * Shows the message log as a list whose rows are painted from tokens, with links and buttons that
 * can be clicked. A new message goes from TfraMsgLog to the model, which builds its tokens; the
 * delegate measures them in sizeHint and draws them in paint, and the view uses the places left by
 * that drawing to find the token under the mouse. A double click starts a short timer, after which
 * the frame lays a read-only text box over the current row, so that the text can be selected and
 * copied. That box closes on certain keys or when it loses the focus.
 */
#include "messenger/fraMsgLogUnit.h"

#include "messenger/MsgUtils.h"

#include <variant/SysUtils.h>

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

constexpr int EditDelayMs = 50;

QColor QtColor(TColor color) {
    return ColorOfTColor(color);
}

// A button without a handler is only a picture, so it gets no hand cursor.
bool IsClickable(const TToken* token) {
    if (dynamic_cast<const TLinkToken*>(token)) return true;
    const auto* button = dynamic_cast<const TButtonToken*>(token);
    return button && button->OnClick;
}

} // namespace

// --- The model ---

int TMsgLogModel::rowCount(const QModelIndex& parent) const {
    // Messages have no children, so the count is 0 below any row.
    return parent.isValid() ? 0 : int(m_nodes.size());
}

QVariant TMsgLogModel::data(const QModelIndex& index, int role) const {
    const TVTMsgDataNode* node = Node(index);
    if (!node) return {};
    if (role == ::Qt::DisplayRole || role == ::Qt::ToolTipRole) return node->GetMsgText();
    return {};
}

int TMsgLogModel::Add(const IMessageData& msg) {
    const int row = rowCount();
    auto node = std::make_unique<TVTMsgDataNode>(msg);
    // The tokens are built before the insertion is announced, since views may ask for the size of
    // the new row as soon as it ends.
    BuildMessageTokens(node->Renderer, *node, MessengerSettings());
    // The announcement has to come before the vector changes. Both bounds are the old count
    // because one row is added at the end.
    beginInsertRows(QModelIndex(), row, row);
    m_nodes.push_back(std::move(node));
    endInsertRows();
    return row;
}

void TMsgLogModel::Clear() {
    // Pointers got from Node end here, together with the tokens inside the nodes.
    beginResetModel();
    m_nodes.clear();
    endResetModel();
}

TVTMsgDataNode* TMsgLogModel::Node(int row) const {
    return row >= 0 && row < int(m_nodes.size()) ? m_nodes[size_t(row)].get() : nullptr;
}

// --- The delegate ---

TMsgLogDelegate::TMsgLogDelegate(QTreeView* view) : QStyledItemDelegate(view), m_view(view) {}

int TMsgLogDelegate::MaxWidth() const {
    return m_view->viewport()->width() - 4 - 2 * TextMargin;
}

QSize TMsgLogDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The cast is unchecked, so the delegate works only on a TMsgLogModel itself and not through a
    // proxy model.
    auto* model = static_cast<const TMsgLogModel*>(index.model());
    TVTMsgDataNode* node = model->Node(index);
    if (!node) return QStyledItemDelegate::sizeHint(option, index);
    // Measuring is forced because the width may have changed since the last time and the wrapping
    // depends on it. Paint relies on this call, as it draws without measuring.
    node->Renderer.Measure(option.font, MaxWidth(), true);
    // The extra pixels leave room around the tokens, which paint starts at (2, 1).
    return QSize(node->Renderer.Width + 4, node->Renderer.Height + 5);
}

void TMsgLogDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    auto* model = static_cast<const TMsgLogModel*>(index.model());
    TVTMsgDataNode* node = model->Node(index);
    if (!node) return;
    const TColor listColor = TColorOf(m_view->viewport()->palette().color(QPalette::Base));
    TColor background = node->Renderer.BgColor;
    const bool selected = option.state & QStyle::State_Selected;
    // The painter is shared with the rows that follow, so the shift, font and brush set here have
    // to be undone.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    if (selected) {
        // The frame of the selection is cleared first.
        painter->fillRect(option.rect, QtColor(listColor));
        // A selected row is tinted only while the list has the focus: 15 percent highlight over
        // the message's own colour.
        if (m_view->hasFocus()) background = MixColor(background, clHighlight, 0.15);
    }
    const QRect cell = option.rect.adjusted(0, 1, -TextMargin, -1);
    painter->fillRect(cell, QtColor(background));
    painter->setPen(QtColor(MixColor(listColor, clBlack, 0.4)));
    // Two darker lines, along the bottom and up the right side, make the message look raised.
    const QPoint shadow[] = {{cell.left() + 1, cell.bottom()}, {cell.right(), cell.bottom()},
                             {cell.right(), cell.top() + 1}};
    painter->drawPolyline(shadow, 3);
    // The tokens keep the places of their drawing relative to the row.
    painter->translate(option.rect.topLeft());
    painter->setFont(option.font);
    // Tokens that are framed but transparent fill themselves with this brush, so it carries the
    // colour of the list.
    painter->setBrush(QtColor(listColor));
    painter->setPen(option.palette.color(QPalette::Text));
    node->Renderer.Draw(*painter, QPoint(2, 1));
    painter->restore();
}

// --- The view ---

TMsgLogView::TMsgLogView(QWidget* parent) : QTreeView(parent), m_model(this), m_delegate(this) {
    setObjectName(QStringLiteral("VirtualLog"));
    setModel(&m_model);
    setItemDelegate(&m_delegate);
    setHeaderHidden(true);
    setRootIsDecorated(false);
    // Messages wrap to different heights. Uniform heights would give all rows the height of one.
    setUniformRowHeights(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(::Qt::ScrollBarAsNeeded);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Without tracking, move events arrive only while a button is held, and the cursor would not
    // change over links.
    setMouseTracking(true);
    header()->setStretchLastSection(false);
    // The column follows the width from sizeHint, so a message with a very wide word can be
    // scrolled sideways.
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
}

TToken* TMsgLogView::TokenAt(const QPoint& pos) const {
    const QModelIndex index = indexAt(pos);
    TVTMsgDataNode* node = m_model.Node(index);
    if (!node) return nullptr;
    // Paint shifts the origin to the corner of the row, so the same corner is taken off here to
    // get the tokens' coordinates.
    const QPoint inRow = pos - visualRect(index).topLeft();
    return node->Renderer.GetToken(inRow.x(), inRow.y());
}

void TMsgLogView::mouseMoveEvent(QMouseEvent* event) {
    QToolTip::hideText();
    // While a button or one of these keys is held the user is selecting, so the cursor is left as
    // it is.
    if (event->buttons() == ::Qt::NoButton &&
        !(event->modifiers() & (::Qt::ShiftModifier | ::Qt::ControlModifier | ::Qt::AltModifier))) {
        if (IsClickable(TokenAt(event->position().toPoint())))
            viewport()->setCursor(::Qt::PointingHandCursor);
        else
            viewport()->unsetCursor();
    }
    QTreeView::mouseMoveEvent(event);
}

void TMsgLogView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == ::Qt::RightButton) {
        const QModelIndex index = indexAt(event->position().toPoint());
        if (index.isValid()) {
            // A single selected row gives way to the one under the pointer. The base handler is
            // skipped for the right button, and a press beside the rows changes nothing.
            if (selectionModel()->selectedRows().size() < 2) selectionModel()->clearSelection();
            setCurrentIndex(index);
        }
        return;
    }
    QTreeView::mousePressEvent(event);
}

void TMsgLogView::mouseReleaseEvent(QMouseEvent* event) {
    // The base finishes its selection work first, since opening a link or running a handler may
    // take the focus elsewhere.
    QTreeView::mouseReleaseEvent(event);
    if (event->button() != ::Qt::LeftButton) return;
    TToken* token = TokenAt(event->position().toPoint());
    if (auto* link = dynamic_cast<TLinkToken*>(token)) {
        // The text may still carry the comma joined to it, so the action is worked out anew from
        // the text instead of being stored with the token.
        OpenLink(LinkActionOf(link->Text, link->IsMail));
    } else if (auto* button = dynamic_cast<TButtonToken*>(token); button && button->OnClick) {
        button->OnClick(button);
    }
}

void TMsgLogView::mouseDoubleClickEvent(QMouseEvent* event) {
    QTreeView::mouseDoubleClickEvent(event);
    if (event->button() == ::Qt::LeftButton) Q_EMIT DoubleClickedRow();
}

void TMsgLogView::resizeEvent(QResizeEvent* event) {
    QTreeView::resizeEvent(event);
    // Every message is measured again for the new width.
    scheduleDelayedItemsLayout();
}

// --- The frame ---

TfraMsgLog::TfraMsgLog(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("fraMsgLog"));
    VirtualLog = new TMsgLogView(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(VirtualLog);
    tmrEdit = new QTimer(this);
    tmrEdit->setObjectName(QStringLiteral("tmrEdit"));
    tmrEdit->setSingleShot(true);
    tmrEdit->setInterval(EditDelayMs);
    connect(tmrEdit, &QTimer::timeout, this, &TfraMsgLog::OpenEditBox);
    // The box opens from the timer and not inside the double click, so the view has finished
    // handling the mouse event. Another double click within the delay starts the wait again.
    connect(VirtualLog, &TMsgLogView::DoubleClickedRow, tmrEdit, qOverload<>(&QTimer::start));
}

TfraMsgLog::~TfraMsgLog() = default;

void TfraMsgLog::AddMessage(const IMessageData& msg) {
    const int row = VirtualLog->LogModel().Add(msg);
    ScrollToNode(VirtualLog->LogModel().index(row));
}

void TfraMsgLog::AddMessage(double stamp, const QString& text, const Variant& data, qint32 flags, TMsgType msgType) {
    AddMessage(TMessageData(stamp, text, data, flags, msgType));
}

void TfraMsgLog::ScrollToNode(const QModelIndex& index) {
    TMsgLogModel& model = VirtualLog->LogModel();
    QModelIndex target = index;
    // An invalid index stands for the last message. It stays invalid in an empty log, where only
    // the current row is cleared.
    if (!target.isValid() && model.rowCount() > 0) target = model.index(model.rowCount() - 1);
    if (!target.isValid()) {
        VirtualLog->selectionModel()->clearCurrentIndex();
        return;
    }
    VirtualLog->scrollTo(target, QAbstractItemView::EnsureVisible);
    // With two or more rows selected, the selection and the current row are left alone, so an
    // arriving message does not undo the user's choice.
    if (VirtualLog->selectionModel()->selectedRows().size() < 2)
        VirtualLog->selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect);
}

void TfraMsgLog::BeginUpdate() {
    // Calls may be nested, and only the outermost pair switches painting off and on.
    if (m_updates++ == 0) VirtualLog->setUpdatesEnabled(false);
}

void TfraMsgLog::EndUpdate() {
    // A surplus call is ignored, so the counter cannot fall below zero and upset the next pair.
    if (m_updates > 0 && --m_updates == 0) VirtualLog->setUpdatesEnabled(true);
}

QString TfraMsgLog::EditText(const IMessageData& msg) {
    return u'[' + MessengerLocale().toString(DateTimeToQDateTime(msg.GetStamp()), QLocale::ShortFormat) +
           QStringLiteral("] >> ") + msg.GetMsgText();
}

void TfraMsgLog::OpenEditBox() {
    // This can also be called directly, and a timer still running would then open the box a second
    // time.
    tmrEdit->stop();
    const QModelIndex index = VirtualLog->currentIndex();
    const TVTMsgDataNode* node = VirtualLog->LogModel().Node(index);
    if (!node) return;
    // There is one box at most, so an earlier one is closed before the pointer is set anew.
    CloseEditBox();
    m_editBox = new QPlainTextEdit(VirtualLog->viewport());
    m_editBox->setObjectName(QStringLiteral("MessageEditBox"));
    m_editBox->setFrameShape(QFrame::NoFrame);
    m_editBox->setReadOnly(true);
    m_editBox->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_editBox->setPlainText(EditText(*node));
    // The box is a child of the viewport, so the row's rectangle can be used without conversion.
    m_editBox->setGeometry(VirtualLog->visualRect(index));
    // The filter is in place before the box gets the focus, so no closing key or loss of focus is
    // missed.
    m_editBox->installEventFilter(this);
    m_editBox->show();
    m_editBox->setFocus();
    m_editBox->selectAll();
}

void TfraMsgLog::CloseEditBox() {
    if (!m_editBox) return;
    QPlainTextEdit* box = m_editBox;
    // The pointer is cleared and the filter removed before hiding, because hiding takes the focus
    // away and the FocusOut would otherwise lead back into this method.
    m_editBox = nullptr;
    box->removeEventFilter(this);
    box->hide();
    // The call often comes from the box's own event, so the box has to outlive it and is deleted
    // only from the event loop.
    box->deleteLater();
    VirtualLog->setFocus();
}

bool TfraMsgLog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_editBox) {
        if (event->type() == QEvent::ShortcutOverride) {
            // The keys that close the box are the box's, not the window's shortcuts.
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == ::Qt::Key_Return || key == ::Qt::Key_Enter || key == ::Qt::Key_Escape) {
                // Accepting the override makes Qt deliver the key to the box as an ordinary
                // KeyPress, which the next branch handles.
                event->accept();
                return true;
            }
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == ::Qt::Key_Return || key == ::Qt::Key_Enter || key == ::Qt::Key_Escape ||
                key == ::Qt::Key_Cancel) {
                CloseEditBox();
                // The key is used up here, so it does not reach the box.
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            // The event is not held back, and the box still gets it below, which works because its
            // deletion is only scheduled.
            CloseEditBox();
        }
    }
    return QWidget::eventFilter(watched, event);
}
