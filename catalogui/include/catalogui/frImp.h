#pragma once
// A package list of a package ini ("Packages", "Runners" or "Plugins"): the package files with
// their descriptions, added from the file dialog and removed one at a time. The page works on the
// caller's list, not on a settings object: Update writes the list back only when the page was
// changed.

#include "catalogui/FrameBaseForm.h"

class QPushButton;
class QTreeWidget;

class TfmImports : public TFrameBaseForm {
    Q_OBJECT
public:
    // `fileMask` is the caller's mask of package files ("imp*.so" ...); kept for the caller only.
    TfmImports(QWidget* parent, const QStringList& packages, const QString& fileMask, TNotifyEvent onChange);

    // Clears `list` and puts every entry name into it in list order, only when Modified.
    void Update(TCustomQzIniFile* settings, QStringList* list) override;
    void DoUpdateActions(QObject* sender, TConsoleActions& enabled, TConsoleActions& visible) override;
    // Action 1 (append) runs "Добавить...", action 5 (delete) "Удалить".
    void DoActionExecute(QObject* handler, int action, TQzParams* params, bool& permission) override;

    // Test-loads a package: "Успешная загрузка <name>" and unloads it again, or the error
    // "Ошибка загрузки <name> !".
    static void LoadTest(const QString& fileName);

    void AddPackages();
    void DeleteSelected();

    QTreeWidget* List() const { return m_list; }
    QPushButton* AddButton() const { return m_add; }
    QPushButton* DeleteButton() const { return m_delete; }
    const QString& FileMask() const noexcept { return m_fileMask; }

private:
    // False when a package of that name (ignoring case) is already listed.
    bool AddEntry(const QString& name);
    void UpdateButtons();

    QTreeWidget* m_list;
    QPushButton* m_add;
    QPushButton* m_delete;
    QString m_fileMask;
};
