#pragma once
// The messenger's options, kept in "Messenger.ini" of the manager's settings folder, in one
// section whose name is empty (the header "[]"):
//
//   key                 property          after construction    stored as
//   NotificationMode    NotificationMode  nmAgressive           its ordinal (0, 1, 2)
//   FlashInStatusBar    FlashInStatusBar  false                 0 or 1
//   IncomingBgColor     IncomingBgColor   $DEFEE6 (light green) an integer (a Windows colour:
//   OutgoingBgColor     OutgoingBgColor   $F4F4FF (light pink)  blue high, red low)
//
// A key that is missing keeps the value the object has. The fonts of the message rendering
// (IncomingFont, OutgoingFont, LinkFont: the system's default font, the link font blue and
// underlined) live in memory only and are never written.
//
// Notification modes: nmAgressive opens or brings forward the chat of a peer whose cache gets a
// new message; nmNormal and nmPassive open nothing. FlashInStatusBar makes the console's
// current-user status item blink while unread messages exist.

#include "messenger/MessengerIntf.h"

#include <corelib/QzAppSettings.h>

#include <QColor>
#include <QFont>

// A Windows colour value: blue in the high byte, red in the low byte.
using TColor = qint32;
inline constexpr TColor DefaultIncomingBgColor = 0xDEFEE6;
inline constexpr TColor DefaultOutgoingBgColor = 0xF4F4FF;
// The colour of a Windows colour value.
QColor ColorOfTColor(TColor color);

inline const QString MessengerSettingsFileName = QStringLiteral("Messenger.ini");

class TMessengerSettings : public TCustomQzAppSettings, public virtual IMessengerSettings {
    VORNA_PERSISTENT(TMessengerSettings)

    // Ini storage, section "", no file until one is named.
    explicit TMessengerSettings(const QString& fileName = QString());

    TMsgNotificationMode GetNotificationMode() const override { return m_notificationMode; }
    void SetNotificationMode(TMsgNotificationMode value) override { m_notificationMode = value; }
    bool GetFlashInStatusBar() const override { return m_flashInStatusBar; }
    void SetFlashInStatusBar(bool value) override { m_flashInStatusBar = value; }
    void Load() override { TCustomQzAppSettings::Load(); }
    // Makes the settings folder (owner-only) first: the page may be applied before any message.
    void Save() override;

    TColor IncomingBgColor() const noexcept { return m_incomingBgColor; }
    void SetIncomingBgColor(TColor value) { m_incomingBgColor = value; }
    TColor OutgoingBgColor() const noexcept { return m_outgoingBgColor; }
    void SetOutgoingBgColor(TColor value) { m_outgoingBgColor = value; }

    // Each setter copies the given font.
    const QFont& IncomingFont() const noexcept { return m_incomingFont; }
    void SetIncomingFont(const QFont& font) { m_incomingFont = font; }
    const QFont& OutgoingFont() const noexcept { return m_outgoingFont; }
    void SetOutgoingFont(const QFont& font) { m_outgoingFont = font; }
    const QFont& LinkFont() const noexcept { return m_linkFont; }
    void SetLinkFont(const QFont& font) { m_linkFont = font; }
    // The link font's colour ($FF0000, blue).
    const QColor& LinkColor() const noexcept { return m_linkColor; }

private:
    TMsgNotificationMode m_notificationMode = nmAgressive;
    bool m_flashInStatusBar = false;
    TColor m_incomingBgColor = DefaultIncomingBgColor;
    TColor m_outgoingBgColor = DefaultOutgoingBgColor;
    QFont m_incomingFont;
    QFont m_outgoingFont;
    QFont m_linkFont;
    QColor m_linkColor;
};

// The settings of the process: made on first use over the manager's settings folder +
// "Messenger.ini" and loaded at once; freed by FinalizeMessengerClasses.
TMessengerSettings& MessengerSettings();
// Lets the settings object go (when made).
void FreeMessengerSettings();
