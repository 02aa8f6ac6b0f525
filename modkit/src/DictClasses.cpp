/*
 * Gathers catalog table nodes marked for dictionary use and turns the dictionary definitions of an
 * ini file into list items that let the user pick a record in a modal grid form. The provider
 * hooks itself to the catalog's contents, and PageAdded collects candidates as pages arrive.
 * ProcessIni matches each definition to a candidate by provider name at that moment, so a page
 * added later does not change items already made. Nodes are kept through guards whose pointer is
 * read again at each use. InitMDDictionaries and DoneMDDictionaries bound the life of the
 * process's one provider.
 */
#include "modkit/DictClasses.h"

#include "modkit/frmDBGridBaseFormUnit.h"

#include <catalog/MDTrees.h>
#include <catalog/QzContents.h>
#include <catalog/QzContentsRoot.h>
#include <catalogui/ContentsClasses.h>
#include <clientkit/ClientUtils.h>
#include <corelib/IniFiles.h>
#include <coreui/ModalResults.h>
#include <coreui/QzDialogs.h>
#include <coreui/WaitCursor.h>
#include <ctrlkit/QzDBGrid.h>
#include <dataclient/QzProviders.h>
#include <dataset/Fields.h>

#include <QPointer>

namespace {

const QString DictionariesSection = QStringLiteral("Dictionaries");
const QString ProviderNameKey = QStringLiteral("MDProviderName");
const QString BrowserModule = QStringLiteral("MDBROWSER");

// The catalog's grouping fields that the grid shows as columns.
QStringList GroupColumns(const TQzDBGrid& grid, const QString& groupFields) {
    QStringList columns;
    for (const QString& name : groupFields.split(u',', Qt::SkipEmptyParts)) {
        // For "A, B,,C" the empty part is skipped and " B" loses its space; names without a column
        // drop out and the rest keep their order.
        const QString field = name.trimmed();
        if (!field.isEmpty() && grid.ColumnOfField(field) >= 0) columns << field;
    }
    return columns;
}

} // namespace

// --- TMDDictionaryItem ---

TMDTableNode* TMDDictionaryItem::TableNode() const {
    // The result can be null because no node was set, the guard's pointer is null or the object is
    // not a table node, so callers check it each time.
    return m_node ? dynamic_cast<TMDTableNode*>(m_node->object.load()) : nullptr;
}

void TMDDictionaryItem::SetTableNode(TMDTableNode* node) {
    m_node = node ? node->Guard() : nullptr;
}

// On entry data holds the key to start on. Both arguments are assigned only after the user
// confirms and a key field and a record are found; a false result leaves them unassigned.
bool TMDDictionaryItem::Execute(QString& value, Variant& data) {
    const QString keyField = GetKeyField();
    if (keyField.isEmpty()) {
        ErrorMsgFmt(RSDictKeyFieldMissing, {Variant(Caption())});
        return false;
    }
    TMDTableNode* node = TableNode();
    if (!node) {
        ErrorMsg(RSDictModuleNotFound);
        return false;
    }
    // The form goes before the manager: it gives the dataset its own after-open handler back.
    const QPointer<TfrmDBGridBaseForm> form = new TfrmDBGridBaseForm();
    // Refers to the QPointer instead of copying a raw pointer: a form already destroyed on closing
    // reads as null here and is not freed a second time.
    struct Release {
        const QPointer<TfrmDBGridBaseForm>& form;
        ~Release() {
            if (form) TfrmIniForm::Free(form);
        }
    };
    TQzProviderManager manager;
    // Locals are destroyed in reverse order, so this must be declared after the manager for the
    // form to go first on every return below.
    const Release release{form};
    form->PropsStorage().SetIniFileName(MDDictPlacementsIni);
    form->PropsStorage().SetSection(GetDictID());
    form->SetCaption(Caption());

    TProviderItem* item = manager.Providers().Add();
    item->SetBusinessModule(BrowserModule);
    item->SetProviderName(node->GetValidProviderName());
    manager.Providers().CreateDataSets();
    form->SetMDTableNode(node);
    TDataSet* dataSet = item->GetDataSet();
    if (!dataSet) {
        ErrorMsg(RSDictModuleNotFound);
        return false;
    }
    {
        const TWaitCursor wait;
        SetDataSetReadOnly(dataSet, true);
        if (const QString filter = GetFilter(); !filter.isEmpty()) {
            dataSet->SetFilter(filter);
            dataSet->SetFiltered(true);
        }
        dataSet->Open();
        form->SetDataSet(dataSet);
        // The result is not needed: the form opens for choosing whether or not the key is found.
        if (!data.IsEmptyOrNull()) dataSet->Locate(keyField, data);
        // GroupColumns asks the grid for its columns, so this waits until the form has received
        // the opened dataset.
        form->dgrBrowser()->SetGroupFields(GroupColumns(*form->dgrBrowser(), GetGroupFields()));
    }
    // A document form is freed as it closes; the dataset stays with the manager.
    if (form->ShowModal() != mrOk) return false;
    const TField* key = dataSet->FindField(keyField);
    const TField* display = dataSet->FindField(GetDisplayField());
    if (!key || dataSet->IsEmpty()) return false;
    data = key->Value();
    // Without a display field the key's own text is returned, so key 15 gives "15".
    value = display ? display->AsString() : key->AsString();
    return true;
}

