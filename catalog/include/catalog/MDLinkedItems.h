#pragma once
// Documents linked to a forms-and-queries node: the procedures run when a record is posted, and
// the documents opened from a form, shown on it or in its task bar. Each item names its target
// node by GUID and finds it in the node's own catalog first, then in any catalog the console has
// loaded.
//
// Items live in collections owned by a document node and are stored by property streaming
// inside the node record (Filer.h), so their published properties are their file format. In
// declaration order, with what is left out of the stream:
//   TCustomLinkedItem     defined "ID": the name, then the 16 raw bytes of the target GUID;
//                         left out when the GUID is null
//   TLinkedProcItem       Mode (always)
//   TCustomMDLinkedItem   AutoRefresh, AutoSave (false), BindMap (strings), Caption,
//                         FormStyle (mfsDefault), ReadOnly (never: it mirrors EditMode),
//                         EditMode (emDefault), AutoClose (false), AvlExpr, AvlMsg
//   TMDCustomEditor       ViewStyle (tvsNormal)
//   TMDLinkedItem         Action (255), ActionStop (only true with an Action other than 255),
//                         PageLayout (lplExternal), Standalone (only true), ShowOnForm and
//                         TopLevelPage (never: they mirror PageLayout), ShowInTasks, Hidden
//                         (only true), GroupName
// Empty strings and values equal to their default are not written.

#include <corelib/Collections.h>
#include <corelib/ConsoleActions.h>
#include <corelib/ConsoleIntf.h>
#include <corelib/StringLists.h>

#include <variant/Guid.h>

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

class TCustomQzContentNode;
class TCustomQzDocumentNode;
class TMDColumnItem;
class TQzParams;

enum TMDInsertMode { imPost, imUnpost };
enum TLinkedItemEditMode { emDefault, emDisabled, emEnabled };
// Also a raw byte of table records: a value no name stands for is kept as read.
enum TMDTableNodeViewStyle : std::uint8_t { tvsNormal, tvsFormOnly, tvsGridOnly };
enum TMDLinkPageLayout { lplExternal, lplFormView, lplBottom, lplTop, lplLeft, lplRight };

const TTypeInfo& MDInsertModeTypeInfo();
const TTypeInfo& LinkedItemEditModeTypeInfo();
const TTypeInfo& MDTableNodeViewStyleTypeInfo();
const TTypeInfo& MDLinkPageLayoutTypeInfo();
const TTypeInfo& RunModuleFormStyleTypeInfo();

// A GUID streamed as a defined property: its name, then the 16 raw bytes of the GUID; left out
// when the GUID is null.
void DefineGUIDProperty(TFiler& filer, const QString& name, TGUID& guid);

class TCustomLinkedItem : public TCollectionItem {
    VORNA_PERSISTENT(TCustomLinkedItem)

    const TGUID& ID() const noexcept { return m_id; }
    void SetID(const TGUID& id) { m_id = id; }

    // The target: with a collection owned by a catalog node, that node's FindNode (own catalog,
    // then the console's); else the console's catalogs. Only a document node answers; nullptr
    // for a null ID or a target that is missing or not a document.
    virtual TCustomQzDocumentNode* GetLinkNode() const;
    // The catalog node that owns the item's collection, nullptr when none.
    TCustomQzContentNode* OwnerNode() const;

    // From a linked item: the ID.
    void Assign(const TPersistent& source) override;
    void DefineProperties(TFiler& filer) override;

protected:
    // The target looked up from `from` (nullptr: only the console's catalogs).
    static TCustomQzDocumentNode* LookUp(const TCustomQzContentNode* from, const TGUID& id);

private:
    TGUID m_id;
};

// A procedure (an insert node) run when a record is posted or unposted.
class TLinkedProcItem : public TCustomLinkedItem {
    VORNA_PERSISTENT(TLinkedProcItem)

