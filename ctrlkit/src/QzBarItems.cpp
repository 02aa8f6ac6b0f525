/*
 * Implements two bar buttons and registers them by class name. The first mirrors a dataset: its
 * data link reports changes of activity and editing, and both reports end in UpdateState, which
 * picks the picture, caption and hint. The second opens a catalogue node whose identifiers are
 * kept as text lines in the bar link, written by UpdateBarAppRunParams and read back on a click.
 * Because the identifiers belong to the link, one button can serve several links with different
 * targets.
 */
#include "ctrlkit/QzBarItems.h"

#include <catalog/QzContentNodes.h>
#include <catalog/QzContentsRoot.h>
#include <corelib/ContentsIntf.h>
#include <corelib/GuidForms.h>
#include <corelib/SysErrors.h>
#include <coreui/QzDialogs.h>

#include <QBitmap>

namespace {

const QString StripResource = QStringLiteral(":/bitmaps/QzDBSTATE_DBSTATEBMPS.png");
// The colour of the strip that shows through.
const QColor StripTransparent(0, 128, 128);

const QString ContentsIDLine = QStringLiteral("ContentsID");
const QString NodeIDLine = QStringLiteral("NodeID");
const QString AppNameLine = QStringLiteral("AppName");
constexpr int BracedGUIDLength = 38;

// Offers both buttons to bar customisation while the library is loaded.
struct TBarItemsRegistration {
    // The names given here are the keys for removal in the destructor, so the two lists must stay
    // in step.
    TBarItemsRegistration() {
        RegisterBarItemClass({QStringLiteral("TQzBarDBState"), [](TBarManager* manager, QObject* owner) {
                                  return static_cast<TBarItem*>(new TQzBarDBState(manager, owner));
                              }});
        RegisterBarItemClass({QStringLiteral("TQzBarAppRun"), [](TBarManager* manager, QObject* owner) {
                                  return static_cast<TBarItem*>(new TQzBarAppRun(manager, owner));
                              }});
    }
    ~TBarItemsRegistration() {
        UnregisterBarItemClass(QStringLiteral("TQzBarDBState"));
        UnregisterBarItemClass(QStringLiteral("TQzBarAppRun"));
    }
};
const TBarItemsRegistration barItemsRegistration;

} // namespace

// --- TQzDBStateDataLink ---

void TQzDBStateDataLink::ActiveChanged() {
    m_button->UpdateState();
}

void TQzDBStateDataLink::EditingChanged() {
    m_button->UpdateState();
}

// --- TQzBarDBState ---

const std::array<QString, TQzBarDBState::StateCount>& TQzBarDBState::StateCaptions() {
    // Indexed by the numeric dataset state, so the order has to follow TDataSetState; UpdateState
    // turns a state past the end into dsInactive.
    static const std::array<QString, StateCount> captions{
        QStringLiteral("Неактивно"), QStringLiteral("Просмотр"), QStringLiteral("Редактирование"),
        QStringLiteral("Вставка"),   QStringLiteral("Поиск"),    QStringLiteral("Вычисление"),
        QStringLiteral("Фильтр")};
    return captions;
}

TQzBarDBState::TQzBarDBState(TBarManager* manager, QObject* owner)
    : TBarButton(manager, owner), m_link(this), m_strip(StripResource) {
    // The mask has to be in place before UpdateState cuts the first picture, because the copies
    // take it along.
    if (!m_strip.isNull()) m_strip.setMask(m_strip.createMaskFromColor(StripTransparent));
    UpdateState();
}

TQzBarDBState::~TQzBarDBState() = default;

void TQzBarDBState::SetDataSource(TDataSource* source) {
    m_link.SetDataSource(source);
    UpdateState();
}

bool TQzBarDBState::Enabled() const {
    return TBarButton::Enabled() && DataSource();
}

void TQzBarDBState::UpdateState() {
    int state = DataSource() ? int(DataSource()->State()) : int(TDataSetState::dsInactive);
    if (state >= StateCount) state = int(TDataSetState::dsInactive);
    TBarUpdateLock lock(BarManager());
    if (state != m_state) {
        m_state = state;
        // The strip holds the state pictures side by side, so the picture for state 2 starts at x
        // = 2 * GlyphWidth.
        SetIcon(QIcon(m_strip.copy(state * GlyphWidth, 0, GlyphWidth, GlyphHeight)));
        SetCaption(StateCaptions()[size_t(state)]);
        SetHint(Caption());
    }
    // Runs even when the state number is unchanged: going from no source to a source in dsInactive
    // keeps the number, yet the result of Enabled can change.
    Update();
}

void TQzBarDBState::LinkCreated(TBarItemLink* link) {
    link->SetUserDefine(udPaintStyle);
}

// --- TQzBarAppRun ---

QString TQzBarAppRun::GetAppName() const {
    const TBarItemLink* link = ClickItemLink();
    return link ? link->LineValue(AppNameLine) : QString();
}

TGUID TQzBarAppRun::LinkGUID(const QString& name) const {
    const TBarItemLink* link = ClickItemLink();
    if (!link) return NULL_GUID;
    const QString text = link->LineValue(name);
    // A braced GUID is 36 characters plus two braces, 38 in all; a missing line or another length
    // ends here without an exception.
    if (text.size() != BracedGUIDLength) return NULL_GUID;
    try {
        return BracedStringToGUID(text);
    } catch (const ESystemError&) {
        return NULL_GUID; // a hand-edited line that is no GUID names no document
    }
}

TGUID TQzBarAppRun::GetContentsID() const {
    return LinkGUID(ContentsIDLine);
}

TGUID TQzBarAppRun::GetNodeID() const {
    return LinkGUID(NodeIDLine);
}

QString TQzBarAppRun::GetUserCaption() const {
    const TBarItemLink* link = ClickItemLink();
    return link && !link->UserCaption().isEmpty() ? link->UserCaption() : Caption();
}

void TQzBarAppRun::Click() {
    TBarButton::Click();
    // The base click has already run; an own handler or an action takes the place of opening the
    // node.
    if (OnClick || Action() || !ContentsInterface) return;
    const TGUID nodeID = GetNodeID();
    if (IsNullGUID(nodeID)) return;
    try {
        ContentsInterface->RunNodeByID(nodeID, GetContentsID(), nullptr, mfsDefault, rpmDefault);
    } catch (const Exception& e) {
        ErrorMsg(e.Message());
    }
}

QString TQzBarAppRun::LinkHint(const TBarItemLink* link) const {
    return link && !link->UserCaption().isEmpty() ? link->UserCaption() : Hint();
}

void UpdateBarAppRunParams(TBarItemLink* link, const TCustomQzContentNode* node) {
    if (!link || !node) return;
    const TQzContentsRootNode* root = node->GetContentsRootNode();
    link->SetUserCaption(node->GetText());
    // A node without a contents root stores the null GUID, so the line is present in either case.
    link->SetLineValue(ContentsIDLine, GUIDToStringEx(root ? root->ID() : NULL_GUID, BracedGUIDLength));
    link->SetLineValue(NodeIDLine, GUIDToStringEx(node->ID(), BracedGUIDLength));
    // Added to the flags already set, so the paint style flag from LinkCreated survives.
    link->SetUserDefine(link->UserDefine() | udLinkParams);
    link->Refresh();
}
