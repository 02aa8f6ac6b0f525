/*
 * Keeps a stack of pages in one frame, shows one at a time and tells registered routers when pages
 * are added, moved, removed or activated. The page list, the active page and each page's back
 * pointer are kept in step by InsertPage, RemovePage and SetActivePage, so page-side calls such as
 * SetPageHolder and Activate go through these. A headed page draws its header through nested
 * graphic objects, which take their share of a rectangle passed by reference and leave the rest to
 * the next. Changes to a title climb to the header and from there to the page, which repaints.
 */
#include "coreui/QzPgHolder.h"

#include "coreui/ImgList.h"
#include "coreui/QzGraphics.h"

#include <variant/Exceptions.h>

#include <QApplication>
#include <QEvent>
#include <QLayout>
#include <QPainter>

namespace {

QColor ButtonFace() {
    return QGuiApplication::palette().color(QPalette::Button);
}

QFont TitleFont(int pixelSize, bool bold) {
    QFont font = QGuiApplication::font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

QRect ToQRect(const TRect& r) {
    return QRect(r.Left, r.Top, r.Width(), r.Height());
}

} // namespace

// --- graphic objects ---

TCustomQzGraphicObject::TCustomQzGraphicObject() : m_colors{ButtonFace(), ButtonFace(), QColor(Qt::white)} {}

void TCustomQzGraphicObject::SetColorIndex(int index, const QColor& value) {
    if (m_colors[index] == value) return;
    m_colors[index] = value;
    ColorChanged();
}

void TCustomQzGraphicObject::SetPaintStyle(TQzPageObjectPaintStyle value) {
    if (m_paintStyle == value) return;
    m_paintStyle = value;
    DoChange();
}

void TCustomQzGraphicObject::SetVisible(bool value) {
    if (m_visible == value) return;
    m_visible = value;
    VisibleChanged();
}

// Writes the fields directly, not through the setters, so dest reports one change at the end
// instead of one for each property. Overrides copy their own fields first and then call this, so
// that report sees the complete state.
void TCustomQzGraphicObject::AssignTo(TCustomQzGraphicObject& dest) const {
    for (int i = 0; i < 3; ++i)
        dest.m_colors[i] = m_colors[i];
    dest.m_paintStyle = m_paintStyle;
    dest.m_visible = m_visible;
    dest.DoChange();
}

void TQzPageObject::SetPage(TCustomQzPage* page) {
    m_page = page;
    Initialize();
}

void TQzPageObject::DoChange() {
    if (m_page) m_page->update();
}

TQzGradientPageObject::TQzGradientPageObject(TCustomQzPage* page) : TQzPageObject(page) {}

void TQzGradientPageObject::SetHeight(int value) {
    if (m_height == value) return;
    m_height = value;
    DoChange();
}

void TQzGradientPageObject::AssignTo(TCustomQzGraphicObject& dest) const {
    // A dest of another kind still receives the shared colours, style and visibility. The height
    // goes in before the base call because a header's DoChange derives the page margin from it.
    if (auto* gradient = dynamic_cast<TQzGradientPageObject*>(&dest)) gradient->m_height = m_height;
    TQzPageObject::AssignTo(dest);
}

// Takes its band off the top of rect for whatever is drawn next: with a height of 60, {0, 0, 300,
// 200} becomes {0, 60, 300, 200}. When hidden it leaves rect whole, so no gap appears.
void TQzGradientPageObject::PaintTo(QPainter& canvas, TRect& rect) {
    if (!Visible()) return;
    const TRect band{rect.Left, rect.Top, rect.Right, rect.Top + m_height};
    if (PaintStyle() == psGradient)
        CanvasGradientFill(canvas, BeginColor(), EndColor(), band);
    else
        canvas.fillRect(ToQRect(band), Color());
    rect.Top += m_height;
}

TQzHeaderDivider::TQzHeaderDivider(TCustomQzPage* page) : TQzGradientPageObject(page) {
    SetHeight(4);
}

// --- titles ---

TQzPageTitle::TQzPageTitle(TQzPageHeader* header, const QFont& font) : m_font(font), m_header(header) {
    InitColor(0, QColor());
}

QFont TQzPageTitle::DefaultFont() {
    return TitleFont(16, true);
}

void TQzPageTitle::DoChange() {
    if (m_header) m_header->DoChange();
}

void TQzPageTitle::SetText(const QString& value) {
    if (m_text == value) return;
    m_text = value;
    DoChange();
}

void TQzPageTitle::SetIndent(int value) {
    if (m_indent == value) return;
    m_indent = value;
    DoChange();
}

void TQzPageTitle::SetAlignment(TAlignment value) {
    if (m_alignment == value) return;
    m_alignment = value;
    DoChange();
}

void TQzPageTitle::SetAnchors(const TAnchors& value) {
    if (m_anchors == value) return;
    m_anchors = value;
    DoChange();
}

void TQzPageTitle::SetFont(const QFont& value) {
    // While the header follows the page's font, outside changes are refused; TakePageFont writes
    // m_font directly and so gets past this test.
    if (m_header && m_header->ParentFont()) return;
    m_font = value;
    DoChange();
}

// Starts with the size of the text on one line at the upper left and moves or stretches it by the
// anchors. If AnchorPlacement gives 8 and the indent is 0, a 40 by 16 text anchored left, top and
// right in {0, 0, 300, 60} gets {8, 8, 292, 24}. The canvas must already have the title's font,
// because the text is measured with it.
TRect TQzPageTitle::GetTextRect(QPainter& canvas, const TRect& band) const {
    const QSize extent = canvas.fontMetrics().size(Qt::TextSingleLine, m_text);
    const int placement = AnchorPlacement();
    TRect t{band.Left, band.Top, band.Left + extent.width(), band.Top + extent.height()};
    if (m_anchors.count(akLeft)) {
        t.Left += placement;
        t.Right += placement;
    }
    if (m_anchors.count(akTop)) {
        t.Top += placement;
        t.Bottom += placement;
    }
    if (m_anchors.count(akRight)) t.Right = band.Right - placement;
    if (m_anchors.count(akBottom)) t.Bottom = band.Bottom - placement;
    t.Left += m_indent;
    t.Right -= m_indent;
    t.Bottom = std::min(t.Bottom, band.Bottom);
    t.Right = std::min(t.Right, band.Right);
    return t;
}

void TQzPageTitle::PaintTo(QPainter& canvas, TRect& band) {
    if (!Visible() || !m_header || !m_header->Page()) return;
    canvas.setFont(m_font);
    const TRect t = GetTextRect(canvas, band);
    // An invalid colour means no background, so the header's fill stays visible behind the text.
    if (Color().isValid()) canvas.fillRect(ToQRect(t), Color());
    int flags = Qt::TextWordWrap | Qt::AlignTop;
    flags |= m_alignment == taRightJustify ? Qt::AlignRight
             : m_alignment == taCenter     ? Qt::AlignHCenter
                                           : Qt::AlignLeft;
    canvas.setPen(m_header->Page()->palette().color(QPalette::WindowText));
    canvas.drawText(ToQRect(t), flags, m_text);
    // The next title starts under this one. The early return above leaves band alone, so a hidden
    // title gives its place to the subtitle.
    band.Top = t.Bottom;
}

TQzPageSubTitle::TQzPageSubTitle(TQzPageHeader* header) : TQzPageTitle(header, TitleFont(11, false)) {}

// --- header ---

TQzPageHeader::TQzPageHeader(TCustomQzPage* page)
    : TQzGradientPageObject(page), m_title(std::make_unique<TQzPageTitle>(this)),
      m_subtitle(std::make_unique<TQzPageSubTitle>(this)),
      m_divider(std::make_unique<TQzHeaderDivider>(page)) {
    SetColor(QColor(0xC0, 0xC0, 0xC0));
    SetHeight(60);
    m_title->SetText(QStringLiteral("Title"));
    m_title->SetAnchors({akLeft, akTop, akRight});
    m_subtitle->SetText(QStringLiteral("SubTitle"));
    // The title is one line high and runs the width of the band; the extra akBottom lets the
    // subtitle fill what is left below it.
    m_subtitle->SetAnchors({akLeft, akTop, akRight, akBottom});
}

TQzPageHeader::~TQzPageHeader() = default;

void TQzPageHeader::SetImageIndex(int value) {
    if (m_imageIndex == value) return;
    m_imageIndex = value;
    DoChange();
}

void TQzPageHeader::SetImageOffset(int value) {
    if (m_imageOffset == value) return;
    m_imageOffset = value;
    DoChange();
}

void TQzPageHeader::SetParentFont(bool value) {
    m_parentFont = value;
    if (value) TakePageFont();
    DoChange();
}

// Only the family is taken over, so the titles keep their own size and weight. SetParentFont has
// to store the flag first because it is tested here.
void TQzPageHeader::TakePageFont() {
    if (!m_parentFont || !Page()) return;
    const QString family = Page()->font().family();
    m_title->m_font.setFamily(family);
    m_subtitle->m_font.setFamily(family);
}

void TQzPageHeader::AssignTo(TCustomQzGraphicObject& dest) const {
    if (auto* header = dynamic_cast<TQzPageHeader*>(&dest)) {
        header->m_imageIndex = m_imageIndex;
        header->m_imageOffset = m_imageOffset;
    }
    TQzGradientPageObject::AssignTo(dest);
}

void TQzPageHeader::VisibleChanged() {
    DoChange();
}

// A visible header takes the top of the page's client area, so the page's layout starts below it.
void TQzPageHeader::DoChange() {
    if (TCustomQzPage* page = Page()) page->setContentsMargins(0, Visible() ? Height() : 0, 0, 0);
    TQzGradientPageObject::DoChange();
}

// Without a page, holder or image list the result is an empty rectangle at the corner of the band.
// Otherwise the picture is centred vertically: one 32 pixels high in a band of 60 starts 14 below
// the top.
TRect TQzPageHeader::GetImageRect(const TRect& band) const {
    TCustomImageList* images =
        Page() && Page()->PageHolder() ? Page()->PageHolder()->HeaderImages() : nullptr;
    if (!images) return TRect{band.Left, band.Top, band.Left, band.Top};
    const int left = band.Left + m_imageOffset;
    const int top = band.Top + (band.Height() - images->Height()) / 2;
    return TRect{left, top, left + images->Width(), top + images->Height()};
}

void TQzPageHeader::PaintTo(QPainter& canvas, TRect& rect) {
    if (!Visible()) return;
    const TRect band{rect.Left, rect.Top, rect.Right, rect.Top + Height()};
    TQzGradientPageObject::PaintTo(canvas, rect);
    TRect b = band;
    TCustomImageList* images =
        Page() && Page()->PageHolder() ? Page()->PageHolder()->HeaderImages() : nullptr;
    if (images && m_imageIndex >= 0 && m_imageIndex < images->Count()) {
        const TRect picture = GetImageRect(b);
        if (picture.Right > b.Left) b.Left = picture.Right;
        images->Draw(canvas, picture.Left, picture.Top, m_imageIndex);
    }
    m_title->PaintTo(canvas, b);
    m_subtitle->PaintTo(canvas, b);
    TRect divider{band.Left, band.Bottom - m_divider->Height(), band.Right, band.Bottom};
    m_divider->PaintTo(canvas, divider);
    rect.Top = band.Bottom;
}

// --- pages ---

TCustomQzPage::TCustomQzPage(QWidget* parent) : QWidget(parent), m_color(ButtonFace()) {
    // Qt does not clear the widget before painting, so paintEvent has to fill the whole of it
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    hide();
}

TCustomQzPage::~TCustomQzPage() {
    // Routers are told from within this destructor, when the parts of a derived page are already
    // gone, so they may use only what TCustomQzPage itself offers.
    if (m_pageHolder) m_pageHolder->RemovePage(this);
}

void TCustomQzPage::SetCaption(const QString& value) {
    if (m_caption == value) return;
    m_caption = value;
    update();
    NotifyPageUpdated();
}

void TCustomQzPage::SetColor(const QColor& value) {
    if (m_color == value) return;
    m_color = value;
    update();
}

void TCustomQzPage::NotifyPageUpdated() {
    if (m_pageHolder) m_pageHolder->EachRouter([this](IPageHolderRouter* r) { r->PageUpdated(this); });
}

void TCustomQzPage::SetPageHolder(TCustomQzPageHolder* holder) {
    if (m_pageHolder == holder) return;
    if (m_pageHolder) m_pageHolder->RemovePage(this);
    // Done before InsertPage, which then has no parent to change. With a null holder the page is
    // left without a parent, and its deletion falls to the caller.
    setParent(holder);
    if (holder) holder->InsertPage(this);
}

int TCustomQzPage::PageIndex() const {
    return m_pageHolder ? m_pageHolder->IndexOfPage(this) : -1;
}

// value is the final position, counted after the page has been taken out: in A, B, C, D moving A
// to 2 gives B, C, A, D. The active page is held by pointer and is not affected.
void TCustomQzPage::SetPageIndex(int value) {
    if (!m_pageHolder || value < 0 || value >= m_pageHolder->PageCount()) return;
    auto& pages = m_pageHolder->m_pages;
    const int old = PageIndex();
    pages.erase(pages.begin() + old);
    pages.insert(pages.begin() + value, this);
    m_pageHolder->EachRouter([this, old](IPageHolderRouter* r) { r->PageMoved(this, old); });
}

void TCustomQzPage::Activate() {
    if (m_pageHolder) m_pageHolder->SetActivePage(this);
}

void TCustomQzPage::DrawPage(QPainter&, TRect&) {}

void TCustomQzPage::paintEvent(QPaintEvent*) {
    // Ignores a paint that comes in while a handler is still drawing this page, which would
    // otherwise recurse.
    if (m_painting) return;
    m_painting = true;
    QPainter painter(this);
    TRect r{0, 0, width(), height()};
    painter.fillRect(rect(), m_color);
    DrawPage(painter, r);
    // r now holds what DrawPage left, so on a headed page with a visible header the handler
    // receives the area below it.
    if (OnPaintPage) OnPaintPage(this, painter, r);
    m_painting = false;
}

TQzHeadedPage::TQzHeadedPage(QWidget* parent)
    : TCustomQzPage(parent), m_header(std::make_unique<TQzPageHeader>(this)) {
    m_header->SetPage(this);
    setContentsMargins(0, m_header->Height(), 0, 0);
}

TQzHeadedPage::~TQzHeadedPage() = default;

void TQzHeadedPage::DrawPage(QPainter& canvas, TRect& rect) {
    m_header->PaintTo(canvas, rect);
}

void TQzHeadedPage::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) m_header->TakePageFont();
    TCustomQzPage::changeEvent(event);
}

