#pragma once
// The editor of a view kind, shown on the last page of the view wizard: the wizard hands it the
// wrapper of the kind, the working copy of the view node and the design dataset (structure only,
// or nullptr), moves its client area into the page and takes its caption as the page title.
// "Готово" asks it to store its settings into the wrapper.
//
// Editor packages register one factory per kind (TQzReportKind); a kind without one gets the
// wizard's own settings page, which edits what needs no designer.

#include <QString>
#include <functional>
#include <memory>

class QWidget;
class TCustomReportWrapper;
class TDataSet;
class TQzReportNode;

class IViewKindEditor {
public:
    virtual ~IViewKindEditor() = default;
    // The part shown inside the wizard (the editor keeps owning it until the wizard reparents it).
    virtual QWidget* ClientArea() = 0;
    virtual QString Caption() const = 0;
    // Stores what the editor shows into the wrapper.
    virtual void DoCheckSaveWrapper() = 0;
};

struct TViewKindEditorContext {
    QWidget* Owner = nullptr;
    TCustomReportWrapper* Wrapper = nullptr;
    TQzReportNode* Node = nullptr;
    TDataSet* DesignDataSet = nullptr;
};

using TViewKindEditorFactory = std::function<std::unique_ptr<IViewKindEditor>(const TViewKindEditorContext&)>;

// Registers (or with an empty factory removes) the editor of `kind`.
void RegisterViewKindEditor(int kind, TViewKindEditorFactory factory);
void UnregisterViewKindEditor(int kind);
// The registered editor of `kind`, else the wizard's own settings page of that kind.
std::unique_ptr<IViewKindEditor> CreateViewKindEditor(int kind, const TViewKindEditorContext& context);
