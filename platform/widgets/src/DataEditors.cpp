/*
 * Builds the widgets in which a column's value is shown, changed and read back. The factory picks
 * the class from the column's kind or the field's type, and the constructor sets up a control
 * inside the editor. SetValue() fills that control without reporting a change, the user's edits
 * report through Changed(), and Value() turns the control's state back into a text or a Variant.
 * Longer values and the calculator use a popup that is built on first opening and kept. Tab,
 * Enter, Escape and a lost focus pass from the control to the editor.
 */
#include "widgets/DataEditors.h"

#include "NumberFields.h"
#include "WidgetsLog.h"

#include <dataset/DataSet.h>
#include <variant/Exceptions.h>
#include <variant/SysUtils.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace {

// The key of the window's "Отменить изменения" (the record's changes, not the text's).
bool IsRecordUndoKey(const QKeyEvent& key) {
    // The keypad flag is masked out before the comparison. Alt must be the only modifier left, so
    // Ctrl+Alt+Backspace does not count.
    return key.key() == Qt::Key_Backspace && (key.modifiers() & ~Qt::KeypadModifier) == Qt::AltModifier;
}

// Forwards the keys that end or cancel an edit from an editor's control to the editor, where the
// view's delegate watches for them, and tells the editor when the focus left it altogether.
class TKeyForwarder : public QObject {
public:
    // The forwarder is a child of the editor and dies with it, so m_editor stays valid for as long
    // as the filter exists.
    explicit TKeyForwarder(TDataEditor* editor) : QObject(editor), m_editor(editor) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Alt+Backspace is the window's "Отменить изменения": a line edit on X11 desktops takes it
        // as its own undo of the text (Ctrl+Z stays that), and a refused record could then not
        // be undone while one of its cells or fields is open.
        if (event->type() == QEvent::ShortcutOverride && IsRecordUndoKey(*static_cast<QKeyEvent*>(event))) {
            // Ignoring the event and still returning true keeps the control from claiming the key,
            // while Qt goes on to look for a shortcut that matches it.
            event->ignore();
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            switch (key->key()) {
            case Qt::Key_Tab:
            case Qt::Key_Backtab:
            case Qt::Key_Return:
            case Qt::Key_Enter:
            case Qt::Key_Escape: {
                // An open drop-down list takes its own keys.
                if (auto* combo = qobject_cast<QComboBox*>(watched); combo && combo->view()->isVisible())
                    return false;
                // The copy can live on the stack because sendEvent() delivers it before returning.
                // Returning true afterwards keeps the control from acting on the same key a second
                // time.
                QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text());
                QCoreApplication::sendEvent(m_editor, &copy);
                return true;
            }
            default:
                break;
            }
        } else if (event->type() == QEvent::FocusOut) {
            // When FocusOut arrives, Qt already names the new focus widget. No widget at all
            // (another application became active) or a move inside the editor is not reported as
            // leaving it.
            const QWidget* focus = QApplication::focusWidget();
            if (focus && focus != m_editor && !m_editor->isAncestorOf(focus)) {
                QFocusEvent out(QEvent::FocusOut, static_cast<QFocusEvent*>(event)->reason());
                QCoreApplication::sendEvent(m_editor, &out);
            }
        }
        return false;
    }

private:
    TDataEditor* m_editor;
};

// A date-time format of the format settings in Qt's notation ("dd.mm.yyyy h:nn" → "dd.MM.yyyy h:mm").
QString QtDateFormat(const QString& format) {
    // Letters are translated one by one, so runs keep their length: with a point and a colon as
    // separators, "DD/MM/YYYY HH:NN" becomes "dd.MM.yyyy hh:mm". In the source format m is the
    // month in either case and n the minute, while Qt tells month and minute apart by case.
    QString result;
    bool quoted = false;
    for (const QChar c : format) {
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quoted = !quoted;
            // Both kinds of quote become the single quote Qt knows. Text between them is copied
            // untouched, so its letters are not taken for format codes: d "day" becomes d 'day'.
            result += QLatin1Char('\'');
            continue;
        }
        if (quoted) {
            result += c;
            continue;
        }
        switch (c.unicode()) {
        case 'm':
        case 'M':
            result += QLatin1Char('M');
            break;
        case 'n':
        case 'N':
            result += QLatin1Char('m');
            break;
        case 'y':
        case 'Y':
            result += QLatin1Char('y');
            break;
        case 'D':
            result += QLatin1Char('d');
            break;
        case 'H':
            result += QLatin1Char('h');
            break;
        case 'S':
            result += QLatin1Char('s');
            break;
        case '/':
            // A slash or a colon outside quotes stands for the configured separator, not for
            // itself.
            result += FormatSettings().DateSeparator;
            break;
        case ':':
            result += FormatSettings().TimeSeparator;
            break;
        default:
            result += c;
            break;
        }
    }
    return result;
}

QDateTime ToQDateTime(double dateTime) {
    return DateTimeToQDateTime(dateTime);
}

double FromQDateTime(const QDateTime& value) {
    return QDateTimeToDateTime(value);
}

// The earliest date an editor shows; it stands for an empty one.
const QDate EmptyDate(1752, 9, 14);

QString NumberText(double value) {
    return FloatToStr(value);
}

// Digits, a sign and one decimal separator (that of the format settings, or a point).
QValidator* NumberValidator(QObject* owner, bool integers) {
    // The separator ends up inside a character class of the pattern, so it is escaped in case it
    // has a meaning of its own there.
    const QString separators =
        QRegularExpression::escape(QString(FormatSettings().DecimalSeparator)) + QStringLiteral("\\.");
    // The parts are optional so that an empty line and half-typed text such as "-" or "1e" get
    // through. Passing the validator therefore does not prove that the text is a number. With a
    // comma as separator "1,5e-3" matches the second pattern, but not the first.
    const QString pattern = integers
                                ? QStringLiteral("^[-+]?\\d*$")
                                : QStringLiteral("^[-+]?\\d*([%1]\\d*)?([eE][-+]?\\d*)?$").arg(separators);
    return new QRegularExpressionValidator(QRegularExpression(pattern), owner);
}

} // namespace

// ---- the editor base -------------------------------------------------------------------------

