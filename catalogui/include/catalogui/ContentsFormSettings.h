#pragma once
// The settings of the console's catalog pane, kept in the section "ContentsSettings" of the
// user's layout file. A change of a switch, of the place or of the width of the groups bar is
// announced to the contents service's listeners (through ContentsInterface, when there is one)
// with its setting ID:
//
//   property            default       setting ID
//   AutoClose           false         1
//   ShowOnEmptyDesktop  true          2
//   ShowGroupsBar       false         3
//   ShowDocumentHint    false         4
//   AutoExpand          false         5
//   AutoOpenStartPage   false         6
//   HotTrack            false         7
//   RunOnClick          false         8
//   PlaceType           ptMDIStyle    9  (the ordinal)
//   GroupsBarWidth      0             10
//
// The texts LastSelectedPage (0), LastSelectedItem (1), StartPage (2) and StartItem (3) change
// without a word. Switch 0 exists but is not published.

#include <corelib/QzAppSettings.h>

#include <variant/Variant.h>

#include <QString>
#include <array>

enum TContentsFormPlaceType { ptStayOnTop, ptMDIStyle, ptLeftSide, ptRightSide };

// The switches by index.
enum TContentsBooleanOption {
    cboReserved,
    cboAutoClose,
    cboShowOnEmptyDesktop,
    cboShowGroupsBar,
    cboShowDocumentHint,
    cboAutoExpand,
    cboAutoOpenStartPage,
    cboHotTrack,
    cboRunOnClick
};
// The texts by index.
enum TContentsStringOption { csoLastSelectedPage, csoLastSelectedItem, csoStartPage, csoStartItem };

class TContentsFormSettings : public TCustomQzAppSettings {
    VORNA_PERSISTENT(TContentsFormSettings)

    // The place ptMDIStyle, ShowOnEmptyDesktop on (announced as setting 2).
    explicit TContentsFormSettings(TComponent* owner = nullptr);

    bool GetBooleanOption(int index) const;
    // Stores the switch and announces setting `index` with the value.
    void SetBooleanOption(int index, bool value);
    QString GetStringOption(int index) const;
    void SetStringOption(int index, const QString& value);
    TContentsFormPlaceType GetPlaceType() const noexcept { return m_placeType; }
    void SetPlaceType(TContentsFormPlaceType value);
    int GetGroupsBarWidth() const noexcept { return m_groupsBarWidth; }
    void SetGroupsBarWidth(int value);

    // Passes the change to the contents service's listeners; nothing without the service.
    void NotifySettingChanged(int id, const Variant& value);

private:
    std::array<bool, cboRunOnClick + 1> m_booleans{};
    std::array<QString, csoStartItem + 1> m_strings;
    TContentsFormPlaceType m_placeType = ptMDIStyle;
    int m_groupsBarWidth = 0;
};

// The settings of the process, made on first use over the user's layout file (common path 2).
TContentsFormSettings& ContentsFormSettings();
