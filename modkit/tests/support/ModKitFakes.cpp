/*
 * Turns calls on the fakes into text lines in their logs, so a test can compare both the calls and
 * their order. The form host hands a shown form to onShow right after logging it and opens no
 * window, modal or not. The handler scope swaps the global handler lookup for one over its own
 * hash, keyed by class name, so a test has to call For before a form of that class is looked up.
 */
#include "support/ModKitFakes.h"

#include <QAction>
#include <QWidget>

namespace {

QString NameOf(const QWidget* widget) {
    // A null widget is logged as a dash: embedding StockForm without a parent gives "embed
    // StockForm in -".
    return widget ? widget->objectName() : QStringLiteral("-");
}

const char* StyleName(TFormStyle style) {
    switch (style) {
    case fsNormal:
        return "Normal";
    case fsMDIChild:
        return "MDIChild";
    case fsStayOnTop:
        return "StayOnTop";
    }
    return "?";
}

} // namespace

void RecordingFormHost::SetFormStyle(QWidget* form, TFormStyle style) {
    m_styles[form] = style;
    log << QStringLiteral("style %1 %2").arg(NameOf(form), QLatin1String(StyleName(style)));
}

void RecordingFormHost::EmbedForm(QWidget* form, QWidget* parent) {
    // With the entry gone, GetFormStyle falls back to fsNormal, so an embedded form no longer
    // reports an earlier MDI child style.
    m_styles.remove(form);
    log << QStringLiteral("embed %1 in %2").arg(NameOf(form), NameOf(parent));
}

void RecordingFormHost::ShowForm(QWidget* form) {
    log << QStringLiteral("show %1").arg(NameOf(form));
    if (onShow) onShow(form);
}

void RecordingFormHost::HideForm(QWidget* form) {
    log << QStringLiteral("hide %1").arg(NameOf(form));
}

void RecordingFormHost::ShowModal(QWidget* form) {
    log << QStringLiteral("modal %1").arg(NameOf(form));
    if (onShow) onShow(form);
}

void RecordingFormHost::AddWindowMenuItem(QWidget* form, QAction* item) {
    log << QStringLiteral("menu %1 %2").arg(NameOf(form), item->text());
}

FakeFormHandler::FakeFormHandler() = default;

void FakeFormHandler::SetChangeHandlers(std::function<void()> onChanged,
                                        std::function<void()> onDataChanged) {
    changed = std::move(onChanged);
    dataChanged = std::move(onDataChanged);
}

void FakeFormHandler::DoUpdateActions(TConsoleActions& enabled, TConsoleActions& visible) {
    log << QStringLiteral("update");
    // Just this one entry is cleared in both sets; the others stay as the caller passed them.
    enabled.reset(19);
    visible.reset(19);
}

void FakeFormHandler::DoActionExecute(TConsoleAction action, Variant&) {
    log << QStringLiteral("action %1").arg(action);
}

void FakeFormHandler::DoAddToFavorities(QString& caption) {
    log << QStringLiteral("favourite %1").arg(caption);
    if (!favouriteCaption.isEmpty()) caption = favouriteCaption;
}

void FakeFormHandler::DoUserEvent(TObject*, quint32 event, Variant&, bool& handled) {
    log << QStringLiteral("event %1").arg(event);
    handled = true;
}

bool FakeFormHandler::DoCheckSaveData() {
    log << QStringLiteral("check save");
    return allowClose;
}

bool FakeFormHandler::DoClose() {
    log << QStringLiteral("close");
    return true;
}

HandlerScope::HandlerScope() {
    // value() gives a null pointer for a class without a handler and adds no entry. The lambda
    // captures this, so it must not stay installed once the scope is gone.
    m_previous = SetFormEventHandlerLookup([this](QWidget* form) -> std::shared_ptr<IFormEventHandlerLink> {
        return m_handlers.value(QString::fromLatin1(form->metaObject()->className()));
    });
}

HandlerScope::~HandlerScope() {
    SetFormEventHandlerLookup(m_previous);
}

std::shared_ptr<FakeFormHandler> HandlerScope::For(const QString& formClassName) {
    std::shared_ptr<FakeFormHandler>& handler = m_handlers[formClassName];
    if (!handler) handler = std::make_shared<FakeFormHandler>();
    return handler;
}
