#pragma once
// Which editor edits which view kind, and how to open one on a working copy of a view's wrapper.
// The view wizard hosts the editor of the chosen kind on its last page; a session keeps the
// editor on a copy, so that the wrapper changes only when the user finishes and a cancelled edit
// leaves it byte for byte as it was.

#include <QString>
#include <memory>

class QWidget;
class TCustomReportWrapper;
class TDataSet;
class TQzReportNode;
class TfrmBaseWrapperEd;

// True for the kinds edited here: pivot, chart, organisation chart, spreadsheet report.
bool HasWrapperEditor(int reportKind);
// The editor's caption ("Сводная таблица", ...); empty for a kind without an editor here.
QString WrapperEditorCaption(int reportKind);
// The kind's editor over `wrapper` (edited in place); nullptr for a kind without one here;
// EInvalidCast when the wrapper is of another kind's class.
std::unique_ptr<TfrmBaseWrapperEd> CreateWrapperEditor(int reportKind, QWidget* owner,
                                                       TCustomReportWrapper& wrapper, TQzReportNode& node,
                                                       TDataSet* dataSet);

// An editor over a copy of a wrapper. Finish writes the editor's controls into the copy and the
// copy into the wrapper; without Finish the wrapper is never touched.
class TWrapperEditSession {
public:
    // The editor of the node's view kind; EInvalidCast when the wrapper is of another class.
    TWrapperEditSession(QWidget* owner, TCustomReportWrapper& wrapper, TQzReportNode& node,
                        TDataSet* dataSet);
    ~TWrapperEditSession();
    TWrapperEditSession(const TWrapperEditSession&) = delete;
    TWrapperEditSession& operator=(const TWrapperEditSession&) = delete;

    // nullptr for a kind without an editor here.
    TfrmBaseWrapperEd* Editor() const noexcept { return m_editor.get(); }
    TCustomReportWrapper& WorkingCopy() const noexcept { return *m_copy; }
    // The editor's controls saved into the copy (its errors, such as a non-numeric width, leave
    // the wrapper untouched), then the copy assigned to the wrapper.
    void Finish();

private:
    TCustomReportWrapper* m_wrapper;
    std::unique_ptr<TCustomReportWrapper> m_copy;
    std::unique_ptr<TfrmBaseWrapperEd> m_editor;
};

// The node's view kind edited in a modal window ("Готово", "Отмена") over a copy of `wrapper`:
// true and the wrapper changed only when the user finishes.
bool ExecuteWrapperEditor(QWidget* parent, TCustomReportWrapper& wrapper, TQzReportNode& node,
                          TDataSet* dataSet);
