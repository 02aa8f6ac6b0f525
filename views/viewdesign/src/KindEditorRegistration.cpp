#include "KindEditorRegistration.h"

#include "viewdesign/ViewKindEditors.h"
#include "viewdesign/WrapperEditors.h"
#include "viewdesign/frmBaseWrapperEd.h"
#include "viewdesign/frmQzFastReport.h"

#include <catalog/QzReportTree.h>

namespace {

const int EditedKinds[] = {rkDCube, rkTeeChart, rkOrgChart, rkXLReport};

// The wizard edits a working copy of the node, so the editor works on the wizard's wrapper
// directly; the wizard writes the node back only on "Готово".
class TWrapperKindEditor final : public IViewKindEditor {
public:
    TWrapperKindEditor(QString caption, std::unique_ptr<TfrmBaseWrapperEd> editor)
        : m_caption(std::move(caption)), m_editor(std::move(editor)) {}
    QWidget* ClientArea() override { return m_editor->pnlClientArea(); }
    QString Caption() const override { return m_caption; }
    void DoCheckSaveWrapper() override { m_editor->DoCheckSaveWrapper(); }

private:
    QString m_caption;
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
                return std::make_unique<TWrapperKindEditor>(WrapperEditorCaption(kind), std::move(editor));
            });
    // The band report's host: the designer writes the layout at each save, so finishing adds nothing.
    RegisterViewKindEditor(
        rkFastReport, [](const TViewKindEditorContext& context) -> std::unique_ptr<IViewKindEditor> {
            if (!context.Wrapper || !context.Node) return nullptr;
            return std::make_unique<TWrapperKindEditor>(
                TfrmQzFastReport::EditorCaption(),
                std::make_unique<TfrmQzFastReport>(context.Owner, *context.Wrapper, *context.Node));
        });
}

void UnregisterWrapperKindEditors() {
    for (int kind : EditedKinds)
        UnregisterViewKindEditor(kind);
    UnregisterViewKindEditor(rkFastReport);
}
