/*
 * Drives a row or column of buttons from a collection of items. A setter on an item reports
 * through the collection's Changed to the panel's StyleChanged, which rebuilds the controls if the
 * list or a kind changed, copies the item data into them and then places them. Control slot i
 * belongs to item i, and the control's Tag carries the same number back when it is clicked. While
 * an update is open or the panel is loading, notifications are held back; EndUpdate and Loaded
 * make up for them.
 */
#include "coreui/QzBtnsPnl.h"

#include "coreui/Forms.h"
#include "coreui/ModalResults.h"

#include <variant/Exceptions.h>
#include <variant/SysUtils.h>

#include <QFontMetrics>
#include <QMenu>
#include <algorithm>

// Indexed by TQzButtonType, in step with cQzBtnModalResults: entry 3 is OK here and mrOk there. A
// new type needs an entry at the same position in both tables.
const std::array<QString, 12> cQzBtnCaptions = {
    QStringLiteral("(пусто)"),  QStringLiteral("Да"),         QStringLiteral("Нет"),
    QStringLiteral("OK"),       QStringLiteral("Отмена"),     QStringLiteral("Применить"),
    QStringLiteral("Прервать"), QStringLiteral("Повторить"),  QStringLiteral("Игнорировать"),
    QStringLiteral("Закрыть"),  QStringLiteral("Продолжить"), QStringLiteral("Справка")};

// The empty type, Применить and Справка have mrNone, so a click on them carries no modal result.
const std::array<int, 12> cQzBtnModalResults = {mrNone,  mrYes,   mrNo,     mrOk,    mrCancel,   mrNone,
                                                mrAbort, mrRetry, mrIgnore, mrClose, mrContinue, mrNone};

namespace {

// Keeps a collection inside one update while it lives, also when an exception passes.
class TUpdateGuard {
public:
    explicit TUpdateGuard(TQzButtonItems& items) : m_items(items) { m_items.BeginUpdate(); }
    ~TUpdateGuard() { m_items.EndUpdate(); }
    TUpdateGuard(const TUpdateGuard&) = delete;
    TUpdateGuard& operator=(const TUpdateGuard&) = delete;

private:
    TQzButtonItems& m_items;
};

// Tells whether the value differed, so that setting the same value again does not lay out the
// panel once more.
template <class T> bool Store(T& field, const T& value) {
    if (field == value) return false;
    field = value;
    return true;
}

} // namespace

// --- TQzButtonItem ---

void TQzButtonItem::Changed() {
    m_collection->Changed();
}

// Writes the fields directly instead of using the setters, so the whole switch causes one
// notification, sent by the calling setter.
void TQzButtonItem::ClearFlagOnOthers(bool TQzButtonItem::*flag) {
    for (const auto& item : m_collection->m_items)
        item.get()->*flag = false;
}

void TQzButtonItem::SetCaption(const QString& value) {
    if (Store(m_caption, value)) Changed();
}

void TQzButtonItem::SetDefault(bool value) {
    if (m_default == value) return;
    // Comes before the assignment below, because it clears the flag on all items, this one
    // included.
    if (value) ClearFlagOnOthers(&TQzButtonItem::m_default);
    m_default = value;
    Changed();
}

void TQzButtonItem::SetCancel(bool value) {
    if (m_cancel == value) return;
    if (value) ClearFlagOnOthers(&TQzButtonItem::m_cancel);
    m_cancel = value;
    Changed();
}

void TQzButtonItem::SetHelpButton(bool value) {
    if (m_helpButton == value) return;
    if (value) ClearFlagOnOthers(&TQzButtonItem::m_helpButton);
    m_helpButton = value;
    Changed();
}

void TQzButtonItem::SetDropDownMenu(QMenu* menu) {
    if (m_dropDownMenu == menu) return;
    m_dropDownMenu = menu;
    Changed();
}

void TQzButtonItem::SetKind(TQzButtonKind value) {
    if (!Store(m_kind, value)) return;
    // The kind decides the class of the control, so copying properties into the existing one is
    // not enough; the mark makes StyleChanged rebuild them.
    m_collection->m_kindsChanged = true;
    Changed();
}