// --- TMDDictionaries ---

TMDDictionaries::TMDDictionaries() {
    GlobalEvents()->AddListener(Self());
    // Hooks at once if the contents already exist; otherwise ConsoleInitialized tries again.
    HookContents();
}

TMDDictionaries::~TMDDictionaries() {
    // The contents are held weakly, so if they went first there is nothing left to unhook.
    if (const auto hooked = m_hooked.lock()) hooked->RemoveHooker(Self());
    GlobalEvents()->RemoveListener(Self());
}

// A shared_ptr aliasing an empty one carries the address without a reference count. It cannot keep
// this object alive, which is why the destructor must take back both registrations.
IInterfacePtr TMDDictionaries::Self() {
    // The lists never own this provider: its owner does.
    return IInterfacePtr(std::shared_ptr<void>(), static_cast<IGlobalEvents*>(this));
}

// Can be called repeatedly: the same contents are not hooked twice, and new contents replace the
// old ones.
void TMDDictionaries::HookContents() {
    const std::shared_ptr<ContentsIntf::IContents> contents = ContentsInterface;
    const std::shared_ptr<ContentsIntf::IContents> hooked = m_hooked.lock();
    if (!contents || contents == hooked) return;
    if (hooked) hooked->RemoveHooker(Self());
    contents->AddHooker(Self());
    m_hooked = contents;
}

void TMDDictionaries::ConsoleInitialized() {
    HookContents();
}

void TMDDictionaries::PageAdded(const std::shared_ptr<IContentsPage>& page) {
    auto* filePage = dynamic_cast<TContentsFileNodePage*>(page.get());
    if (!filePage) return;
    TCustomQzContents* catalog = filePage->GetContents();
    TQzContentsRootNode* root = filePage->GetRootNode();
    if (!catalog || !root) return;
    for (TCustomQzContentNode* node = catalog->GetFirstChild(root); node; node = catalog->GetNext(node)) {
        // GetNext can lead out of the root's branch; the first node that is not below the root
        // ends the walk.
        if (!catalog->HasAsParent(node, root)) break;
        auto* table = dynamic_cast<TMDTableNode*>(node);
        if (table && (table->UseOptions() & useAsDictionary)) m_candidates.push_back(table->Guard());
    }
}

// Candidates are tried in the order they were added, and the first one still present whose name
// matches wins, whatever the letter case.
TMDTableNode* TMDDictionaries::FindCandidate(const QString& providerName) const {
    for (const std::shared_ptr<TObjectGuard>& guard : m_candidates) {
        auto* node = dynamic_cast<TMDTableNode*>(guard->object.load());
        if (node && node->ProviderName().compare(providerName, Qt::CaseInsensitive) == 0) return node;
    }
    return nullptr;
}

void TMDDictionaries::ProcessIni(TCustomIniFile& ini, const std::shared_ptr<IDictionaryList>& list) {
    QStringList dictionaries;
    ini.ReadSectionValues(DictionariesSection, dictionaries);
    for (const QString& line : dictionaries) {
        // "Goods=Goods list" gives the ID "Goods" and the caption "Goods list"; a line without "="
        // is all ID and has an empty caption.
        const qsizetype equals = line.indexOf(u'=');
        const QString dictID = (equals < 0 ? line : line.left(equals)).trimmed();
        const QString caption = equals < 0 ? QString() : line.mid(equals + 1);
        // An ID already in the list keeps its first definition, so a repeated ID changes nothing.
        if (dictID.isEmpty() || !ini.SectionExists(dictID) || list->FindDictionary(dictID)) continue;
        if (!ini.ValueExists(dictID, ProviderNameKey)) continue;
        QStringList definition;
        ini.ReadSectionValues(dictID, definition);
        auto item = std::make_shared<TMDDictionaryItem>(dictID, caption);
        list->Add(std::static_pointer_cast<IDictionaryItem>(item));
        item->SetDictParams(definition);
        // With no matching candidate the item stays in the list without a node, and Execute then
        // reports the missing module.
        item->SetTableNode(FindCandidate(ini.ReadString(dictID, ProviderNameKey, QString())));
    }
}

// --- the process's provider ---

namespace {

std::unique_ptr<TMDDictionaries>& Provider() {
    static std::unique_ptr<TMDDictionaries> provider;
    return provider;
}

} // namespace

void InitMDDictionaries() {
    // A second call keeps the existing provider and the candidates it has collected.
    if (!Provider()) Provider() = std::make_unique<TMDDictionaries>();
}

void DoneMDDictionaries() {
    Provider().reset();
}

// Null before InitMDDictionaries and after DoneMDDictionaries.
TMDDictionaries* MDDictionaries() {
    return Provider().get();
}
