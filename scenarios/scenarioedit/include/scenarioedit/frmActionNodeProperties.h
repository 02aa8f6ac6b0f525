#pragma once
// The properties dialog of one scenario step: the page "Общие" (Name, Comments, ActID and, for
// executable steps, Enabled, IgnoreFailure and Pause) followed by the pages its kind registered
// (ScenarioPages.h). OK writes and closes, "Применить" writes and stays, "Отмена" closes without
// writing. While the dialog exists, ActionNodePropertyPageOwner refers to it.

#include <corelib/QzActTreeIntf.h>

#include <QDialog>
#include <vector>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;
class QTabWidget;
class TCustomQzActionNode;

class TfrmActionNodeProperties : public QDialog, public virtual IActionNodePropertyPageOwner {
    Q_OBJECT
public:
    TfrmActionNodeProperties(TCustomQzActionNode* action, TQzParams* params, QWidget* parent = nullptr);
    ~TfrmActionNodeProperties() override;

    // Edits `action` with the scenario's `params`; true when closed with OK.
    static bool Execute(TCustomQzActionNode* action, TQzParams* params);

    // Stores the controls of every page into the step.
    void WriteData();

    QTabWidget* Tabs() const noexcept { return m_tabs; }
    QLineEdit* NameEdit() const noexcept { return m_name; }
    QPlainTextEdit* CommentsEdit() const noexcept { return m_comments; }
    QSpinBox* ActIDEdit() const noexcept { return m_actID; }
    QCheckBox* EnabledBox() const noexcept { return m_enabled; }
    QCheckBox* IgnoreFailureBox() const noexcept { return m_ignoreFailure; }
    QSpinBox* PauseEdit() const noexcept { return m_pause; }
    const std::vector<IActionNodePropertyPage*>& Pages() const noexcept { return m_pages; }

    // IActionNodePropertyPageOwner
    std::shared_ptr<IActionNodePropertyPage> GetPropertyPage(int) override { return nullptr; }
    int GetPropertyPageCount() override;
    bool GetPageVisible(int) override { return false; }
    TQzParams* GetParams() override { return m_params; }
    void SetPageVisible(int, bool) override {}

    void done(int result) override;

private:
    void Prepare();
    void ReadData();
    void TabChanged(int index);
    // The kind's page on tab `index` (the pages follow "Общие"); nullptr for another tab.
    IActionNodePropertyPage* PageOnTab(int index) const;

    TCustomQzActionNode* m_action;
    TQzParams* m_params;
    QTabWidget* m_tabs;
    QLineEdit* m_name;
    QPlainTextEdit* m_comments;
    QSpinBox* m_actID;
    QCheckBox* m_enabled;
    QCheckBox* m_ignoreFailure;
    QSpinBox* m_pause;
    std::vector<IActionNodePropertyPage*> m_pages;
    int m_shownTab = 0;
};
