/*
 * Provides a frame that places itself in its parent and records edits, with do-nothing defaults
 * for the remaining methods.
 */
#include "catalogui/FrameBaseForm.h"

#include <QLayout>
#include <QVBoxLayout>

TFrameBaseForm::TFrameBaseForm(QWidget* parent) : QWidget(parent) {
    setWindowFlags(Qt::Widget | Qt::FramelessWindowHint);
    if (parent) {
        // A parent without a layout gets one without margins, so the frame fills it; an existing
        // layout just receives the frame as its next item.
        if (!parent->layout()) {
            auto* fill = new QVBoxLayout(parent);
            fill->setContentsMargins(0, 0, 0, 0);
        }
        parent->layout()->addWidget(this);
    }
    setVisible(true);
}

void TFrameBaseForm::DoChange(QObject* sender) {
    // While the frame is being filled, changes neither mark it modified nor reach OnChange.
    if (Filling()) return;
    m_modified = true;
    if (OnChange) OnChange(sender);
}

void TFrameBaseForm::Initialize(TCustomQzIniFile*) {}

void TFrameBaseForm::Update(TCustomQzIniFile*, QStringList*) {}

void TFrameBaseForm::DoUpdateActions(QObject*, TConsoleActions&, TConsoleActions&) {}

void TFrameBaseForm::DoActionExecute(QObject*, int, TQzParams*, bool&) {}

TDataSet* TFrameBaseForm::GetMasterDataSet() {
    return nullptr;
}
