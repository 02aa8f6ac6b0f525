/*
 * Base of a settings item whose pages are the direct child widgets of a holder widget, a tab
 * widget counting as one page per tab. Initialize obtains the holder, lists its pages and calls
 * DoInitialize; Apply runs DoApply; Finalize runs DoFinalize and then drops the holder and the
 * list. Each of these sets its own state flag while it runs, and Changed consults the initialize
 * flag.
 */
#include "coreui/QzBaseSetupItem.h"

#include <QPainter>
#include <QTabWidget>

namespace {

// The platform's clOlive.
const QColor Olive(0x80, 0x80, 0x00);

// Takes a state flag for the length of a step, also when the step raises.
class StateScope {
public:
    StateScope(TQzBaseSetupItemStates& state, TQzBaseSetupItemState flag) : m_state(state), m_flag(flag) {
        m_state.set(m_flag);
    }
    ~StateScope() { m_state.reset(m_flag); }
    StateScope(const StateScope&) = delete;
    StateScope& operator=(const StateScope&) = delete;

private:
    TQzBaseSetupItemStates& m_state;
    TQzBaseSetupItemState m_flag;
};

} // namespace

bool GetImageFromImageList(const TCustomImageList* images, int index, QImage& bitmap) {
    if (!images || index < 0 || index >= images->Count()) return false;
    QImage work(images->Width(), images->Height(), QImage::Format_ARGB32);
    // A new QImage holds undefined pixels; after the fill, whatever Draw leaves untouched comes
    // out olive.
    work.fill(Olive);
    {
        QPainter painter(&work);
        images->Draw(painter, 0, 0, index);
    }
    bitmap = work;
    return true;
}

TQzBaseSetupItem::TQzBaseSetupItem(QObject* owner, bool createImages) : QObject(owner) {
    if (createImages) {
        m_smallImages = new TCustomImageList(this, 16, 16);
        m_ownLargeImages = new TCustomImageList(this, 32, 32);
        // The own list stays in a second field, so that SetLargeImages(nullptr) can return to it.
        m_largeImages = m_ownLargeImages;
    }
}

TQzBaseSetupItem::TQzBaseSetupItem(TQzSetupItemHolderClass holderClass, bool createImages)
    : TQzBaseSetupItem(static_cast<QObject*>(nullptr), createImages) {
    m_holderClass = std::move(holderClass);
}

TQzBaseSetupItem::~TQzBaseSetupItem() {
    // A registered item must not outlive its entry in the registry.
    UnRegisterSetupItem(GetInterface<IConsoleSetupItem>());
    delete m_holder.data();
}

QWidget* TQzBaseSetupItem::GetSetupItemHolder() {
    // The factory runs only while there is no holder, so a call after Finalize builds a new one.
    // Without a factory the result is null and the page list stays empty.
    if (!m_holder && m_holderClass) m_holder = m_holderClass();
    return m_holder;
}

void TQzBaseSetupItem::InitControlsList() {
    ClearPageList();
    if (!m_holder) return;
    // Nested controls belong to their page and are not listed. A holder with a panel and a tab
    // widget of three tabs gives four pages.
    for (QWidget* child : m_holder->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (auto* tabs = qobject_cast<QTabWidget*>(child)) {
            for (int i = 0; i < tabs->count(); ++i)
                AddPageToList(tabs->tabText(i), tabs->widget(i));
        } else {
            AddPageToList(child->windowTitle(), child);
        }
    }
}

void TQzBaseSetupItem::ClearPageList() {
    if (!m_pages) m_pages = std::make_unique<std::vector<std::pair<QString, QPointer<QWidget>>>>();
    m_pages->clear();
}

void TQzBaseSetupItem::AddPageToList(const QString& caption, QWidget* control) {
    if (!m_pages) ClearPageList();
    // The guarded pointer turns null when the control is destroyed elsewhere; the entry and its
    // caption remain, so the other page numbers do not shift.
    m_pages->emplace_back(caption, control);
}

void TQzBaseSetupItem::SetLargeImages(TCustomImageList* images) {
    m_largeImages = images ? images : m_ownLargeImages;
}

void TQzBaseSetupItem::Initialize() {
    StateScope scope(m_state, qzInitialize);
    m_pages = std::make_unique<std::vector<std::pair<QString, QPointer<QWidget>>>>();
    m_holder = GetSetupItemHolder();
    // The pages are listed before DoInitialize, which can therefore already ask for them by
    // number.
    InitControlsList();
    DoInitialize();
}

void TQzBaseSetupItem::Finalize() {
    StateScope scope(m_state, qzFinalize);
    // DoFinalize still finds the holder and the pages; afterwards GetPageCount gives 0.
    DoFinalize();
    delete m_holder.data();
    m_holder = nullptr;
    m_pages.reset();
}

void TQzBaseSetupItem::Apply() {
    StateScope scope(m_state, qzApply);
    DoApply();
}

int TQzBaseSetupItem::GetPageCount() {
    return m_pages ? static_cast<int>(m_pages->size()) : 0;
}

QWidget* TQzBaseSetupItem::GetPageWinControl(int index) {
    return index >= 0 && index < GetPageCount() ? (*m_pages)[index].second.data() : nullptr;
}

bool TQzBaseSetupItem::GetPageImage(int index, QImage& bitmap) {
    // The page number doubles as the image index, so the list must hold its pictures in page
    // order.
    return GetImageFromImageList(m_smallImages, index, bitmap);
}

bool TQzBaseSetupItem::GetPageLargeImage(int index, QImage& bitmap) {
    return GetImageFromImageList(m_largeImages, index, bitmap);
}

QString TQzBaseSetupItem::GetPageCaption(int index) {
    return index >= 0 && index < GetPageCount() ? (*m_pages)[index].first : QString();
}

QString TQzBaseSetupItem::GetPageTitle(int index) {
    return GetPageCaption(index);
}

QString TQzBaseSetupItem::GetPageSubTitle(int index) {
    const QWidget* control = GetPageWinControl(index);
    return control ? control->toolTip() : QString();
}

void TQzBaseSetupItem::Changed() {
    // Calls that come during Initialize are dropped, not postponed.
    if (m_state.test(qzInitialize)) return;
    if (const auto console = ConsoleInterface) console->UpdateActionsState(this);
}
