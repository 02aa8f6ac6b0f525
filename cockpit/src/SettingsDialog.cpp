/*
 * Shows the settings pages of the registered providers in one dialog, with a tree at the left for
 * choosing a page. Execute drives the whole run: it initializes the providers, turns their pages
 * and pictures into holder pages, shows the dialog modally and finalizes the providers on every
 * way out. The enabled state of the Apply button doubles as the mark that something has changed:
 * EnableApply sets it, and ApplySettings does nothing without it. The small pictures are tied to
 * pages by page index through m_smallImageOfPage.
 */
#include "SettingsDialog.h"

#include <clientkit/QzScheme.h>
#include <corelib/BitmapResources.h>
#include <coreui/QzDialogs.h>
#include <coreui/QzPanel.h>
#include <coreui/QzPgHolder.h>
#include <coreui/QzRouters.h>
#include <coreui/WindowPlacement.h>
#include <variant/ExceptionText.h>

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>
#include <vector>

namespace {

// The platform's clOlive: the ground a provider paints its picture on.
const QColor Olive(0x80, 0x80, 0x00);
constexpr int RouterWidth = 160;

// Works on a snapshot and returns shared pointers, so the providers stay alive while the caller
// loops, even if the registry changes meanwhile. Entries that do not offer IConsoleSetupItem are
// dropped.
std::vector<std::shared_ptr<IConsoleSetupItem>> Providers() {
    std::vector<std::shared_ptr<IConsoleSetupItem>> providers;
    for (const IInterfacePtr& entry : ConsoleSetupItems().Snapshot())
        if (auto item = Supports<IConsoleSetupItem>(entry)) providers.push_back(std::move(item));
    return providers;
}

} // namespace

