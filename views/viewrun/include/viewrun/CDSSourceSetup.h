#pragma once
// The data-source add-in of band reports: a control of dialog pages that links one client dataset
// of the report's data owner as detail to another dataset as master (its master fields and index
// field names), shown on the designer's palette as "DataSource Editor".
//
// Properties (besides those of every object): "MasterDataSet" and "DataSet", choices among the
// owner's datasets; "MasterFields" with the field-link editor behind its button; "IndexFieldNames".
// A dataset name with an owner's name before it is shown and stored without it.
//
// In the layout, after the part every object has, four texts: the detail's name, its master
// fields, its index field names, the master's name. Reading takes them in that order: the detail
// is found before its fields are set, and the master is linked last (once the whole layout has
// been read). Names that the owner does not know are kept, so that the layout writes them back.
//
// Only client datasets of the system (TQzClientDataSet, TQzADOClientDataSet) take the link;
// another detail keeps no fields and follows nobody.

#include <reports/ReportObjects.h>

#include <dataset/DataSource.h>

#include <memory>

class TfrCDSWrapper {
public:
    TfrCDSWrapper();
    ~TfrCDSWrapper();
    TfrCDSWrapper(const TfrCDSWrapper&) = delete;
    TfrCDSWrapper& operator=(const TfrCDSWrapper&) = delete;

    // The data source over the master, which the detail follows.
    TDataSource& DataSource() const noexcept { return *m_source; }
    TDataSet* MasterDataSet() const { return m_source->DataSet(); }
    // The detail (not owned; nullptr once it is gone). A detail that is replaced stops following
    // this wrapper's master.
    TDataSet* DetailDataSet() const;
    void SetDetailDataSet(TDataSet* dataSet);

    // 0: the detail's MasterFields, 1: its IndexFieldNames; empty for another detail class.
    QString GetStrProp(int index) const;
    void SetStrProp(int index, const QString& value);
    // Links the detail to `master` (nullptr: to none). A master that already follows the detail
    // is refused (nothing links).
    void SetMasterDataSet(TDataSet* master);

    static bool IsClientDataSet(const TDataSet* dataSet);

private:
    std::unique_ptr<TDataSource> m_source;
    Variant m_detail; // guarded
};

class TfrCDSSourceSetup : public TfrNonVisualControl {
public:
    TfrCDSSourceSetup() = default;
    TfrCDSSourceSetup(const TfrCDSSourceSetup& other);
    QString ClassName() const override { return QStringLiteral("TfrCDSSourceSetup"); }
    QString BaseName() const override { return QStringLiteral("Source"); }
    std::unique_ptr<TfrView> Clone() const override { return std::make_unique<TfrCDSSourceSetup>(*this); }

    TfrCDSWrapper& Wrapper() noexcept { return m_wrapper; }

    void DefineProperties(std::vector<TfrPropertyDef>& properties) override;
    Variant GetPropValue(const QString& name) const override;
    void SetPropValue(const QString& name, const Variant& value) override;
    void SaveToStream(TfrLayoutWriter& writer) const override;
    void LoadFromStream(TfrLayoutReader& reader) override;
    void Loaded() override;

    // The text after its first full stop; the text itself when it has none.
    static QString RemoveOwnerStr(const QString& text);
    // The editor of "MasterFields": nothing without a master.
    void JoinEditor();

private:
    // A dataset's name as this control shows it, or the name kept for it when it is not there.
    QString ShownName(const TDataSet* dataSet, const QString& kept) const;

    TfrCDSWrapper m_wrapper;
    QString m_readMasterFields; // as read, until Loaded applies them
    QString m_readIndexFieldNames;
};

// The palette button of the add-in (16 x 16) and its picture on a dialog page (24 x 24).
QImage CDSSourceSetupPaletteButton();
QImage CDSSourceSetupPicture();

void RegisterCDSSourceSetup();
void UnregisterCDSSourceSetup();
