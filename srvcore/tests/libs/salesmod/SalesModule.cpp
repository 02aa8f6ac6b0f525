// A business-module library: the module "SALES" publishes the table person of the database its
// alias SITE names (a SQLite file) with the weight rule and offers the procedure WhoAmI; "PLAIN"
// is a plain component holding a messenger; "DynamicBusinessModules" answers a container that
// makes "SALES_DYN".

#include "support/SqlQueryDataSet.h"

#include <corelib/BusinessModuleLibrary.h>
#include <sqldb/SqlConnection.h>
#include <srvcore/QzDataModules.h>
#include <srvcore/QzProvider.h>

#include <cstring>
#include <memory>

namespace {

// A connection placed in the module: its IniSection is the database file.
class TSiteConnection : public TComponent {
    // The raw provider pointer is kept without a null check and used by every ".db" assignment, so
    // the constructor needs a real provider that lives as long as this component does.
    VORNA_PERSISTENT(TSiteConnection)

    // The provider lets go of a dataset destroyed before it.
    TSiteConnection(TComponent* owner, TQzProvider* provider) : TComponent(owner), m_provider(provider) {}

    const QString& IniSection() const { return m_section; }
    // Only a value ending in ".db" opens anything. "SITE", which the constructor of TdmSales sets,
    // is merely stored; a later "/tmp/x.db" builds the connection and the dataset. The suffix test
    // is case-sensitive, so "X.DB" is also just stored.
    void SetIniSection(const QString& section) {
        m_section = section;
        if (!section.endsWith(QLatin1String(".db"))) return;
        // Teardown runs from the user to the used: the provider drops its dataset, the dataset
        // goes, and only then does the assignment to m_db destroy the old connection that the
        // dataset was built on.
        m_provider->SetDataSet(nullptr);
        m_dataSet.reset();
        m_db = std::make_unique<TSqlConnection>(QStringLiteral("Provider=SQLite;Data Source=") + section);
        m_dataSet =
            std::make_unique<TSqlQueryDataSet>(*m_db, QStringLiteral("select * from person order by ID"),
                                               QStringLiteral("person"), QStringLiteral("ID"));
        m_provider->SetDataSet(m_dataSet.get());
    }

private:
    QString m_section;
    TQzProvider* m_provider;
    // Members are destroyed in reverse order, so m_db must stay declared before m_dataSet, which
    // holds on to the connection.
    std::unique_ptr<TSqlConnection> m_db;
    std::unique_ptr<TSqlQueryDataSet> m_dataSet;
};

// The description is built once, on the first call. IniSection is registered with its getter and
// setter, so a write through the property runs SetIniSection and can open the database.
const TClassInfo& TSiteConnection::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TSiteConnection>(QStringLiteral("TSiteConnection"), &TComponent::StaticClass())
            .Property(QStringLiteral("IniSection"), TypeInfoOf<QString>(), &TSiteConnection::IniSection,
                      &TSiteConnection::SetIniSection)
            .Build();
    return info;
}

// A messenger with fixed answers: sending stores nothing and returns an empty GUID, and every
// GetData reports one message with the same subject.
class TSalesMessenger : public TComponent, public virtual IMessenger {
public:
    using TComponent::TComponent;
    TGUID SendData(const TGUID&, const QString&, const QString&, int, const Variant&) override { return {}; }
    TGUID SendData2(const TGUID&, const TGUID&, const QString&, int, const Variant&) override { return {}; }
    // Only the subject is written; the other output arguments keep what the caller put in them.
    int GetData(const TGUID&, QString& subject, QString&, double&, int&, Variant&, bool) override {
        subject = QStringLiteral("из компонента");
        return 1;
    }
    bool RemoveData(const TGUID&) override { return false; }
};

class TdmSales : public TQzDataModule {
    VORNA_PERSISTENT(TdmSales)

