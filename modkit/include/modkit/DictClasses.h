#pragma once
// Unit DictClasses: dictionaries whose values come from a forms-and-queries table node. The
// definition, in a catalog's parameter lines (the ini form of DictScriptUtils.h), names the
// node's provider:
//     [Dictionaries]
//     <ID>=<caption>
//     [<ID>]
//     MDProviderName=<provider name of the table node>
//     KeyField=<the value picked>, DisplayField=<the text shown; the key field when empty>,
//     Filter=<a filter of the dataset>, GroupFields=<comma-separated fields to group by>
// A definition without MDProviderName is left to the other providers. The node is looked for
// among the table nodes of the catalog pane's pages that are marked for use as dictionaries.
//
// Picking opens the grid base form (frmDBGridBaseFormUnit.h) over the node's provider of the
// browser module, read-only, on the record of the current value; OK gives the key field's value
// and the display field's text. Each dictionary keeps its own window placement: the section of
// its ID in "DictPlacements.ini".

#include <ctrlkit/DictScriptUtils.h>

#include <corelib/ContentsIntf.h>
#include <variant/TObject.h>

#include <memory>
#include <vector>

class TMDTableNode;

inline const QString MDDictPlacementsIni = QStringLiteral("DictPlacements.ini");
inline const QString RSDictKeyFieldMissing = QStringLiteral("Не указано ключевое поле %s.");
inline const QString RSDictModuleNotFound = QStringLiteral("Не найден модуль справочника.");

class TMDDictionaryItem : public TCustomDictionaryItem {
public:
    using TCustomDictionaryItem::TCustomDictionaryItem;

    // The node the values come from (not owned); nullptr once it is gone.
    TMDTableNode* TableNode() const;
    void SetTableNode(TMDTableNode* node);

    // Without a key field shows "Не указано ключевое поле %s." (the caption), without a node
    // "Не найден модуль справочника."; both pick nothing. Cancelling leaves both values as they
    // were. Errors while opening the dataset reach the caller.
    bool Execute(QString& value, Variant& data) override;

private:
    std::shared_ptr<TObjectGuard> m_node;
};

class TMDDictionaries : public TCustomIniDictionaries,
                        public virtual IGlobalEvents,
                        public virtual IContentsNotifier {
public:
    // Listens to the console's start (and to the catalog pane at once when it exists).
    TMDDictionaries();
    ~TMDDictionaries() override;

    void ProcessIni(TCustomIniFile& ini, const std::shared_ptr<IDictionaryList>& list) override;

    // The table nodes marked for use as dictionaries, gathered from the pages added since the
    // groups were last rebuilt.
    const std::vector<std::shared_ptr<TObjectGuard>>& Candidates() const noexcept { return m_candidates; }
    // The first candidate of that provider name (ignoring case); nullptr when none.
    TMDTableNode* FindCandidate(const QString& providerName) const;

    // IGlobalEvents: hooks the catalog pane.
    void ConsoleInitialized() override;

    // IContentsNotifier
    void GroupAdded(const std::shared_ptr<IContentsGroup>&) override {}
    void GroupRemoving(const std::shared_ptr<IContentsGroup>&) override {}
    void InitGroups() override { m_candidates.clear(); }
    void InitPages(const std::shared_ptr<IContentsGroup>&) override {}
    void PageActivated(const std::shared_ptr<IContentsPage>&) override {}
    // A catalog file-node page: every table node of its catalog that may serve as a dictionary.
    void PageAdded(const std::shared_ptr<IContentsPage>& page) override;
    void HiddenPageAdded(const std::shared_ptr<IContentsPage>&) override {}
    void PageRemoving(const std::shared_ptr<IContentsPage>&) override {}

private:
    void HookContents();
    IInterfacePtr Self();

    std::vector<std::shared_ptr<TObjectGuard>> m_candidates;
    std::weak_ptr<ContentsIntf::IContents> m_hooked; // the service listened to
};

// The process's one provider: made by InitMDDictionaries, released by DoneMDDictionaries (each
// may be called again; only the first call of a pair acts).
void InitMDDictionaries();
void DoneMDDictionaries();
TMDDictionaries* MDDictionaries();
