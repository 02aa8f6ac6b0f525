// A business-module library for the remote client dataset's tests: "STAMPS" publishes the table
// "stamps" of the site's shop database (the connection DEMO; the test makes the table) with its
// user fields of two widths and its weight field (pvdStamps), and the same rows without the
// weight field (pvdStampsLight), and the procedure "StampSum" (input A and B, output S = A + B).

#include <adokit/QzADOConnection.h>
#include <adokit/QzADODataSet.h>
#include <corelib/BusinessModuleLibrary.h>
#include <srvcore/QzDataModules.h>
#include <srvcore/QzProvider.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

struct TStampsTable {
    const char* Provider;
    const char* Guid;
    const char* CommandText;
};

const TStampsTable StampsTables[] = {
    {"pvdStamps", "{7B2F0C31-5D4E-4A19-8C63-1E9F2A7B3C41}",
     "select ID, NAME, UID26, UID30, W from stamps order by NAME"},
    {"pvdStampsLight", "{7B2F0C31-5D4E-4A19-8C63-1E9F2A7B3C42}",
     "select ID, NAME, UID26 from stamps order by NAME"},
};

class TdmStamps : public TQzDataModule {
    VORNA_PERSISTENT(TdmStamps)

    TdmStamps() {
        m_connection = CreateQzADOConnection(QStringLiteral("DEMO"), QStringLiteral("dbStamps"));
        for (const TStampsTable& table : StampsTables) {
            auto dataSet = CreateQzADODataSet(QString::fromUtf8(table.CommandText), m_connection.get());
            TQzProvider* provider = CreateQzProvider(QLatin1String(table.Guid), QLatin1String(table.Provider),
                                                     dataSet.get(), this);
            provider->SetUpdateMode(TUpdateMode::upWhereKeyOnly);
            m_providers.push_back(provider);
            m_dataSets.push_back(std::move(dataSet));
        }
        TQzAppServerProcedureItem* sum = Procedures()->Add();
        sum->SetProcName(QStringLiteral("StampSum"));
        sum->SetHint(QStringLiteral("Сумма двух чисел"));
        sum->OnExecute = [](TQzAppServerProcedureItem&, TParams& params, bool& result, Variant&) {
            const int total = params.ParamByName(QStringLiteral("A"))->AsInteger() +
                              params.ParamByName(QStringLiteral("B"))->AsInteger();
            params.CreateParam(TFieldType::ftInteger, QStringLiteral("S"), TParamType::ptOutput)
                ->SetAsInteger(total);
            result = true;
        };
    }

    ~TdmStamps() override {
        for (TQzProvider* provider : m_providers)
            provider->SetDataSet(nullptr);
    }

private:
    std::shared_ptr<TQzADOConnection> m_connection;
    std::vector<std::shared_ptr<TQzADODataSet>> m_dataSets;
    std::vector<TQzProvider*> m_providers;
};

const TClassInfo& TdmStamps::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TdmStamps>(QStringLiteral("TdmStamps"), &TQzDataModule::StaticClass()).Build();
    return info;
}

std::shared_ptr<TObject> CreateStamps() {
    return MakeBusinessModule<TdmStamps>();
}

} // namespace

extern "C" __attribute__((visibility("default"))) const TBusinessModuleClass*
DllGetBusinessModuleClass(const char* moduleName) {
    static const TBusinessModuleClass stamps{"TdmStamps", &CreateStamps};
    return moduleName && std::strcmp(moduleName, "STAMPS") == 0 ? &stamps : nullptr;
}