void TQzButtonItem::SetLeftAlignment(bool value) {
    if (Store(m_leftAlignment, value)) Changed();
}

void TQzButtonItem::SetVisible(bool value) {
    if (Store(m_visible, value)) Changed();
}

void TQzButtonItem::SetEnabled(bool value) {
    if (Store(m_enabled, value)) Changed();
}

void TQzButtonItem::SetModalResult(int value) {
    if (Store(m_modalResult, value)) Changed();
}

void TQzButtonItem::SetTag(int value) {
    if (Store(m_tag, value)) Changed();
}

void TQzButtonItem::SetWidth(int value) {
    if (Store(m_width, value)) Changed();
}

int TQzButtonItem::Width() const {
    // A width set explicitly always wins; measuring applies only to 0 with automatic widths on.
    if (!m_collection->AutoWidth() || m_width != 0) return m_width;
    auto* owner = qobject_cast<QWidget*>(m_collection->Owner());
    if (!owner) return m_width;
    const QFontMetrics metrics(owner->font());
    // A caption 40 pixels wide needs 56; with a panel button width of 75 the result is 75.
    int width = metrics.boundingRect(QRect(), Qt::TextExpandTabs, m_caption).width() + 16;
    if (TCustomQzButtonsPanel* panel = m_collection->Panel()) width = std::max(width, panel->ButtonWidth());
    return width;
}

TCustomQzButton* TQzButtonItem::Control() const {
    TCustomQzButtonsPanel* panel = m_collection->Panel();
    // An item that is not in the list has index -1, for which ButtonControl returns null.
    return panel ? panel->ButtonControl(Index()) : nullptr;
}

// Searched anew at each call instead of being stored, so it stays right when an earlier item is
// deleted.
int TQzButtonItem::Index() const {
    const auto& items = m_collection->m_items;
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].get() == this) return int(i);
    return -1;
}

// Resets kind, alignment, visibility, enabling, modal result and width; the caption, tag, menu and
// the default, cancel and help flags stay.
void TQzButtonItem::RestoreDefaults() {
    TUpdateGuard guard(*m_collection);
    SetKind(bkNormal);
    SetLeftAlignment(false);
    SetVisible(true);
    SetEnabled(true);
    SetModalResult(mrNone);
    SetWidth(0);
}

void TQzButtonItem::Assign(const TQzButtonItem& source) {
    TUpdateGuard guard(*m_collection);
    // Its own guard nests inside this one, so the half-reset item is not shown: the single
    // notification comes when the outer guard ends.
    RestoreDefaults();
    // A flag that is set here is taken from the other items of this collection, as with a direct
    // call.
    SetCancel(source.m_cancel);
    SetCaption(source.m_caption);
    SetDefault(source.m_default);
    SetDropDownMenu(source.m_dropDownMenu);
    SetEnabled(source.m_enabled);
    SetKind(source.m_kind);
    SetLeftAlignment(source.m_leftAlignment);
    SetModalResult(source.m_modalResult);
    SetTag(source.m_tag);
    SetVisible(source.m_visible);
    SetWidth(source.m_width);
}

// --- TQzButtonItems ---

TQzButtonItems::TQzButtonItems(QObject* owner) : m_owner(owner) {}

TQzButtonItems::~TQzButtonItems() = default;

TCustomQzButtonsPanel* TQzButtonItems::Panel() const {
    // Null when the owner is not a panel; the collection then works as plain data and notifies
    // nobody.
    return qobject_cast<TCustomQzButtonsPanel*>(m_owner);
}

TQzButtonItem* TQzButtonItems::Items(int index) const {
    if (index < 0 || index >= Count())
        throw Exception(Format(QStringLiteral("List index out of bounds (%d)"), {Variant(index)}));
    return m_items[size_t(index)].get();
}

TQzButtonItem* TQzButtonItems::Add() {
    // The panel keeps its controls in slots numbered like the items, and ButtonControl stops at
    // QzMaxButtons, so the list must not grow beyond it.
    if (Count() >= QzMaxButtons)
        throw Exception(Format(QStringLiteral("Too many buttons ( >= %d)"), {Variant(QzMaxButtons)}));
    m_items.push_back(std::unique_ptr<TQzButtonItem>(new TQzButtonItem(this)));
    // Set before Changed, which would otherwise update the panel without making a control for the
    // new item.
    m_kindsChanged = true;
    Changed();
    return m_items.back().get();
}

