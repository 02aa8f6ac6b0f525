#include "messenger/MessengerSettings.h"

#include "messenger/MessengerClasses.h"

#include <corelib/PropertyTable.h>

#include <QFileInfo>

namespace {

const TTypeInfo& NotificationModeInfo() {
    static const TTypeInfo info =
        EnumTypeInfo(QStringLiteral("TMsgNotificationMode"),
                     {QStringLiteral("nmAgressive"), QStringLiteral("nmNormal"), QStringLiteral("nmPassive")});
    return info;
}

TMessengerSettings*& SettingsInstance() {
    static TMessengerSettings* settings = nullptr;
    return settings;
}

} // namespace

QColor ColorOfTColor(TColor color) {
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

const TClassInfo& TMessengerSettings::StaticClass() {
    using T = TMessengerSettings;
    static const TClassInfo info =
        TClassBuilder<T>("TMessengerSettings", &TCustomQzAppSettings::StaticClass())
            .Property("NotificationMode", NotificationModeInfo(), &T::GetNotificationMode, &T::SetNotificationMode)
            .Property("FlashInStatusBar", TypeInfoOf<bool>(), &T::GetFlashInStatusBar, &T::SetFlashInStatusBar)
            .Property("IncomingBgColor", TypeInfoOf<int>(), &T::IncomingBgColor, &T::SetIncomingBgColor)
            .Property("OutgoingBgColor", TypeInfoOf<int>(), &T::OutgoingBgColor, &T::SetOutgoingBgColor)
            .Build();
    return info;
}

TMessengerSettings::TMessengerSettings(const QString& fileName)
    : TCustomQzAppSettings(fileName), m_linkColor(ColorOfTColor(0xFF0000)) {
    SetIniSection(QString());
    m_linkFont.setUnderline(true);
}

void TMessengerSettings::Save() {
    if (!FileName().isEmpty()) ForceMessengerFolder(QFileInfo(FileName()).absolutePath());
    TCustomQzAppSettings::Save();
}

TMessengerSettings& MessengerSettings() {
    TMessengerSettings*& settings = SettingsInstance();
    if (!settings) {
        auto made = std::make_unique<TMessengerSettings>(MessengerManagerInstance().GetSettingsFolder() +
                                                         MessengerSettingsFileName);
        made->Load();
        settings = made.release();
    }
    return *settings;
}

void FreeMessengerSettings() {
    delete std::exchange(SettingsInstance(), nullptr);
}
