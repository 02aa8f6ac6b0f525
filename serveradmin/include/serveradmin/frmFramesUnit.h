#pragma once
// Unit frmFramesUnit: a settings page of the console framework over one of the server's
// configuration files that the administration tree holds. Only the database connections node
// has a page (the database list over the tree's copy of "DBConnect.INI"); for any other node the
// window stays empty and lets no console action through.
//
// Saving writes the page into the tree's ini object and sends that to the server. A write the
// server refuses keeps the page's changes and tells the user why; the page counts as saved only
// once the server took the file.

#include <modkit/fmFormBase.h>

class TFrameBaseForm;
class TQzCfgModuleNode;
class TQzFormEventHandler;
class TQzIniFilesTree;

class TfrmFrames : public TfmConsoleFormBase {
    Q_OBJECT
public:
    explicit TfrmFrames(const std::shared_ptr<IConsoleModule>& module = nullptr);
    ~TfrmFrames() override;

    // Called by the module when the window is made.
    void Initialize(TQzCfgModuleNode* node);
    // True when there was nothing to save or the server took the file; otherwise the user has
    // been told why and the page keeps its changes.
    bool DoSaveData();

    TFrameBaseForm* Frame() const noexcept { return m_frame; }
    TQzIniFilesTree* Tree() const noexcept { return m_tree; }
    TQzFormEventHandler* EventHandler() const noexcept { return m_eventHandler; }
    // Whether the page holds changes not yet taken by the server.
    bool Unsaved() const;

protected:
    // Pending changes: "Сохранить произведенные изменения?" Yes saves (a refused save keeps the
    // window), No drops them, Cancel keeps the window.
    bool DoCloseQuery() override;

private:
    TFrameBaseForm* m_frame = nullptr;
    TQzIniFilesTree* m_tree = nullptr;
    TQzFormEventHandler* m_eventHandler;
    bool m_saved = false; // the page's changes reached the server
};