void TQzSetupPage::SetCategory(const QString& value) {
    if (m_category == value) return;
    m_category = value;
    // Keeps the rule that a page marked as a category has a category text; SetIsCategory guards
    // the same rule from the other side by throwing before it changes anything.
    if (value.isEmpty()) m_isCategory = false;
    NotifyPageUpdated();
}

void TQzSetupPage::SetIsCategory(bool value) {
    if (value && m_category.isEmpty()) throw Exception(QStringLiteral("Category can't be empty!"));
    m_isCategory = value;
    NotifyPageUpdated();
}

// --- holder ---

TCustomQzPageHolder::TCustomQzPageHolder(QWidget* parent) : QFrame(parent) {
    m_color = palette().color(QPalette::Base);
    FollowParent();
}

void TCustomQzPageHolder::SetAlign(TAlign value) {
    if (m_align == value) return;
    m_align = value;
    FollowParent();
}

// Runs again after a change of alignment or parent, so the filter comes off the old parent before
// a new one is chosen. The holder fills its parent only for alClient and only when no layout of
// the parent already places it, or the two would fight over the geometry.
void TCustomQzPageHolder::FollowParent() {
    if (m_watchedParent) m_watchedParent->removeEventFilter(this);
    m_watchedParent = m_align == alClient ? parentWidget() : nullptr;
    if (!m_watchedParent) return;
    m_watchedParent->installEventFilter(this);
    QLayout* layout = m_watchedParent->layout();
    if (!layout || layout->indexOf(this) < 0) setGeometry(m_watchedParent->contentsRect());
}