TDataEditor::TDataEditor(const TDataColumn& column, TField* field, QWidget* parent)
    : QWidget(parent), m_column(column), m_field(field) {
    // A child widget is transparent by default; the fill keeps what is painted beneath the editor
    // from showing through.
    setAutoFillBackground(true);
}

// The flag is stored before the control is looked at, because the memo and picture editors
// register no control and ask ReadOnly() when they act. HideEditCursor keeps a control that has
// the property read-only even while the editor is writable.
void TDataEditor::SetReadOnly(bool readOnly) {
    m_readOnly = readOnly;
    if (!m_control) return;
    // Line edits, spin and date boxes stay readable and selectable; lists and check boxes can
    // only be turned off.
    if (m_control->metaObject()->indexOfProperty("readOnly") >= 0)
        m_control->setProperty("readOnly", readOnly || Column().HideEditCursor);
    else
        m_control->setEnabled(!readOnly);
}

// To be called once per editor, during construction: it creates the layout that AddButton() later
// relies on, and registers the control that SetReadOnly() acts on. The stretch of 1 gives the
// control the width the buttons leave over.
void TDataEditor::Arrange(QWidget* control, const std::vector<QToolButton*>& buttons) {
    m_control = control;
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(control, 1);
    for (QToolButton* button : buttons)
        AddButton(button);
    // Focus given to the editor lands in the control, so typing can start at once.
    setFocusProxy(control);
    auto* forwarder = new TKeyForwarder(this);
    control->installEventFilter(forwarder);
}

void TDataEditor::AddButton(QToolButton* button) {
    // Without a focus policy a click on the button leaves the focus, and with it the edit, in the
    // control.
    button->setFocusPolicy(Qt::NoFocus);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    layout()->addWidget(button);
}

// Needs the layout made by Arrange(). OpenPopup() is looked up at the click, not here, so the
// derived editor's version runs although the button may be made while that editor is still being
// constructed.
void TDataEditor::AddPopupButton() {
    auto* button = new QToolButton(this);
    button->setObjectName(QStringLiteral("PopupButton"));
    button->setArrowType(Qt::DownArrow);
    connect(button, &QToolButton::clicked, this, [this] { OpenPopup(); });
    AddButton(button);
}

// The memo and picture editors call this from their initialiser lists, which works because it uses
// only the base part, complete by then. The order matters: Arrange() makes the layout for the
// button and also registers the line as control, which has to be undone last.
QLineEdit* TDataEditor::ArrangeShowLine() {
    auto* line = new QLineEdit(this);
    line->setObjectName(QStringLiteral("Line"));
    line->setFrame(false);
    line->setReadOnly(true);
    Arrange(line);
    AddPopupButton();
    // The line never takes typing, whatever the editor's read-only state.
    SetControl(nullptr);
    return line;
}

bool TDataEditor::IsPopupKey(const QKeyEvent& event) {
    // The keypad flag can come with arrow keys and must not spoil the comparison. F4 counts only
    // on its own, Down only with Alt.
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    return (event.key() == Qt::Key_F4 && modifiers == Qt::NoModifier) ||
           (event.key() == Qt::Key_Down && modifiers == Qt::AltModifier);
}

