/*
 * Keeps the options of the contents form and publishes them as named properties, so that they can
 * be read and written through the class description. Booleans and strings sit in two indexed
 * containers, while the place type and the groups bar width have fields of their own. Setting a
 * boolean, the place type or the width stores the value and then passes an id and the value to the
 * contents interface; strings are stored without notice. One shared instance, tied to a section of
 * the user ini file, is made on first request.
 */
#include "catalogui/ContentsFormSettings.h"

#include <corelib/ConsoleSettings.h>
#include <corelib/ContentsIntf.h>
#include <corelib/PropertyTable.h>

namespace {

// Boolean options are announced under their own index, so these two ids must stay clear of the cbo
// values or a listener could not tell the settings apart.
constexpr int PlaceTypeSettingID = 9;
constexpr int GroupsBarWidthSettingID = 10;

const TTypeInfo& PlaceTypeInfo() {
    static const TTypeInfo info = EnumTypeInfo(QStringLiteral("TContentsFormPlaceType"),
                                               {QStringLiteral("ptStayOnTop"), QStringLiteral("ptMDIStyle"),
                                                QStringLiteral("ptLeftSide"), QStringLiteral("ptRightSide")});
    return info;
}

template <int Index> bool Boolean(const TContentsFormSettings& s) {
    return s.GetBooleanOption(Index);
}
// Returns a lambda, hence the call parentheses in StaticClass, where the getter is passed by
// address. Going through SetBooleanOption makes a change by property name notify as well.
template <int Index> auto SetBoolean() {
    return [](TContentsFormSettings& s, bool value) { s.SetBooleanOption(Index, value); };
}
template <int Index> QString Text(const TContentsFormSettings& s) {
    return s.GetStringOption(Index);
}
template <int Index> auto SetText() {
    return [](TContentsFormSettings& s, const QString& value) { s.SetStringOption(Index, value); };
}

} // namespace

const TClassInfo& TContentsFormSettings::StaticClass() {
    using T = TContentsFormSettings;
    const TTypeInfo& boolean = TypeInfoOf<bool>();
    const TTypeInfo& text = TypeInfoOf<QString>();
    static const TClassInfo info =
        TClassBuilder<T>("TContentsFormSettings", &TCustomQzAppSettings::StaticClass())
            .Creatable()
            .Property("AutoClose", boolean, &Boolean<cboAutoClose>, SetBoolean<cboAutoClose>())
            .Default(false)
            .Property("ShowOnEmptyDesktop", boolean, &Boolean<cboShowOnEmptyDesktop>,
                      SetBoolean<cboShowOnEmptyDesktop>())
            .Default(true)
            .Property("ShowGroupsBar", boolean, &Boolean<cboShowGroupsBar>, SetBoolean<cboShowGroupsBar>())
            .Default(false)
            .Property("ShowDocumentHint", boolean, &Boolean<cboShowDocumentHint>,
                      SetBoolean<cboShowDocumentHint>())
            .Default(false)
            .Property("AutoExpand", boolean, &Boolean<cboAutoExpand>, SetBoolean<cboAutoExpand>())
            .Default(false)
            .Property("AutoOpenStartPage", boolean, &Boolean<cboAutoOpenStartPage>,
                      SetBoolean<cboAutoOpenStartPage>())
            .Default(false)
            .Property("HotTrack", boolean, &Boolean<cboHotTrack>, SetBoolean<cboHotTrack>())
            .Default(false)
            .Property("RunOnClick", boolean, &Boolean<cboRunOnClick>, SetBoolean<cboRunOnClick>())
            .Default(false)
            .Property("PlaceType", PlaceTypeInfo(), &T::GetPlaceType, &T::SetPlaceType)
            .Default(int(ptMDIStyle))
            .Property("GroupsBarWidth", TypeInfoOf<int>(), &T::GetGroupsBarWidth, &T::SetGroupsBarWidth)
            .Default(0)
            .Property("LastSelectedPage", text, &Text<csoLastSelectedPage>, SetText<csoLastSelectedPage>())
            .Property("LastSelectedItem", text, &Text<csoLastSelectedItem>, SetText<csoLastSelectedItem>())
            .Property("StartPage", text, &Text<csoStartPage>, SetText<csoStartPage>())
            .Property("StartItem", text, &Text<csoStartItem>, SetText<csoStartItem>())
            .Build();
    return info;
}

TContentsFormSettings::TContentsFormSettings(TComponent* owner) : TCustomQzAppSettings(owner) {
    // Must agree with the default of true declared for ShowOnEmptyDesktop in StaticClass. The
    // setter also notifies, so a contents interface that already exists hears of this during
    // construction.
    SetBooleanOption(cboShowOnEmptyDesktop, true);
}

bool TContentsFormSettings::GetBooleanOption(int index) const {
    // An index out of range reads as false. The sign is tested before the cast, which would turn
    // -1 into a huge position.
    return index >= 0 && index < int(m_booleans.size()) && m_booleans[size_t(index)];
}

void TContentsFormSettings::SetBooleanOption(int index, bool value) {
    // Leaving here skips the notification too, so no listener is told of a value that was not
    // stored.
    if (index < 0 || index >= int(m_booleans.size())) return;
    m_booleans[size_t(index)] = value;
    NotifySettingChanged(index, Variant(value));
}

QString TContentsFormSettings::GetStringOption(int index) const {
    return index >= 0 && index < int(m_strings.size()) ? m_strings[size_t(index)] : QString();
}

void TContentsFormSettings::SetStringOption(int index, const QString& value) {
    if (index >= 0 && index < int(m_strings.size())) m_strings[size_t(index)] = value;
}

void TContentsFormSettings::SetPlaceType(TContentsFormPlaceType value) {
    // Stored before the notification, so a listener that reads the property back gets the new
    // value. Setting the same value again notifies again.
    m_placeType = value;
    NotifySettingChanged(PlaceTypeSettingID, Variant(int(value)));
}

void TContentsFormSettings::SetGroupsBarWidth(int value) {
    m_groupsBarWidth = value;
    NotifySettingChanged(GroupsBarWidthSettingID, Variant(value));
}

void TContentsFormSettings::NotifySettingChanged(int id, const Variant& value) {
    if (const auto contents = ContentsInterface) contents->NotifySettingsChanged(id, value);
}

TContentsFormSettings& ContentsFormSettings() {
    // The lambda runs once, and the file name and section are set before any caller gets the
    // reference. The object is never deleted, so it stays usable while other statics are destroyed
    // at exit.
    static TContentsFormSettings* settings = [] {
        auto* made = new TContentsFormSettings;
        made->SetFileName(DeskClientSettings().GetCommonFullPath(int(TDeskValue::UserIniFile)));
        made->SetIniSection(QStringLiteral("ContentsSettings"));
        return made;
    }();
    return *settings;
}
