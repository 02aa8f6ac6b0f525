// The standard controls as widgets.

#include "StdClasses.h"
#include "stdctrls/StdControls.h"

#include <script/ScriptValues.h>

#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QMdiSubWindow>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTabBar>
#include <QTextBlock>
#include <utility>

namespace stdctrls {

namespace {

// A child shows as soon as it is made, as a control put on a form does.
void ShowOnParent(QWidget& w) {
    // Qt leaves a child hidden when it is added to a parent already on screen. Without a parent,
    // show() would open the control as a window of its own.
    if (w.parentWidget()) w.show();
}

[[noreturn]] void ListIndexError(int index) {
    throw EListError(QStringLiteral("Индекс списка вне границ (%1)").arg(index));
}

} // namespace

// ---- TStrings ----

QStringList TStrings::Lines() const {
    // Lines, Text, SetLines and IndexOf rest on Count, Get, Insert and Clear, so they work alike
    // for the items of a combo box, a list box and a memo.
    QStringList lines;
    for (int i = 0; i < Count(); ++i)
        lines << Get(i);
    return lines;
}

void TStrings::SetLines(const QStringList& lines) {
    Clear();
    for (const QString& line : lines)
        Insert(Count(), line);
}

QString TStrings::Text() const {
    QString text;
    // The last line gets a break too: "a" and "b" give "a\nb\n". SetText drops that last break, so
    // the text reads back as the same two lines.
    for (int i = 0; i < Count(); ++i)
        text += Get(i) + u'\n';
    return text;
}

void TStrings::SetText(const QString& text) {
    QString plain = text;
    // The pair must be replaced first; the other way round "\r\n" would become two breaks and add
    // an empty line after each line.
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    QStringList lines = plain.split(u'\n');
    // "a\nb\n" splits into "a", "b" and an empty string, which goes. An empty text splits into one
    // empty string and so ends as no lines, while "a\n\n" keeps one empty line.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast(); // the break after the last line
    SetLines(lines);
}

int TStrings::IndexOf(const QString& text) const {
    for (int i = 0; i < Count(); ++i)
        if (Get(i).compare(text, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

void TStrings::Check(int index, bool insert) const {
    if (index < 0 || index > Count() - (insert ? 0 : 1)) ListIndexError(index);
}

QString TComboItems::Get(int index) const {
    Check(index);
    return m_box.itemText(index);
}
void TComboItems::Put(int index, const QString& text) {
    Check(index);
    m_box.setItemText(index, text);
}
void TComboItems::Insert(int index, const QString& text) {
    Check(index, true);
    m_box.insertItem(index, text);
    // Qt selects the first item put into an empty box that is not editable; this takes the choice
    // back.
    if (!m_box.isEditable() && m_box.count() == 1) m_box.setCurrentIndex(-1); // nothing chosen yet
}
void TComboItems::Delete(int index) {
    Check(index);
    m_box.removeItem(index);
}
void TComboItems::Clear() {
    // QComboBox::clear() also empties the edit field. What was typed there is no item, so it is
    // saved and put back; setEditText does not raise textEdited, so OnChange stays quiet.
    const QString text = m_box.isEditable() ? m_box.currentText() : QString();
    m_box.clear();
    if (m_box.isEditable()) m_box.setEditText(text);
}

QString TListItems::Get(int index) const {
    Check(index);
    return m_list.item(index)->text();
}
void TListItems::Put(int index, const QString& text) {
    Check(index);
    m_list.item(index)->setText(text);
}
void TListItems::Insert(int index, const QString& text) {
    Check(index, true);
    m_list.insertItem(index, text);
}
void TListItems::Delete(int index) {
    Check(index);
    // takeItem hands the item over to the caller, so it has to be deleted here.
    delete m_list.takeItem(index);
}
void TListItems::Clear() {
    m_list.clear();
}

QStringList TMemoLines::All() const {
    const QString text = m_edit.toPlainText();
    // Without this an empty memo would count as one empty line, since split returns one empty
    // string for an empty text.
    if (text.isEmpty()) return {};
    return text.split(u'\n');
}
void TMemoLines::SetAll(const QStringList& lines) {
    // Put, Insert and Delete change a copy of the lines and set the whole text anew. setPlainText
    // also resets the cursor and the undo history, and raises textChanged.
    m_edit.setPlainText(lines.join(u'\n'));
}
QString TMemoLines::Get(int index) const {
    Check(index);
    return All().at(index);
}
void TMemoLines::Put(int index, const QString& text) {
    Check(index);
    QStringList lines = All();
    lines[index] = text;
    SetAll(lines);
}
void TMemoLines::Insert(int index, const QString& text) {
    Check(index, true);
    // The index is checked against the lines before the change; an index equal to their number
    // appends.
    QStringList lines = All();
    lines.insert(index, text);
    SetAll(lines);
}
void TMemoLines::Delete(int index) {
    Check(index);
    QStringList lines = All();
    lines.removeAt(index);
    SetAll(lines);
}

// ---- controls ----

Qt::Alignment QtAlignment(int alignment) {
    switch (alignment) {
    case taRightJustify:
        return Qt::AlignRight | Qt::AlignVCenter;
    case taCenter:
        return Qt::AlignCenter;
    default:
        return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

TLabel::TLabel(QWidget* parent) : QLabel(parent), TControl(static_cast<QLabel&>(*this)) {
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    resize(35, 15);
    ShowOnParent(*this);
}

void TLabel::SetCaption(const QString& text) {
    setText(text);
    FitText();
}

void TLabel::FitText() {
    // A wrapped label keeps the width it was given, and an empty one its last size, as there is no
    // text to measure.
    if (autoSize && !wordWrap() && !text().isEmpty()) resize(sizeHint());
}

void TLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    // TFont::Apply sets the widget's font, which arrives here as FontChange, so an autosized label
    // also fits its text after a script changes Font.
    if (event->type() == QEvent::FontChange) FitText();
}

TEdit::TEdit(QWidget* parent) : QLineEdit(parent), TWinControl(static_cast<QLineEdit&>(*this)) {
    resize(121, 24);
    // textChanged is raised for a text set by a script as well as for typing, so both lead to
    // OnChange.
    connect(this, &QLineEdit::textChanged, this, [this] { Fire(onChange); });
    ShowOnParent(*this);
}

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent), TWinControl(static_cast<QPlainTextEdit&>(*this)) {
    resize(185, 89);
    SetScrollBars(ssNone);
    connect(this, &QPlainTextEdit::textChanged, this, [this] { Fire(onChange); });
    ShowOnParent(*this);
}

void TMemo::SetScrollBars(int bars) {
    if (bars < ssNone || bars > ssBoth)
        throw EConvertError(QStringLiteral("Недопустимое значение ScrollBars: %1").arg(bars));
    scrollBars = bars;
    // A bar that was not asked for is still shown when the text does not fit; the setting decides
    // which bars are there all the time.
    const bool h = bars == ssHorizontal || bars == ssBoth, v = bars == ssVertical || bars == ssBoth;
    setHorizontalScrollBarPolicy(h ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(v ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
}

TButton::TButton(QWidget* parent) : QPushButton(parent), TWinControl(static_cast<QPushButton&>(*this)) {
    resize(75, 25);
    // In a dialog, Qt would otherwise let Enter press a button that nobody made the default.
    setAutoDefault(false);
    // clicked covers the mouse, the keyboard and click() called from code.
    connect(this, &QPushButton::clicked, this, [this] { Fire(onClick); });
    ShowOnParent(*this);
}

TCheckBox::TCheckBox(QWidget* parent) : QCheckBox(parent), TWinControl(static_cast<QCheckBox&>(*this)) {
    resize(97, 17);
    // The box clicks whenever its state changes, by the user or by a script.
    connect(this, &QCheckBox::stateChanged, this, [this] { Fire(onClick); });
    ShowOnParent(*this);
}

TRadioButton::TRadioButton(QWidget* parent)
    : QRadioButton(parent), TWinControl(static_cast<QRadioButton&>(*this)) {
    resize(113, 17);
    connect(this, &QRadioButton::toggled, this, [this](bool on) {
        // Choosing one button of a group toggles two, the old one off and the new one on. The test
        // lets just the new one raise OnClick.
        if (on) Fire(onClick);
    });
    ShowOnParent(*this);
}

TComboBox::TComboBox(QWidget* parent) : QComboBox(parent), TWinControl(static_cast<QComboBox&>(*this)) {
    resize(145, 24);
    setEditable(true);
    // Has to follow setEditable(true), which creates the line edit being connected here.
    WatchEdits();
    // A choice of the user changes the text; a script's choice does not raise OnChange.
    connect(this, &QComboBox::activated, this, [this] { Fire(onChange); });
    ShowOnParent(*this);
}

void TComboBox::WatchEdits() {
    if (QLineEdit* edit = lineEdit()) connect(edit, &QLineEdit::textEdited, this, [this] { Fire(onChange); });
}

void TComboBox::SetStyle(int style) {
    if (style < csDropDown || style > csDropDownList)
        throw EConvertError(QStringLiteral("Недопустимое значение Style: %1").arg(style));
    const bool editable = style != csDropDownList;
    if (editable == isEditable()) return;
    setEditable(editable);
    // setEditable(false) destroys the line edit and setEditable(true) makes a new one without
    // connections, so it is watched afresh. For a box that is no longer editable WatchEdits finds
    // no line edit and does nothing.
    WatchEdits();
}

void TComboBox::SetItemIndex(int index) {
    if (index < -1 || index >= count()) ListIndexError(index);
    setCurrentIndex(index);
    // With -1 the edit field is emptied as well, so that neither a choice nor an earlier text
    // remains.
    if (index < 0 && isEditable()) setEditText(QString());
}

TListBox::TListBox(QWidget* parent) : QListWidget(parent), TWinControl(static_cast<QListWidget&>(*this)) {
    resize(121, 97);
    connect(this, &QListWidget::currentRowChanged, this, [this] {
        // Moving with the arrow keys counts as a click too. SetItemIndex raises m_setting around
        // its own change, so a script's choice does not come back to it as OnClick.
        if (!m_setting) Fire(onClick);
    });
    ShowOnParent(*this);
}

void TListBox::SetItemIndex(int index) {
    if (index < -1 || index >= count()) ListIndexError(index);
    m_setting = true;
    setCurrentRow(index);
    // The current row and the selection are separate in Qt; without this a row could stay
    // highlighted after -1.
    if (index < 0) clearSelection();
    m_setting = false;
}

TPanel::TPanel(QWidget* parent) : QFrame(parent), TWinControl(static_cast<QFrame&>(*this)) {
    resize(185, 41);
    SetBevelOuter(bvRaised);
    ShowOnParent(*this);
}

void TPanel::SetBevelOuter(int bevel) {
    if (bevel < bvNone || bevel > bvSpace)
        throw EConvertError(QStringLiteral("Недопустимое значение BevelOuter: %1").arg(bevel));
    bevelOuter = bevel;
    // bvSpace is drawn like bvNone, without a frame. Raised and lowered differ just in the shadow.
    setFrameShape(bevel == bvNone || bevel == bvSpace ? QFrame::NoFrame : QFrame::Panel);
    setFrameShadow(bevel == bvLowered ? QFrame::Sunken : QFrame::Raised);
}

void TPanel::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    if (caption.isEmpty()) return;
    QPainter painter(this);
    // The frame is painted first and the caption over it, 4 pixels in from either side so that the
    // text does not touch the frame.
    painter.drawText(contentsRect().adjusted(4, 0, -4, 0), int(QtAlignment(textAlignment)), caption);
}

TGroupBox::TGroupBox(QWidget* parent) : QGroupBox(parent), TWinControl(static_cast<QGroupBox&>(*this)) {
    resize(185, 105);
    ShowOnParent(*this);
}

void TPicture::SetData(const QByteArray& data) {
    QPixmap image;
    // Decoded into a local pixmap, so data that is no image throws before the present picture is
    // touched. Empty data is allowed and removes the picture.
    if (!data.isEmpty() && !image.loadFromData(data))
        throw EConvertError(QStringLiteral("Данные рисунка не являются изображением известного формата"));
    m_data = data;
    m_image = image;
    if (auto* owner = dynamic_cast<TImage*>(&m_view)) owner->Show();
}

void TPicture::LoadFromFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(
            QStringLiteral("Не удалось открыть файл рисунка %1").arg(QFileInfo(fileName).fileName()));
    constexpr qint64 kMaxPicture = 16 * 1024 * 1024;
    // Checked before reading, so a huge file is not loaded into memory. The limit is 16777216
    // bytes, and a file of exactly that size is refused.
    if (file.size() >= kMaxPicture)
        throw EReadError(QStringLiteral("Рисунок %1 слишком велик").arg(QFileInfo(fileName).fileName()));
    SetData(file.readAll());
}

TImage::TImage(QWidget* parent) : QLabel(parent), TControl(static_cast<QLabel&>(*this)) {
    resize(105, 105);
    ShowOnParent(*this);
}

void TImage::Show() {
    const QPixmap& image = pic.Image();
    if (image.isNull()) {
        clear();
        return;
    }
    setAlignment(center ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignTop);
    // Scaled from the kept picture at each call and not from the last result, so repeated resizing
    // does not blur it further. The proportions are not kept.
    setPixmap(stretch ? image.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation) : image);
}

void TImage::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    if (stretch) Show();
}

TBevel::TBevel(QWidget* parent) : QWidget(parent), TControl(static_cast<QWidget&>(*this)) {
    resize(50, 50);
    ShowOnParent(*this);
}

void TBevel::paintEvent(QPaintEvent*) {
    if (shape == bsSpacer) return;
    QPainter painter(this);
    const QColor dark = palette().color(QPalette::Dark), light = palette().color(QPalette::Light);
    const QColor first = bevelStyle == bsLowered ? dark : light,
                 second = bevelStyle == bsLowered ? light : dark;
    // Leaves one pixel at the right and the bottom for the second line: in a 50 x 50 control r
    // covers 0 to 48, and the frame's second rectangle reaches 49.
    const QRect r = rect().adjusted(0, 0, -1, -1);
    // Two lines side by side, one dark and one light, look like a groove or a ridge. bsLowered
    // puts the dark one first, another style the light one.
    const auto line = [&](QPoint a, QPoint b, QPoint offset) {
        painter.setPen(first);
        painter.drawLine(a, b);
        painter.setPen(second);
        painter.drawLine(a + offset, b + offset);
    };
    switch (shape) {
    case bsTopLine:
        line(r.topLeft(), r.topRight(), {0, 1});
        break;
    case bsBottomLine:
        line(r.bottomLeft() - QPoint(0, 1), r.bottomRight() - QPoint(0, 1), {0, 1});
        break;
    case bsLeftLine:
        line(r.topLeft(), r.bottomLeft(), {1, 0});
        break;
    case bsRightLine:
        line(r.topRight() - QPoint(1, 0), r.bottomRight() - QPoint(1, 0), {1, 0});
        break;
    case bsFrame:
        painter.setPen(first);
        painter.drawRect(r.adjusted(0, 0, -1, -1));
        painter.setPen(second);
        painter.drawRect(r.adjusted(1, 1, 0, 0));
        break;
    default:
        painter.setPen(first);
        painter.drawLine(r.topLeft(), r.topRight());
        painter.drawLine(r.topLeft(), r.bottomLeft());
        painter.setPen(second);
        painter.drawLine(r.bottomLeft(), r.bottomRight());
        painter.drawLine(r.topRight(), r.bottomRight());
        break;
    }
}

TPageControl::TPageControl(QWidget* parent)
    : QTabWidget(parent), TWinControl(static_cast<QTabWidget&>(*this)) {
    resize(289, 193);
    connect(this, &QTabWidget::currentChanged, this, [this] {
        // TTabSheet raises m_setting while it adds or removes a page, because Qt may then change
        // the current page by itself, which is no choice of the user.
        if (!m_setting) Fire(onChange);
    });
    ShowOnParent(*this);
}

TTabSheet* TPageControl::Page(int index) const {
    if (index < 0 || index >= count()) ListIndexError(index);
    return dynamic_cast<TTabSheet*>(widget(index));
}

// The widget starts without a parent because a page has to enter a page control through addTab,
// which SetPageControl calls. On another parent the sheet is an ordinary child.
TTabSheet::TTabSheet(QWidget* parent) : QWidget(nullptr), TWinControl(static_cast<QWidget&>(*this)) {
    if (auto* pages = dynamic_cast<TPageControl*>(parent))
        SetPageControl(pages);
    else if (parent)
        setParent(parent);
}

void TTabSheet::SetPageControl(TPageControl* pages) {
    if (m_pages == pages) return;
    if (m_pages) {
        const int at = m_pages->indexOf(this);
        m_pages->m_setting = true;
        // removeTab takes the tab away but neither deletes the page nor detaches it from the stack
        // of pages, hence setParent(nullptr) below.
        if (at >= 0) m_pages->removeTab(at);
        m_pages->m_setting = false;
        setParent(nullptr);
    }
    m_pages = pages;
    if (pages) {
        pages->m_setting = true;
        pages->addTab(this, m_caption);
        pages->m_setting = false;
    }
}

void TTabSheet::setVisible(bool visible) {
    // The tab widget shows the current page itself. A script setting Visible on a page behind it
    // would otherwise lay that page over the current one; hiding is let through.
    if (visible && m_pages && m_pages->currentWidget() != this) return;
    QWidget::setVisible(visible);
}

void TTabSheet::SetCaption(const QString& caption) {
    // Kept here too, so that a sheet named before it has a page control gets its title from addTab
    // later.
    m_caption = caption;
    if (m_pages) m_pages->setTabText(PageIndex(), caption);
}

void TTabSheet::SetPageIndex(int index) {
    if (!m_pages) return;
    if (index < 0 || index >= m_pages->count()) ListIndexError(index);
    // The tab bar moves the tab and QTabWidget moves the page along with it, so tabs and pages
    // stay in step.
    m_pages->tabBar()->moveTab(PageIndex(), index);
}

TTimer::TTimer(QObject* parent, bool live) : QTimer(parent), m_live(live) {
    setInterval(1000);
    connect(this, &QTimer::timeout, this, [this] {
        if (!onTimer.Assigned()) return;
        std::vector<Variant> args{ScriptObject(this)};
        try {
            onTimer.Call(args);
        } catch (const Exception& e) {
            // A failing handler would fail again at every tick: the timer stops.
            stop();
            ShowScriptFormError(QStringLiteral("Ошибка в обработчике %1 таймера %2: %3")
                                    .arg(onTimer.RoutineName(), objectName(), e.Message()));
        }
    });
}

void TTimer::SetEnabled(bool enabled) {
    m_enabled = enabled;
    Update();
}

void TTimer::SetInterval(int interval) {
    if (interval < 0) throw EConvertError(QStringLiteral("Недопустимый интервал таймера: %1").arg(interval));
    setInterval(interval);
    Update();
}

void TTimer::SetOnTimer(const TScriptEvent& handler) {
    onTimer = handler;
    Update();
}

void TTimer::GoLive() {
    m_live = true;
    Update();
}

void TTimer::Update() {
    // One place decides for all the setters, so they can be called in any order. An interval of 0
    // counts as off, since Qt would fire it at each pass of the event loop. start() on a running
    // timer begins its period anew.
    if (m_live && m_enabled && interval() > 0 && onTimer.Assigned())
        start();
    else
        stop();
}

// ---- TForm ----

TForm::TForm(QWidget* parent) : QWidget(parent), TWinControl(static_cast<QWidget&>(*this)) {
    resize(480, 320);
}

QWidget& TForm::Window() {
    QWidget* w = this;
    // Stops at an MDI subwindow as well: it lies inside the MDI area and is no window to Qt, yet
    // it is the frame around the form.
    while (w->parentWidget() && !w->isWindow() && !qobject_cast<QMdiSubWindow*>(w))
        w = w->parentWidget();
    return *w;
}

void TForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A spontaneous event comes from the window system, for example when a minimised window is
    // restored; OnShow is for a show asked for by the program.
    if (!event->spontaneous()) Fire(onShow);
}

void TForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Fire(onResize);
}

void TForm::closeEvent(QCloseEvent* event) {
    std::vector<Variant> query{Variant(true)};
    // The handler gets True as a var parameter and clears it to keep the form open. If it is
    // missing or fails, Fire returns false and closing goes on to OnClose.
    if (Fire(onCloseQuery, query) && !query[0].ToBool()) {
        event->ignore();
        return;
    }
    std::vector<Variant> action{Variant(int(caFree))};
    // Here too a failed handler does not hold the form open. Of the values a handler can leave,
    // caNone alone stops the closing.
    if (Fire(onClose, action) && action[0].ToInt() == caNone) {
        event->ignore();
        return;
    }
    event->accept();
    // The console frees a closed form: its unit hears of it once, while it can still run.
    if (!std::exchange(m_destroyed, true)) Fire(onDestroy);
}

} // namespace stdctrls