bool TDataEditor::event(QEvent* event) {
    // The key comes here as a key press, not as the window's command of the same key.
    if (event->type() == QEvent::ShortcutOverride && HasPopup() &&
        IsPopupKey(*static_cast<QKeyEvent*>(event))) {
        // Once the override is accepted, Qt sends the key on as an ordinary press, which
        // keyPressEvent() turns into OpenPopup(). An editor without a popup leaves the key to the
        // window's shortcuts.
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void TDataEditor::keyPressEvent(QKeyEvent* event) {
    if (IsPopupKey(*event)) {
        OpenPopup();
        return;
    }
    QWidget::keyPressEvent(event);
}

TDataEditorPopup::TDataEditorPopup(TDataEditor* owner) : QFrame(owner, Qt::Popup) {
    // The owner passed to the base is both the parent that deletes the popup and the widget
    // Popup() places it against.
    setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
}

void TDataEditorPopup::Popup() {
    auto* owner = parentWidget();
    // The size has to be settled first, since the placement below computes with height() and
    // width().
    adjustSize();
    QPoint at = owner->mapToGlobal(QPoint(0, owner->height()));
    if (const QScreen* screen = owner->screen()) {
        const QRect area = screen->availableGeometry();
        // Without room below, the popup goes above the editor. For an editor from y 1000 to 1020,
        // a popup 200 high and an area ending at 1079, 1020 + 200 is too far down, so it moves to
        // 1000 - 200 = 800.
        if (at.y() + height() > area.bottom()) at.setY(owner->mapToGlobal(QPoint(0, 0)).y() - height());
        // Keeps the popup within the left and right edges: at x 1800 with a width of 300 and a
        // right edge of 1919 it moves to 1619. The inner maximum keeps the upper bound from
        // falling below the lower one when the popup is wider than the screen, which std::clamp
        // does not allow.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - width())));
    }
    move(at);
    show();
}

void TDataEditorPopup::hideEvent(QHideEvent* event) {
    QFrame::hideEvent(event);
    // Sent however the popup was hidden, by a button, by Escape or by a click outside it.
    Q_EMIT Closed();
}

// ---- text ------------------------------------------------------------------------------------

TDataTextEditor::TDataTextEditor(const TDataColumn& column, TField* field, QWidget* parent)
    : TDataEditor(column, field, parent), m_edit(new QLineEdit(this)), m_mask(column.EditMask) {
    m_edit->setObjectName(QStringLiteral("Edit"));
    m_edit->setFrame(false);
    if (!m_mask.IsEmpty()) m_edit->setInputMask(m_mask.InputMask());
    // No length limit on the line: a text longer than the field is refused when it is written
    // (CheckTextFits), with a message, rather than cut without a word as it is typed or pasted.
    if (field && IsNumberFieldType(field->DataType()))
        m_edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // textEdited comes only from the user's typing and not from setText(), so SetValue() does not
    // mark the editor as changed.
    connect(m_edit, &QLineEdit::textEdited, this, [this] { Changed(); });
    Arrange(m_edit);
}

void TDataTextEditor::SetValue(const Variant&, const QString& text) {
    m_edit->setText(text);
    // With the whole text selected, the first key typed replaces the old value.
    m_edit->selectAll();
}

TDataEditValue TDataTextEditor::Value() const {
    // With a mask, text() would leave out the blanks of places not filled in. The mask gets the
    // line as displayed, with its positions intact, and works out the stored form from that.
    return TDataEditValue::OfText(m_mask.IsEmpty() ? m_edit->text() : m_mask.Stored(m_edit->displayText()));
}

// ---- pick list -------------------------------------------------------------------------------

TDataPickListEditor::TDataPickListEditor(const TDataColumn& column, TField* field, QWidget* parent)
    : TDataEditor(column, field, parent), m_combo(new QComboBox(this)) {
    m_combo->setObjectName(QStringLiteral("List"));
    m_combo->setFrame(false);
    for (qsizetype i = 0; i < column.Values.size(); ++i) {
        const QString description = column.Descriptions.value(i);
        // The item shows the description but carries the value as its data, which is what
        // SetValue() and Value() work with. With the values 1 and 2 and the single description
        // "Yes", the list reads "Yes" and "2".
        m_combo->addItem(column.ShowDescriptions && !description.isEmpty() ? description : column.Values[i],
                         column.Values[i]);
    }
    // activated is sent for the user's choice only; setCurrentIndex() in SetValue() does not cause
    // it.
    connect(m_combo, &QComboBox::activated, this, [this] { Changed(); });
    Arrange(m_combo);
}

void TDataPickListEditor::SetValue(const Variant&, const QString& text) {
    // A text that is not among the values gives -1, which leaves the box with nothing selected.
    m_combo->setCurrentIndex(m_combo->findData(text));
}

TDataEditValue TDataPickListEditor::Value() const {
    return TDataEditValue::OfText(m_combo->currentIndex() < 0 ? QString()
                                                              : m_combo->currentData().toString());
}

// ---- lookup ----------------------------------------------------------------------------------

TDataLookupEditor::TDataLookupEditor(const TDataColumn& column, TField* field, QWidget* parent)
    : TDataEditor(column, field, parent), m_combo(new QComboBox(this)) {
    m_combo->setObjectName(QStringLiteral("List"));
    m_combo->setFrame(false);
    // The list is filled once, at construction. A lookup set that is closed or lacks one of the
    // two fields leaves it empty.
    if (TDataSet* lookup = column.Lookup(); lookup && lookup->Active()) {
        const TField* key = lookup->FindField(column.LookupKeyField);
        const TField* list = lookup->FindField(column.LookupListField);
        if (key && list) {
            for (int r = 0; r < lookup->RecordCount(); ++r) {
                const Variant k = lookup->FieldValueAt(r, key);
                m_combo->addItem(list->DisplayTextOf(lookup->FieldValueAt(r, list)));
                // Keys and list items are added in step, so an index in the box is also the index
                // of its key. Sorting or filtering the box alone would break Value().
                m_keys.push_back(k);
            }
        }
    }
    connect(m_combo, &QComboBox::activated, this, [this] { Changed(); });
    Arrange(m_combo);
}

void TDataLookupEditor::SetValue(const Variant& value, const QString&) {
    int found = -1;
    // An empty value matches nothing, not even an empty key, so the loop does not run for it. The
    // try stands inside the loop so that a key that cannot be compared is skipped and the search
    // goes on.
    for (std::size_t i = 0; i < m_keys.size() && !value.IsEmptyOrNull(); ++i) {
        try {
            if (!m_keys[i].IsEmptyOrNull() && m_keys[i] == value) {
                found = int(i);
                break;
            }
        } catch (const Exception&) {
            // A key of another kind is not this value.
        }
    }
    m_combo->setCurrentIndex(found);
}

TDataEditValue TDataLookupEditor::Value() const {
    const int at = m_combo->currentIndex();
    // No selection is written as Null, so clearing the lookup clears the field.
    return TDataEditValue::Of(at < 0 ? Variant::Null() : m_keys[std::size_t(at)]);
}

void TDataPickListEditor::OpenPopup() {
    m_combo->showPopup();
}

void TDataLookupEditor::OpenPopup() {
    m_combo->showPopup();
}

void TDataLookupEditor::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Delete && !ReadOnly()) {
        // Setting the index from code does not send activated, so the change has to be reported by
        // hand.
        m_combo->setCurrentIndex(-1);
        Changed();
        return;
    }
    TDataEditor::keyPressEvent(event);
}

// ---- buttons ---------------------------------------------------------------------------------

TDataButtonEditor::TDataButtonEditor(const TDataColumn& column, TField* field, QWidget* parent)
    : TDataEditor(column, field, parent), m_edit(new QLineEdit(this)), m_values(column.Values),
      m_descriptions(column.Descriptions) {
    m_edit->setObjectName(QStringLiteral("Edit"));
    m_edit->setFrame(false);
    m_edit->setReadOnly(column.HideEditCursor);
    connect(m_edit, &QLineEdit::textEdited, this, [this] { Changed(); });
    for (std::size_t i = 0; i < column.Buttons.size(); ++i) {
        const TDataEditorButton& definition = column.Buttons[i];
        auto* button = new QToolButton(this);
        button->setObjectName(QStringLiteral("Button%1").arg(i));
        button->setToolTip(definition.Hint);
        switch (definition.Kind) {
        case TDataEditorButton::bkEllipsis:
            button->setText(QStringLiteral("…"));
            break;
        case TDataEditorButton::bkDropDown:
            button->setArrowType(Qt::DownArrow);
            break;
        case TDataEditorButton::bkGlyph:
            button->setIcon(definition.Glyph);
            button->setIconSize(QSize(11, 11));
            break;
        }
        // The lambda outlives the loop and needs its own copy of the number, which is the button's
        // place in column.Buttons.
        const int number = int(i);
        connect(button, &QToolButton::clicked, this, [this, number] {
            // Listeners of the signal are called before the column's own handler, and both get the
            // same number.
            Q_EMIT ButtonClicked(number);
            if (Column().OnButtonClick) Column().OnButtonClick(number);
        });
        m_buttons.push_back(button);
    }
    Arrange(m_edit, m_buttons);
}

QToolButton* TDataButtonEditor::Button(int number) const {
    // A number out of range gives a null pointer, which HasPopup() and OpenPopup() use to tell
    // that there is no first button.
    return number >= 0 && std::size_t(number) < m_buttons.size() ? m_buttons[std::size_t(number)] : nullptr;
}