void TCustomQzPageHolder::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ParentChange) FollowParent();
    QFrame::changeEvent(event);
}

bool TCustomQzPageHolder::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_watchedParent && event->type() == QEvent::Resize) {
        QLayout* layout = m_watchedParent->layout();
        if (!layout || layout->indexOf(this) < 0) setGeometry(m_watchedParent->contentsRect());
    }
    return QFrame::eventFilter(watched, event);
}

TCustomQzPageHolder::~TCustomQzPageHolder() {
    EachRouter([](IPageHolderRouter* r) {
        try {
            r->Finalize();
        } catch (const std::exception& e) {
            // The other routers are told all the same.
            qWarning("Страницы: ошибка завершения слушателя: %s", e.what());
        }
    });
    Q_EMIT Destroying();
    m_routers.clear();
    // The pages are destroyed with the widget after this: they must not find a holder any more.
    for (TCustomQzPage* page : m_pages)
        page->m_pageHolder = nullptr;
    m_pages.clear();
    m_activePage = nullptr;
}

template <class F> void TCustomQzPageHolder::EachRouter(F&& call) {
    // A router may leave the holder while it is told.
    const std::vector<IPageHolderRouter*> routers = m_routers;
    // The copy is compared with the live list before each call: a router removed meanwhile is
    // skipped without being dereferenced, and one added meanwhile waits for the next notice.
    for (IPageHolderRouter* router : routers)
        if (std::find(m_routers.begin(), m_routers.end(), router) != m_routers.end()) call(router);
}

