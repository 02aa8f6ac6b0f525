#pragma once
// The browser window's dictionaries: lookup columns' dictionary window, picking, clearing and adding rows.
//
// A lookup column's button opens the dictionary window over the column's lookup dataset; a pick
// writes the key and the shown values into the current row (not posted), an addition posts the
// dictionary's row as a new row of the field's dataset. The buttons of custom-editor and
// file-name columns run here too.

#include <variant/Guid.h>

#include <QString>
#include <memory>

class TDataSet;
class TField;
class TfrmMDBrowser;
class TfrmMDBrowserLookup;
class TObject;
class TQzADOClientDataSet;
struct TColumnEditorRec;
struct TObjectGuard;

class TMDBrowserDicts {
public:
    explicit TMDBrowserDicts(TfrmMDBrowser& browser);
    ~TMDBrowserDicts();
    TMDBrowserDicts(const TMDBrowserDicts&) = delete;
    TMDBrowserDicts& operator=(const TMDBrowserDicts&) = delete;

    // The dictionary button `mode` of a lookup column's field: 0 opens the dictionary window and
    // picks into the current row, 1 clears the value, 2 runs the column's details. True when the
    // row took a value (it is not posted). A field without a dictionary is reported.
    bool CallLookupDictByField(TQzADOClientDataSet* dataSet, TField* field, int mode);
    // The same with the field of that name, mode 0 (the script method "CallLookupDict").
    bool CallLookupDict(TQzADOClientDataSet* dataSet, const QString& fieldName);
    // A grid column's or record form editor's dictionary button; its errors are shown.
    void DoDictLookup(TObject* sender, int index);
    // A custom-editor or file-name column's button; its errors are shown.
    void DoCustomEditor(TObject* sender, int index);
    // Add mode: the dictionary's current row as a new posted row of the lookup field's dataset.
    void DoAddValueFromDict();
    // The field a grid column's or record form editor's button stands for; nullptr for none.
    TField* FieldFromObject(TObject* sender) const;
    // The dictionary window (made on first use) and the field it was opened for.
    TfrmMDBrowserLookup* frmLookup();
    TField* LookupField() const;
    // The dictionary window's grid for the rows of node `nodeID` (built again when another node
    // was shown last, or with `rebuild`), grouped by `groupFields` (comma text), its columns
    // fitted; the extra filter emptied.
    void PrepareDictionaryGrid(const TGUID& nodeID, TQzADOClientDataSet& rows, const QString& groupFields,
                               bool rebuild);
    // The dictionary window lets go of its rows (before the items' datasets go).
    void ReleaseLookupRows();
    // The node whose dictionary grid was built last; GUID_NULL builds it again at the next pick.
    TGUID DictNodeID;

private:
    void AddLookupRecord();
    void AddAllLookupRecords();

    TfrmMDBrowser& m_browser;
    TfrmMDBrowserLookup* m_lookup = nullptr;
    TColumnEditorRec* m_lookupRec = nullptr;
    std::shared_ptr<TObjectGuard> m_lookupField;
};
