/*
 * Hosts the database settings page for one tree node and decides when its edits are pushed to the
 * server. Initialize must run first with a node of type cmtDB; until then there is no frame, the
 * console actions do nothing and saving counts as done. The save command and closing the window
 * both end in DoSaveData, which copies the page into the tree's ini object and sends that. The
 * m_saved flag, cleared by each change in the frame, tells whether the last edits have reached the
 * server.
 */
#include "serveradmin/frmFramesUnit.h"

#include "serveradmin/ServerAdminTree.h"

#include <catalogui/frDBIni.h>
#include <clientkit/QzFormEventHandler.h>
#include <corelib/ConsoleActions.h>
#include <coreui/ModalResults.h>
#include <coreui/QzDialogs.h>
#include <variant/ExceptionText.h>
#include <variant/Exceptions.h>

#include <QVBoxLayout>

namespace {

const QString SSaveChanges = QStringLiteral("Сохранить произведенные изменения?");
const QString SNotSaved = QStringLiteral("Изменения не сохранены на сервере: %1");

} // namespace

TfrmFrames::TfrmFrames(const std::shared_ptr<IConsoleModule>& module)
    : TfmConsoleFormBase(module), m_eventHandler(new TQzFormEventHandler(this)) {
    setObjectName(QStringLiteral("frmFrames"));
    setMinimumSize(460, 330);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_eventHandler->setObjectName(QStringLiteral("EventHandler"));
    m_eventHandler->OnUpdateActions = [this](TObject*, TConsoleActions& enabled, TConsoleActions& visible) {
        if (m_frame) m_frame->DoUpdateActions(this, enabled, visible);
    };
    m_eventHandler->OnBeforeActionExecute = [this](TQzFormEventHandler& handler, TConsoleAction action, Variant&,
                                                   bool& allowDefault) {
        // Without a frame the action is swallowed, so the console's default handling never runs
        // against an empty window.
        if (!m_frame) {
            allowDefault = false;
        } else if (action == actSaveData) {
            allowDefault = false;
            DoSaveData();
        } else {
            allowDefault = false;
            m_frame->DoActionExecute(&handler, action, nullptr, allowDefault);
        }
    };
}

TfrmFrames::~TfrmFrames() = default;

void TfrmFrames::Initialize(TQzCfgModuleNode* node) {
    // Only the first successful call builds the frame; a later call returns here and cannot
    // replace it under unsaved edits.
    if (!node || m_frame) return;
    m_tree = node->GetParentTree();
    if (!m_tree || node->GetNodeType() != cmtDB) return;
    m_frame = new TfmDBIni(this, &m_tree->DBIni());
    m_frame->setObjectName(QStringLiteral("fmDBIni"));
    layout()->addWidget(m_frame);
    m_frame->OnChange = [this](QObject*) { m_saved = false; };
    if (TDataSet* master = m_frame->GetMasterDataSet()) {
        m_eventHandler->DataSetsOrder().Clear();
        m_eventHandler->DataSetsOrder().AddEx(master, DefaultDSOItemOptions, 0, QString());
        m_eventHandler->SetMasterDataSet(master);
    }
}

bool TfrmFrames::Unsaved() const {
    // Modified alone is not enough: after a successful save m_saved overrides it until OnChange
    // reports another edit.
    return m_frame && m_frame->Modified() && !m_saved;
}

bool TfrmFrames::DoSaveData() {
    if (!m_frame || !m_tree) return true;
    TCustomQzIniFile* ini = dynamic_cast<TfmDBIni*>(m_frame) ? static_cast<TCustomQzIniFile*>(&m_tree->DBIni())
                                                             : &m_tree->ServerIni();
    // The tree's copy changes only once the server has taken the file: a refused write leaves
    // the copy as the server has it and the page as the user left it.
    QStringList before;
    ini->GetStrings(before);
    QString error;
    try {
        QStringList packages;
        m_frame->Update(ini, &packages);
        if (m_tree->ApplyUpdates(ini, &error)) {
            m_saved = true;
            return true;
        }
    } catch (const std::exception& e) {
        error = ExceptionText(e);
    }
    // Reached both when ApplyUpdates returns false and when Update or ApplyUpdates throws, so a
    // half-written copy is also undone.
    ini->SetStrings(before);
    ErrorMsg(SNotSaved.arg(error));
    return false;
}

bool TfrmFrames::DoCloseQuery() {
    if (!Unsaved()) return true;
    switch (YesNoCancelMsg(SSaveChanges, btYes)) {
    case mrYes:
        // The window closes only if the save succeeds; a refused one keeps it open with the edits.
        return DoSaveData();
    case mrNo:
        return true;
    default:
        return false;
    }
}
