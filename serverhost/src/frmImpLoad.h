#pragma once
// TfrmImpLoad: "Библиотеки", the packages the server's settings list with their descriptions,
// followed by the other libraries the server has loaded (its business-module libraries and
// containers), and "Добавить..." to load one more package into the running server. An added
// package joins the list in memory only; the settings file is not written.

#include <coreui/Forms.h>

#include <utility>
#include <vector>

class QTreeWidget;
class TQzButton;
class TServerHostIni;

inline const QString PackageLoadError = QStringLiteral("ОШИБКА ЗАГРУЗКИ!");

inline const QString BusinessModulesLibraryText = QStringLiteral("Бизнес-модули");

// One row per package of the list, in order: its name and its description ("ОШИБКА ЗАГРУЗКИ!"
// for a package that did not load); then one row per other library loaded now: its file name and
// its own description, else "Бизнес-модули" for a business-module library.
std::vector<std::pair<QString, QString>> PackageRows(const TServerHostIni& settings);
// Loads the package `fileName` and adds its name (without the folder) to the settings' package
// list unless the list has it already. Raises EPackageError when it does not load.
void AddServerPackage(TServerHostIni& settings, const QString& fileName);

class TfrmImpLoad : public TForm {
    Q_OBJECT
public:
    explicit TfrmImpLoad(QWidget* parent = nullptr);

    QTreeWidget& List() const { return *m_list; }
    TQzButton& AddButton() const { return *m_add; }
    TQzButton& CloseButton() const { return *m_close; }
    // The list anew from the settings of the shared object.
    void Fill();
    // The file prompt; a chosen package is added and the list filled anew.
    void AddPackage();

private:
    QTreeWidget* m_list;
    TQzButton* m_add;
    TQzButton* m_close;
    QString m_folder; // where the prompt opens
};