TQzButtonItem* TQzButtonItems::Add(TQzButtonType type) {
    // Joins the notifications from Add and the four setters into one.
    TUpdateGuard guard(*this);
    TQzButtonItem* item = Add();
    item->SetCaption(cQzBtnCaptions[type]);
    item->SetModalResult(cQzBtnModalResults[type]);
    // A later cancel button takes the flag from an earlier one: for btYes, btNo, btCancel it ends
    // on btCancel, because the setter clears the others.
    item->SetCancel(type == btNo || type == btCancel);
    item->SetDefault(type == btYes || type == btOk || type == btClose);
    return item;
}

void TQzButtonItems::Delete(int index) {
    // Called only for its range check, which raises before erase could receive a bad position.
    Items(index);
    m_items.erase(m_items.begin() + index);
    m_kindsChanged = true;
    Changed();
}

void TQzButtonItems::Clear() {
    if (m_items.empty()) return;
    m_items.clear();
    m_kindsChanged = true;
    Changed();
}

void TQzButtonItems::CreateButtons(const std::vector<TQzButtonType>& types, TQzButtonType defButton) {
    TUpdateGuard guard(*this);
    Clear();
    // Add has already chosen a default by type, and this call overrides it. With btYes and btNo
    // and defButton btNo, the first button gains the flag and loses it at once, then the second
    // receives it.
    for (TQzButtonType type : types)
        Add(type)->SetDefault(type == defButton);
    // A single button becomes the default even if defButton names another type.
    if (Count() == 1) m_items.front()->SetDefault(true);
}

void TQzButtonItems::BeginUpdate() {
    // Updates nest, so each call needs its EndUpdate; TUpdateGuard pairs them.
    ++m_updateCount;
}

void TQzButtonItems::EndUpdate() {
    // Only the outermost end notifies, and it does so whether or not something changed in between.
    if (--m_updateCount == 0) Changed();
}

void TQzButtonItems::Changed() {
    if (m_updateCount > 0) return;
    TCustomQzButtonsPanel* panel = Panel();
    // A loading panel is left alone, since Loaded builds and places all its buttons afterwards.
    if (panel && !panel->Loading()) panel->StyleChanged();
}

void TQzButtonItems::SetAutoWidth(bool value) {
    m_autoWidth = value;
    Changed();
}

int TQzButtonItems::VisibleCount() const {
    return int(
        std::count_if(m_items.begin(), m_items.end(), [](const auto& item) { return item->Visible(); }));
}

// Counts visible items only: with items 0 and 2 visible and 1 hidden, visible index 1 gives 2. An
// index beyond the visible items gives -1.
int TQzButtonItems::GetAbsoluteIndex(int visibleIndex) const {
    if (visibleIndex < 0) return -1;
    int seen = 0;
    for (int i = 0; i < Count(); ++i) {
        if (!m_items[size_t(i)]->Visible()) continue;
        if (seen++ == visibleIndex) return i;
    }
    return -1;
}

// The reverse of GetAbsoluteIndex: in the same example 2 gives 1, and the hidden item 1 gives -1.
int TQzButtonItems::GetVisibleIndex(int index) const {
    if (index < 0 || index >= Count() || !m_items[size_t(index)]->Visible()) return -1;
    int visible = 0;
    for (int i = 0; i < index; ++i)
        if (m_items[size_t(i)]->Visible()) ++visible;
    return visible;
}

TQzButtonItem* TQzButtonItems::VisibleItems(int visibleIndex) const {
    const int index = GetAbsoluteIndex(visibleIndex);
    return index < 0 ? nullptr : m_items[size_t(index)].get();
}

void TQzButtonItems::SetVisibleItems(int visibleIndex, const TQzButtonItem& item) {
    // Visibility is copied too, so a hidden source moves the following items one visible place
    // down. An index without an item is ignored.
    if (TQzButtonItem* target = VisibleItems(visibleIndex)) target->Assign(item);
}

