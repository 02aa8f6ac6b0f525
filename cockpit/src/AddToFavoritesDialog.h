#pragma once
// "Добавить в Избранное": the title of a new favourite and the folder it goes to. The dialog
// works on a catalog of its own: a copy of the favourites whose whole tree hangs under one top
// folder standing for the favourites root, of which only the folders show. Folders made there
// ("Новая папка...") or renamed in place go into the favourites on OK together with the new
// favourite, wherever that is placed.

#include <ctrlkit/QzSchemeForm.h>

#include <memory>

class QLineEdit;
class TCatalogEditTree;
class TClassInfo;
class TCustomQzContentNode;
class TCustomQzContents;
class TCustomQzDocumentNode;
class TCustomQzNode;
class TQzButtonsPanel;
class TQzImageList;

inline const QString NewFavoritesFolderText = QStringLiteral("Новая папка");

class TfrmAddToFavorities : public TQzSchemeForm {
    Q_OBJECT
public:
    // The node of `nodeClass` (nullptr: TQzFavNode) titled as the user left `title`, added to
    // `favorites` in the folder the user chose (starting at `current` or the folder holding it);
    // nullptr when cancelled.
    static TCustomQzDocumentNode* Execute(const QString& title, TCustomQzContents& favorites,
                                          const TClassInfo* nodeClass, TCustomQzNode* current);

    explicit TfrmAddToFavorities(QWidget* parent = nullptr);
    ~TfrmAddToFavorities() override;

    // Fills the dialog; `favorites` must outlive it.
    void Prepare(const QString& title, TCustomQzContents& favorites, TCustomQzNode* current);
    // "Новая папка...": a folder under the focused one (the top folder without focus), focused
    // and put into editing.
    void NewFolder();
    // What OK does: the favourites take the dialog's folders, and the new node is added under the
    // chosen folder (at the favourites root for the top folder or no focus).
    TCustomQzDocumentNode* AddNode(const TClassInfo& nodeClass);

    QLineEdit* edtCaption() const { return m_caption; }
    TCatalogEditTree* VT() const { return m_tree; }
    TCustomQzContents& WorkingContents() const { return *m_work; }
    TCustomQzContentNode* TopFolder() const { return m_top; }
    TQzButtonsPanel* ButtonsPanel() const { return m_buttons; }

private:
    void HideDocuments();
    TCustomQzContentNode* FocusedFolder() const;

    std::unique_ptr<TCustomQzContents> m_work;
    TCustomQzContents* m_favorites = nullptr;
    TCustomQzContentNode* m_top = nullptr;
    QLineEdit* m_caption;
    TCatalogEditTree* m_tree;
    TQzImageList* m_images;
    TQzButtonsPanel* m_buttons;
    TQzButtonsPanel* m_folderButtons;
};