QString TDataButtonEditor::DescriptionOf(const QString& value) const {
    // Values and descriptions are paired by position. A value that is unknown, or has no
    // description because that list is shorter, is shown as it is.
    const qsizetype at = value.isEmpty() ? -1 : m_values.indexOf(value);
    return at >= 0 && at < m_descriptions.size() ? m_descriptions[at] : value;
}

void TDataButtonEditor::SetValue(const Variant&, const QString& text) {
    // The raw value is kept beside the shown text so that SetNames() can translate it again with
    // new lists.
    m_shownValue = text;
    m_edit->setText(DescriptionOf(text));
}

TDataEditValue TDataButtonEditor::Value() const {
    const QString text = m_edit->text();
    // The reverse of DescriptionOf(): with value "A" described as "Alpha", the text "Alpha" gives
    // back "A". A typed text that is no description, say "Gamma", is itself the value.
    const qsizetype at = text.isEmpty() ? -1 : m_descriptions.indexOf(text);
    return TDataEditValue::OfText(at >= 0 && at < m_values.size() ? m_values[at] : text);
}

void TDataButtonEditor::SetNames(const QStringList& values, const QStringList& descriptions) {
    if (values == m_values && descriptions == m_descriptions) return;
    // New names may arrive while the user is typing. The lists are replaced in either case, but
    // the line is rewritten only if nothing was typed, so that no input is lost.
    const bool typed = Modified();
    m_values = values;
    m_descriptions = descriptions;
    if (!typed) m_edit->setText(DescriptionOf(m_shownValue));
}

bool TDataButtonEditor::HasPopup() const {
    // The first button stands for the popup. If it is missing or disabled, event() does not claim
    // F4 and Alt+Down.
    const QToolButton* first = Button(0);
    return first && first->isEnabled();
}

void TDataButtonEditor::OpenPopup() {
    if (QToolButton* first = Button(0); first && first->isEnabled()) first->click();
}

// ---- check box -------------------------------------------------------------------------------

TDataCheckEditor::TDataCheckEditor(const TDataColumn& column, TField* field, QWidget* parent)
    : TDataEditor(column, field, parent), m_check(new QCheckBox(this)) {
    m_check->setObjectName(QStringLiteral("Check"));
    connect(m_check, &QCheckBox::clicked, this, [this] { Changed(); });
    // The box is centred between two stretches, which Arrange() does not offer, so its other steps
    // are repeated below: focus proxy, key forwarder and registering the control.
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch();
    layout->addWidget(m_check);
    layout->addStretch();
    setFocusProxy(m_check);
    m_check->installEventFilter(new TKeyForwarder(this));
    SetControl(m_check);
}

void TDataCheckEditor::SetValue(const Variant&, const QString& text) {
    // A text that is neither the checked nor the unchecked value shows as the partial state. With
    // "1" and "0" as the two values, "x" does.
    m_check->setTristate(text != Column().ValueChecked && text != Column().ValueUnchecked);
    m_check->setCheckState(text == Column().ValueChecked     ? Qt::Checked
                           : text == Column().ValueUnchecked ? Qt::Unchecked
                                                             : Qt::PartiallyChecked);
    // Once the value is a definite one, clicks switch between checked and unchecked only and
    // cannot come back to the partial state.
    if (m_check->checkState() != Qt::PartiallyChecked) m_check->setTristate(false);
}

TDataEditValue TDataCheckEditor::Value() const {
    // The partial state means that there is no value and is written as Null.
    if (m_check->checkState() == Qt::PartiallyChecked) return TDataEditValue::Of(Variant::Null());
    return TDataEditValue::OfText(m_check->isChecked() ? Column().ValueChecked : Column().ValueUnchecked);
}

// ---- dates -----------------------------------------------------------------------------------

TDataDateEditor::TDataDateEditor(const TDataColumn& column, TField* field, QWidget* parent, bool withTime)
    : TDataEditor(column, field, parent), m_edit(new QDateTimeEdit(this)), m_withTime(withTime) {
    m_edit->setObjectName(QStringLiteral("Date"));
    m_edit->setFrame(false);
    m_edit->setCalendarPopup(true);
    QString format = QtDateFormat(FormatSettings().ShortDateFormat);
    if (withTime) format += QLatin1Char(' ') + QtDateFormat(FormatSettings().LongTimeFormat);
    m_edit->setDisplayFormat(format);
    m_edit->setMinimumDate(EmptyDate);
    // Qt shows this text instead of the date while the box stands at its minimum, so an empty date
    // looks blank. It is a space because Qt takes an empty text to mean that there is no special
    // one.
    m_edit->setSpecialValueText(QStringLiteral(" "));
    // Connected after the set-up above, so that configuring the box does not count as a change.
    connect(m_edit, &QDateTimeEdit::dateTimeChanged, this, [this] { Changed(); });
    // Qt asks the filter installed last first. The forwarder added by Arrange() thus sees the keys
    // before this one and lets Delete and Backspace through.
    m_edit->installEventFilter(this);
    Arrange(m_edit);
}

bool TDataDateEditor::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_edit && event->type() == QEvent::KeyPress && !ReadOnly()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Delete empties the whole date, not just the section under the cursor. Backspace is taken
        // only when the date is already empty and otherwise edits as usual.
        if (key->key() == Qt::Key_Delete || (key->key() == Qt::Key_Backspace && IsNull())) {
            m_edit->setDateTime(QDateTime(EmptyDate, QTime(0, 0)));
            // Called explicitly because dateTimeChanged is not sent when the date was empty
            // already.
            Changed();
            return true;
        }
    }
    return TDataEditor::eventFilter(watched, event);
}

bool TDataDateEditor::IsNull() const {
    // Only the day is compared, so a time other than midnight on that day still means an empty
    // value.
    return m_edit->date() == EmptyDate;
}

