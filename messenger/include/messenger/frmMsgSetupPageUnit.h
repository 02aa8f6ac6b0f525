#pragma once
// The page "Сообщения" of the console's settings dialog: how a new message is announced.
//
//   control       caption                                               shown
//   rbAgressive   "Вывести окно на передний план и получить фокус"     first row
//   rbNormal      "Открыть окно, не получать фокус"                     never (its mode is kept)
//   rbPassive     "Не открывать окно"                                   second row
//   chkFlashing   "мигать в статусной строке"                           under rbPassive, enabled
//                                                                       only without rbAgressive
//
// Initialising reads "Messenger.ini" again and checks the button of the stored mode (none that
// is visible for nmNormal); the box is checked for a mode other than nmAgressive with
// FlashInStatusBar on. Applying stores the checked mode (nmPassive when neither of the other
// two is checked) and FlashInStatusBar as "the mode is not nmAgressive and the box is checked",
// and writes the file. A click on any of the four tells the dialog that the page changed.
//
// RegisterMsgSetupPage makes the one provider of the page and registers it with the console's
// settings dialog; UnRegisterMsgSetupPage takes it out and frees it.

#include "messenger/MessengerIntf.h"

#include <modkit/QzSetupItems.h>

#include <QPointer>
#include <QWidget>

class QCheckBox;
class QGroupBox;
class QRadioButton;
class TCustomImageList;
class TQzPageHolder;
class TQzSetupPage;
class TSetupPageItem;

class TfrmMsgSetupPage : public QWidget {
    Q_OBJECT
public:
    explicit TfrmMsgSetupPage(TSetupPageItem* item = nullptr);
    ~TfrmMsgSetupPage() override;

    TQzPageHolder* PageHolder = nullptr;
    TQzSetupPage* PgSetupItem = nullptr;
    QGroupBox* grpReceive = nullptr;
    QRadioButton* rbAgressive = nullptr;
    QRadioButton* rbNormal = nullptr;
    QRadioButton* rbPassive = nullptr;
    QCheckBox* chkFlashing = nullptr;
    TCustomImageList* imlLarge = nullptr; // 48x48: the header picture
    TCustomImageList* imlSmall = nullptr; // 16x16: "Qz_ICQ_GROUP"

    // chkFlashing is enabled exactly when rbAgressive is not checked.
    void UpdateControls();

private:
    void rbCmnClick();

    QPointer<TSetupPageItem> m_item;
};

class TSetupPageItem : public TConsoleSetupItem {
public:
    explicit TSetupPageItem(QObject* owner = nullptr);

    // The page's form, made on first use (freed when the provider is finalised).
    QWidget* GetSetupItemHolder() override;
    bool GetPageImage(int index, QImage& bitmap) override;
    TfrmMsgSetupPage* Form() const { return m_form; }

protected:
    void DoInitialize() override;
    void DoApply() override;

private:
    QPointer<TfrmMsgSetupPage> m_form;
    IMessengerSettings* m_settings = nullptr; // taken at initialisation
};

void RegisterMsgSetupPage();
void UnRegisterMsgSetupPage();
// The registered provider, nullptr when none.
TSetupPageItem* MsgSetupPageItem();
