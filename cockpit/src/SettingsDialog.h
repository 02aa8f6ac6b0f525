#pragma once
// The console's settings dialog "Параметры Консоли": the pages of every registered provider of
// settings pages (ConsoleSetupItems) in one page holder, with a navigation tree beside it. The
// providers are initialised before the pages are asked for and finalised afterwards in every
// case; "Применить" (and OK) applies every provider at once, and is enabled only after a
// provider reported a change (the console services pass the report on while the dialog is open).

#include <corelib/ConsoleIntf.h>

#include <QDialog>
#include <memory>

class QPushButton;
class QTreeWidget;
class TCustomImageList;
class TQzControlRouter;
class TQzPageHolder;

inline const QString SettingsDialogCaption = QStringLiteral("Параметры Консоли");
// The header band of every page: the platform's $FF8080 (light blue) and white.
inline const QColor SettingsHeaderColor(0x80, 0x80, 0xFF);
constexpr int LargeSetupImageSize = 32;
constexpr int SmallSetupImageSize = 16;

class TfrmSettings : public QDialog, public TObject {
    Q_OBJECT
public:
    explicit TfrmSettings(QWidget* parent = nullptr);
    ~TfrmSettings() override;

    // Initialises every provider, builds their pages (page `pageIndex` of `item` shown first;
    // the first page for nullptr), shows the dialog modally and applies on OK; every provider is
    // finalised afterwards, also on failure. True when closed with OK.
    bool Execute(const std::shared_ptr<IConsoleSetupItem>& item, int pageIndex);
    // A provider changed a value: "Применить" is enabled.
    void EnableApply();
    // Only while "Применить" is enabled: every provider applies, "Применить" is disabled and the
    // console services hear of it with the dialog as sender. A provider's error stops the apply
    // and reaches the caller, the dialog staying open.
    void ApplySettings();
    // OK: applies, and closes unless the apply failed (the error is shown).
    void accept() override;

    TQzPageHolder* QzPageHolder() const { return m_pages; }
    QTreeWidget* trvRouter() const { return m_router; }
    QPushButton* btnOk() const { return m_ok; }
    QPushButton* btnApply() const { return m_apply; }
    TCustomImageList* imlSmall() const { return m_small; }
    TCustomImageList* imlLarge() const { return m_large; }

private:
    // ApplySettings from a button: an error is shown and the dialog stays open (false).
    bool ApplyAndReport();
    // The pages of one provider; the page asked for becomes the one shown first.
    void AddProviderPages(IConsoleSetupItem& item, bool asked, int askedPage);
    int AddPicture(IConsoleSetupItem& item, int index, bool large);
    void ShowTreeImages();

    TQzPageHolder* m_pages;
    QTreeWidget* m_router;
    TQzControlRouter* m_controlRouter;
    TCustomImageList* m_small;
    TCustomImageList* m_large;
    QPushButton* m_ok;
    QPushButton* m_apply;
    std::vector<int> m_smallImageOfPage; // by page holder index
    int m_firstPage = 0;
};