void TDataDateEditor::SetValue(const Variant& value, const QString&) {
    // dateTimeChanged is also sent for changes made from code. Without the blocker, loading a
    // value would mark the editor as changed.
    const QSignalBlocker quiet(m_edit);
    if (value.IsEmptyOrNull()) {
        m_edit->setDateTime(QDateTime(EmptyDate, QTime(0, 0)));
        // An empty date opens on today in the calendar.
        return;
    }
    try {
        const QDateTime at = ToQDateTime(value.ToDate());
        // A date editor drops the time on loading, just as Value() does on reading.
        m_edit->setDateTime(m_withTime ? at : QDateTime(at.date(), QTime(0, 0)));
    } catch (const Exception& e) {
        // A value that cannot be read as a date is logged and shown as empty rather than stopping
        // the editor from opening.
        qCWarning(lcWidgets, "%s", qUtf8Printable(e.Message()));
        m_edit->setDateTime(QDateTime(EmptyDate, QTime(0, 0)));
    }
}

TDataEditValue TDataDateEditor::Value() const {
    if (IsNull()) return TDataEditValue::Of(Variant::Null());
    const QDateTime at = m_withTime ? m_edit->dateTime() : QDateTime(m_edit->date(), QTime(0, 0));
    const double value = FromQDateTime(at);
    // A date without time must be a whole number of days; the rounding removes a fraction the
    // conversion may leave.
    return TDataEditValue::Of(Variant::FromDate(m_withTime ? value : std::round(value)));
}

// ---- memo ------------------------------------------------------------------------------------

TDataMemoEditor::TDataMemoEditor(const TDataColumn& column, TField* field, QWidget* parent)
    : TDataEditor(column, field, parent), m_line(ArrangeShowLine()) {}

void TDataMemoEditor::ShowLine() {
    // The line shows the first line of the text, with an ellipsis if more follows: "a", a line
    // break and "b" show as "a…". The cursor goes to the start so that a long line is seen from
    // its beginning.
    const qsizetype end = m_value.indexOf(QLatin1Char('\n'));
    m_line->setText(end < 0 ? m_value : m_value.left(end) + QStringLiteral("…"));
    m_line->setCursorPosition(0);
}

void TDataMemoEditor::SetValue(const Variant& value, const QString& text) {
    // Bytes are decoded as UTF-8 here; for other values the text passed in is taken.
    m_value = value.IsByteArray() ? QString::fromUtf8(value.Bytes()) : text;
    ShowLine();
}

TDataEditValue TDataMemoEditor::Value() const {
    return TDataEditValue::OfText(m_value);
}

void TDataMemoEditor::OpenPopup() {
    // The popup is built once and stays hidden between uses. Only what may differ from one opening
    // to the next is set below this block.
    if (!m_popup) {
        m_popup = new TDataEditorPopup(this);
        m_popup->setObjectName(QStringLiteral("MemoPopup"));
        m_text = new QPlainTextEdit(m_popup);
        m_text->setObjectName(QStringLiteral("Memo"));
        m_text->setMinimumSize(360, 160);
        auto* ok = new QPushButton(QStringLiteral("OK"), m_popup);
        ok->setObjectName(QStringLiteral("OK"));
        auto* cancel = new QPushButton(QStringLiteral("Отмена"), m_popup);
        cancel->setObjectName(QStringLiteral("Cancel"));
        connect(ok, &QPushButton::clicked, this, [this] { ClosePopup(true); });
        connect(cancel, &QPushButton::clicked, this, [this] { ClosePopup(false); });
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(ok);
        buttons->addWidget(cancel);
        auto* layout = new QVBoxLayout(m_popup);
        layout->addWidget(m_text, 1);
        layout->addLayout(buttons);
    }
    // The text is loaded afresh at each opening, so what was typed before a cancel or a click
    // outside does not come back. m_value changes only in ClosePopup().
    m_text->setPlainText(m_value);
    m_text->setReadOnly(ReadOnly());
    m_popup->Popup();
    m_text->setFocus();
}

void TDataMemoEditor::ClosePopup(bool accept) {
    if (!m_popup) return;
    // Only OK on a writable editor with a text that really differs counts as a change.
    if (accept && !ReadOnly() && m_text->toPlainText() != m_value) {
        // The new text is stored before Changed(), so that Value() already returns it to whoever
        // reacts.
        m_value = m_text->toPlainText();
        Changed();
        ShowLine();
    }
    m_popup->hide();
    m_line->setFocus();
}

// ---- numbers ---------------------------------------------------------------------------------

TDataNumberEditor::TDataNumberEditor(const TDataColumn& column, TField* field, QWidget* parent)
    : TDataEditor(column, field, parent), m_edit(new QLineEdit(this)) {
    m_edit->setObjectName(QStringLiteral("Edit"));
    m_edit->setFrame(false);
    m_edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Without a field the value is taken as a fraction, which allows a separator and an exponent.
    m_edit->setValidator(NumberValidator(m_edit, field && IsIntegerFieldType(field->DataType())));
    connect(m_edit, &QLineEdit::textEdited, this, [this] { Changed(); });
    Arrange(m_edit);
}

void TDataNumberEditor::SetValue(const Variant& value, const QString& text) {
    if (value.IsEmptyOrNull()) {
        m_edit->clear();
    } else if (Field() && IsIntegerFieldType(Field()->DataType())) {
        m_edit->setText(text);
    } else {
        try {
            // A fractional value is written from the number itself, not from the text passed in,
            // so the formatting of that text does not get into the edit. The text serves only when
            // the value does not convert.
            m_edit->setText(NumberText(value.ToDouble()));
        } catch (const Exception&) {
            m_edit->setText(text);
        }
    }
    m_edit->selectAll();
}

TDataEditValue TDataNumberEditor::Value() const {
    return TDataEditValue::OfText(m_edit->text());
}

// ---- pictures and other binary values --------------------------------------------------------

