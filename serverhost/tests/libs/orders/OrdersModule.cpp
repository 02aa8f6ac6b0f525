// A business-module library for the session tests: "ORDERS" publishes a table of items held in
// memory (with the weight rule on column W and the inspection of applied updates), a provider
// whose data requests fail on "fail", and the procedure WhoAmI that answers the user it runs for;
// its dynamic-module container makes "ORDERS_DYN". "Messenger" and "Numerator" keep messages and
// number series in memory: a message waits for the user whose ID text is its recipient, a series
// counts up from 1 ("INV-1", "INV-2", ...).

#include <corelib/BusinessModuleLibrary.h>
#include <dataset/ClientDataSet.h>
#include <srvcore/QzDataModules.h>
#include <srvcore/QzProvider.h>

#include <corelib/GuidForms.h>
#include <corelib/StringLists.h>

#include <QMap>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>

namespace {

// Maps a requested module name to a static class record whose creator function builds the data
// module. An ORDERS module fills its own table while it is constructed and serves it through a
// provider, so each instance has separate rows. The container adds a second way to the same
// creator, by listing a name and building the module when that name is asked for. The desk module
// serves two names with one class and guards its maps with a mutex. All data lives in the module
// objects and goes with them.
class TdmOrders : public TQzDataModule {
    VORNA_PERSISTENT(TdmOrders)

    TdmOrders() {
        m_items.FieldDefs().Add(QStringLiteral("ID"), TFieldType::ftInteger);
        m_items.FieldDefs().Add(QStringLiteral("Name"), TFieldType::ftString, 40);
        m_items.FieldDefs().Add(QStringLiteral("W"), TFieldType::ftInteger);
        m_items.CreateDataSet();
        m_items.AppendRecord({Variant(1), Variant(QStringLiteral("Стол")), Variant(5)});
        m_items.AppendRecord({Variant(2), Variant(QStringLiteral("Стул")), Variant(1)});
        // Appended rows count as inserts in the change log; merging makes them the original data,
        // so a later delta holds only the client's changes.
        m_items.MergeChangeLog();
        // Appending leaves the cursor on the last row, so it is put back to the first.
        m_items.First();

        m_provider = new TQzProvider(this, TGUID::Parse("{3C1D0A52-8E41-4F0B-9D6A-2B7E5C4A1F90}"));
        m_provider->SetName(QStringLiteral("pvdItems"));
        m_provider->SetHint(QStringLiteral("Товары"));
        m_provider->SetDataSet(&m_items);
        m_provider->SetUpdateMode(TUpdateMode::upWhereKeyOnly);
        // With upWhereKeyOnly an update finds its row by the key fields alone, so ID must carry
        // pfInKey; without it there would be nothing to search by.
        m_items.FieldByName(QStringLiteral("ID"))->SetProviderFlags(DefaultProviderFlags | pfInKey);
        m_provider->SetInspectOption(TQzInspectOption::ioDelta);

        auto* echo = new TQzProvider(this, TGUID::Parse("{5A2E1B63-9F52-4A1C-8E7B-3C8F6D5B2A01}"));
        echo->SetName(QStringLiteral("pvdEcho"));
        // No data set stands behind this provider: a request gets its own input back. Only a byte
        // array equal to "fail" as a whole throws, so "failed" is echoed; the type is tested first
        // so that Bytes() is read only from a byte array.
        echo->OnDataRequest = [](TCustomProvider&, const Variant& input) -> Variant {
            if (input.IsByteArray() && input.Bytes() == "fail")
                throw Exception(QStringLiteral("Запрос не выполнен"));
            return input;
        };

        TQzAppServerProcedureItem* who = Procedures()->Add();
        who->SetProcName(QStringLiteral("WhoAmI"));
        who->SetHint(QStringLiteral("Кто я"));
        // The user is read when the procedure runs, not when the module is built. For name
        // "kassir" and number 7 the output parameter User is "kassir/7"; it is created here, so
        // the caller need not send it.
        who->OnExecute = [this](TQzAppServerProcedureItem&, TParams& params, bool& result, Variant&) {
            params.CreateParam(TFieldType::ftString, QStringLiteral("User"), TParamType::ptOutput)
                ->SetAsString(GetUserInfoStr(0) + QLatin1Char('/') + QString::number(GetUserInfoInt(0)));
            result = true;
        };
    }

    // m_items is destroyed before the base class releases what the module owns, so the provider
    // would otherwise outlive the data set it points to.
    ~TdmOrders() override { m_provider->SetDataSet(nullptr); }

private:
    TClientDataSet m_items;
    TQzProvider* m_provider = nullptr; // lets go of m_items before it goes
};

// The static local is built once, on first use, even if several threads ask together; asking for
// the parent's class info here makes sure that exists first.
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
        // A name that does not match leaves module as it came. The comparison ignores case, so
        // "orders_dyn" works too, unlike the exact names in DllGetBusinessModuleClass.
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

// Messages and number series of the whole server, in memory.
class TdmDesk : public TQzDataModule, public virtual IMessenger, public virtual INumerator {
    VORNA_PERSISTENT(TdmDesk)