    TdmSales() {
        SetAuthor(QStringLiteral("Отдел продаж"));
        SetHint(QStringLiteral("Продажи"));
        // The provider is made before the connection because TSiteConnection takes it in its
        // constructor. Both get the module as their owner.
        auto* provider = new TQzProvider(this, TGUID::Parse("{0B1C2D3E-4F50-6172-8394-A5B6C7D8E9F0}"));
        provider->SetName(QStringLiteral("pvdPerson"));
        provider->SetHint(QStringLiteral("Люди"));
        provider->SetWeightFieldName(QStringLiteral("W"));
        (new TSiteConnection(this, provider))->SetIniSection(QStringLiteral("SITE"));
        TQzAppServerProcedureItem* who = Procedures()->Add();
        who->SetProcName(QStringLiteral("WhoAmI"));
        who->SetHint(QStringLiteral("Кто я"));
        // The lambda captures the module, so it may run only while the module lives. It answers
        // through the output parameter User and leaves the last argument untouched.
        who->OnExecute = [this](TQzAppServerProcedureItem&, TParams& params, bool& result, Variant&) {
            // A user string "ann" with the number 7 comes back as "ann/7".
            params.CreateParam(TFieldType::ftString, QStringLiteral("User"), TParamType::ptOutput)
                ->SetAsString(GetUserInfoStr(0) + QLatin1Char('/') + QString::number(GetUserInfoInt(0)));
            result = true;
        };
    }
};

const TClassInfo& TdmSales::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TdmSales>(QStringLiteral("TdmSales"), &TQzDataModule::StaticClass()).Build();
    return info;
}

class TdmSalesContainer : public TQzDataModule {
    VORNA_PERSISTENT(TdmSalesContainer)

    TdmSalesContainer() {
        // The name is appended, so entries already in the list stay.
        OnGetBusinessModuleList = [](PUserInfo, QStringList& list) { list << QStringLiteral("SALES_DYN"); };
    }
    // The key is turned into the module's hint, where a caller can read back which key was passed.
    void SetCryptFileSystem(const TGUID& key) override { SetHint(GUIDToString(key)); }
};

const TClassInfo& TdmSalesContainer::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TdmSalesContainer>(QStringLiteral("TdmSalesContainer"), &TQzDataModule::StaticClass())
            .Build();
    return info;
}

// A module that is no TQzDataModule: what it serves comes from the components it holds.
class TdmPlain : public TComponent {
public:
    TdmPlain() { (new TSalesMessenger(this))->SetName(QStringLiteral("Messenger")); }
};

// TdmPlain is a bare TComponent, so the pointer is made by hand with TComponentDeleter, while the
// two data modules go through MakeBusinessModule.
std::shared_ptr<TObject> CreatePlain() {
    return std::shared_ptr<TObject>(new TdmPlain, TComponentDeleter());
}
std::shared_ptr<TObject> CreateSales() {
    return MakeBusinessModule<TdmSales>();
}
std::shared_ptr<TObject> CreateContainer() {
    return MakeBusinessModule<TdmSalesContainer>();
}

// These records have static storage because the entry point hands out their addresses.
const TBusinessModuleClass SalesClass{"TdmSales", &CreateSales};
const TBusinessModuleClass PlainClass{"TdmPlain", &CreatePlain};
const TBusinessModuleClass ContainerClass{"TdmSalesContainer", &CreateContainer};

} // namespace

// C linkage keeps the exported name unmangled, and default visibility keeps it exported even when
// the library is built with hidden symbols, so it can be looked up by name.
extern "C" __attribute__((visibility("default"))) const TBusinessModuleClass*
DllGetBusinessModuleClass(const char* moduleName) {
    if (!moduleName) return nullptr;
    // The match is exact and case-sensitive: "SALES" gives the record of TdmSales, while "sales"
    // or "TdmSales" gives null.
    if (std::strcmp(moduleName, "SALES") == 0) return &SalesClass;
    if (std::strcmp(moduleName, "PLAIN") == 0) return &PlainClass;
    if (std::strcmp(moduleName, "DynamicBusinessModules") == 0) return &ContainerClass;
    return nullptr;
}
