#pragma once
// TfmSetupWizard, the one window of the setup wizard: six headed pages in a page holder and the
// buttons "<< Назад", "Далее >>", "Выход" below them.
//
//   welcome -> installation root -> analysis -> application list -> installation -> finish
//
// "Далее >>" and "<< Назад" step to the nearest enabled page (the welcome page is disabled once
// the install root and the registry base key exist); the analysis page moves on by itself when
// its worker (AnalysisThread.h) has ended, the installation page when the last row is done; from
// the list "<< Назад" leads to the installation root page. Every entry into the analysis page
// starts from an empty package set, and keeps its folder in the user's settings: the next start
// offers it again (while it exists; else the installation root).
//
// Closing mid-analysis, once the user agrees, cancels the worker and joins it before anything it
// uses is freed; closing mid-installation stops after the current package, whose files the
// catalog puts back. Questions go through the message boxes (QzDialogs.h), so tests answer them.

#include "AnalysisThread.h"
#include "AppSetup.h"

#include <corelib/QzTree.h>
#include <coreui/QzPgHolder.h>

#include <QPointer>
#include <QSet>
#include <QWidget>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QStackedLayout;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TCustomImageList;
class TQzButtonItem;
class TQzButtonsPanel;

inline const QString SetupWizardTitle = QStringLiteral("Установка и обновление приложений");
inline const QString SNoPackages =
    QStringLiteral("Дистрибутивы приложений VORNA не обнаружены в указанном каталоге");
// The "Наименование" of a file that could not be read.
inline const QString SDamagedPackage = QStringLiteral("Поврежденный дистрибутив");
inline const QString SInstalledGroup = QStringLiteral("Установленные компоненты");
inline const QString SRemovedGroup = QStringLiteral("Удаленные компоненты");
// The popup's first item: an application new here is installed, the site's own updated.
inline const QString SInstallAction = QStringLiteral("Установить");
inline const QString SUpdateAction = QStringLiteral("Обновить");
// The installation page as it works, and the finish page's subtitle after it.
inline const QString SInstallTitle = QStringLiteral("Установка");
inline const QString SRemoveTitle = QStringLiteral("Удаление");
inline const QString SInstallingText = QStringLiteral("Выполняется установка. Пожалуйста, ждите...");
inline const QString SRemovingText = QStringLiteral("Выполняется удаление. Пожалуйста, ждите...");
inline const QString SInstalledText =
    QStringLiteral("Установка завершена. Нажмите кнопку Готово для завершения работы Мастера");
inline const QString SRemovedText =
    QStringLiteral("Удаление завершено. Нажмите кнопку Готово для завершения работы Мастера");
inline const QString SInstalledAndRemovedText =
    QStringLiteral("Установка и удаление завершены. Нажмите кнопку Готово для завершения работы Мастера");
inline const QString SNothingDoneText =
    QStringLiteral("Приложения не установлены. Нажмите кнопку Готово для завершения работы Мастера");

class TfmSetupWizard : public QWidget, public IPageHolderRouter {
    Q_OBJECT
public:
    explicit TfmSetupWizard(QWidget* parent = nullptr);
    ~TfmSetupWizard() override;

    // The pages, in order.
    TQzPageHolder* PageHolder() const { return m_pages; }
    TQzHeadedPage* pgWelcome = nullptr;
    TQzHeadedPage* pgRoot = nullptr;
    TQzHeadedPage* pgAnalysis = nullptr;
    TQzHeadedPage* pgList = nullptr;
    TQzHeadedPage* pgInstall = nullptr;
    TQzHeadedPage* pgFinish = nullptr;

    QLineEdit* edFolder = nullptr;
    QToolButton* btnBrowse = nullptr;
    QCheckBox* chbSaveOldFiles = nullptr;
    QProgressBar* pbAnalysis = nullptr;
    QTreeWidget* lvPackages = nullptr;
    QLabel* lbNoPackages = nullptr;
    QLabel* lbPackage = nullptr;
    QLabel* imPackage = nullptr;
    QProgressBar* pbInstall = nullptr;
    QTreeWidget* tvFinish = nullptr;
    QMenu* pmActions = nullptr;

    TQzButtonItem* BackButton() const;
    TQzButtonItem* NextButton() const;
    TQzButtonItem* ExitButton() const;
    TQzButtonsPanel* Buttons() const { return m_buttons; }