TfrmSettings::TfrmSettings(QWidget* parent)
    : QDialog(parent), m_pages(new TQzPageHolder(this)), m_router(new QTreeWidget(this)),
      m_controlRouter(new TQzControlRouter(this)),
      m_small(new TCustomImageList(this, SmallSetupImageSize, SmallSetupImageSize)),
      m_large(new TCustomImageList(this, LargeSetupImageSize, LargeSetupImageSize)) {
    setObjectName(QStringLiteral("frmSettings"));
    setWindowTitle(SettingsDialogCaption);
    m_pages->setObjectName(QStringLiteral("QzPageHolder"));
    m_pages->SetAlign(alNone);
    m_pages->SetHeaderImages(m_large);
    m_router->setObjectName(QStringLiteral("trvRouter"));
    m_router->setHeaderHidden(true);
    m_router->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_router->setMouseTracking(true);
    // The tree starts out flat, without expanders; ShowTreeImages turns them on if nested nodes
    // turn up.
    m_router->setRootIsDecorated(false);
    m_router->setItemsExpandable(false);
    m_router->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_router->setMinimumWidth(RouterWidth);
    m_router->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    m_controlRouter->SetPageHolder(m_pages);
    m_controlRouter->SetControl(m_router);

    auto* buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    m_ok->setDefault(true);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    m_apply = buttons->addButton(QStringLiteral("Применить"), QDialogButtonBox::ApplyRole);
    // Nothing has changed yet. While the button is disabled, OK closes the dialog without calling
    // a provider.
    m_apply->setEnabled(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmSettings::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_apply, &QPushButton::clicked, this, [this] { ApplyAndReport(); });

    auto* body = new QHBoxLayout;
    body->addWidget(m_router);
    body->addWidget(m_pages, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addWidget(buttons);
    // Laid out by its pages; the user may make it larger, and it opens at the size left last.
    WatchWindowPlacement(this, true);
}

// The control router is a child of the dialog and would otherwise be destroyed only by the base
// class destructor, together with the holder and the tree it refers to.
TfrmSettings::~TfrmSettings() {
    // The router leaves the holder before either goes.
    delete m_controlRouter;
}

// Both pictures are painted on a bitmap of the large size, whichever list they go to. Returns the
// index in that list, or -1 when the provider draws nothing.
int TfrmSettings::AddPicture(IConsoleSetupItem& item, int index, bool large) {
    QImage bitmap(m_large->Width(), m_large->Height(), QImage::Format_ARGB32);
    bitmap.fill(Olive);
    const bool filled = large ? item.GetPageLargeImage(index, bitmap) : item.GetPageImage(index, bitmap);
    if (!filled || bitmap.isNull()) return -1;
    TCustomImageList* list = large ? m_large : m_small;
    // The bottom left pixel names the transparent colour: in a bitmap 32 pixels high that is pixel
    // (0, 31). A provider that leaves this corner unpainted gets the olive ground masked out.
    return list->AddMasked(bitmap, bitmap.pixelColor(0, bitmap.height() - 1));
}

void TfrmSettings::AddProviderPages(IConsoleSetupItem& item, bool asked, int askedPage) {
    for (int index = 0; index < item.GetPageCount(); ++index) {
        const int smallImage = AddPicture(item, index, false);
        // The large picture's index is not kept, because the header below takes the last entry of
        // m_large. No other large picture may be added between the two.
        AddPicture(item, index, true);
        QWidget* control = item.GetPageWinControl(index);
        TQzSetupPage* page = qobject_cast<TQzSetupPage*>(control);
        if (page) {
            // The page's form keeps its user's look; a broken scheme file does not keep the
            // settings (where the look is chosen) from opening.
            try {
                // Done before SetPageHolder, while window() still gives the form the page came
                // with.
                SetComponentScheme(page->window());
            } catch (const std::exception& error) {
                qWarning("Settings page %s: %s", qPrintable(item.GetPageCaption(index)), error.what());
            }
            page->SetPageHolder(m_pages);
        } else {
            // Any other control is wrapped in a page made here, and a null control leaves that
            // page empty. A panel loses its bevels so that no second frame is drawn inside the
            // page.
            page = new TQzSetupPage;
            page->SetPageHolder(m_pages);
            auto* fill = new QVBoxLayout(page);
            if (control) {
                auto* panel = qobject_cast<TQzCustomPanel*>(control);
                if (panel) {
                    panel->SetBevelInner(bvNone);
                    panel->SetBevelOuter(bvNone);
                }
                control->setParent(page);
                fill->addWidget(control);
                // Qt hides a widget when its parent changes, so it has to be shown again.
                control->show();
            }
        }
        page->SetCaption(item.GetPageCaption(index));
        TQzPageHeader& header = page->Header();
        header.SetVisible(true);
        header.SetColor(Qt::white);
        header.SetBeginColor(SettingsHeaderColor);
        header.SetEndColor(Qt::white);
        header.SetImageIndex(m_large->Count() - 1);
        header.Title().SetText(item.GetPageTitle(index));
        header.Subtitle().SetText(item.GetPageSubTitle(index));
        const int pageIndex = m_pages->IndexOfPage(page);
        // The vector grows on demand, with -1 for pages without a picture. With 2 entries and page
        // index 4 it is resized to 5, and entries 2 and 3 read -1.
        if (int(m_smallImageOfPage.size()) <= pageIndex) m_smallImageOfPage.resize(size_t(pageIndex) + 1, -1);
        m_smallImageOfPage[size_t(pageIndex)] = smallImage;
        // The provider's own page number is translated into the holder's: page 1 of a provider
        // whose pages start at index 3 opens as page 4.
        if (asked && index == askedPage) m_firstPage = pageIndex;
    }
}

// Nodes are matched to pages by caption, as the tree items carry no page index here. When two
// pages share a caption, the later one's entry is used for both nodes.
void TfrmSettings::ShowTreeImages() {
    bool nested = false;
    for (QTreeWidgetItemIterator it(m_router); *it; ++it) {
        QTreeWidgetItem* node = *it;
        nested = nested || node->parent();
        int image = -1;
        for (int i = 0; i < m_pages->PageCount(); ++i)
            if (m_pages->Page(i)->Caption() == node->text(0) && i < int(m_smallImageOfPage.size()))
                image = m_smallImageOfPage[size_t(i)];
        // A node that has children or a parent falls back to picture 0 when no picture was found;
        // a top-level node without children stays without an icon.
        if (image < 0 && (node->childCount() > 0 || node->parent())) image = 0;
        if (image >= 0 && image < m_small->Count())
            node->setIcon(0, QPixmap::fromImage(m_small->Image(image)));
    }
    if (nested) {
        m_router->setRootIsDecorated(true);
        m_router->setItemsExpandable(true);
        m_router->setSelectionBehavior(QAbstractItemView::SelectItems);
    }
}

bool TfrmSettings::Execute(const std::shared_ptr<IConsoleSetupItem>& item, int pageIndex) {
    // The list is taken once, so the providers finalized are the same objects that were
    // initialized.
    const auto providers = Providers();
    bool accepted = false;
    try {
        // All providers are initialized before the first page is requested. If one of them throws,
        // Finalize is still called on the whole list, so a provider must accept it without a
        // completed Initialize.
        for (const auto& provider : providers)
            provider->Initialize();
        for (const auto& provider : providers)
            AddProviderPages(*provider, provider == item, pageIndex);
        setWindowIcon(QPixmap::fromImage(FindBitmapResource(QStringLiteral("Qz_SETTINGS"))));
        QImage blank(m_small->Width(), m_small->Height(), QImage::Format_ARGB32);
        blank.fill(Qt::white);
        // Added after the providers' pictures, so the indexes already recorded for pages do not
        // shift. It also means picture 0 exists when no provider supplied a small one.
        m_small->Add(blank);
        m_pages->Loaded();
        // m_firstPage is known only after all the pages have been added. With no provider asked
        // for, it keeps its initial value.
        m_pages->SetActivePageIndex(m_firstPage);
        ShowTreeImages();
        m_pages->updateGeometry();
        adjustSize();
        accepted = exec() == QDialog::Accepted;
    } catch (...) {
        // Providers are finalized here as well before the exception travels on to the caller.
        for (const auto& provider : providers)
            provider->Finalize();
        throw;
    }
    for (const auto& provider : providers)
        provider->Finalize();
    return accepted;
}

void TfrmSettings::EnableApply() {
    m_apply->setEnabled(true);
}

void TfrmSettings::ApplySettings() {
    if (!m_apply->isEnabled()) return;
    for (const auto& provider : Providers())
        provider->Apply();
    // Reached only when every provider has applied. If one throws, the button stays enabled and
    // the user can try again, though the providers before it have already applied their part and
    // will be called again.
    m_apply->setEnabled(false);
    if (const auto console = ConsoleInterface) console->UpdateActionsState(this);
    // Lets the windows react to the new settings first; the dialog is then brought back to the
    // front in case one of them came forward.
    QCoreApplication::processEvents();
    raise();
    activateWindow();
}

// Stops exceptions here, since both callers run from button signals and Qt does not support
// exceptions passing through its signal and slot calls.
bool TfrmSettings::ApplyAndReport() {
    try {
        ApplySettings();
        return true;
    } catch (const std::exception& error) {
        ErrorMsg(ExceptionText(error));
        return false;
    }
}

// The dialog closes only when applying succeeded; after an error message it stays open with the
// user's entries.
void TfrmSettings::accept() {
    if (ApplyAndReport()) QDialog::accept();
}
