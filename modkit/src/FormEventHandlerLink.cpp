/*
 * Finds the event handler link of a form through a replaceable lookup, which by default wraps the
 * client components' handler. The link passes calls on to that handler and is itself the state and
 * dataset object it hands out. Because it watches the handler through a QPointer, it can outlive
 * the form and still be asked.
 */
#include "modkit/FormEventHandlerLink.h"

#include <clientkit/QzFormEventHandler.h>

#include <QPointer>
#include <QWidget>

namespace {

// The client components' handler as the module framework sees it. The form owns the handler;
// once it is gone every answer is the one of a form without data.
class TQzFormEventHandlerLink : public IFormEventHandlerLink,
                                public IConsoleModuleState,
                                public IConsoleModuleDataset,
                                public std::enable_shared_from_this<TQzFormEventHandlerLink> {
public:
    explicit TQzFormEventHandlerLink(TQzFormEventHandler* handler) : m_handler(handler) {}

    // The returned pointer shares ownership with the link, so the link must itself be held by a
    // shared_ptr, as ClientKitHandler creates it.
    std::shared_ptr<IConsoleModuleState> GetStateIntf() override { return shared_from_this(); }
    std::shared_ptr<IConsoleModuleDataset> GetDatasetIntf() override { return shared_from_this(); }
    TQzParams* GetParams() override { return m_handler ? &m_handler->Params() : nullptr; }
    // Replaces the callbacks set before; an empty function removes the one it stands for.
    void SetChangeHandlers(std::function<void()> changed, std::function<void()> dataChanged) override {
        if (!m_handler) return;
        TQzHandlerNotifyEvent notify;
        // The lambda is made only for a non-empty function, since calling an empty std::function
        // throws. Otherwise notify stays empty and clears both events below.
        if (changed) notify = [changed](TQzFormEventHandler&) { changed(); };
        m_handler->OnChanged = notify;
        m_handler->OnPropertyChanged = notify;
        // Cleared first so that a call without dataChanged does not leave the earlier callback in
        // place.
        m_handler->OnActiveDataChange = nullptr;
        if (dataChanged)
            m_handler->OnActiveDataChange = [dataChanged](TQzFormEventHandler&, TField*) { dataChanged(); };
    }
    void DoUpdateActions(TConsoleActions& enabled, TConsoleActions& visible) override {
        if (m_handler) m_handler->DoUpdateActions(enabled, visible);
    }
    void DoActionExecute(TConsoleAction action, Variant& params) override {
        if (m_handler) m_handler->DoActionExecute(action, params);
    }
    void DoAddToFavorities(QString& caption) override {
        if (m_handler) m_handler->DoAddToFavorities(caption);
    }
    void DoUserEvent(TObject* sender, quint32 event, Variant& params, bool& handled) override {
        if (m_handler) m_handler->DoUserEvent(sender, event, params, handled);
    }
    // With the handler gone the answer is true, here and in DoClose, so a missing handler raises
    // no objection.
    bool DoCheckSaveData() override { return !m_handler || m_handler->DoCheckSaveData(); }
    bool DoClose() override { return !m_handler || m_handler->DoClose(); }

    bool GetActive() override { return m_handler && m_handler->GetActive(); }
    bool GetBof() override { return m_handler && m_handler->GetBof(); }
    bool GetEof() override { return m_handler && m_handler->GetEof(); }
    // Unlike the other flags, this one turns true without a handler: a form without data counts as
    // read-only.
    bool GetReadOnly() override { return !m_handler || m_handler->GetReadOnly(); }
    bool GetAllowStayOnTop() override { return m_handler && m_handler->GetAllowStayOnTop(); }
    TConsoleActions GetNotHandledActions() override {
        return m_handler ? m_handler->GetNotHandledActions() : TConsoleActions();
    }
    QString GetStatusText() override { return m_handler ? m_handler->GetStatusText() : QString(); }
    TDataSource* GetDataSource() override { return m_handler ? m_handler->GetDataSource() : nullptr; }
    TDataSet* GetDataset() override { return m_handler ? m_handler->GetDataset() : nullptr; }

private:
    QPointer<TQzFormEventHandler> m_handler;
};

std::shared_ptr<IFormEventHandlerLink> ClientKitHandler(QWidget* form) {
    TQzFormEventHandler* handler = GetFormEventHandler(form);
    // Each call makes a new link, so two lookups of one form give separate objects over the same
    // handler.
    return handler ? std::make_shared<TQzFormEventHandlerLink>(handler) : nullptr;
}

TFormEventHandlerLookup& HandlerLookup() {
    // Being a local static, the lookup is ready on first use, even from another file's static
    // initialisation.
    static TFormEventHandlerLookup lookup = &ClientKitHandler;
    return lookup;
}

} // namespace

TFormEventHandlerLookup SetFormEventHandlerLookup(TFormEventHandlerLookup lookup) {
    // After the swap the parameter holds the former lookup, which the caller can keep and set
    // again later.
    std::swap(HandlerLookup(), lookup);
    return lookup;
}

std::shared_ptr<IFormEventHandlerLink> FindFormEventHandler(QWidget* form) {
    const TFormEventHandlerLookup& lookup = HandlerLookup();
    // A null form never reaches the lookup, and an empty lookup means that no form has a handler.
    return form && lookup ? lookup(form) : nullptr;
}