    // "<< Назад" and "Далее >>".
    void GoBack();
    void GoNext();
    // The package folder, always ending with "/".
    const QString& PackageFolder() const { return m_folder; }
    bool Analysing() const { return m_analysis != nullptr; }
    // The worker while it runs (tests hold it mid-analysis through BeforeFile); set the hook in
    // AnalysisStarting.
    std::function<void(TAnalysisThread& worker)> AnalysisStarting;
    // The list's rows, in row order: the package and its line. A file that could not be read has
    // a row without a package, which says why and offers no action.
    int RowCount() const { return int(m_rows.size()); }
    TAppSetup* RowPackage(int row) const { return m_rows.at(size_t(row))->Package.get(); }
    const QString& RowProblem(int row) const { return m_rows.at(size_t(row))->Problem; }
    // Ends the program's run as a termination request does: no question, the worker cancelled
    // and joined, an installation stopped after its current package.
    void CloseWithoutQuestions();
    // The popup of row `row`'s check button, made ready as it opens: the row's action checked,
    // "Удалить" enabled only for an installed package.
    void PrepareActionMenu(int row);
    // What choosing a popup item does: the row's action, its look, "Далее >>".
    void ChooseAction(int row, TAppSetupAction action);
    // The finish tree (groups, then the packages' installed files).
    const TQzTextTree& FinishTree() const { return *m_finishTree; }

    // IPageHolderRouter
    void PageAdded(TCustomQzPage*) override {}
    void PageActivating(TCustomQzPage* currentPage, TCustomQzPage* newPage, bool& allow) override;
    void PageActivated(TCustomQzPage* page) override;
    void PageDeleted(TCustomQzPage*) override {}
    void PageUpdated(TCustomQzPage*) override {}
    void PageMoved(TCustomQzPage*, int) override {}
    void Initialize() override {}
    void Finalize() override {}

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildPages();
    void BuildButtons();
    void BuildImages();
    TQzHeadedPage* AddPage(const char* name, const QString& title, const QString& subtitle);
    void GoTo(TCustomQzPage* page);
    void ButtonClicked(int index);
    void FolderEdited(const QString& text);
    void BrowseFolder();
    // The folder the wizard offers first: the one analysed last (kept in the user's settings)
    // while it exists, else the installation root; RememberFolder keeps the package folder.
    static QString StartFolder();
    void RememberFolder();

    // The analysis (a worker over the folder's lists) and its end.
    void StartAnalysis();
    void AnalysisFileDone(int count, int line, bool kept, const QByteArray& largeIcon,
                          const QByteArray& smallIcon);
    void AnalysisFinished();
    // Cancels and joins the worker, then frees every package and their pictures.
    void StopAnalysis();
    void ClearPackages();

    void FillList();
    // The columns as wide as their texts, "Примечание" narrowed where "Заметки" would leave the
    // list's width.
    void FitColumns();
    void ShowRow(int row);
    void UpdateNextEnabled();
    bool AnyAction() const;
    void ShowActionMenu(int row);

    void RunInstallation();
    void InstallPackage(TAppSetup& package);
    void RemovePackage(TAppSetup& package);
    // Before a package is installed: not while a console edits the site's catalog, nor over
    // files of the site newer than the package's copies unless the user agrees; false (the
    // package left as it is) after saying why.
    bool MayInstall(TAppSetup& package);
    void CompleteFinishTree();
    void ShowFinishTree();
    TQzTextNode* Group(const QString& text);
    int FolderImage(const TCustomQzNode& node) const;

    TQzPageHolder* m_pages = nullptr;
    TQzButtonsPanel* m_buttons = nullptr;
    QStackedLayout* m_listStack = nullptr;
    TCustomImageList* m_headerImages = nullptr;
    TCustomImageList* m_smallImages = nullptr;
    TCustomImageList* m_largeImages = nullptr;

    QString m_folder;
    TPackageLines m_updates;
    TPackageLines m_applications;
    std::vector<int> m_imageIndexes; // per line over both lists, set by FileDone
    std::vector<TPackageLine*> m_rows;
    // Registrations the catalog could not do, per package: shown under its files.
    std::vector<std::pair<TAppSetup*, QStringList>> m_skippedRegistrations;
    std::unique_ptr<TQzTextTree> m_finishTree;
    // The worker is declared last: it is cancelled and joined before the lines go.
    std::unique_ptr<TAnalysisThread> m_analysis;
    int m_analysisCount = 0;
    int m_analysisGeneration = 0;
    int m_popupRow = -1;
    bool m_refusedFromList = false;
    bool m_installing = false;
    bool m_closing = false;
    bool m_askOnClose = true;
    bool m_waitCursor = false;
    TAppSetup* m_current = nullptr; // the package being installed
    QSet<const TAppSetup*> m_refused; // packages of the installation run left uninstalled
    int m_removed = 0;                // packages the installation run removed
};