    TMDInsertMode Mode() const noexcept { return m_mode; }
    void SetMode(TMDInsertMode mode) { m_mode = mode; }

    // The linked item's copy, then the mode.
    void Assign(const TPersistent& source) override;

private:
    TMDInsertMode m_mode = imPost;
};

class TCustomMDLinkedItem : public TCustomLinkedItem {
    VORNA_PERSISTENT(TCustomMDLinkedItem)

    TCustomMDLinkedItem();
    ~TCustomMDLinkedItem() override;

    bool AutoRefresh() const noexcept { return m_autoRefresh; }
    void SetAutoRefresh(bool value) { m_autoRefresh = value; }
    bool AutoSave() const noexcept { return m_autoSave; }
    void SetAutoSave(bool value) { m_autoSave = value; }
    // Lines "target parameter=source" that bind the target's parameters.
    TStrings* BindMap() const noexcept { return m_bindMap.get(); }
    void SetBindMap(const TStrings& lines) { m_bindMap->Assign(lines); }
    const QString& Caption() const noexcept { return m_caption; }
    void SetCaption(const QString& caption) { m_caption = caption; }
    TQzRunModuleFormStyle FormStyle() const noexcept { return m_formStyle; }
    void SetFormStyle(TQzRunModuleFormStyle style) { m_formStyle = style; }
    // True when EditMode is emDisabled; setting stores the value as the edit mode (false:
    // emDefault, true: emDisabled).
    bool ReadOnly() const noexcept { return m_editMode == emDisabled; }
    void SetReadOnly(bool value) { m_editMode = value ? emDisabled : emDefault; }
    TLinkedItemEditMode EditMode() const noexcept { return m_editMode; }
    void SetEditMode(TLinkedItemEditMode mode) { m_editMode = mode; }
    bool AutoClose() const noexcept { return m_autoClose; }
    void SetAutoClose(bool value) { m_autoClose = value; }
    // When the link is available, and the text shown when it is not.
    const QString& AvlExpr() const noexcept { return m_avlExpr; }
    void SetAvlExpr(const QString& text) { m_avlExpr = text; }
    const QString& AvlMsg() const noexcept { return m_avlMsg; }
    void SetAvlMsg(const QString& text) { m_avlMsg = text; }

    // The linked item's copy, then bind map, caption, AutoRefresh, AutoSave, FormStyle,
    // EditMode, AutoClose, AvlExpr and AvlMsg.
    void Assign(const TPersistent& source) override;

private:
    bool m_autoRefresh = false;
    bool m_autoSave = false;
    std::unique_ptr<TStringList> m_bindMap;
    QString m_caption;
    TQzRunModuleFormStyle m_formStyle = mfsDefault;
    TLinkedItemEditMode m_editMode = emDefault;
    bool m_autoClose = false;
    QString m_avlExpr;
    QString m_avlMsg;
};

// The custom editor or details link of a column (made by the column, which owns it), or a link
// of the form.
class TMDCustomEditor : public TCustomMDLinkedItem {
    VORNA_PERSISTENT(TMDCustomEditor)

    TMDCustomEditor() = default;
    explicit TMDCustomEditor(TMDColumnItem* column) : m_column(column) {}

    TMDTableNodeViewStyle ViewStyle() const noexcept { return m_viewStyle; }
    void SetViewStyle(TMDTableNodeViewStyle style) { m_viewStyle = style; }
    // The column that made the editor; nullptr for other editors. Not stored.
    TMDColumnItem* Column() const noexcept { return m_column; }

    // A column's editor asks the node that owns the column first; otherwise as any linked item.
    TCustomQzDocumentNode* GetLinkNode() const override;

    // The MD linked item's copy, then the view style.
    void Assign(const TPersistent& source) override;

private:
    TMDTableNodeViewStyle m_viewStyle = tvsNormal;
    TMDColumnItem* m_column = nullptr;
};