void TQzButtonItems::RestoreDefaults() {
    TUpdateGuard guard(*this);
    for (const auto& item : m_items)
        item->RestoreDefaults();
}

void TQzButtonItems::Assign(const TQzButtonItems& source) {
    // Clear would otherwise destroy the source before it is copied.
    if (&source == this) return;
    TUpdateGuard guard(*this);
    Clear();
    for (const auto& item : source.m_items)
        Add()->Assign(*item);
    SetAutoWidth(source.m_autoWidth);
}

// --- TCustomQzButtonsPanel ---

namespace {

// What a button's caption needs, with the button's own margins.
int CaptionWidth(const TCustomQzButton& button) {
    // The mnemonic mark takes up no width on the button.
    const QString caption = QString(button.text()).remove(u'&');
    // Without a caption there is no demand on the width, not even for an icon; the item and panel
    // widths decide.
    if (caption.isEmpty()) return 0;
    int width = button.fontMetrics().horizontalAdvance(caption) + 16;
    // Text of 50 with an icon of 16 needs 50 + 16 + 16 + 4 = 86.
    if (!button.icon().isNull()) width += button.iconSize().width() + 4;
    return width;
}

} // namespace

TCustomQzButtonsPanel::TCustomQzButtonsPanel(QWidget* parent)
    : TQzCustomPanel(parent), m_buttons(std::make_unique<TQzButtonItems>(this)) {
    resize(width(), 36);
    // Calls the base directly and so skips the arranging done by this class's own version; there
    // are no buttons yet.
    TQzCustomPanel::SetBevelSides({});
    // The bevel margin follows the button offset; SetButtonOffset keeps the two equal.
    SetBevelMargin(m_buttonOffset);
}

// The items go before the controls, so that no change reaches a panel being destroyed.
TCustomQzButtonsPanel::~TCustomQzButtonsPanel() {
    m_buttons.reset();
}

void TCustomQzButtonsPanel::SetButtons(const TQzButtonItems& items) {
    m_buttons->Assign(items);
}

void TCustomQzButtonsPanel::CreateButtons(const std::vector<TQzButtonType>& types, TQzButtonType defButton) {
    m_buttons->CreateButtons(types, defButton);
}

void TCustomQzButtonsPanel::SetAutoWidth(bool value) {
    m_buttons->SetAutoWidth(value);
    ArrangeButtons();
}

void TCustomQzButtonsPanel::SizesChanged() {
    // While loading, the size setters only store their value.
    if (m_loading) return;
    UpdateButtons();
    ArrangeButtons();
}

void TCustomQzButtonsPanel::SetButtonWidth(int value) {
    m_buttonWidth = value;
    SizesChanged();
}

void TCustomQzButtonsPanel::SetButtonHeight(int value) {
    m_buttonHeight = value;
    SizesChanged();
}

void TCustomQzButtonsPanel::SetButtonOffset(int value) {
    m_buttonOffset = value;
    SetBevelMargin(value);
    SizesChanged();
}

void TCustomQzButtonsPanel::SetButtonSpace(int value) {
    m_buttonSpace = value;
    SizesChanged();
}

void TCustomQzButtonsPanel::SetButtonTop(int value) {
    m_buttonTop = value;
    SizesChanged();
}

void TCustomQzButtonsPanel::SetDropDownStyle(TQzDropDownStyle style) {
    if (m_dropDownStyle == style) return;
    m_dropDownStyle = style;
    StyleChanged();
}

void TCustomQzButtonsPanel::SetBevelSides(const TSides& sides) {
    TQzCustomPanel::SetBevelSides(sides);
    ArrangeButtons();
}

void TCustomQzButtonsPanel::SetAlign(TAlign align) {
    m_align = align;
    ArrangeButtons();
}

void TCustomQzButtonsPanel::SetDesigning(bool value) {
    m_designing = value;
    // Design mode shows hidden items, which changes both the controls' visibility and the places
    // of their neighbours.
    UpdateButtons();
    ArrangeButtons();
}

