#pragma once
// A stack of pages of which one shows at a time (wizards, settings dialogs, multi-view windows),
// each page optionally under a coloured header with a picture, a title, a subtitle and a
// divider. Listeners of the stack (IPageHolderRouter, QzRouters.h) hear of every page added,
// activated, deleted, renamed and moved, and may refuse a change of page.
//
// Forms are built in code: once its pages and routers are in place, the form calls the
// holder's Loaded, which makes page 0 active when none is and tells the routers Initialize.

#include "coreui/Controls.h"
#include "coreui/ImgList.h"

#include <variant/Guid.h>
#include <variant/TObject.h>

#include <QColor>
#include <QFont>
#include <QFrame>
#include <QPointer>
#include <functional>
#include <memory>
#include <set>
#include <vector>

class QPainter;
class TCustomQzPage;
class TCustomQzPageHolder;
class TQzPageHeader;

enum TQzPageObjectPaintStyle { psNormal, psGradient };

enum TAnchorKind { akLeft, akTop, akRight, akBottom };
using TAnchors = std::set<TAnchorKind>;

// (Sender, canvas, the area below the page's header).
using TQzOnPaintPageEvent = std::function<void(QObject* sender, QPainter& canvas, const TRect& rect)>;
using TQzRouterOnPageEvent = std::function<void(QObject* sender, TCustomQzPage* page)>;
using TQzRouterOnPageMovedEvent = std::function<void(QObject* sender, TCustomQzPage* page, int oldIndex)>;

// A listener of a page holder. The holder does not own its routers: a router leaves the holder
// (RemoveRouter) before it is destroyed.
class IPageHolderRouter : public virtual IInterface {
public:
    static constexpr TGUID IID = TGUID::Parse("{96A14F2A-6614-4293-984F-FAEF3CDBEF0F}");

    virtual void PageAdded(TCustomQzPage* page) = 0;
    // Setting `allow` to false refuses the change; the routers after this one are not asked.
    virtual void PageActivating(TCustomQzPage* currentPage, TCustomQzPage* newPage, bool& allow) = 0;
    virtual void PageActivated(TCustomQzPage* page) = 0;
    virtual void PageDeleted(TCustomQzPage* page) = 0;
    virtual void PageUpdated(TCustomQzPage* page) = 0;
    virtual void PageMoved(TCustomQzPage* page, int oldIndex) = 0;
    virtual void Initialize() = 0;
    virtual void Finalize() = 0;
};

// --- Header objects ---

// Something painted on a page: three colours (Color, BeginColor, EndColor), a paint style and
// visibility; a change of any of them calls DoChange.
class TCustomQzGraphicObject : public TObject {
public:
    TCustomQzGraphicObject();

    QColor Color() const { return m_colors[0]; }
    void SetColor(const QColor& value) { SetColorIndex(0, value); }
    QColor BeginColor() const { return m_colors[1]; }
    void SetBeginColor(const QColor& value) { SetColorIndex(1, value); }
    QColor EndColor() const { return m_colors[2]; }
    void SetEndColor(const QColor& value) { SetColorIndex(2, value); }
    TQzPageObjectPaintStyle PaintStyle() const { return m_paintStyle; }
    void SetPaintStyle(TQzPageObjectPaintStyle value);
    bool Visible() const { return m_visible; }
    void SetVisible(bool value);

    // Copies the colours, paint style and visibility (and what a descendant adds) into `dest`.
    virtual void AssignTo(TCustomQzGraphicObject& dest) const;
    void Assign(const TCustomQzGraphicObject& source) { source.AssignTo(*this); }

    // Paints into `rect` and moves its top below what was painted.
    virtual void PaintTo(QPainter& canvas, TRect& rect) = 0;

protected:
    virtual void VisibleChanged() { DoChange(); }
    virtual void ColorChanged() { DoChange(); }
    virtual void DoChange() = 0;
    void SetColorIndex(int index, const QColor& value);
    // A starting value of a descendant's constructor: nothing is told.
    void InitColor(int index, const QColor& value) { m_colors[index] = value; }

private:
    QColor m_colors[3];
    TQzPageObjectPaintStyle m_paintStyle = psNormal;
    bool m_visible = true;
};

// A graphic object of one page: a change repaints that page.
class TQzPageObject : public TCustomQzGraphicObject {
public:
    explicit TQzPageObject(TCustomQzPage* page = nullptr) : m_page(page) {}

    TCustomQzPage* Page() const { return m_page; }
    void SetPage(TCustomQzPage* page);

protected:
    virtual void Initialize() {}
    void DoChange() override;

private:
    QPointer<TCustomQzPage> m_page;
};

// A band Height high across the page: plain Color, or a gradient from BeginColor to EndColor.
class TQzGradientPageObject : public TQzPageObject {
public:
    explicit TQzGradientPageObject(TCustomQzPage* page = nullptr);

    int Height() const { return m_height; }
    void SetHeight(int value);

    void AssignTo(TCustomQzGraphicObject& dest) const override;
    void PaintTo(QPainter& canvas, TRect& rect) override;

private:
    int m_height = 0;
};

