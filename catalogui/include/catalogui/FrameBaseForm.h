#pragma once
// Settings pages: small borderless forms that a host program embeds in one of its panels, one
// page per group of settings. A page is handed a settings object (an ini object held in memory)
// when it is made, shows that object's values, and writes the edited values back into the same
// object when the host calls Update; the host then writes the object to its file.
//
// Host protocol: make the page with the settings object; connect the form event handler's
// update-actions event to DoUpdateActions and its before-execute event to DoActionExecute (the
// permission flag cleared first); when GetMasterDataSet answers a dataset, make it the handler's
// only dataset; handle action 31 (save) itself; when closing, ask whether to save while Modified
// is set; to save, call Update on each page, then write the settings object to its file.
//
// A page whose Initialize or Update gets a settings object of a class it does not handle stays
// empty and writes nothing.

#include <corelib/ConsoleActions.h>
#include <corelib/QzIniFiles.h>

#include <QStringList>
#include <QWidget>
#include <functional>

class TDataSet;
class TQzParams;

class TFrameBaseForm : public QWidget {
    Q_OBJECT
public:
    using TNotifyEvent = std::function<void(QObject* sender)>;

    // Owned by and placed on `parent`, filling its whole client area. A descendant builds its
    // controls and then calls Initialize(settings) at the end of its own constructor.
    explicit TFrameBaseForm(QWidget* parent);

    // Set by DoChange; false after creation; never cleared by the page.
    bool Modified() const noexcept { return m_modified; }
    TNotifyEvent OnChange;

    // Sets Modified, then calls OnChange. Nothing while the page is being filled.
    virtual void DoChange(QObject* sender);
    // Fills the page from a settings object; nothing in the base.
    virtual void Initialize(TCustomQzIniFile* settings);
    // Writes the page into a settings object or into a string list; nothing in the base.
    virtual void Update(TCustomQzIniFile* settings, QStringList* list);
    // Adds the console actions the page can perform to the two sets.
    virtual void DoUpdateActions(QObject* sender, TConsoleActions& enabled, TConsoleActions& visible);
    // Performs a console action; `permission` set to true lets the form event handler go on with
    // its own processing of the action. The base leaves it as the host set it.
    virtual void DoActionExecute(QObject* handler, int action, TQzParams* params, bool& permission);
    // The dataset the host gives its form event handler; none in the base.
    virtual TDataSet* GetMasterDataSet();

protected:
    // True while the page copies values into its controls: their change signals are no edits.
    bool Filling() const noexcept { return m_filling > 0; }

    // Marks the page as being filled while it lives.
    class TFilling {
    public:
        explicit TFilling(TFrameBaseForm& page) : m_page(page) { ++m_page.m_filling; }
        ~TFilling() { --m_page.m_filling; }
        TFilling(const TFilling&) = delete;
        TFilling& operator=(const TFilling&) = delete;

    private:
        TFrameBaseForm& m_page;
    };

private:
    bool m_modified = false;
    int m_filling = 0;
};
