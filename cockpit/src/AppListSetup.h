#pragma once
// The console's own settings pages, one provider registered by the main window:
//
//   page                 caption        edits
//   PgClientCommon       "Общие"        the start page switch (catalog-pane option 6), the server
//                                       description connected to at start (AutoConnect of the
//                                       console ini; "(нет)" removes the key), the theme (the scheme
//                                       file, ".qzf" files of the schemes folder) and the home page
//                                       (string options 2 and 3: its catalog root and node)
//   pgContentsWnd        "Содержание"   the pane's place (applied when the dialog closes) and the
//                                       switches 2, 1, 3, 7, 8, 5, 4
//   pgCustomizeKeyboard  "Клавиатура"   the main window's shortcuts, in the shortcut editor
//
// Every control reports a change to the console (which enables "Применить"), except while the
// pages are being filled. Applying writes the console ini, the catalog-pane options, the
// shortcuts and the theme (applied at once to every open form); a new place is announced once.

#include <modkit/QzSetupItems.h>

#include <catalog/QzContents.h>
#include <clientkit/fmActionShortcuts.h>
#include <coreui/ActnList.h>

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;
class TCustomQzContentNode;
class TAppListSetupItem;
class TQzPageHolder;
class TQzSetupPage;

inline const QString NoneItemText = QStringLiteral("(нет)");
inline const QString PlaceTypeChangedText =
    QStringLiteral("Размещение окна содержания будет обновлено после завершения настроек.");
inline const QString ChooseModuleCaption = QStringLiteral("Выберите модуль");
inline const QString SchemeFileExt = QStringLiteral(".qzf");
// The hidden folder of the nodes a role's documents depend on: never offered as a home page.
inline const TGUID RequiredNodesFolderID = TGUID::Parse("{061BAD35-A9DE-4A1D-8C55-914C1D6C848D}");
// The catalog pane's command that shows all its tool bars.
constexpr int ShowToolbarContentsAction = 1;

// The captions of the catalog pane's four placement commands, in TContentsFormPlaceType order.
using TPlaceCaptions = std::function<QStringList()>;

class TfrmAppListSetup : public QWidget {
    Q_OBJECT
public:
    TfrmAppListSetup(TAppListSetupItem& item, QWidget* mainForm, TActionList* actions,
                     const QStringList& placeCaptions);
    ~TfrmAppListSetup() override;

    // Fills the controls from the settings; the shortcut editor follows once the event loop runs.
    void Fill();
    void Apply();
    // A place chosen other than the current one becomes the pane's place.
    void Finalize();

    // The home page: a document of the catalog of all pages, nullptr for none ("(нет)").
    void SetHomeNode(TCustomQzContentNode* node);
    TCustomQzContentNode* HomeNode() const { return m_homeNode; }
    // The selection dialog "Выберите модуль" over the catalog of all pages.
    void ChooseHomeNode();
    TCustomQzContents* AllPages() const { return m_allPages.get(); }

    TQzPageHolder* PageHolder() const { return m_pageHolder; }
    TQzSetupPage* PgClientCommon = nullptr;
    TQzSetupPage* pgContentsWnd = nullptr;
    TQzSetupPage* pgCustomizeKeyboard = nullptr;
    QCheckBox* chbAutoOpenStartPage = nullptr;
    QComboBox* cmbAutoConnects = nullptr;
    QComboBox* edTheme = nullptr;
    QLineEdit* edHomePage = nullptr;
    QToolButton* btnChooseHomePage = nullptr;
    QToolButton* btnClearHomePage = nullptr;
    QListWidget* lsbPlaceType = nullptr;
    QCheckBox* chbShowOnEmptyDesktop = nullptr;
    QCheckBox* chbAutoClose = nullptr;
    QCheckBox* chbShowGroupsBar = nullptr;
    QCheckBox* chbHotTrack = nullptr;
    QCheckBox* chbRunOnClick = nullptr;
    QCheckBox* chbAutoExpand = nullptr;
    QCheckBox* chbShowDocumentHint = nullptr;
    QPushButton* btnShowToolBar = nullptr;
    // On the keyboard page once the page is shown; nullptr before.
    TfrmActionShortcuts* ShortcutsEditor() const { return m_shortcuts; }

private:
    void BuildCommonPage();
    void BuildContentsPage(const QStringList& placeCaptions);
    void CreateShortcutsEditor();
    void DoSettingsChanged();
    void ApplyTheme();
    // The node of `nodeID` under the catalog root `contentsID` of the catalog of all pages.
    TCustomQzContentNode* FindHomeNode(const QString& contentsID, const QString& nodeID) const;

    TAppListSetupItem& m_item;
    QPointer<QWidget> m_mainForm;
    QPointer<TActionList> m_actions;
    TQzPageHolder* m_pageHolder;
    std::unique_ptr<TCustomQzContents> m_allPages;
    TCustomQzContentNode* m_homeNode = nullptr;
    QString m_themeFile;
    QPointer<TfrmActionShortcuts> m_shortcuts;
    bool m_filling = false;
    bool m_placeWarned = false;
};

class TAppListSetupItem : public TConsoleSetupItem {
public:
    // `mainForm` and `actions` are the main window and its actions, whose shortcuts the keyboard
    // page edits.
    TAppListSetupItem(QObject* owner, QWidget* mainForm, TActionList* actions, TPlaceCaptions placeCaptions);

    // The pages' form while the provider is initialised, else nullptr.
    TfrmAppListSetup* Form() const { return m_form; }
    // The pages' form, made on first use (the provider frees it when finalised).
    QWidget* GetSetupItemHolder() override;

    bool GetPageImage(int index, QImage& bitmap) override;
    bool GetPageLargeImage(int index, QImage& bitmap) override;

protected:
    void DoInitialize() override;
    void DoApply() override;
    void DoFinalize() override;

private:
    QPointer<QWidget> m_mainForm;
    QPointer<TActionList> m_actions;
    TPlaceCaptions m_placeCaptions;
    QPointer<TfrmAppListSetup> m_form;
};