// The line under a header.
class TQzHeaderDivider : public TQzGradientPageObject {
public:
    explicit TQzHeaderDivider(TCustomQzPage* page = nullptr);
};

// A text of a header, placed by its anchors AnchorPlacement (4) pixels in from the edges it is
// anchored to, and Indent pixels in on both sides; the text breaks between words.
class TQzPageTitle : public TCustomQzGraphicObject {
public:
    explicit TQzPageTitle(TQzPageHeader* header = nullptr) : TQzPageTitle(header, DefaultFont()) {}

    QString Text() const { return m_text; }
    void SetText(const QString& value);
    // Stays 4.
    int AnchorPlacement() const { return 4; }
    int Indent() const { return m_indent; }
    void SetIndent(int value);
    TAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TAlignment value);
    TAnchors Anchors() const { return m_anchors; }
    void SetAnchors(const TAnchors& value);
    QFont Font() const { return m_font; }
    // Ignored while the header takes the page's font.
    void SetFont(const QFont& value);
    TQzPageHeader* Header() const { return m_header; }

    // The rectangle the text takes in `band`.
    virtual TRect GetTextRect(QPainter& canvas, const TRect& band) const;
    // Paints the text (over Color unless Color is invalid) and moves band.Top below it.
    void PaintTo(QPainter& canvas, TRect& band) override;

protected:
    TQzPageTitle(TQzPageHeader* header, const QFont& font);
    // 16 pixels high, bold, in the application's font family.
    static QFont DefaultFont();
    void DoChange() override;

private:
    friend class TQzPageHeader;

    QString m_text;
    int m_indent = 0;
    TAlignment m_alignment = taLeftJustify;
    TAnchors m_anchors{akLeft, akTop};
    QFont m_font;
    TQzPageHeader* m_header;
};

class TQzPageSubTitle : public TQzPageTitle {
public:
    explicit TQzPageSubTitle(TQzPageHeader* header = nullptr);
};

// The band on top of a headed page: a picture of the holder's HeaderImages, the title and the
// subtitle beside it, the divider at its bottom. A visible header pushes the page's client area
// (its contents margins) down by its height.
class TQzPageHeader : public TQzGradientPageObject {
public:
    explicit TQzPageHeader(TCustomQzPage* page = nullptr);
    ~TQzPageHeader() override;

    int ImageIndex() const { return m_imageIndex; }
    void SetImageIndex(int value);
    int ImageOffset() const { return m_imageOffset; }
    void SetImageOffset(int value);
    TQzPageTitle& Title() { return *m_title; }
    TQzPageSubTitle& Subtitle() { return *m_subtitle; }
    TQzHeaderDivider& Divider() { return *m_divider; }
    // The titles take the page's font family.
    bool ParentFont() const { return m_parentFont; }
    void SetParentFont(bool value);

    void AssignTo(TCustomQzGraphicObject& dest) const override;
    // Where the picture goes in `band`: at its left, centred vertically, ImageOffset to the right.
    virtual TRect GetImageRect(const TRect& band) const;
    void PaintTo(QPainter& canvas, TRect& rect) override;

protected:
    void VisibleChanged() override;
    void DoChange() override;

private:
    friend class TQzPageTitle;
    friend class TQzHeadedPage;
    void TakePageFont();

    int m_imageIndex = -1;
    int m_imageOffset = 4;
    bool m_parentFont = false;
    std::unique_ptr<TQzPageTitle> m_title;
    std::unique_ptr<TQzPageSubTitle> m_subtitle;
    std::unique_ptr<TQzHeaderDivider> m_divider;
};

// --- Pages ---

// One page of a holder: it fills the holder and shows only while it is the active page. A page
// joins a holder through SetPageHolder; a parent given to the constructor is only its parent.
class TCustomQzPage : public QWidget {
    Q_OBJECT
public:
    explicit TCustomQzPage(QWidget* parent = nullptr);
    ~TCustomQzPage() override;

    QString Caption() const { return m_caption; }
    void SetCaption(const QString& value);
    QColor Color() const { return m_color; }
    void SetColor(const QColor& value);

    TCustomQzPageHolder* PageHolder() const { return m_pageHolder; }
    // Leaves the old holder and joins (becomes a child of) the new one, where it is active.
    void SetPageHolder(TCustomQzPageHolder* holder);
    // -1 without a holder. Writing moves the page; an index outside the list is ignored.
    int PageIndex() const;
    void SetPageIndex(int value);
    // Makes the page its holder's active page.
    void Activate();

    // Called with the canvas and the area below the header after the page painted itself.
    TQzOnPaintPageEvent OnPaintPage;

protected:
    // Tells the holder's routers PageUpdated.
    void NotifyPageUpdated();
    // Paints what the page shows over its background into `rect`, moving rect.Top below it.
    virtual void DrawPage(QPainter& canvas, TRect& rect);
    void paintEvent(QPaintEvent* event) override;

private:
    friend class TCustomQzPageHolder;

