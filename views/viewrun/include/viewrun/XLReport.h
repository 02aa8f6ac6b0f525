#pragma once
// The spreadsheet-report component of a view: what the views editor sets up and the view window
// runs. Its published properties are what TXLReportWrapper stores; running it fills the
// workbook template (TxlTemplateFiller of platform/reports) from the datasets its sources name.
//
// A source names its dataset as the form that holds the report knows it, with that form's name
// before a full stop ("frmView.Orders"); the wrapper stores it without the form's name and puts
// the name of the form that reads it back in front again.

#include <corelib/Collections.h>
#include <corelib/Components.h>

#include <variant/Variant.h>

#include <QString>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class TDataSet;

class TxlDataSource : public TCollectionItem {
    VORNA_PERSISTENT(TxlDataSource)

    const QString& DataSet() const noexcept { return m_dataSet; }
    void SetDataSet(const QString& value) { m_dataSet = value; }
    const QString& Alias() const noexcept { return m_alias; }
    void SetAlias(const QString& value) { m_alias = value; }
    // A defined name or an area of the start sheet: the rows written once per record.
    const QString& Range() const noexcept { return m_range; }
    void SetRange(const QString& value) { m_range = value; }
    // The alias of the source whose band this one's lies in.
    const QString& MasterSource() const noexcept { return m_masterSource; }
    void SetMasterSource(const QString& value) { m_masterSource = value; }

    void Assign(const TPersistent& source) override;

private:
    QString m_dataSet;
    QString m_alias;
    QString m_range;
    QString m_masterSource;
};

class TxlDataSources : public TOwnedCollection {
    VORNA_PERSISTENT(TxlDataSources)

    explicit TxlDataSources(TPersistent* owner = nullptr) : TOwnedCollection(owner, TxlDataSource::StaticClass()) {}
    TxlDataSource* Add() { return static_cast<TxlDataSource*>(TCollection::Add()); }
    TxlDataSource* GetItem(int index) const { return ItemAs<TxlDataSource>(index); }
    // The source of that alias (ignoring case), nullptr when none; likewise by dataset name.
    TxlDataSource* FindAlias(const QString& alias) const;
    TxlDataSource* FindDataSet(const QString& name) const;
};

class TxlReport : public TComponent {
    VORNA_PERSISTENT(TxlReport)

    explicit TxlReport(TComponent* owner = nullptr);
    ~TxlReport() override;

    // The workbook template; a bare name lies in the report templates folder.
    const QString& XLSTemplate() const noexcept { return m_template; }
    void SetXLSTemplate(const QString& value) { m_template = value; }
    // The sheet filled, from 1.
    int FirstSheet() const noexcept { return m_firstSheet; }
    void SetFirstSheet(int value) { m_firstSheet = value; }
    const QString& MultisheetAlias() const noexcept { return m_multisheetAlias; }
    void SetMultisheetAlias(const QString& value) { m_multisheetAlias = value; }
    const QString& MultisheetField() const noexcept { return m_multisheetField; }
    void SetMultisheetField(const QString& value) { m_multisheetField = value; }
    // Names of the template's macros to run before and after filling: kept, never run.
    const QString& MacroBefore() const noexcept { return m_macroBefore; }
    void SetMacroBefore(const QString& value) { m_macroBefore = value; }
    const QString& MacroAfter() const noexcept { return m_macroAfter; }
    void SetMacroAfter(const QString& value) { m_macroAfter = value; }
    // 0: the data come from datasets (the only mode).
    int DataExportMode() const noexcept { return m_dataExportMode; }
    void SetDataExportMode(int value) { m_dataExportMode = value; }
    TxlDataSources* DataSources() const noexcept { return m_dataSources.get(); }

    // The report parameters ("#Params.<name>" in the template), set before each run; not stored.
    std::vector<std::pair<QString, Variant>>& Params() noexcept { return m_params; }
    const std::vector<std::pair<QString, Variant>>& Params() const noexcept { return m_params; }
    void AddParam(const QString& name, const Variant& value) { m_params.emplace_back(name, value); }

    // Fills the template into `outputFile`; `findDataSet` gives the dataset a source names
    // (nullptr: EReportError "Набор данных %s источника %s не найден").
    void Report(const QString& outputFile, const std::function<TDataSet*(const QString& name)>& findDataSet) const;

private:
    QString m_template;
    int m_firstSheet = 1;
    QString m_multisheetAlias;
    QString m_multisheetField;
    QString m_macroBefore;
    QString m_macroAfter;
    int m_dataExportMode = 0;
    std::unique_ptr<TxlDataSources> m_dataSources;
    std::vector<std::pair<QString, Variant>> m_params;
};
