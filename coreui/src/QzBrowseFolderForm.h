#pragma once
// The window of the folder picker: the title, the tree of folders under the root, the status
// line and the edit line when asked for, OK and Отмена. It tells its component of every step.

#include "coreui/Forms.h"
#include "coreui/QzBrowseFolder.h"

class QFileSystemModel;
class QLabel;
class QLineEdit;
class TQzButton;
class QTreeView;

class TQzBrowseFolderForm : public TForm {
    Q_OBJECT
public:
    TQzBrowseFolderForm(TQzBrowseFolderDialog& dialog, QWidget* parent);

    // The choice the user made with OK (empty path: a place without a folder).
    QString ChosenPath() const { return m_chosenPath; }
    QString ChosenDisplayName() const { return m_chosenDisplayName; }

    void ShowStatus(const QString& text);
    void SetOkEnabled(bool enabled);
    // How wide a path may be to fit the status line.
    int StatusWidth() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString CurrentPath() const;
    QString CurrentDisplayName() const;
    void SelectionChanged();
    void OkClicked();
    void Place();
    void Select(const QString& path);

    TQzBrowseFolderDialog& m_dialog;
    QString m_rootPath; // empty: the whole name space or a place without a folder
    bool m_hasFolders;
    QFileSystemModel* m_model = nullptr;
    QTreeView* m_tree = nullptr;
    QLabel* m_status = nullptr;
    QLineEdit* m_edit = nullptr;
    TQzButton* m_ok = nullptr;
    bool m_shown = false;
    QString m_chosenPath;
    QString m_chosenDisplayName;
};
