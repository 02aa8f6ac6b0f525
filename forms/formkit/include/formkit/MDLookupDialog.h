#pragma once
// The dictionary lookup dialog "Справочник" of the tree browser: the rows of a column's
// dictionary (its lookup dataset) in a grid built by the forms' one column builder in lookup
// mode, a chooser of the dictionary's text fields and a filter box that narrows the rows to those
// whose chosen field contains the typed text, within the dictionary's own filter.
//
// The grid is built again only for another dictionary than the last one (the cache key, reset by
// the console's refresh). The modal run goes through Runner(), which tests replace.

#include <variant/Guid.h>

#include <QDialog>
#include <QString>
#include <functional>

class QComboBox;
class QLineEdit;
class TDataSet;
class TField;
class TQzADOClientDataSet;
class TQzDBGrid;
class TfrmMDBrowser;
struct TColumnEditorRec;

// The filter of the filter box: `fieldName` containing `text` (its quotes doubled, so that the
// typed text stays a text), within `baseFilter` when that is not empty; the base filter alone for
// an empty text.
QString LookupContainsFilter(const QString& baseFilter, const QString& fieldName, const QString& text);

class TMDLookupDialog : public QDialog {
    Q_OBJECT
public:
    explicit TMDLookupDialog(TfrmMDBrowser* owner);
    ~TMDLookupDialog() override;

    // The modal run: QDialog::exec unless replaced (tests answer the dialog through it).
    static std::function<int(TMDLookupDialog& dialog)>& Runner();

    // Shows the rows of the record's dictionary, the row of `keyText` current (else the first).
    void Prepare(TColumnEditorRec& rec, const QString& keyText);
    int Run();
    // The next Prepare builds the grid again.
    void ResetCache() { m_cacheKey = GUID_NULL; }
    const TGUID& CacheKey() const noexcept { return m_cacheKey; }
    int GridBuilds() const noexcept { return m_gridBuilds; }

    TQzDBGrid* Grid() const noexcept { return m_grid; }
    QComboBox* FieldChooser() const noexcept { return m_fields; }
    QLineEdit* FilterBox() const noexcept { return m_filterBox; }
    TDataSet* LookupDataSet() const noexcept { return m_lookup; }
    // The filter box's text applied to the dictionary (what typing does).
    void ApplyFilterText(const QString& text);
    // Empties the filter box: the dictionary's own filter again.
    void ClearFilter();

private:
    TfrmMDBrowser* m_owner;
    TQzDBGrid* m_grid;
    QComboBox* m_fields;
    QLineEdit* m_filterBox;
    TDataSet* m_lookup = nullptr;
    TGUID m_cacheKey = GUID_NULL;
    QString m_baseFilter;
    bool m_baseFiltered = false;
    int m_gridBuilds = 0;
};