TCustomQzPage* TCustomQzPageHolder::Page(int index) const {
    return index >= 0 && index < PageCount() ? m_pages[index] : nullptr;
}

int TCustomQzPageHolder::IndexOfPage(const TCustomQzPage* page) const {
    const auto it = std::find(m_pages.begin(), m_pages.end(), page);
    return it == m_pages.end() ? -1 : int(it - m_pages.begin());
}

// A page belongs to one holder, so it leaves the former one first. List, back pointer, parent and
// geometry are settled before PageAdded goes out, and the page then becomes active unless a router
// refuses.
void TCustomQzPageHolder::InsertPage(TCustomQzPage* page) {
    if (!page || IndexOfPage(page) >= 0) return;
    if (page->m_pageHolder) page->m_pageHolder->RemovePage(page);
    m_pages.push_back(page);
    page->m_pageHolder = this;
    if (page->parentWidget() != this) page->setParent(this);
    PlacePage(page);
    EachRouter([page](IPageHolderRouter* r) { r->PageAdded(page); });
    SetActivePage(page);
}

void TCustomQzPageHolder::RemovePage(TCustomQzPage* page) {
    const int index = IndexOfPage(page);
    if (index < 0) return;
    // Looked up while the indices still hold. PageDeleted also goes out before the erase, so
    // routers can still ask the page for its index.
    TCustomQzPage* next = FindNextPage(index, 1, true);
    EachRouter([page](IPageHolderRouter* r) { r->PageDeleted(page); });
    m_pages.erase(m_pages.begin() + index);
    page->m_pageHolder = nullptr;
    if (page != m_activePage) return;
    // With no active page left, SetActivePage skips NotifyPageActivating, so the switch to next
    // can't be refused.
    m_activePage = nullptr;
    page->hide();
    if (next)
        SetActivePage(next);
    else
        EachRouter([](IPageHolderRouter* r) { r->PageActivated(nullptr); });
}