class TMDLinkedItem : public TMDCustomEditor {
    VORNA_PERSISTENT(TMDLinkedItem)

    // The console action sent when the link runs; 255: none.
    TConsoleAction Action() const noexcept { return m_action; }
    void SetAction(TConsoleAction action) { m_action = action; }
    bool ActionStop() const noexcept { return m_actionStop; }
    void SetActionStop(bool value) { m_actionStop = value; }
    TMDLinkPageLayout PageLayout() const noexcept { return m_pageLayout; }
    void SetPageLayout(TMDLinkPageLayout layout) { m_pageLayout = layout; }
    bool Standalone() const noexcept { return m_standalone; }
    void SetStandalone(bool value) { m_standalone = value; }
    // True when the page layout is not lplExternal. Setting false makes it lplExternal; setting
    // true makes it lplBottom unless the item was made a top-level page.
    bool ShowOnForm() const noexcept { return m_pageLayout != lplExternal; }
    void SetShowOnForm(bool value);
    // True when the page layout is lplFormView; setting remembers the flag and makes the layout
    // lplFormView (true) or lplBottom (false).
    bool TopLevelPage() const noexcept { return m_pageLayout == lplFormView; }
    void SetTopLevelPage(bool value);
    bool ShowInTasks() const noexcept { return m_showInTasks; }
    void SetShowInTasks(bool value) { m_showInTasks = value; }
    bool Hidden() const noexcept { return m_hidden; }
    void SetHidden(bool value) { m_hidden = value; }
    const QString& GroupName() const noexcept { return m_groupName; }
    void SetGroupName(const QString& name) { m_groupName = name; }

    // Opens the target in the console with a copy of `params` (default form style, parameter
    // mode 0) and answers its module; nullptr outside the console.
    std::shared_ptr<IConsoleModule> Execute(const TQzParams* params) const;

    // The editor's copy, then Action, ActionStop, PageLayout, Standalone, ShowInTasks, Hidden
    // and GroupName.
    void Assign(const TPersistent& source) override;

private:
    TConsoleAction m_action = 255;
    bool m_actionStop = false;
    TMDLinkPageLayout m_pageLayout = lplExternal;
    bool m_standalone = false;
    bool m_topLevel = false;
    bool m_showInTasks = false;
    bool m_hidden = false;
    QString m_groupName;
};

// A collection of linked items owned by a document node.
class TCustomLinkedItems : public TOwnedCollection {
    VORNA_PERSISTENT(TCustomLinkedItems)

    TCustomLinkedItems(TPersistent* owner, const TClassInfo& itemClass)
        : TOwnedCollection(owner, itemClass) {}

    TCustomLinkedItem* Item(int index) const { return ItemAs<TCustomLinkedItem>(index); }
    // The first item with that target, nullptr when none.
    TCustomLinkedItem* FindItem(const TGUID& id) const;
};

class TLinkedProcItems : public TCustomLinkedItems {
    VORNA_PERSISTENT(TLinkedProcItems)

    explicit TLinkedProcItems(TPersistent* owner = nullptr)
        : TCustomLinkedItems(owner, TLinkedProcItem::StaticClass()) {}
    TLinkedProcItem* Item(int index) const { return ItemAs<TLinkedProcItem>(index); }
};

class TMDLinkedItems : public TCustomLinkedItems {
    VORNA_PERSISTENT(TMDLinkedItems)

    explicit TMDLinkedItems(TPersistent* owner = nullptr)
        : TCustomLinkedItems(owner, TMDLinkedItem::StaticClass()) {}
    TMDLinkedItem* Item(int index) const { return ItemAs<TMDLinkedItem>(index); }
    TMDLinkedItem* FindItem(const TGUID& id) const {
        return static_cast<TMDLinkedItem*>(TCustomLinkedItems::FindItem(id));
    }
    // Clears `names` and adds each non-empty group name once, in item order.
    void GetGroupNames(QStringList& names) const;
};
