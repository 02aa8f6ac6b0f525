/*
 * Maps a report kind to its wrapper editor and runs that editor on a copy, so that the original
 * wrapper changes only when the user confirms. TWrapperEditSession makes the copy and the editor;
 * its Finish first lets the editor write its remaining values into the copy and then assigns the
 * copy back. ExecuteWrapperEditor shows the session's editor in a modal dialog, where cancelling
 * just drops the copy.
 */
#include "viewdesign/WrapperEditors.h"

#include "viewdesign/frmOrgChartEd.h"
#include "viewdesign/frmQzChartEd.h"
#include "viewdesign/frmQzDCubeEd.h"
#include "viewdesign/frmXLReportEd.h"

#include <catalog/QzReportTree.h>
#include <coreui/QzDialogs.h>
#include <variant/Exceptions.h>

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

bool HasWrapperEditor(int reportKind) {
    return !WrapperEditorCaption(reportKind).isEmpty();
}

// An empty caption also means "no editor" to HasWrapperEditor, so a kind that gets a caption here
// needs a case in CreateWrapperEditor too.
QString WrapperEditorCaption(int reportKind) {
    switch (reportKind) {
    case rkDCube:
        return QStringLiteral("Сводная таблица");
    case rkTeeChart:
        return QStringLiteral("Диаграмма");
    case rkOrgChart:
        return QStringLiteral("Организационная диаграмма");
    case rkXLReport:
        return QStringLiteral("Excel");
    default:
        return {};
    }
}

std::unique_ptr<TfrmBaseWrapperEd> CreateWrapperEditor(int reportKind, QWidget* owner,
                                                       TCustomReportWrapper& wrapper, TQzReportNode& node,
                                                       TDataSet* dataSet) {
    switch (reportKind) {
    case rkDCube:
        return std::make_unique<TfrmQzDCubeEd>(owner, wrapper, node, dataSet);
    case rkTeeChart:
        return std::make_unique<TfrmQzChartEd>(owner, wrapper, node, dataSet);
    case rkOrgChart:
        return std::make_unique<TfrmOrgChartEd>(owner, wrapper, node, dataSet);
    case rkXLReport:
        return std::make_unique<TfrmXLReportEd>(owner, wrapper, node, dataSet);
    default:
        return nullptr;
    }
}

TWrapperEditSession::TWrapperEditSession(QWidget* owner, TCustomReportWrapper& wrapper, TQzReportNode& node,
                                         TDataSet* dataSet)
    : m_wrapper(&wrapper) {
    // Created through the wrapper's runtime class, so the copy has the same type as the original
    // and the editor can cast it to the class it needs.
    std::unique_ptr<TObject> made = wrapper.ClassType().Create();
    auto* copy = dynamic_cast<TCustomReportWrapper*>(made.get());
    if (!copy) throw EInvalidCast(QStringLiteral("Неверное приведение типа: %1").arg(wrapper.ClassName()));
    // Released only after the cast has succeeded: until then the object belongs to `made`, which
    // frees it when the exception is thrown.
    made.release();
    m_copy.reset(copy);
    m_copy->Assign(wrapper);
    m_editor = CreateWrapperEditor(node.GetReportKind(), owner, *m_copy, node, dataSet);
}

TWrapperEditSession::~TWrapperEditSession() {
    // The editor refers to the copy: it goes first.
    m_editor.reset();
}

void TWrapperEditSession::Finish() {
    // This can throw, for instance on a chart period that is not a number. Assign is then not
    // reached and the original keeps its values.
    if (m_editor) m_editor->DoCheckSaveWrapper();
    m_wrapper->Assign(*m_copy);
}

bool ExecuteWrapperEditor(QWidget* parent, TCustomReportWrapper& wrapper, TQzReportNode& node,
                          TDataSet* dataSet) {
    QDialog dialog(parent);
    TWrapperEditSession session(&dialog, wrapper, node, dataSet);
    if (!session.Editor()) return false;
    dialog.setWindowTitle(session.Editor()->windowTitle());
    auto* buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(QStringLiteral("Готово"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(session.Editor(), 1);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        // The exception must not escape into Qt's event loop. The message is shown and the dialog
        // stays open, so the user can correct the input.
        try {
            session.Finish();
            dialog.accept();
        } catch (const Exception& e) {
            ErrorMsg(e.Message());
        }
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    const bool finished = dialog.exec() == QDialog::Accepted;
    // The session frees its editor; the dialog must not free it a second time.
    session.Editor()->setParent(nullptr);
    return finished;
}
