#pragma once
// The row of buttons that ends nearly every dialog: a collection of button descriptions
// (TQzButtonItems) and a panel that makes one push button per description, lays them out packed
// to the right (some to the left) and reports which one was pressed.

#include "coreui/QzButton.h"
#include "coreui/QzPanel.h"

#include <variant/TObject.h>

#include <QPointer>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <set>
#include <vector>

class QMenu;
class TQzButtonItems;
class TCustomQzButtonsPanel;

enum TQzButtonKind { bkNormal, bkDropDown };

enum TQzButtonType {
    btNone,
    btYes,
    btNo,
    btOk,
    btCancel,
    btApply,
    btAbort,
    btRetry,
    btIgnore,
    btClose,
    btContinue,
    btHelp
};
using TQzButtonTypes = std::set<TQzButtonType>;

// A collection holds at most this many buttons.
inline constexpr int QzMaxButtons = 20;

// Captions and modal results of the standard buttons, indexed by TQzButtonType.
extern const std::array<QString, 12> cQzBtnCaptions;
extern const std::array<int, 12> cQzBtnModalResults;

// (Sender, the index of the pressed item in Buttons).
using TQzButtonItemClickEvent = std::function<void(QObject* sender, int absoluteIndex)>;

class TQzButtonItem : public TObject {
public:
    QString Caption() const { return m_caption; }
    void SetCaption(const QString& value);
    // Enter presses it; at most one item of a collection.
    bool Default() const { return m_default; }
    void SetDefault(bool value);
    // Esc presses it; at most one item of a collection.
    bool Cancel() const { return m_cancel; }
    void SetCancel(bool value);
    // Pressing it opens the form's help; at most one item of a collection.
    bool HelpButton() const { return m_helpButton; }
    void SetHelpButton(bool value);
    QMenu* DropDownMenu() const { return m_dropDownMenu; }
    void SetDropDownMenu(QMenu* menu);
    TQzButtonKind Kind() const { return m_kind; }
    void SetKind(TQzButtonKind value);
    // Packed to the left (to the bottom in a vertical panel) instead of the right (top).
    bool LeftAlignment() const { return m_leftAlignment; }
    void SetLeftAlignment(bool value);
    bool Visible() const { return m_visible; }
    void SetVisible(bool value);
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool value);
    int ModalResult() const { return m_modalResult; }
    void SetModalResult(int value);
    int Tag() const { return m_tag; }
    void SetTag(int value);
    // The width the button gets: the stored one, or with AutoWidth and no stored width the
    // caption's width plus 16 (at least the panel's ButtonWidth); 0 means the panel's ButtonWidth.
    int Width() const;
    int StoredWidth() const { return m_width; }
    void SetWidth(int value);

    // The button that shows the item; nullptr unless the collection belongs to a buttons panel.
    TCustomQzButton* Control() const;
    TQzButtonItems* Collection() const { return m_collection; }
    int Index() const;

    virtual void RestoreDefaults();
    // Everything but HelpButton, inside one update of the collection.
    void Assign(const TQzButtonItem& source);

private:
    friend class TQzButtonItems;
    explicit TQzButtonItem(TQzButtonItems* collection) : m_collection(collection) {}
    void Changed();
    void ClearFlagOnOthers(bool TQzButtonItem::*flag);

    TQzButtonItems* m_collection;
    QString m_caption;
    bool m_default = false;
    bool m_cancel = false;
    bool m_helpButton = false;
    QPointer<QMenu> m_dropDownMenu;
    TQzButtonKind m_kind = bkNormal;
    bool m_leftAlignment = false;
    bool m_visible = true;
    bool m_enabled = true;
    int m_modalResult = 0;
    int m_tag = 0;
    int m_width = 0;
};

class TQzButtonItems : public TObject {
public:
    // The owner is the component the items belong to; a buttons panel shows them.
    explicit TQzButtonItems(QObject* owner = nullptr);
    ~TQzButtonItems() override;
    TQzButtonItems(const TQzButtonItems&) = delete;
    TQzButtonItems& operator=(const TQzButtonItems&) = delete;

    QObject* Owner() const { return m_owner; }
    int Count() const { return int(m_items.size()); }
    TQzButtonItem* Items(int index) const;
    TQzButtonItem* operator[](int index) const { return Items(index); }

    // A new item; raises "Too many buttons ( >= 20)" when the collection is full.
    TQzButtonItem* Add();
    // A standard button: caption and modal result from the tables, Cancel for btNo and
    // btCancel, Default for btYes, btOk and btClose.
    TQzButtonItem* Add(TQzButtonType type);
    void Delete(int index);
    void Clear();
    // The items of these types in order, only the one of type defButton being default (a single
    // item always is).
    void CreateButtons(const std::vector<TQzButtonType>& types, TQzButtonType defButton);