    TdmDesk() = default;

    // Recipients are stored in upper case and GetData looks them up the same way, so the letter
    // case of an ID text does not matter. The returned ID is empty, so it cannot identify the
    // message.
    TGUID SendData(const TGUID& userID, const QString& recipient, const QString& subject, int flags,
                   const Variant& ownerData) override {
        std::lock_guard guard(m_lock);
        m_messages[recipient.toUpper()].push_back({subject, GUIDToString(userID), flags, ownerData});
        return TGUID{};
    }
    // Takes no lock itself: SendData locks m_lock, and a std::mutex must not be locked twice by
    // one thread.
    TGUID SendData2(const TGUID& userID, const TGUID& recipientID, const QString& subject, int flags,
                    const Variant& ownerData) override {
        return SendData(userID, GUIDToString(recipientID), subject, flags, ownerData);
    }
    // Hands out the oldest message and returns how many were waiting, this one included. With two
    // queued and canRemove set, calls return 2, 1, then 0; without canRemove the same message
    // comes again. On 0 the output arguments are left untouched.
    int GetData(const TGUID& userID, QString& subject, QString& transmitter, double& time, int& flags,
                Variant& ownerData, bool canRemove) override {
        std::lock_guard guard(m_lock);
        auto& queue = m_messages[GUIDToString(userID).toUpper()];
        if (queue.empty()) return 0;
        // A reference into the queue, so everything is copied out before pop_front destroys the
        // message.
        const TMessage& message = queue.front();
        subject = message.subject;
        transmitter = message.sender;
        // A fixed time, the same for every message, keeps the answer independent of the clock.
        time = 46000.5;
        flags = message.flags;
        ownerData = message.data;
        const int count = int(queue.size());
        if (canRemove) queue.pop_front();
        return count;
    }
    bool RemoveData(const TGUID&) override { return false; }

    QString NextNumerator(const QString& code) override {
        std::lock_guard guard(m_lock);
        // A new code starts at 0 in the map and is incremented before use, so its first number is
        // 1. Codes keep their letter case: "INV" and "inv" are separate series.
        return code + u'-' + QString::number(++m_series[code]);
    }
    // Adds to the list without clearing it, in key order; a code appears only once NextNumerator
    // has been called for it.
    void GetNumeratorList(TStrings* list) override {
        std::lock_guard guard(m_lock);
        for (auto it = m_series.cbegin(); it != m_series.cend(); ++it)
            list->Add(it.key());
    }
    bool DeleteNumerator(TSecurityType, const QString&) override { return false; }
    bool EditNumerator(TSecurityType, const QString&, const QString&, Variant&) override { return false; }
    Variant GetNumeratorData(TSecurityType) override { return Variant(); }
    bool SetNumeratorData(TSecurityType, const Variant&) override { return false; }

private:
    struct TMessage {
        QString subject;
        QString sender;
        int flags;
        Variant data;
    };
    std::mutex m_lock; // sessions call in from their own threads
    QMap<QString, std::deque<TMessage>> m_messages;
    QMap<QString, int> m_series;
};

const TClassInfo& TdmDesk::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TdmDesk>(QStringLiteral("TdmDesk"), &TQzDataModule::StaticClass()).Build();
    return info;
}

std::shared_ptr<TObject> CreateDesk() {
    return MakeBusinessModule<TdmDesk>();
}

} // namespace

// C linkage keeps the name unmangled and default visibility exports it, so it can be found by name
// in the loaded library.
extern "C" __attribute__((visibility("default"))) const TBusinessModuleClass*
DllGetBusinessModuleClass(const char* moduleName) {
    // The records are static because the caller receives a pointer to them; they stay valid while
    // the library is loaded.
    static const TBusinessModuleClass orders{"TdmOrders", &CreateOrders};
    static const TBusinessModuleClass container{"TdmOrdersContainer", &CreateContainer};
    static const TBusinessModuleClass desk{"TdmDesk", &CreateDesk};
    // strcmp on a null pointer is undefined, so this test has to come first.
    if (!moduleName) return nullptr;
    if (std::strcmp(moduleName, "Messenger") == 0 || std::strcmp(moduleName, "Numerator") == 0) return &desk;
    if (std::strcmp(moduleName, "ORDERS") == 0) return &orders;
    // "ORDERS_DYN" is not matched here and gives null; it is reached only through this container.
    if (std::strcmp(moduleName, "DynamicBusinessModules") == 0) return &container;
    return nullptr;
}