// The picture of a graphic editor: as large as its place allows, its aspect kept. Its size hint
// stays fixed, so that a large picture does not push the form apart.
class TDataImageEditor::TFittedPicture : public QLabel {
public:
    explicit TFittedPicture(QWidget* parent) : QLabel(parent) {
        setObjectName(QStringLiteral("Picture"));
        setAlignment(Qt::AlignCenter);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // A label takes no focus by default. With it, keys the label does not use go on to its
        // parent, the editor, whose keyPressEvent() handles paste and delete.
        setFocusPolicy(Qt::StrongFocus);
    }
    QSize sizeHint() const override { return {160, 120}; }
    QSize minimumSizeHint() const override { return {48, 48}; }
    void SetPicture(const QImage& picture) {
        // The original is kept and Fit() scales from it anew, so repeated resizing does not wear
        // the picture down.
        m_picture = picture;
        Fit();
    }
    const QImage& Picture() const noexcept { return m_picture; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        Fit();
    }

private:
    void Fit() {
        const QSize place = contentsRect().size();
        // There is nothing to draw for a null picture, and nothing to scale to before the label
        // has a size.
        if (m_picture.isNull() || place.isEmpty()) {
            setPixmap(QPixmap());
            return;
        }
        // The picture is scaled up as well as down: 800 × 400 in a place of 200 × 200 becomes 200
        // × 100.
        setPixmap(QPixmap::fromImage(m_picture.scaled(place, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }
    QImage m_picture;
};

TDataImageEditor::TDataImageEditor(const TDataColumn& column, TField* field, QWidget* parent)
    : TDataEditor(column, field, parent), m_line(ArrangeShowLine()) {}

QImage TDataImageEditor::ReadPicture() const {
    // A null image means either no data or bytes that are not a picture; ShowValue() tells the two
    // apart by looking at the bytes.
    if (m_null || m_bytes.isEmpty()) return {};
    // A reader that was set replaces Qt's own decoding altogether, and its result is not tried
    // again below.
    if (m_reader) return m_reader(m_bytes);
    QImage image;
    image.loadFromData(m_bytes);
    return image;
}

void TDataImageEditor::SetPictureReader(TPictureReader reader) {
    m_reader = std::move(reader);
    // The value may have been set already, so it is decoded again with the new reader.
    ShowValue();
}

void TDataImageEditor::ShowPictureInline() {
    if (m_inline) return;
    m_inline = new TFittedPicture(this);
    // The cast relies on Arrange() having made a box layout. The picture goes in front of the
    // hidden line, and the popup button stays at its right.
    static_cast<QBoxLayout*>(layout())->insertWidget(0, m_inline, 1);
    m_line->hide();
    // The hidden line can no longer take the focus, so the picture takes over as the editor's
    // focus target.
    setFocusProxy(m_inline);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    ShowValue();
}

QImage TDataImageEditor::InlinePicture() const {
    return m_inline ? m_inline->Picture() : QImage();
}

void TDataImageEditor::ShowValue() {
    // Decoded once here for the line, the inline picture and the popup's viewer. Whatever changes
    // m_bytes, m_null or the reader must call this afterwards to keep the three in step.
    const QImage image = ReadPicture();
    if (m_null || m_bytes.isEmpty()) {
        m_line->clear();
    } else {
        m_line->setText(!image.isNull()
                            ? QStringLiteral("(Изображение %1 × %2)").arg(image.width()).arg(image.height())
                            : QStringLiteral("(Двоичные данные, %1 байт)").arg(m_bytes.size()));
    }
    if (m_inline) m_inline->SetPicture(image);
    // The viewer exists only after the popup has been opened for the first time.
    if (!m_viewer) return;
    if (!image.isNull()) {
        // Only a picture beyond this size is scaled, and never enlarged: 960 × 360 becomes 480 ×
        // 180, while 100 × 50 stays as it is.
        const QSize most(480, 360);
        m_viewer->setPixmap(
            QPixmap::fromImage(image.size().boundedTo(most) == image.size()
                                   ? image
                                   : image.scaled(most, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    } else {
        m_viewer->setPixmap(QPixmap());
        m_viewer->setText(m_null || m_bytes.isEmpty()
                              ? QStringLiteral("Нет данных")
                              : QStringLiteral("Двоичные данные, %1 байт").arg(m_bytes.size()));
    }
}

void TDataImageEditor::SetValue(const Variant& value, const QString& text) {
    // Null is kept apart from an empty byte array. Both are shown as no data, but Value() writes
    // each back as what it was.
    m_null = value.IsEmptyOrNull();
    // A value that is not a byte array is turned into bytes from its text, one byte per Latin-1
    // character.
    m_bytes = m_null ? QByteArray() : (value.IsByteArray() ? value.Bytes() : text.toLatin1());
    ShowValue();
}

TDataEditValue TDataImageEditor::Value() const {
    return TDataEditValue::Of(m_null ? Variant::Null() : Variant::FromBytes(m_bytes));
}

void TDataImageEditor::SetImage(const QImage& image) {
    // A clipboard without a picture gives a null image, so pasting then leaves the value alone.
    if (ReadOnly() || image.isNull()) return;
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // Pasted pictures are stored as PNG, whatever format they had where they were copied.
    image.save(&buffer, "PNG");
    m_bytes = buffer.data();
    m_null = false;
    Changed();
    ShowValue();
}

void TDataImageEditor::Clear() {
    // Clearing a value that is already null is not a change. An empty but non-null value does
    // become Null.
    if (ReadOnly() || m_null) return;
    m_bytes.clear();
    m_null = true;
    Changed();
    ShowValue();
}

void TDataImageEditor::OpenPopup() {
    if (!m_popup) {
        m_popup = new TDataEditorPopup(this);
        m_popup->setObjectName(QStringLiteral("ImagePopup"));
        m_viewer = new QLabel(m_popup);
        m_viewer->setObjectName(QStringLiteral("Viewer"));
        m_viewer->setAlignment(Qt::AlignCenter);
        m_viewer->setMinimumSize(200, 120);
        auto* paste = new QPushButton(QStringLiteral("Вставить"), m_popup);
        paste->setObjectName(QStringLiteral("Paste"));
        auto* clear = new QPushButton(QStringLiteral("Очистить"), m_popup);
        clear->setObjectName(QStringLiteral("Clear"));
        auto* close = new QPushButton(QStringLiteral("Закрыть"), m_popup);
        close->setObjectName(QStringLiteral("Close"));
        connect(paste, &QPushButton::clicked, this, [this] { SetImage(QApplication::clipboard()->image()); });
        connect(clear, &QPushButton::clicked, this, [this] { Clear(); });
        connect(close, &QPushButton::clicked, m_popup, &QWidget::hide);
        paste->setEnabled(!ReadOnly());
        clear->setEnabled(!ReadOnly());
        auto* buttons = new QHBoxLayout;
        buttons->addWidget(paste);
        buttons->addWidget(clear);
        buttons->addStretch();
        buttons->addWidget(close);
        auto* layout = new QVBoxLayout(m_popup);
        layout->addWidget(m_viewer, 1);
        layout->addLayout(buttons);
    }
    // Comes before Popup(), which fits the window to its content and so needs the viewer filled.
    ShowValue();
    m_popup->Popup();
}

void TDataImageEditor::keyPressEvent(QKeyEvent* event) {
    // Paste and Delete are used up here even when the editor is read-only; SetImage() and Clear()
    // then do nothing.
    if (event->matches(QKeySequence::Paste)) {
        SetImage(QApplication::clipboard()->image());
        return;
    }
    if (event->key() == Qt::Key_Delete) {
        Clear();
        return;
    }
    TDataEditor::keyPressEvent(event);
}

// ---- spin ------------------------------------------------------------------------------------

TDataSpinEditor::TDataSpinEditor(const TDataColumn& column, TField* field, QWidget* parent)
    : TDataEditor(column, field, parent), m_spin(new QDoubleSpinBox(this)),
      m_integers(!field || IsIntegerFieldType(field->DataType())) {
    m_spin->setObjectName(QStringLiteral("Spin"));
    m_spin->setFrame(false);
    m_spin->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The spin box reads and writes its decimal separator by locale. This picks a locale whose
    // separator agrees with the format settings: a comma for Russian, a point for C.
    m_spin->setLocale(FormatSettings().DecimalSeparator == QLatin1Char(',') ? QLocale(QLocale::Russian)
                                                                            : QLocale::c());
    m_spin->setGroupSeparatorShown(false);
    int decimals = 0;
    if (!m_integers) {
        const qsizetype point = column.DisplayFormat.indexOf(QLatin1Char('.'));
        // The number of decimals is the length of the format after its first point: "0.000" gives
        // 5 - 1 - 1 = 3. A format without a point gives 2.
        decimals = point < 0 ? 2 : int(column.DisplayFormat.size() - point - 1);
    }
    // Set before the range, because Qt rounds the bounds to the decimals in force.
    m_spin->setDecimals(decimals);
    double low = column.MinValue;
    double high = column.MaxValue;
    // Limits that leave no room between them, such as two equal ones, count as not set. Whole
    // numbers then get the 32-bit range.
    if (high <= low) {
        low = m_integers ? -2147483648.0 : -1e12;
        high = m_integers ? 2147483647.0 : 1e12;
    }
    m_spin->setRange(low, high);
    m_spin->setSingleStep(column.Increment > 0 ? column.Increment : 1);
    // Connected last, since setRange() may move the value into the range and that must not count
    // as input. After a real change the value is no longer null, even if the number is 0.
    connect(m_spin, &QDoubleSpinBox::valueChanged, this, [this] {
        m_null = false;
        Changed();
    });
    Arrange(m_spin);
}

void TDataSpinEditor::SetValue(const Variant& value, const QString&) {
    // Without the blocker, setValue() would reach the handler above, which clears m_null and
    // reports a change.
    const QSignalBlocker quiet(m_spin);
    m_null = value.IsEmptyOrNull();
    double number = 0;
    if (!m_null) {
        try {
            number = value.ToDouble();
        } catch (const Exception&) {
            m_null = true;
        }
    }
    // A null still has to show some number, so it shows 0 or the bound nearest to it: 5 for a
    // range of 5 to 10. Value() goes on returning Null until the number is changed.
    m_spin->setValue(m_null ? std::clamp(0.0, m_spin->minimum(), m_spin->maximum()) : number);
}

TDataEditValue TDataSpinEditor::Value() const {
    if (m_null) return TDataEditValue::Of(Variant::Null());
    // The box holds a double even for whole numbers, so the value is rounded to an integer and not
    // cut off.
    if (m_integers) return TDataEditValue::Of(Variant(static_cast<long long>(std::llround(m_spin->value()))));
    return TDataEditValue::Of(Variant(m_spin->value()));
}

// ---- calculator ------------------------------------------------------------------------------

TDataCalculator::TDataCalculator(TDataEditor* owner) : TDataEditorPopup(owner), m_display(new QLabel(this)) {
    setObjectName(QStringLiteral("Calculator"));
    m_display->setObjectName(QStringLiteral("Display"));
    m_display->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_display->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto* grid = new QGridLayout(this);
    grid->addWidget(m_display, 0, 0, 1, 4);
    const QString separator(FormatSettings().DecimalSeparator);
    const QStringList keys = {
        QStringLiteral("C"), QStringLiteral("←"), QStringLiteral("/"), QStringLiteral("*"),
        QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9"), QStringLiteral("-"),
        QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("+"),
        QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("="),
        QStringLiteral("0"), separator,           QStringLiteral("±"), QStringLiteral("OK")};
    for (int i = 0; i < keys.size(); ++i) {
        auto* button = new QPushButton(keys[i], this);
        button->setObjectName(QStringLiteral("Key") + QString::number(i));
        // Clicks on the keys leave the keyboard focus where it is.
        button->setFocusPolicy(Qt::NoFocus);
        button->setMinimumWidth(32);
        const QString key = keys[i];
        connect(button, &QPushButton::clicked, this, [this, key] { Press(key); });
        // Row 0 belongs to the display and the keys follow four to a row: "9" has index 6 and
        // lands in row 2, column 2.
        grid->addWidget(button, 1 + i / 4, i % 4);
    }
    Start(0);
}

void TDataCalculator::Start(double value) {
    m_value = value;
    m_left = 0;
    m_operation = QChar();
    m_entry = NumberText(value);
    // While this flag is set, the entry is a given value or a result, and the next digit starts a
    // new number instead of extending it.
    m_fresh = true;
    m_display->setText(m_entry);
}

QString TDataCalculator::Display() const {
    return m_display->text();
}

void TDataCalculator::Apply() {
    double right = 0;
    // An entry that does not read as a number counts as 0.
    if (!TryStrToFloat(m_entry, right)) right = 0;
    switch (m_operation.unicode()) {
    case '+':
        m_value = m_left + right;
        break;
    case '-':
        m_value = m_left - right;
        break;
    case '*':
        m_value = m_left * right;
        break;
    case '/':
        // Division by zero gives 0, so that no infinity gets into the result.
        m_value = right == 0 ? 0 : m_left / right;
        break;
    // With no operation pending, the entry itself is the result. OK on a number that was just
    // typed works this way.
    default:
        m_value = right;
        break;
    }
    // The operation is used up and the result becomes the entry, so a following operator goes on
    // from it.
    m_operation = QChar();
    m_entry = NumberText(m_value);
    m_fresh = true;
}

void TDataCalculator::Press(const QString& key) {
    const QChar separator = FormatSettings().DecimalSeparator;
    if (key.size() == 1 && key[0].isDigit()) {
        // The first digit after a result or an operator replaces what is shown.
        if (m_fresh) m_entry.clear();
        m_fresh = false;
        // A lone zero gives way to the digit, so "0" and then "5" make "5", not "05".
        if (m_entry == QLatin1String("0")) m_entry.clear();
        m_entry += key;
    } else if (key == QString(separator) || key == QLatin1String(".") || key == QLatin1String(",")) {
        // The key for the separator starts a new number as "0" with the separator behind it. A
        // second separator in the same number is ignored.
        if (m_fresh) m_entry = QStringLiteral("0");
        m_fresh = false;
        if (!m_entry.contains(separator)) m_entry += separator;
    } else if (key == QLatin1String("C")) {
        Start(0);
    } else if (key == QLatin1String("←")) {
        // A result is not shortened digit by digit, only a number being typed. "-7" would leave a
        // bare minus, which becomes "0".
        if (!m_fresh && !m_entry.isEmpty()) m_entry.chop(1);
        if (m_entry.isEmpty() || m_entry == QLatin1String("-")) m_entry = QStringLiteral("0");
    } else if (key == QLatin1String("±")) {
        // Works on the entry's text and leaves m_fresh alone, so a result can be negated too,
        // while a digit typed next still replaces it.
        m_entry = m_entry.startsWith(QLatin1Char('-')) ? m_entry.mid(1) : QLatin1Char('-') + m_entry;
    } else if (key == QLatin1String("+") || key == QLatin1String("-") || key == QLatin1String("*") ||
               key == QLatin1String("/")) {
        // Operators run strictly from left to right: for 2 + 3 * 4 the "*" first works out 5, and
        // "=" then gives 20. If an operator follows another directly, the entry is still fresh, so
        // nothing is computed and the new operator replaces the old one.
        if (!m_operation.isNull() && !m_fresh)
            Apply();
        else if (m_operation.isNull() && !TryStrToFloat(m_entry, m_value))
            m_value = 0;
        m_left = m_value;
        m_operation = key[0];
        m_fresh = true;
    } else if (key == QLatin1String("=")) {
        Apply();
    } else if (key == QLatin1String("OK")) {
        // Completes a pending operation first, so 2 + 3 and OK hands over 5 without "=". The
        // signal goes out before the popup hides.
        Apply();
        m_display->setText(m_entry);
        Q_EMIT Accepted(m_value);
        hide();
        return;
    }
    m_display->setText(m_entry);
}

TDataCalculatorEditor::TDataCalculatorEditor(const TDataColumn& column, TField* field, QWidget* parent)
    : TDataNumberEditor(column, field, parent) {
    // Replaces the validator of the base constructor, which for an integer field would refuse a
    // separator. A calculation can give a fraction there too.
    LineEdit()->setValidator(NumberValidator(LineEdit(), false));
    AddPopupButton();
}

void TDataCalculatorEditor::OpenPopup() {
    if (ReadOnly()) return;
    if (!m_calculator) {
        m_calculator = new TDataCalculator(this);
        connect(m_calculator, &TDataCalculator::Accepted, this, [this](double value) {
            // setText() does not send textEdited, so the change is reported by hand after the line
            // holds the result.
            LineEdit()->setText(NumberText(value));
            Changed();
            LineEdit()->setFocus();
        });
    }
    // The calculator starts from what the line shows now, typed or loaded; an empty or unreadable
    // text starts it at 0.
    double start = 0;
    if (!TryStrToFloat(LineEdit()->text(), start)) start = 0;
    m_calculator->Start(start);
    m_calculator->Popup();
}

// ---- the factory -----------------------------------------------------------------------------

TDataColumnKind TDataEditorFactory::KindOf(const TField* field) {
    // Without a field there is no type to go by, so plain text is used.
    if (!field) return dckText;
    switch (field->DataType()) {
    case TFieldType::ftBoolean:
        return dckCheck;
    case TFieldType::ftDate:
        return dckDate;
    case TFieldType::ftDateTime:
    case TFieldType::ftTimeStamp:
        return dckDateTime;
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
        return dckCurrency;
    case TFieldType::ftMemo:
    case TFieldType::ftFmtMemo:
    case TFieldType::ftOraClob:
        return dckMemo;
    default:
        break;
    }
    // The broad tests see only the types that the switch has not settled, so currency, memo and
    // date fields keep their own kinds.
    if (IsNumberFieldType(field->DataType())) return dckNumber;
    if (IsBinaryFieldType(field->DataType())) return dckImage;
    return dckText;
}

TDataEditor* TDataEditorFactory::Create(const TDataColumn& column, TDataColumnKind kind, TField* field,
                                        QWidget* parent) {
    // Only the automatic kind looks at the field's type. KindOf() never returns a pick list,
    // lookup, button, spin or calculator kind, so the column has to ask for those itself.
    if (kind == dckAuto) kind = KindOf(field);
    switch (kind) {
    case dckPickList:
        return new TDataPickListEditor(column, field, parent);
    case dckLookup:
        return new TDataLookupEditor(column, field, parent);
    case dckButton:
        return new TDataButtonEditor(column, field, parent);
    case dckCheck:
        return new TDataCheckEditor(column, field, parent);
    case dckDate:
        return new TDataDateEditor(column, field, parent);
    case dckDateTime:
        return new TDataDateTimeEditor(column, field, parent);
    case dckMemo:
        return new TDataMemoEditor(column, field, parent);
    case dckCurrency:
    case dckNumber:
        // Currency and other numbers share one editor; the two kinds differ only outside this
        // function.
        return new TDataNumberEditor(column, field, parent);
    case dckImage:
        return new TDataImageEditor(column, field, parent);
    case dckSpin:
        return new TDataSpinEditor(column, field, parent);
    case dckCalculator:
        return new TDataCalculatorEditor(column, field, parent);
    case dckAuto:
    case dckText:
        break;
    }
    // Also catches a kind that the switch does not know, so the caller gets an editor in that case
    // too. The parent passed in owns it.
    return new TDataTextEditor(column, field, parent);
}
