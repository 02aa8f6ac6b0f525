#pragma once
// The browser window's import and replace: imports, find and replace, record copy, script view, formulas.

#include "formrun/FormRunUtils.h"
#include "formrun/MDReplaceValues.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class TCustomQzContentNode;
class TDataSet;
class TfrmMDBrowser;
class TMDColumnItem;
class TMDTableNode;
class TQzADOClientDataSet;
class TQzParams;
struct TObjectGuard;

inline const QString RSMDBrowserApplyNewValues = QStringLiteral("Применить новые значения?");
inline const QString RSMDBrowserNewRecordPending =
    QStringLiteral("Новая запись не сохранена. Сохраните или отмените её, затем повторите замену.");
inline const QString RSMDBrowserEditedRecordMoved = QStringLiteral(
    "Текущая запись сохранена и перешла на другое место в таблице. Проверьте выделенные строки и повторите "
    "замену.");
inline const QString RSMDBrowserProcessedRows = QStringLiteral("Обработано %1 записей из %2");
inline const QString RSMDBrowserImportSources = QStringLiteral("Источники данных");
inline const QString RSMDBrowserImportNoSource = QStringLiteral("Источник данных \"%1\" не найден");
inline const QString RSMDBrowserImportNoKey =
    QStringLiteral("Источник данных \"%1\" не содержит ключевого поля \"%2\". Импорт невозможен.");
inline const QString RSMDBrowserImportProgress = QStringLiteral("Обработано %1 записей из  %2");
inline const QString RSMDBrowserApplyScript = QStringLiteral("Вы действительно ходите сохранить изменения?");
inline const QString RSMDBrowserRecalcOpenError = QStringLiteral("Ошибка открытия набора данных");
inline const QString RSMDBrowserRecalcDone = QStringLiteral("Пересчет формул для '%1' выполнен!");
inline const QString RSMDBrowserCopyRecord = QStringLiteral("Копирование записи");

// How an import uses the source's rows: readable INSERT statements, or new rows of the dataset.
enum TMDImportMode { impGenScript, impInsertRows };

// Long runs over rows show their progress every so many rows.
inline constexpr int ReplaceProgressStep = 100;

// How the values of the find-and-replace buffer go into rows (set by those commands).
enum TMDApplyFieldsMode { afmNone, afmExternalRows, afmFromBuffer };

class TMDBrowserImport {
public:
    explicit TMDBrowserImport(TfrmMDBrowser& browser);
    ~TMDBrowserImport();
    TMDBrowserImport(const TMDBrowserImport&) = delete;
    TMDBrowserImport& operator=(const TMDBrowserImport&) = delete;

    // The value list and formula lines of find and replace (the value list is kept in the
    // settings file).
    TMDReplaceValues& ReplaceValues() noexcept { return m_replaceValues; }
    TMDApplyFieldsMode ApplyFieldsMode = afmNone;
    // Told the progress caption every ReplaceProgressStep rows of a long run.
    std::function<void(const QString& caption)> OnReplaceProgress;

    // ---- find and replace (MDBrowserReplace.cpp) ----
    // "Найти и Заменить...": the replace form over the current dataset.
    void FindAndReplace();
    // The value list and formulas (afmFromBuffer) or the import source's row (afmExternalRows)
    // into the current row of `dataSet`; nothing with afmNone.
    void ApplyFieldsValues(TQzADOClientDataSet& dataSet);
    // Changes the item's rows: the grid's selected rows (with `selectedRows` and a selection),
    // else the rows meeting the item's filter and `condition` (the datasets' filter language).
    // Asks "Применить новые значения?" first; false when nothing was done. A row that fails
    // puts every row changed before it back and raises the error.
    bool ReplaceItemValues(TMDBrowserItem& item, TMDApplyFieldsMode mode, const QString& caption,
                           const QString& condition, bool selectedRows);
    // A value of a dictionary column picked for the replace form; false when none was picked.
    bool PickReplaceDictionaryValue(TMDBrowserItem& item, const TMDColumnItem& column,
                                    TMDReplaceValue& value);

    // ---- import, record copy, script view, recalculation (MDBrowserImport.cpp) ----
    // "Импорт записей..." (impInsertRows) and the script window's "Импорт..." (impGenScript): a
    // data source picked among the catalogs, imported into `dataSet` (nullptr: the current one).
    void ImportRecords(TMDImportMode mode = impInsertRows, TQzADOClientDataSet* dataSet = nullptr);
    // The rows of the source node's provider whose key the dataset has not got; the count of
    // them. impInsertRows makes them new rows (ApplyFieldsValues copies them); impGenScript
    // writes an INSERT statement for each into ImportScript() and keeps the rows for the script
    // window's "Применить". A source without the table's key field is refused before it is read;
    // a failure drops the rows the import added.
    int ImportData(TQzADOClientDataSet& dataSet, TMDImportMode mode, TCustomQzContentNode& sourceNode);
    // The same over an open source; `caption` names the source in the progress window and in
    // errors.
    int ImportSourceRows(TQzADOClientDataSet& dataSet, TDataSet& source, const QString& caption,
                         TMDImportMode mode = impInsertRows);
    // The statements of the last impGenScript import: for reading only. The rows they stand for
    // reach the server as new rows of the dataset (ApplyImportScript), never as this text.
    const QStringList& ImportScript() const noexcept { return m_importScript; }
    // The rows of the last impGenScript import become new rows of their dataset (keys it has
    // got meanwhile are skipped); their count. The statements are forgotten.
    int ApplyImportScript();
    // The INSERT statement template of an import into `dataSet` from `source`: the one the
    // provider sent, else the table node's, else one over the fields the import copies.
    QStringList ImportInsertTemplate(TQzADOClientDataSet& dataSet, const TDataSet& source) const;
    // The node's automatic import source (a data source of the catalogs), else nullptr.
    TCustomQzContentNode* GetAutoImportSrcNode(const TMDTableNode& node) const;
    // The console's "Автозаполнение": an import from the item's automatic import source; false
    // when its node has none.
    bool AutoFillFromImportSource(TQzADOClientDataSet& dataSet);
    // The console's "Копировать запись": the current row copied into a new posted row; for a
    // table node with "copy to the current record" (tnoCopyToRecMode) a record of the dataset is
    // chosen in the dictionary window ("Копирование записи") and the node's copy targets
    // (field=expression over the chosen record) are set in the current row, not posted.
    void DoCopyRecord(TQzADOClientDataSet* dataSet);
    // "SQL скрипт...": the readable account of the pending changes; "Применить" saves them.
    QStringList PrepareScript();
    void ShowSQLScript();
    // "Пересчитать формулы...": every row of the chosen item gets its formula values.
    void RecalcFormulas();
    bool UpdFormulas(TMDBrowserItem& item);

private:
    // The import's data source and parameters, asked of the user.
    TCustomQzContentNode* PickImportSource();
    bool AskImportParams(TQzParams& params);
    bool CopyToCurrentRecord(TMDBrowserItem& item, TQzADOClientDataSet& dataSet);

    TfrmMDBrowser& m_browser;
    TMDReplaceValues m_replaceValues;
    // The import source while an import runs (afmExternalRows).
    TDataSet* m_importSource = nullptr;
    // The last impGenScript import: its statements, its rows and their dataset.
    QStringList m_importScript;
    std::unique_ptr<TQzADOClientDataSet> m_importScriptRows;
    std::shared_ptr<TObjectGuard> m_importScriptTarget;
};
