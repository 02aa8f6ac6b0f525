#include "KindEditorRegistration.h"

#include "viewdesign/ViewKindEditors.h"
#include "viewdesign/WrapperEditors.h"
#include "viewdesign/frmBaseWrapperEd.h"

#include <catalog/QzReportTree.h>

namespace {

const int EditedKinds[] = {rkDCube, rkTeeChart, rkOrgChart, rkXLReport};

// The wizard edits a working copy of the node, so the editor works on the wizard's wrapper
// directly; the wizard writes the node back only on "Готово".
class TWrapperKindEditor final : public IViewKindEditor {
public:
    TWrapperKindEditor(int kind, std::unique_ptr<TfrmBaseWrapperEd> editor)
        : m_kind(kind), m_editor(std::move(editor)) {}
    QWidget* ClientArea() override { return m_editor->pnlClientArea(); }
    QString Caption() const override { return WrapperEditorCaption(m_kind); }
    void DoCheckSaveWrapper() override { m_editor->DoCheckSaveWrapper(); }

private:
    int m_kind;
    std::unique_ptr<TfrmBaseWrapperEd> m_editor;
};

} // namespace

void RegisterWrapperKindEditors() {
    for (int kind : EditedKinds)
        RegisterViewKindEditor(
            kind, [kind](const TViewKindEditorContext& context) -> std::unique_ptr<IViewKindEditor> {
                if (!context.Wrapper || !context.Node) return nullptr;
                auto editor = CreateWrapperEditor(kind, context.Owner, *context.Wrapper, *context.Node,
                                                  context.DesignDataSet);
                if (!editor) return nullptr;
                return std::make_unique<TWrapperKindEditor>(kind, std::move(editor));
            });
}

void UnregisterWrapperKindEditors() {
    for (int kind : EditedKinds)
        UnregisterViewKindEditor(kind);
}