    void BeginUpdate();
    void EndUpdate();

    bool AutoWidth() const { return m_autoWidth; }
    void SetAutoWidth(bool value);

    int VisibleCount() const;
    // The v-th visible item, nullptr when there is none.
    TQzButtonItem* VisibleItems(int visibleIndex) const;
    void SetVisibleItems(int visibleIndex, const TQzButtonItem& item);
    // The index of the v-th visible item, or -1.
    int GetAbsoluteIndex(int visibleIndex) const;
    // The number of visible items before item i when it exists and is visible, else -1.
    int GetVisibleIndex(int index) const;

    void RestoreDefaults();
    // The items of the source and its AutoWidth.
    void Assign(const TQzButtonItems& source);

    // Set by additions, removals and kind changes: the panel must rebuild its buttons.
    bool KindsChanged() const { return m_kindsChanged; }
    void ClearKindsChanged() { m_kindsChanged = false; }

private:
    friend class TQzButtonItem;
    void Changed();
    TCustomQzButtonsPanel* Panel() const;

    QObject* m_owner;
    std::vector<std::unique_ptr<TQzButtonItem>> m_items;
    int m_updateCount = 0;
    bool m_autoWidth = false;
    bool m_kindsChanged = false;
};

class TCustomQzButtonsPanel : public TQzCustomPanel {
    Q_OBJECT
public:
    explicit TCustomQzButtonsPanel(QWidget* parent = nullptr);
    ~TCustomQzButtonsPanel() override;

    TQzButtonItems& Buttons() const { return *m_buttons; }
    // Copies the items into the panel's own collection.
    void SetButtons(const TQzButtonItems& items);
    void CreateButtons(const std::vector<TQzButtonType>& types, TQzButtonType defButton);

    bool AutoWidth() const { return m_buttons->AutoWidth(); }
    void SetAutoWidth(bool value);
    int ButtonWidth() const { return m_buttonWidth; }
    void SetButtonWidth(int value);
    int ButtonHeight() const { return m_buttonHeight; }
    void SetButtonHeight(int value);
    // Space before the first and after the last button; also the panel's BevelMargin.
    int ButtonOffset() const { return m_buttonOffset; }
    void SetButtonOffset(int value);
    // Space between buttons.
    int ButtonSpace() const { return m_buttonSpace; }
    void SetButtonSpace(int value);
    // Distance of the buttons from the top (from the left in a vertical panel); -1 centres them.
    int ButtonTop() const { return m_buttonTop; }
    void SetButtonTop(int value);
    TQzDropDownStyle DropDownStyle() const { return m_dropDownStyle; }
    void SetDropDownStyle(TQzDropDownStyle style);
    void SetBevelSides(const TSides& sides) override;
    // A panel aligned left or right stacks its buttons vertically.
    TAlign Align() const { return m_align; }
    void SetAlign(TAlign align);

    TQzButtonItemClickEvent OnButtonClick;

    // The button of item i (slots 0..19), nullptr when there is none.
    TCustomQzButton* ButtonControl(int index) const;

    // While a form is being built from stored settings the panel neither updates nor arranges
    // its buttons; Loaded does both once.
    void BeginLoading() { m_loading = true; }
    void Loaded();
    bool Loading() const { return m_loading; }
    // At design time hidden items keep their place.
    bool Designing() const { return m_designing; }
    void SetDesigning(bool value);

    virtual void StyleChanged();
    virtual void RecreateButtons();
    // Each button takes its item's width (ButtonWidth for none, and at least ButtonWidth with
    // AutoWidth), never less than its caption needs.
    virtual void UpdateButtons();
    virtual void ArrangeButtons();

    // Room for the buttons in a row (a column when aligned left or right), with ButtonTop above
    // them and as much below, so that a layout never cuts them off.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    virtual void DoOnButtonClick(QObject* sender);
    void resizeEvent(QResizeEvent* event) override;

private:
    void SizesChanged();

    std::unique_ptr<TQzButtonItems> m_buttons;
    std::array<QPointer<TCustomQzButton>, QzMaxButtons> m_controls;
    int m_buttonWidth = 75;
    int m_buttonHeight = 23;
    int m_buttonOffset = 0;
    int m_buttonSpace = 4;
    int m_buttonTop = 8;
    TQzDropDownStyle m_dropDownStyle = dsUp;
    TAlign m_align = alBottom;
    bool m_loading = false;
    bool m_designing = false;
};

class TQzButtonsPanel : public TCustomQzButtonsPanel {
    Q_OBJECT
public:
    using TCustomQzButtonsPanel::TCustomQzButtonsPanel;
};