// Returns null when it runs off either end. If pages 1 and 2 are disabled, stepping by 1 from 0
// gives page 3. isEnabledTo looks no higher than the holder, so a disabled holder does not rule
// out all its pages. step must not be 0 when enabledOnly is set, or a disabled page would hold the
// loop.
TCustomQzPage* TCustomQzPageHolder::FindNextPage(int curIndex, int step, bool enabledOnly) const {
    int index = curIndex + step;
    while (enabledOnly && index >= 0 && index < PageCount() && !m_pages[index]->isEnabledTo(this))
        index += step;
    return Page(index);
}

void TCustomQzPageHolder::SetActivePageIndex(int index) {
    SetActivePage(Page(index));
}

bool TCustomQzPageHolder::NotifyPageActivating(TCustomQzPage* newPage) {
    bool allow = true;
    const std::vector<IPageHolderRouter*> routers = m_routers;
    for (IPageHolderRouter* router : routers) {
        router->PageActivating(m_activePage, newPage, allow);
        if (!allow) return false;
    }
    return true;
}

namespace {

void FocusFirstChild(QWidget* page) {
    for (QWidget* w = page->nextInFocusChain(); w && w != page; w = w->nextInFocusChain()) {
        if (page->isAncestorOf(w) && w->isEnabled() && w->isVisibleTo(page) &&
            (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

} // namespace

void TCustomQzPageHolder::SetActivePage(TCustomQzPage* page) {
    if (page == m_activePage) return;
    if (page && IndexOfPage(page) < 0) return;
    TCustomQzPage* current = m_activePage;
    if (current) {
        QWidget* focused = QApplication::focusWidget();
        // A control being edited loses the focus, and can take in its value, before the routers
        // decide. A refusal leaves the focus on the page itself.
        if (focused && current->isAncestorOf(focused)) current->setFocus(Qt::OtherFocusReason);
        if (!NotifyPageActivating(page)) return;
        current->hide();
    }
    if (page) {
        PlacePage(page);
        page->raise();
        page->show();
        if (m_focusActivePage) {
            if (page->isEnabled() && page->isVisible())
                page->setFocus(Qt::OtherFocusReason);
            else
                setFocus(Qt::OtherFocusReason);
        }
    }
    // Set before the routers are told, so they already see the new page as active. Focus goes into
    // the page's controls only afterwards, and only if the page itself still has it.
    m_activePage = page;
    EachRouter([page](IPageHolderRouter* r) { r->PageActivated(page); });
    if (page && QApplication::focusWidget() == page) FocusFirstChild(page);
}

// The holder keeps plain pointers and does not delete routers, so a router must call RemoveRouter
// before it goes away.
void TCustomQzPageHolder::AddRouter(IPageHolderRouter* router) {
    if (!router || std::find(m_routers.begin(), m_routers.end(), router) != m_routers.end()) return;
    m_routers.push_back(router);
}

void TCustomQzPageHolder::RemoveRouter(IPageHolderRouter* router) {
    std::erase(m_routers, router);
}

void TCustomQzPageHolder::SetBorderStyle(TBorderStyle value) {
    m_borderStyle = value;
    if (value == bsSingle)
        setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    else
        setFrameStyle(QFrame::NoFrame);
    // The frame style changes the contents rectangle, so the pages need new geometry.
    for (TCustomQzPage* page : m_pages)
        PlacePage(page);
}

void TCustomQzPageHolder::SetColor(const QColor& value) {
    if (m_color == value) return;
    m_color = value;
    update();
}

void TCustomQzPageHolder::SetHeaderImages(TCustomImageList* images) {
    if (m_headerImages == images) return;
    disconnect(m_imagesChanged);
    m_headerImages = images;
    if (images)
        m_imagesChanged =
            connect(images, &TCustomImageList::Changed, this, &TCustomQzPageHolder::RepaintActivePage);
    RepaintActivePage();
}

void TCustomQzPageHolder::RepaintActivePage() {
    if (m_activePage) m_activePage->update();
}

void TCustomQzPageHolder::Loaded() {
    // A page is chosen before the routers' Initialize runs, so they find one active if there are
    // any pages.
    if (!m_pages.empty() && !m_activePage) SetActivePage(m_pages.front());
    EachRouter([](IPageHolderRouter* r) {
        try {
            r->Initialize();
        } catch (const std::exception& e) {
            // The other routers are told all the same.
            qWarning("Страницы: ошибка подготовки слушателя: %s", e.what());
        }
    });
}

// Takes the largest width and height over all the pages, shown or not, so switching pages does not
// change the hint: 200 by 100 and 150 by 180 give 200 by 180 plus the frame. Starting from zero
// covers pages without a hint, for which Qt returns -1.
QSize TCustomQzPageHolder::sizeHint() const {
    QSize size(0, 0);
    for (const TCustomQzPage* page : m_pages)
        size = size.expandedTo(page->sizeHint());
    const QMargins frame = contentsMargins();
    return size.grownBy(frame).expandedTo(QFrame::minimumSizeHint());
}

QSize TCustomQzPageHolder::minimumSizeHint() const {
    QSize size(0, 0);
    for (const TCustomQzPage* page : m_pages)
        size = size.expandedTo(page->minimumSizeHint());
    return size.grownBy(contentsMargins());
}

void TCustomQzPageHolder::PlacePage(TCustomQzPage* page) {
    page->setGeometry(contentsRect());
}

void TCustomQzPageHolder::paintEvent(QPaintEvent* event) {
    if (m_color.isValid()) {
        QPainter painter(this);
        painter.fillRect(contentsRect(), m_color);
    }
    QFrame::paintEvent(event);
}

void TCustomQzPageHolder::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    for (TCustomQzPage* page : m_pages)
        PlacePage(page);
}
