#pragma once
// The dialog "Импорт содержания": nodes of another catalog (the source, on the left) carried into
// the edited catalog (the target, on the right). Both panes show copies; moving a node takes the
// node object with its subtree out of the source copy into the target copy, so it keeps its GUID
// and the links between imported nodes stay whole. OK gives the edited catalog a copy of the
// target copy; Cancel leaves it untouched.
//
// Drops into the target pane: a dragged node (every selected node of its pane, those inside
// another selected one travelling with it) goes above, onto (as last child) or below the node
// under the mouse, or to the end of the top level. Refused: no dragged node, a catalog root, a
// protected node, a target inside the dragged node; above or below a protected node or a catalog
// file node; onto the dragged node itself, a document or a protected node. A document coming from
// the source pane loses its own image (it shows its type's).

#include <catalog/QzContents.h>
#include <catalogui/QzVirtualTree.h>
#include <coreui/Forms.h>
#include <coreui/ImgList.h>

#include <QString>
#include <memory>

class QAction;
class TQzButtonsPanel;

inline const QString ImportCaption = QStringLiteral("Импорт содержания");
// A hidden folder a catalog may carry that is never imported into.
inline constexpr TGUID HiddenImportFolder = TGUID::Parse("{061BAD35-A9DE-4A1D-8C55-914C1D6C848D}");
inline const QString NewFolderText = QStringLiteral("Новая папка");

class TfrmAddNodesToContents : public TForm {
    Q_OBJECT
public:
    explicit TfrmAddNodesToContents(QWidget* parent = nullptr);
    ~TfrmAddNodesToContents() override;

    // Shows the dialog over `source` and `target` (the edited catalog, shown in `targetView`,
    // which re-reads it after an OK); true on OK. `iniFile` is where the user's settings are.
    static bool Execute(TQzVirtualTree* targetView, TCustomQzContents& target, TCustomQzContents& source,
                        const QString& sourceName, const QString& targetName, const QString& iniFile);

    // Both copies taken anew from the catalogs, the hidden folder dropped from the target copy.
    void SetCatalogs(TCustomQzContents* source, TCustomQzContents* target, const QString& sourceName,
                     const QString& targetName);
    TQzContents& SourceCopy() noexcept { return m_sourceCopy; }
    TQzContents& TargetCopy() noexcept { return m_targetCopy; }
    TQzVirtualTree* SourceTreeView() const { return m_sourceView; }
    TQzVirtualTree* TargetTreeView() const { return m_targetView; }
    TQzButtonsPanel* ButtonsPanel() const { return m_buttons; }

    // The commands (see the actions below).
    void AddToTarget();
    void AddFullTree();
    void Refresh();
    void AddFolder(bool atRoot);
    void RenameNode();
    // Drops into the target pane from `source` (either tree view).
    bool CanDrop(QObject* source, TCustomQzNode* target, TQzDropMode mode) const;
    void Drop(QObject* source, TCustomQzNode* target, TQzDropMode mode);

    QAction* actAddToTarget() const { return m_addToTarget; }
    QAction* actAddFullTree() const { return m_addFullTree; }
    QAction* actRefresh() const { return m_refresh; }
    QAction* actAddRootFolder() const { return m_addRootFolder; }
    QAction* actAddFolder() const { return m_addFolder; }
    QAction* actRenameNode() const { return m_rename; }

private:
    void ShowCopies();
    void UpdateActions();
    // Moves `node` relative to `target` in the target copy (null target: its root); a document
    // from the source pane loses its own image.
    void MoveIntoTarget(TCustomQzNode* node, TCustomQzNode* target, TQzNodeAttachMode mode, bool fromSource);

    TCustomQzContents* m_source = nullptr;
    TCustomQzContents* m_target = nullptr;
    TQzContents m_sourceCopy;
    TQzContents m_targetCopy;
    TCustomImageList m_sourceImages;
    TCustomImageList m_targetImages;
    TQzVirtualTree* m_sourceView;
    TQzVirtualTree* m_targetView;
    QAction* m_addToTarget;
    QAction* m_addFullTree;
    QAction* m_refresh;
    QAction* m_addRootFolder;
    QAction* m_addFolder;
    QAction* m_rename;
    TQzButtonsPanel* m_buttons;
};