void TCustomQzButtonsPanel::Loaded() {
    m_loading = false;
    // Items added while loading have no controls yet, so the rebuild does not wait for the changed
    // mark.
    RecreateButtons();
    UpdateButtons();
    ArrangeButtons();
}

TCustomQzButton* TCustomQzButtonsPanel::ButtonControl(int index) const {
    if (index < 0 || index >= QzMaxButtons) return nullptr;
    // May be null for an item whose control has not been built yet.
    return m_controls[size_t(index)];
}

void TCustomQzButtonsPanel::StyleChanged() {
    // The order matters: updating needs the controls to exist, and arranging uses the sizes that
    // updating gives them.
    if (m_buttons->KindsChanged()) RecreateButtons();
    UpdateButtons();
    ArrangeButtons();
}

void TCustomQzButtonsPanel::RecreateButtons() {
    m_buttons->ClearKindsChanged();
    // Goes through all slots, not just the first Count(): after a Delete, a former control may sit
    // beyond the end of the list.
    for (auto& control : m_controls)
        delete control.data();
    for (int i = 0; i < m_buttons->Count(); ++i) {
        TCustomQzButton* control;
        if (m_buttons->Items(i)->Kind() == bkDropDown)
            control = new TQzMenuButton(this);
        else
            control = new TQzButton(this);
        // This is the item's position, not the item's own Tag. It stays correct because adding,
        // deleting and clearing all mark the list for a rebuild.
        control->SetTag(i);
        control->OnClick = [this](QObject* sender) { DoOnButtonClick(sender); };
        m_controls[size_t(i)] = control;
    }
}

void TCustomQzButtonsPanel::UpdateButtons() {
    for (int i = 0; i < m_buttons->Count(); ++i) {
        TCustomQzButton* control = m_controls[size_t(i)];
        // An item added inside an open update has no control yet, while a size setter can still
        // lead here.
        if (!control) continue;
        const TQzButtonItem* item = m_buttons->Items(i);
        control->setVisible(item->Visible() || m_designing);
        control->setEnabled(item->Enabled());
        control->setText(item->Caption());
        control->SetDefault(item->Default());
        control->SetCancel(item->Cancel());
        control->SetModalResult(item->ModalResult());
        if (auto* menuButton = qobject_cast<TQzMenuButton*>(control)) {
            menuButton->SetDropDownMenu(item->DropDownMenu());
            menuButton->SetDropDownStyle(m_dropDownStyle);
        }
        int width = item->Width();
        // With a panel width of 75, an item width of 40 becomes 75 under automatic widths but
        // stays 40 without them; 0 becomes 75 either way.
        if (width < m_buttonWidth && (AutoWidth() || width == 0)) width = m_buttonWidth;
        // The caption can widen the button further but never narrow it. CaptionWidth reads the
        // control's text, so setText has to come earlier.
        control->resize(std::max(width, CaptionWidth(*control)), m_buttonHeight);
    }
    // Tells a surrounding layout that sizeHint may have changed.
    updateGeometry();
}

QSize TCustomQzButtonsPanel::sizeHint() const {
    const TRect r = ClientRect();
    const int frameWidth = width() - (r.Right - r.Left);
    const int frameHeight = height() - (r.Bottom - r.Top);
    const int top = m_buttonTop == -1 ? m_buttonOffset : m_buttonTop;
    // The length along the strip: three buttons of 75 with an offset of 8 and a space of 6 need 16
    // + 225 + 12 = 253, plus the frame.
    int along = 2 * m_buttonOffset;
    int across = 0;
    int shown = 0;
    const bool vertical = m_align == alLeft || m_align == alRight;
    for (int i = 0; i < m_buttons->Count(); ++i) {
        const TCustomQzButton* control = m_controls[size_t(i)];
        if (!control || !(m_buttons->Items(i)->Visible() || m_designing)) continue;
        along += vertical ? control->height() : control->width();
        across = std::max(across, vertical ? control->width() : control->height());
        ++shown;
    }
    if (shown > 1) along += (shown - 1) * m_buttonSpace;
    // At least one button height is kept, so a panel without visible buttons does not collapse.
    across = std::max(across, m_buttonHeight) + 2 * top;
    return vertical ? QSize(across + frameWidth, along + frameHeight)
                    : QSize(along + frameWidth, across + frameHeight);
}

