// A business-module library for the ADO client dataset's tests: "NOTES" publishes the table
// "adonotes" (ID, NAME, STAMP, W, UID) of the site's connection "DEMO" through ADO providers,
// with the weight rule on W and the key ID: "pvdNotes" ships marshalled recordsets,
// "pvdNotesAdtg" the binary form, "pvdNotesReadOnly" the XML form and refuses changes, and
// "pvdNotesScript" works in script mode with its own statement templates.
// The tests make and fill the table before the server starts.

#include <adokit/QzADOConnection.h>
#include <adokit/QzADODataSet.h>
#include <adokit/QzADOProvider.h>
#include <corelib/BusinessModuleLibrary.h>
#include <srvcore/QzDataModules.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

class TdmNotes : public TQzDataModule {
    VORNA_PERSISTENT(TdmNotes)

    TdmNotes() {
        m_connection = CreateQzADOConnection(QStringLiteral("DEMO"), QStringLiteral("dbNotes"));
        Add("pvdNotes", "{6B1F2C30-4D5E-4F60-8A71-9B2C3D4E5F01}", TQzADOPacketType::ptMarshal,
            TQzADOUpdatesMode::umDefault);
        Add("pvdNotesAdtg", "{6B1F2C30-4D5E-4F60-8A71-9B2C3D4E5F02}", TQzADOPacketType::ptADTG,
            TQzADOUpdatesMode::umDefault);
        TQzADOProvider* script = Add("pvdNotesScript", "{6B1F2C30-4D5E-4F60-8A71-9B2C3D4E5F03}",
                                     TQzADOPacketType::ptMarshal, TQzADOUpdatesMode::umSQLScript);
        script->InsertSQL()->SetStrings({QStringLiteral("insert into adonotes (ID, NAME, STAMP, W)"),
                                         QStringLiteral("values (:ID, :NAME, :STAMP, :W)")});
        script->UpdateSQL()->SetStrings({QStringLiteral("update adonotes set NAME = :NAME, STAMP = :STAMP"),
                                         QStringLiteral("where ID = :OLD_ID")});
        Add("pvdNotesReadOnly", "{6B1F2C30-4D5E-4F60-8A71-9B2C3D4E5F04}", TQzADOPacketType::ptXML,
            TQzADOUpdatesMode::umDefault)
            ->SetOptions(poReadOnly);
        script->DeleteSQL()->SetStrings(
            {QStringLiteral("delete from adonotes"), QStringLiteral("where ID = :OLD_ID")});
    }

    ~TdmNotes() override {
        for (TQzADOProvider* provider : m_providers)
            provider->SetDataSet(nullptr);
    }

private:
    TQzADOProvider* Add(const char* name, const char* guid, TQzADOPacketType type, TQzADOUpdatesMode mode) {
        auto dataSet = CreateQzADODataSet(
            QStringLiteral("select ID, NAME, STAMP, W, UID from adonotes order by ID"), m_connection.get());
        TQzADOProvider* provider =
            CreateQzADOProvider(QLatin1String(guid), QLatin1String(name), dataSet.get(), this);
        provider->SetHint(QStringLiteral("Заметки"));
        provider->SetUpdateMode(TUpdateMode::upWhereKeyOnly);
        provider->SetWeightFieldName(QStringLiteral("W"));
        provider->SetPacketType(type);
        provider->SetUpdatesMode(mode);
        m_providers.push_back(provider);
        m_dataSets.push_back(std::move(dataSet));
        return provider;
    }

    std::shared_ptr<TQzADOConnection> m_connection;
    std::vector<std::shared_ptr<TQzADODataSet>> m_dataSets;
    std::vector<TQzADOProvider*> m_providers; // owned by the module as its components
};

const TClassInfo& TdmNotes::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TdmNotes>(QStringLiteral("TdmNotes"), &TQzDataModule::StaticClass()).Build();
    return info;
}

std::shared_ptr<TObject> CreateNotes() {
    return MakeBusinessModule<TdmNotes>();
}

} // namespace

extern "C" __attribute__((visibility("default"))) const TBusinessModuleClass*
DllGetBusinessModuleClass(const char* moduleName) {
    static const TBusinessModuleClass notes{"TdmNotes", &CreateNotes};
    return moduleName && std::strcmp(moduleName, "NOTES") == 0 ? &notes : nullptr;
}
