/*
 * Fills a spreadsheet template with the rows of named datasets. A report holds its settings and an
 * owned collection of sources, each tying a dataset name to an alias, a range in the template and
 * an optional master source. Report copies these into a filler, asks the caller's function for
 * each dataset and lets the filler write the output file. Parameters and sources must therefore be
 * in place before Report is called; the call itself changes nothing in the report.
 */
#include "viewrun/XLReport.h"

#include "ViewRunLog.h"
#include "viewrun/UserRepClasses.h"

#include <reports/ReportErrors.h>
#include <reports/XlsTemplateFiller.h>

// ---------------------------------------------------------------- TxlDataSource

const TClassInfo& TxlDataSource::StaticClass() {
    using T = TxlDataSource;
    // Built on the first call and shared afterwards; the parent's class info is fetched in the
    // same expression, so it exists before this one.
    static const TClassInfo info = TClassBuilder<T>(QStringLiteral("TxlDataSource"), &TCollectionItem::StaticClass())
                                       .Creatable()
                                       .Property("DataSet", TypeInfoOf<QString>(), &T::DataSet, &T::SetDataSet)
                                       .Property("Alias", TypeInfoOf<QString>(), &T::Alias, &T::SetAlias)
                                       .Property("Range", TypeInfoOf<QString>(), &T::Range, &T::SetRange)
                                       .Property("MasterSource", TypeInfoOf<QString>(), &T::MasterSource,
                                                 &T::SetMasterSource)
                                       .Build();
    return info;
}

// Copies the four texts only from another TxlDataSource. A source of a different class goes to the
// base method, which decides what to do with it.
void TxlDataSource::Assign(const TPersistent& source) {
    if (auto* other = dynamic_cast<const TxlDataSource*>(&source)) {
        m_dataSet = other->m_dataSet;
        m_alias = other->m_alias;
        m_range = other->m_range;
        m_masterSource = other->m_masterSource;
        return;
    }
    TCollectionItem::Assign(source);
}

const TClassInfo& TxlDataSources::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TxlDataSources>(QStringLiteral("TxlDataSources"), &TOwnedCollection::StaticClass()).Build();
    return info;
}

// Compares without regard to case and returns the first match, so of two sources with aliases
// "Main" and "MAIN" the one added earlier is found. Null means no match.
TxlDataSource* TxlDataSources::FindAlias(const QString& alias) const {
    for (int i = 0; i < Count(); ++i)
        if (GetItem(i)->Alias().compare(alias, Qt::CaseInsensitive) == 0) return GetItem(i);
    return nullptr;
}

TxlDataSource* TxlDataSources::FindDataSet(const QString& name) const {
    for (int i = 0; i < Count(); ++i)
        if (GetItem(i)->DataSet().compare(name, Qt::CaseInsensitive) == 0) return GetItem(i);
    return nullptr;
}

// ---------------------------------------------------------------- TxlReport

const TClassInfo& TxlReport::StaticClass() {
    using T = TxlReport;
    static const TClassInfo info =
        TClassBuilder<T>(QStringLiteral("TxlReport"), &TComponent::StaticClass())
            .Creatable()
            .Property("XLSTemplate", TypeInfoOf<QString>(), &T::XLSTemplate, &T::SetXLSTemplate)
            .Property("FirstSheet", TypeInfoOf<int>(), &T::FirstSheet, &T::SetFirstSheet)
            .Default(1)
            .Property("MultisheetAlias", TypeInfoOf<QString>(), &T::MultisheetAlias, &T::SetMultisheetAlias)
            .Property("MultisheetField", TypeInfoOf<QString>(), &T::MultisheetField, &T::SetMultisheetField)
            .Property("MacroBefore", TypeInfoOf<QString>(), &T::MacroBefore, &T::SetMacroBefore)
            .Property("MacroAfter", TypeInfoOf<QString>(), &T::MacroAfter, &T::SetMacroAfter)
            .Property("DataExportMode", TypeInfoOf<int>(), &T::DataExportMode, &T::SetDataExportMode)
            .Default(0)
            .ReadOnly("DataSources", ObjectTypeInfo(&TxlDataSources::StaticClass()), &T::DataSources)
            .Build();
    return info;
}

TxlReport::TxlReport(TComponent* owner) : TComponent(owner), m_dataSources(std::make_unique<TxlDataSources>(this)) {}

TxlReport::~TxlReport() = default;

// Throws EReportError at the first source whose dataset is not found, before the filler has
// written anything. An empty findDataSet finds no dataset, so it works only for a report without
// sources.
void TxlReport::Report(const QString& outputFile, const std::function<TDataSet*(const QString& name)>& findDataSet) const {
    TxlTemplateFiller filler;
    filler.TemplateFile = GetFullReportFileName(m_template);
    // FirstSheet counts from 1 and the filler from 0: the default 1 becomes 0.
    filler.StartSheet = m_firstSheet - 1;
    filler.MultiSheetAlias = m_multisheetAlias;
    filler.MultiSheetField = m_multisheetField;
    filler.Params = m_params;
    for (int i = 0; i < m_dataSources->Count(); ++i) {
        const TxlDataSource* source = m_dataSources->GetItem(i);
        TDataSet* data = findDataSet ? findDataSet(source->DataSet()) : nullptr;
        if (!data)
            throw EReportError(QStringLiteral("Набор данных %1 источника %2 не найден").arg(source->DataSet(), source->Alias()));
        filler.Sources.push_back({data, source->Alias(), source->Range(), source->MasterSource()});
    }
    // Macro names set in the report are kept and logged, so a workbook that lacks their effect can
    // be explained from the log.
    if (!m_macroBefore.isEmpty() || !m_macroAfter.isEmpty())
        qCInfo(lcViewRun) << "the spreadsheet template's macros are not run:" << m_macroBefore << m_macroAfter;
    filler.FillTo(outputFile);
}
