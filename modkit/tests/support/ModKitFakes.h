#pragma once
// Fakes for the module framework's tests: a form host that records what it is asked to do
// without touching the desktop, a form event handler, a runner with settable answers, and the
// scopes that install them for one test and take them out again.

#include <modkit/ConsoleModules.h>
#include <modkit/FormEventHandlerLink.h>
#include <modkit/FormHost.h>
#include <modkit/QzRunner.h>

#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <ostream>

// Readable texts in the messages of failed expectations.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

// Records every request as one line ("style <form> MDIChild", "show <form>", ...; a form by its
// object name) and keeps each form's style; a modal run returns at once.
class RecordingFormHost : public IFormHost {
public:
    QStringList log;
    // Runs when a form is shown (modally or not), as a window's owner would see it.
    std::function<void(QWidget* form)> onShow;

    TFormStyle GetFormStyle(QWidget* form) override { return m_styles.value(form, fsNormal); }
    void SetFormStyle(QWidget* form, TFormStyle style) override;
    void EmbedForm(QWidget* form, QWidget* parent) override;
    void ShowForm(QWidget* form) override;
    void HideForm(QWidget* form) override;
    void ShowModal(QWidget* form) override;
    void AddWindowMenuItem(QWidget* form, QAction* item) override;

private:
    QHash<QWidget*, TFormStyle> m_styles;
};

// Installs a form host for its lifetime.
class FormHostScope {
public:
    explicit FormHostScope(std::shared_ptr<IFormHost> host) : m_previous(SetFormHost(std::move(host))) {}
    ~FormHostScope() { SetFormHost(m_previous); }
    FormHostScope(const FormHostScope&) = delete;
    FormHostScope& operator=(const FormHostScope&) = delete;

private:
    std::shared_ptr<IFormHost> m_previous;
};

// A form's state as a handler or a child object of the form reports it.
class FakeModuleState : public virtual IConsoleModuleState {
public:
    bool active = true, bof = false, eof = false, readOnly = false, allowStayOnTop = true;
    TConsoleActions notHandled;
    QString statusText;

    bool GetActive() override { return active; }
    bool GetBof() override { return bof; }
    bool GetEof() override { return eof; }
    bool GetReadOnly() override { return readOnly; }
    bool GetAllowStayOnTop() override { return allowStayOnTop; }
    TConsoleActions GetNotHandledActions() override { return notHandled; }
    QString GetStatusText() override { return statusText; }
};

// A form event handler that records the calls it gets.
class FakeFormHandler : public IFormEventHandlerLink {
public:
    FakeFormHandler();

    QStringList log;
    std::shared_ptr<FakeModuleState> state = std::make_shared<FakeModuleState>();
    TQzParams params;
    bool allowClose = true;
    QString favouriteCaption; // what DoAddToFavorities makes of the caption; empty: unchanged
    std::function<void()> changed, dataChanged;

    std::shared_ptr<IConsoleModuleState> GetStateIntf() override { return state; }
    std::shared_ptr<IConsoleModuleDataset> GetDatasetIntf() override { return nullptr; }
    TQzParams* GetParams() override { return &params; }
    void SetChangeHandlers(std::function<void()> onChanged, std::function<void()> onDataChanged) override;
    void DoUpdateActions(TConsoleActions& enabled, TConsoleActions& visible) override;
    void DoActionExecute(TConsoleAction action, Variant& params) override;
    void DoAddToFavorities(QString& caption) override;
    void DoUserEvent(TObject* sender, quint32 event, Variant& params, bool& handled) override;
    bool DoCheckSaveData() override;
    bool DoClose() override;
};

// Gives the forms of `handlers` their handler for its lifetime.
class HandlerScope {
public:
    HandlerScope();
    ~HandlerScope();
    HandlerScope(const HandlerScope&) = delete;
    HandlerScope& operator=(const HandlerScope&) = delete;

    // The handler a form of that class name gets (made on first use).
    std::shared_ptr<FakeFormHandler> For(const QString& formClassName);

private:
    QHash<QString, std::shared_ptr<FakeFormHandler>> m_handlers;
    TFormEventHandlerLookup m_previous;
};

// A runner whose answers the test sets; it unregisters itself when freed.
class TestRunner : public TCustomQzRunner {
public:
    explicit TestRunner(const QString& extensions = QString()) : TCustomQzRunner(extensions) {}
    ~TestRunner() override {
        if (freed) *freed += 1;
    }

    QString description;
    QString defaultPath;
    TQzRunnerSupportOptions options;
    TModuleClass moduleClass = ModuleClassOf<TCustomQzModule>(QStringLiteral("TCustomQzModule"));
    int* freed = nullptr;

    QString GetModuleDescription() override { return description; }
    QString GetDefaultPath() override { return defaultPath; }
    TQzRunnerSupportOptions GetSupportOptions() override { return options; }
    TModuleClass GetModuleClass() override { return moduleClass; }
};