    QString m_caption;
    QColor m_color;
    QPointer<TCustomQzPageHolder> m_pageHolder;
    bool m_painting = false;
};

class TQzSimplePage : public TCustomQzPage {
    Q_OBJECT
public:
    using TCustomQzPage::TCustomQzPage;
};

class TQzHeadedPage : public TCustomQzPage {
    Q_OBJECT
public:
    explicit TQzHeadedPage(QWidget* parent = nullptr);
    ~TQzHeadedPage() override;

    TQzPageHeader& Header() { return *m_header; }
    void SetHeader(const TQzPageHeader& value) { m_header->Assign(value); }

protected:
    void DrawPage(QPainter& canvas, TRect& rect) override;
    void changeEvent(QEvent* event) override;

private:
    std::unique_ptr<TQzPageHeader> m_header;
};

// A page of the settings dialog, listed under its Category; IsCategory marks the page that
// stands for the category itself.
class TQzSetupPage : public TQzHeadedPage {
    Q_OBJECT
public:
    using TQzHeadedPage::TQzHeadedPage;

    QString Category() const { return m_category; }
    // An empty category also clears IsCategory.
    void SetCategory(const QString& value);
    bool IsCategory() const { return m_isCategory; }
    // Raises "Category can't be empty!" for True without a category.
    void SetIsCategory(bool value);

private:
    QString m_category;
    bool m_isCategory = false;
};

// --- The holder ---

class TCustomQzPageHolder : public QFrame {
    Q_OBJECT
public:
    explicit TCustomQzPageHolder(QWidget* parent = nullptr);
    ~TCustomQzPageHolder() override;

    const std::vector<TCustomQzPage*>& Pages() const { return m_pages; }
    int PageCount() const { return int(m_pages.size()); }
    TCustomQzPage* Page(int index) const;
    int IndexOfPage(const TCustomQzPage* page) const;

    TCustomQzPage* ActivePage() const { return m_activePage; }
    // Hides the current page and shows `page`, unless a router refuses. nullptr shows none; a
    // page of another holder is ignored.
    void SetActivePage(TCustomQzPage* page);
    // -1 when no page is active; writing an index outside the list leaves none active.
    int ActivePageIndex() const { return IndexOfPage(m_activePage); }
    void SetActivePageIndex(int index);

    // Appends the page and makes it the active one.
    void InsertPage(TCustomQzPage* page);
    // Takes the page out. When it was the active page, the next enabled page after it becomes
    // active (none when no enabled page follows); any other active page stays.
    void RemovePage(TCustomQzPage* page);
    // Steps from curIndex by step (+1 or -1) over disabled pages when enabledOnly; nullptr when
    // the steps leave the list.
    TCustomQzPage* FindNextPage(int curIndex, int step, bool enabledOnly) const;
    void AddRouter(IPageHolderRouter* router);
    void RemoveRouter(IPageHolderRouter* router);
    const std::vector<IPageHolderRouter*>& Routers() const { return m_routers; }

    TBorderStyle BorderStyle() const { return m_borderStyle; }
    void SetBorderStyle(TBorderStyle value);
    // An invalid colour paints nothing.
    QColor Color() const { return m_color; }
    void SetColor(const QColor& value);
    // Pictures of the page headers; the active page repaints when they change.
    TCustomImageList* HeaderImages() const { return m_headerImages; }
    void SetHeaderImages(TCustomImageList* images);
    // alClient (the default) keeps the holder over its parent's whole client area, unless a
    // layout of the parent places it; any other value leaves its place to the form.
    TAlign Align() const { return m_align; }
    void SetAlign(TAlign value);
    // Whether activating a page moves the focus into it.
    bool FocusActivePage() const { return m_focusActivePage; }
    void SetFocusActivePage(bool value) { m_focusActivePage = value; }

    // The form is complete: page 0 becomes active when none is, then every router's Initialize
    // (an exception out of one is swallowed and the next is called).
    void Loaded();

    // Room for the largest page (each page fills the holder in turn), with the holder's frame.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // The holder is going away: its routers forget it.
    void Destroying();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TCustomQzPage;

    // Follows the parent (alClient): watches its size.
    void FollowParent();
    // Asks each router in turn; false at the first that refuses.
    bool NotifyPageActivating(TCustomQzPage* newPage);
    void PlacePage(TCustomQzPage* page);
    void RepaintActivePage();
    template <class F> void EachRouter(F&& call);

    std::vector<TCustomQzPage*> m_pages;
    std::vector<IPageHolderRouter*> m_routers;
    TCustomQzPage* m_activePage = nullptr;
    TBorderStyle m_borderStyle = bsNone;
    TAlign m_align = alClient;
    QPointer<QWidget> m_watchedParent;
    QColor m_color;
    QPointer<TCustomImageList> m_headerImages;
    QMetaObject::Connection m_imagesChanged;
    bool m_focusActivePage = false;
};

class TQzPageHolder : public TCustomQzPageHolder {
    Q_OBJECT
public:
    using TCustomQzPageHolder::TCustomQzPageHolder;
};
