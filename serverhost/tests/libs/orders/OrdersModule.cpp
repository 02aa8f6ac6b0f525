// A business-module library for the session tests: "ORDERS" publishes a table of items held in
// memory (with the weight rule on column W and the inspection of applied updates), a provider
// whose data requests fail on "fail", and the procedure WhoAmI that answers the user it runs for;
// its dynamic-module container makes "ORDERS_DYN".

#include <corelib/BusinessModuleLibrary.h>
#include <dataset/ClientDataSet.h>
#include <srvcore/QzDataModules.h>
#include <srvcore/QzProvider.h>

#include <cstring>
#include <memory>

namespace {

class TdmOrders : public TQzDataModule {
    VORNA_PERSISTENT(TdmOrders)

    TdmOrders() {
        m_items.FieldDefs().Add(QStringLiteral("ID"), TFieldType::ftInteger);
        m_items.FieldDefs().Add(QStringLiteral("Name"), TFieldType::ftString, 40);
        m_items.FieldDefs().Add(QStringLiteral("W"), TFieldType::ftInteger);
        m_items.CreateDataSet();
        m_items.AppendRecord({Variant(1), Variant(QStringLiteral("Стол")), Variant(5)});
        m_items.AppendRecord({Variant(2), Variant(QStringLiteral("Стул")), Variant(1)});
        m_items.MergeChangeLog();
        m_items.First();

        m_provider = new TQzProvider(this, TGUID::Parse("{3C1D0A52-8E41-4F0B-9D6A-2B7E5C4A1F90}"));
        m_provider->SetName(QStringLiteral("pvdItems"));
        m_provider->SetHint(QStringLiteral("Товары"));
        m_provider->SetDataSet(&m_items);
        m_provider->SetUpdateMode(TUpdateMode::upWhereKeyOnly);
        m_items.FieldByName(QStringLiteral("ID"))->SetProviderFlags(DefaultProviderFlags | pfInKey);
        m_provider->SetInspectOption(TQzInspectOption::ioDelta);

        auto* echo = new TQzProvider(this, TGUID::Parse("{5A2E1B63-9F52-4A1C-8E7B-3C8F6D5B2A01}"));
        echo->SetName(QStringLiteral("pvdEcho"));
        echo->OnDataRequest = [](TCustomProvider&, const Variant& input) -> Variant {
            if (input.IsByteArray() && input.Bytes() == "fail")
                throw Exception(QStringLiteral("Запрос не выполнен"));
            return input;
        };

        TQzAppServerProcedureItem* who = Procedures()->Add();
        who->SetProcName(QStringLiteral("WhoAmI"));
        who->SetHint(QStringLiteral("Кто я"));
        who->OnExecute = [this](TQzAppServerProcedureItem&, TParams& params, bool& result, Variant&) {
            params.CreateParam(TFieldType::ftString, QStringLiteral("User"), TParamType::ptOutput)
                ->SetAsString(GetUserInfoStr(0) + QLatin1Char('/') + QString::number(GetUserInfoInt(0)));
            result = true;
        };
    }

    ~TdmOrders() override { m_provider->SetDataSet(nullptr); }

private:
    TClientDataSet m_items;
    TQzProvider* m_provider = nullptr; // lets go of m_items before it goes
};

const TClassInfo& TdmOrders::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TdmOrders>(QStringLiteral("TdmOrders"), &TQzDataModule::StaticClass()).Build();
    return info;
}

std::shared_ptr<TObject> CreateOrders() {
    return MakeBusinessModule<TdmOrders>();
}

// The container of the library's dynamic modules: "ORDERS_DYN", an ORDERS made on request.
class TdmOrdersContainer : public TQzDataModule {
    VORNA_PERSISTENT(TdmOrdersContainer)

    TdmOrdersContainer() {
        OnGetBusinessModuleList = [](PUserInfo, QStringList& list) { list << QStringLiteral("ORDERS_DYN"); };
        OnBeforeBusinessModuleCreate = [](const QString& name, PUserInfo, std::shared_ptr<TObject>& module) {
            if (name.compare(QLatin1String("ORDERS_DYN"), Qt::CaseInsensitive) == 0) module = CreateOrders();
        };
    }
};

const TClassInfo& TdmOrdersContainer::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TdmOrdersContainer>(QStringLiteral("TdmOrdersContainer"), &TQzDataModule::StaticClass())
            .Build();
    return info;
}

std::shared_ptr<TObject> CreateContainer() {
    return MakeBusinessModule<TdmOrdersContainer>();
}

} // namespace

extern "C" __attribute__((visibility("default"))) const TBusinessModuleClass*
DllGetBusinessModuleClass(const char* moduleName) {
    static const TBusinessModuleClass orders{"TdmOrders", &CreateOrders};
    static const TBusinessModuleClass container{"TdmOrdersContainer", &CreateContainer};
    if (!moduleName) return nullptr;
    if (std::strcmp(moduleName, "ORDERS") == 0) return &orders;
    if (std::strcmp(moduleName, "DynamicBusinessModules") == 0) return &container;
    return nullptr;
}