QSize TCustomQzButtonsPanel::minimumSizeHint() const {
    return sizeHint();
}

void TCustomQzButtonsPanel::ArrangeButtons() {
    const TRect r = ClientRect();
    const int clientWidth = r.Right;
    const int clientHeight = r.Bottom;
    // Hidden items take part only at design time.
    std::vector<std::pair<const TQzButtonItem*, TCustomQzButton*>> placed;
    for (int i = 0; i < m_buttons->Count(); ++i) {
        const TQzButtonItem* item = m_buttons->Items(i);
        TCustomQzButton* control = m_controls[size_t(i)];
        if (control && (item->Visible() || m_designing)) placed.emplace_back(item, control);
    }
    if (m_align != alLeft && m_align != alRight) {
        // -1 centres the buttons vertically: with the client area from 0 to 36 and a height of 24,
        // y is 6.
        const int y = m_buttonTop == -1 ? r.Top + (r.Bottom - m_buttonHeight) / 2 : r.Top + m_buttonTop;
        int a = m_buttonOffset;
        // Walks backwards from the right edge, so the buttons still read in item order. With a
        // client width of 400, an offset of 8, a space of 6 and two buttons of 75, the last lands
        // at 317 and the one before it at 236.
        for (auto it = placed.rbegin(); it != placed.rend(); ++it) {
            if (it->first->LeftAlignment()) continue;
            a += it->second->width();
            it->second->move(clientWidth - a, y);
            a += m_buttonSpace;
        }
        int b = m_buttonOffset;
        // Left-aligned items start from the other edge and go forwards, which also keeps their
        // order.
        for (const auto& [item, control] : placed) {
            if (!item->LeftAlignment()) continue;
            control->move(b, y);
            b += m_buttonSpace + control->width();
        }
        return;
    }
    // In a column the top setting serves as the distance from the left edge, and -1 centres the
    // column.
    int x = m_buttonTop;
    if (m_buttonTop == -1) {
        int widest = m_buttonWidth;
        for (const auto& [item, control] : placed)
            widest = std::max(widest, item->Width());
        x = (clientWidth - widest) / 2;
    }
    // In a column, ordinary items run down from the top.
    int b = m_buttonOffset;
    for (const auto& [item, control] : placed) {
        if (item->LeftAlignment()) continue;
        control->move(x, b);
        b += m_buttonSpace + control->height();
    }
    int a = m_buttonOffset;
    // Left-aligned items are stacked up from the bottom, the last one lowest; backwards again, to
    // keep item order.
    for (auto it = placed.rbegin(); it != placed.rend(); ++it) {
        if (!it->first->LeftAlignment()) continue;
        a += it->second->height();
        it->second->move(x, clientHeight - a);
        a += m_buttonSpace;
    }
}

void TCustomQzButtonsPanel::DoOnButtonClick(QObject* sender) {
    auto* button = qobject_cast<TCustomQzButton*>(sender);
    if (!button) return;
    // Read before the handler runs, because the handler may change the items and so have this
    // control deleted.
    const int index = button->Tag();
    QPointer<TCustomQzButtonsPanel> self(this);
    if (OnButtonClick) OnButtonClick(this, index);
    // The handler may have destroyed the panel or shortened the list, so both are checked before
    // the item is touched.
    if (!self || index >= m_buttons->Count() || !m_buttons->Items(index)->HelpButton()) return;
    auto* form = qobject_cast<TForm*>(window());
    if (!form || form->HelpFile().isEmpty()) return;
    // The form's help type decides whether its context number or its keyword is passed on.
    if (form->HelpType() == htContext)
        ApplicationHelpCommand(form->HelpFile(), HELP_CONTEXT, form->HelpContext());
    else
        ApplicationHelpCommand(form->HelpFile(), HELP_KEY, form->HelpKeyword());
}

void TCustomQzButtonsPanel::resizeEvent(QResizeEvent* event) {
    TQzCustomPanel::resizeEvent(event);
    // Right-aligned and centred positions depend on the client size. The buttons' own sizes do
    // not, so placing them again is enough.
    ArrangeButtons();
}
