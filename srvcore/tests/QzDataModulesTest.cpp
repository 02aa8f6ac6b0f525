// The business module base: providers handed to a session with the session user's identity,
// procedures and their events, URL streams, database aliases, modules made on request, the
// messenger and numerator events, and a module read back from its component stream.

#include "srvcore/QzDataModules.h"
#include "srvcore/QzProvider.h"

#include <corelib/DBClientIntf.h>
#include <corelib/Filer.h>
#include <corelib/GuidForms.h>
#include <corelib/QzParams.h>
#include <dataset/Provider.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The literals hold Cyrillic text, so they are decoded explicitly as UTF-8 and not through a
// Latin-1 conversion, which would garble them.
QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// One fixed identity serves both as the input in User() and as the expected value in the checks,
// so a stamped GUID can be compared exactly.
const TGUID UserID = TGUID::Parse("{5D1F0A3C-8E2B-4C7D-9A61-3B0E4F2A7C15}");

// Only the weight varies between tests; the names and the role are fixed so that the getters can
// be checked against known text. Fields not set here keep the defaults of TUserInfo.
TUserInfo User(qint32 weight) {
    TUserInfo info;
    info.UserID = UserID;
    info.RoleID = TGUID::Parse("{11111111-2222-3333-4444-555555555555}");
    info.UserName = Q("Иванов");
    info.RoleName = Q("Бухгалтер");
    info.EnterpriseName = Q("Завод");
    info.ConnectName = Q("CT_CONSOLE");
    info.Weight = weight;
    return info;
}

// A platform provider that is a component but not a TQzProvider.
class PlainProvider : public TComponent, public TDataSetProvider {
public:
    using TComponent::TComponent;
    // The component name doubles as the provider name, so this object differs from a TQzProvider
    // by its type and not by lacking a name.
    QString ProviderName() const override { return Name(); }
};

// The module becomes the owner of the provider and frees it, so callers must not delete the
// returned pointer.
TQzProvider* AddProvider(TQzDataModule& module, const char* name, const char* hint, bool exported = true) {
    auto* p = new TQzProvider(&module);
    p->SetName(Q(name));
    p->SetHint(Q(hint));
    p->SetExported(exported);
    return p;
}

// Covers one provider's path through the module: selection, stamping with the user's identity, the
// callback, and withdrawal. The steps build on each other, because the callback given last stays
// in the module and serves the late provider.
TEST(QzDataModule, RegistersExportedProvidersStampedWithTheSessionUser) {
    TQzDataModule module;
    AddProvider(module, "pvdA", "первый");
    AddProvider(module, "pvdHidden", "скрытый", false);
    (new PlainProvider(&module))->SetName(Q("pvdPlain"));
    AddProvider(module, "pvdB", "второй");

    // Before SetUserInfo: the null GUID (braced) and weight 0.
    QStringList seen;
    // The cast is used without a check because RegisterProviders is expected to pass TQzProvider
    // objects only; pvdPlain must not arrive here.
    module.RegisterProviders([&](TCustomProvider* p) {
        auto* qz = dynamic_cast<TQzProvider*>(p);
        seen << p->ProviderName() + u' ' + qz->UIDValue() + u' ' + QString::number(qz->WeightValue());
    });
    // Two of the four providers arrive, in the order they were made: pvdHidden is not exported and
    // pvdPlain is not a TQzProvider.
    EXPECT_EQ(seen, (QStringList{Q("pvdA {00000000-0000-0000-0000-000000000000} 0"),
                                 Q("pvdB {00000000-0000-0000-0000-000000000000} 0")}));

    // With the session's user; a callback that fails for one provider does not stop the others.
    TUserInfo user = User(7);
    // The user object stays in scope until the end of the test, so the pointer handed over remains
    // valid for each later call.
    module.SetUserInfo(&user);
    seen.clear();
    module.RegisterProviders([&](TCustomProvider* p) {
        // The exception is raised before anything is added to the list, so pvdA must be absent
        // from it while pvdB, which comes later, is still handed over.
        if (p->ProviderName() == u"pvdA") throw Exception(Q("сбой"));
        auto* qz = dynamic_cast<TQzProvider*>(p);
        seen << p->ProviderName() + u' ' + qz->UIDValue() + u' ' + QString::number(qz->WeightValue());
    });
    EXPECT_EQ(seen, QStringList{Q("pvdB ") + GUIDToString(UserID) + Q(" 7")});
    // The stamp is put on before the callback runs: pvdA carries weight 7 although its callback
    // threw. The lookup also ignores case.
    EXPECT_EQ(dynamic_cast<TQzProvider*>(module.GetProvider(Q("PVDA")))->WeightValue(), 7);

    // A provider made afterwards registers itself through the kept callback.
    auto* late = AddProvider(module, "pvdLate", "");
    // No callback is passed here. The provider goes to the one from the last RegisterProviders
    // call, which appends to the same list.
    module.RegisterProvider(late);
    // This path does not stamp the provider: the identity is still empty and the weight is -1.
    // Name, space, empty text, space and -1 give the two spaces in a row.
    EXPECT_EQ(seen.last(), Q("pvdLate  -1"));

    QStringList gone;
    // The late provider is withdrawn together with the first two, while the hidden and the plain
    // one, which were not announced, are not reported.
    module.UnRegisterProviders([&](TCustomProvider* p) { gone << p->ProviderName(); });
    EXPECT_EQ(gone, (QStringList{Q("pvdA"), Q("pvdB"), Q("pvdLate")}));

    // Lookup by name has a different rule from registration: a provider that is not exported is
    // still found, but one of another class gives null.
    EXPECT_EQ(module.GetProvider(Q("pvdPlain")), nullptr);
    EXPECT_NE(module.GetProvider(Q("pvdHidden")), nullptr);
}

// Contrasts the two listings: providers are filtered by their exported flag, while procedures are
// listed even when disabled.
TEST(QzDataModule, ListsProvidersAndProceduresWithHints) {
    TQzDataModule module;
    AddProvider(module, "pvdA", "первый");
    AddProvider(module, "pvdHidden", "скрытый", false);
    auto* proc = module.Procedures()->Add();
    proc->SetProcName(Q("Calc"));
    proc->SetHint(Q("расчёт"));
    module.Procedures()->Add()->SetProcName(Q("Off"));
    module.Procedures()->GetItem(1)->SetEnabled(false);

    TStringList names, hints;
    // The list of names may be null here, and the hints are filled all the same, for exported
    // providers only.
    module.GetProviderHints(nullptr, &hints);
    EXPECT_EQ(hints.ToStringList(), QStringList{Q("первый")});
    module.GetProviders(&names);
    EXPECT_EQ(names.ToStringList(), QStringList{Q("pvdA")});
    // Each name carries its provider as the attached object, so a caller can go from the list to
    // the provider without a second lookup.
    EXPECT_EQ(names.GetObject(0), module.GetProvider(Q("pvdA")));

    TStringList procHints;
    // Unlike the provider listing, this one adds nothing when the list of names is null, not even
    // hints.
    module.GetProcedureHints(nullptr, &procHints);
    EXPECT_EQ(procHints.Count(), 0);
    TStringList procNames;
    module.GetProcedureHints(&procNames, &procHints);
    EXPECT_EQ(procNames.ToStringList(), (QStringList{Q("Calc"), Q("Off")}));
    // The disabled procedure is listed too, and its missing hint becomes an empty string, so index
    // 1 means the same procedure in both lists.
    EXPECT_EQ(procHints.ToStringList(), (QStringList{Q("расчёт"), Q("")}));
    EXPECT_EQ(procNames.GetObject(0), proc);
    EXPECT_EQ(module.GetProc(Q("CALC")), proc);
}

// Walks ExecProc through its outcomes: a full run, a procedure without a body, a disabled or
// unknown name, a veto and a failing body. The recorded events show how far each call got.
TEST(QzDataModule, ExecProcFollowsTheEventsOfTheModule) {
    TQzDataModule module;
    QStringList events;
    bool allow = true, vetoResult = false;
    // The handler steers the call through its reference arguments: canExecute decides whether the
    // body runs, and result is written only on a veto, so a normal run keeps the result the body
    // sets.
    module.BeforeExecProc = [&](const QString& name, TParams&, bool& canExecute, bool& result, Variant&) {
        events << Q("before ") + name;
        canExecute = allow;
        if (!allow) result = vetoResult;
    };
    module.AfterExecProc = [&](const QString& name, TParams&) { events << Q("after ") + name; };

    auto* calc = module.Procedures()->Add();
    calc->SetProcName(Q("Calc"));
    // The body reports through all three channels, namely a changed parameter, the result flag and
    // the owner data, so the checks below can tell which of them reached the caller.
    calc->OnExecute = [&](TQzAppServerProcedureItem&, TParams& params, bool& result, Variant& ownerData) {
        events << Q("body");
        params.ParamByName(Q("Sum"))->SetAsInteger(params.ParamByName(Q("A"))->AsInteger() * 2);
        ownerData = Variant(Q("od"));
        result = true;
    };
    auto* bare = module.Procedures()->Add();
    bare->SetProcName(Q("Bare"));
    auto* off = module.Procedures()->Add();
    off->SetProcName(Q("Off"));
    off->SetEnabled(false);

    TParams in;
    in.CreateParam(TFieldType::ftInteger, Q("A"), TParamType::ptInput)->SetAsInteger(21);
    in.CreateParam(TFieldType::ftInteger, Q("Sum"), TParamType::ptOutput);
    // Parameters travel packed in a Variant. ExecProc writes the outcome back into the same
    // Variant, which is why it is unpacked again after the call.
    Variant params = PackProviderParams(in);
    Variant ownerData;
    EXPECT_TRUE(module.ExecProc(Q("calc"), params, ownerData));
    TParams out;
    UnpackProviderParams(params, out);
    // A is 21 and the body doubles it, so Sum comes back as 42 and keeps its output type through
    // packing and unpacking.
    EXPECT_EQ(out.ParamByName(Q("Sum"))->AsInteger(), 42);
    EXPECT_EQ(out.ParamByName(Q("Sum"))->ParamType(), TParamType::ptOutput);
    EXPECT_EQ(ownerData.ToString(), Q("od"));
    // The call asked for "calc", yet the events receive "Calc", the name as it was registered.
    EXPECT_EQ(events, (QStringList{Q("before Calc"), Q("body"), Q("after Calc")}));

    // Without OnExecute: true, and no AfterExecProc.
    events.clear();
    EXPECT_TRUE(module.ExecProc(Q("Bare"), params, ownerData));
    EXPECT_EQ(events, QStringList{Q("before Bare")});

    // Disabled or missing: false, parameters untouched, no event.
    events.clear();
    // A freshly packed set is used, because params already holds the outcome of the earlier calls.
    const Variant before = PackProviderParams(in);
    Variant untouched = before;
    EXPECT_FALSE(module.ExecProc(Q("Off"), untouched, ownerData));
    EXPECT_FALSE(module.ExecProc(Q("Missing"), untouched, ownerData));
    EXPECT_TRUE(events.isEmpty());
    // The check compares the upper bound of the packed arrays, that is, their size and not each
    // value.
    EXPECT_EQ(VarArrayHighBound(untouched, 1), VarArrayHighBound(before, 1));

    // A veto answers the result the before-event chose, without the body.
    allow = false;
    vetoResult = true;
    // With canExecute false, the result of ExecProc is exactly vetoResult, so a vetoed call can
    // still answer true.
    EXPECT_TRUE(module.ExecProc(Q("Calc"), params, ownerData));
    vetoResult = false;
    EXPECT_FALSE(module.ExecProc(Q("Calc"), params, ownerData));
    EXPECT_FALSE(events.contains(Q("body")));

    // Exceptions of the body reach the caller.
    allow = true;
    // Replacing the handler is enough, since the procedure item is the same object. The veto is
    // lifted just before, as otherwise this body would not be reached.
    calc->OnExecute = [](TQzAppServerProcedureItem&, TParams&, bool&, Variant&) {
        throw Exception(Q("сбой"));
    };
    EXPECT_THROW(module.ExecProc(Q("Calc"), params, ownerData), Exception);
}

// Shows the three sources of an answer: no handler, the bytes the handler wrote, and a file whose
// path the handler put into runURL.
TEST(QzDataModule, UrlStreamGivesWhatTheHandlerWroteOrTheFileItNamed) {
    TQzDataModule module;
    Variant data;
    EXPECT_FALSE(module.GetURLStream(Q("page?a=1"), data));

    QTemporaryDir dir;
    const QString file = dir.filePath(Q("report.html"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<html>файл</html>");
    f.close();

    // A null string means that the handler leaves runURL as it is; isNull() tells this apart from
    // a name that was set.
    QString named;
    QString seenBase, seenA;
    // The handler writes to the stream in both cases, so the checks can show which source wins
    // when it also names a file.
    module.OnGetURLStream = [&](TParams& params, QIODevice& stream, QString& runURL) {
        seenBase = runURL;
        seenA = params.ParamByName(Q("a"))->AsString();
        stream.write("handler");
        if (!named.isNull()) runURL = named;
    };
    ASSERT_TRUE(module.GetURLStream(Q("page?a='x y'"), data));
    // The URL is split before the handler runs: "page?a='x y'" gives the base "page" in runURL and
    // a parameter a with the value x y, without its quotes.
    EXPECT_EQ(seenBase, Q("page"));
    EXPECT_EQ(seenA, Q("x y"));
    EXPECT_EQ(data.Bytes(), QByteArray("handler"));

    named = file;
    ASSERT_TRUE(module.GetURLStream(Q("page?a=1"), data));
    // Once runURL names a file, its content replaces what was written to the stream; the word
    // "handler" does not appear in the answer.
    EXPECT_EQ(data.Bytes(), QByteArray("<html>файл</html>"));

    // A client's URL that names a server file is not a file request by itself.
    named = QString();
    // The path of the existing file now stands before the question mark. With named null the
    // handler does not change runURL, so its own bytes come back and the file is not read.
    ASSERT_TRUE(module.GetURLStream(file + Q("?a=1"), data));
    EXPECT_EQ(data.Bytes(), QByteArray("handler"));
}

// A component with a published IniSection, as database connections have.
class SectionHolder : public TComponent {
    VORNA_PERSISTENT(SectionHolder)
    using TComponent::TComponent;
    const QString& IniSection() const { return m_section; }
    // One value is refused with an exception, so the test can show that a failing connection keeps
    // its section and does not stop the ones after it.
    void SetIniSection(const QString& v) {
        if (v == u"REFUSED") throw Exception(Q("отказ"));
        m_section = v;
    }

private:
    QString m_section;
};

// The property is published under its name, so code that does not know this class can still read
// and set IniSection. The static local is built once, on first use, and links to the class
// information of TComponent.
const TClassInfo& SectionHolder::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<SectionHolder>(Q("SectionHolder"), &TComponent::StaticClass())
            .Property(Q("IniSection"), TypeInfoOf<QString>(), &SectionHolder::IniSection,
                      &SectionHolder::SetIniSection)
            .Build();
    return info;
}

TEST(QzDataModule, DatabaseAliasesSwitchTheSectionsOfItsConnections) {
    TQzDataModule module;
    // The module owns each holder, which makes it one of the components the alias switch looks at.
    auto holder = [&](const char* section) {
        auto* h = new SectionHolder(&module);
        h->SetIniSection(Q(section));
        return h;
    };
    SectionHolder* main = holder("MAIN");
    SectionHolder* refused = holder("Broken");
    SectionHolder* emptyAlias = holder("STORE");
    SectionHolder* unnamed = holder("");
    SectionHolder* other = holder("OTHER");
    SectionHolder* last = holder("Last");
    // Each entry reads section=alias and is matched to a holder's current section ignoring case.
    // The entries cover a match, a refused value, an empty alias, an empty section name, and a
    // match placed after the refused one.
    module.InitializeDBAliases(
        Variant::ArrayOf({Variant(Q("main=Склад 2024")), Variant(Q("BROKEN=REFUSED")), Variant(Q("STORE=")),
                          Variant(Q("=x")), Variant(Q("LAST=Итог"))}));
    EXPECT_EQ(main->IniSection(), Q("Склад 2024"));
    // The setter threw on REFUSED before storing anything, so the old section stays.
    EXPECT_EQ(refused->IniSection(), Q("Broken"));
    // An empty alias means no change; it does not clear the section.
    EXPECT_EQ(emptyAlias->IniSection(), Q("STORE"));
    // The entry "=x" must not match a holder whose section is empty, though both sides are empty
    // strings.
    EXPECT_EQ(unnamed->IniSection(), Q(""));
    EXPECT_EQ(other->IniSection(), Q("OTHER"));
    // This entry comes after the refused one, so its effect proves that the loop went on.
    EXPECT_EQ(last->IniSection(), Q("Итог"));
    // An empty Variant counts as no aliases and is accepted without an exception.
    EXPECT_NO_THROW(module.InitializeDBAliases(Variant()));
}

TEST(QzDataModule, MakesModulesOnRequestAsAContainer) {
    TQzDataModule container;
    // The list decides which names the container makes by itself; a name outside it needs a
    // handler that supplies the module.
    container.OnGetBusinessModuleList = [](PUserInfo, QStringList& list) { list << Q("SALES"); };
    TUserInfo user = User(1);
    // OTHER is not listed and no handler is set yet, so nothing is made. The same name succeeds
    // further down.
    EXPECT_FALSE(container.CreateBusinessModule(&user, Q("OTHER"), Variant()));

    // A listed name that no handler makes: an empty plain module.
    auto plain = container.CreateBusinessModule(&user, Q("sales"), Variant());
    ASSERT_TRUE(plain);
    auto* module = dynamic_cast<TQzDataModule*>(plain.get());
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->ComponentCount(), 0);
    // The module has no owning component: its life depends on the shared pointer alone, so it must
    // not be freed by a container as well.
    EXPECT_EQ(module->Owner(), nullptr);

    // The before-event may make it; the after-event sees what was made.
    std::shared_ptr<TObject> seen;
    // Filling m supplies the module, even for a name that is not in the list. For other names m is
    // left untouched.
    container.OnBeforeBusinessModuleCreate = [](const QString& name, PUserInfo, std::shared_ptr<TObject>& m) {
        if (name == u"OTHER") {
            auto made = MakeBusinessModule<TQzDataModule>();
            made->SetHint(Q("сделан событием"));
            m = made;
        }
    };
    container.OnAfterBusinessModuleCreate = [&](const QString&, PUserInfo,
                                                const std::shared_ptr<TObject>& m) { seen = m; };
    auto made = container.CreateBusinessModule(&user, Q("OTHER"), Variant());
    ASSERT_TRUE(made);
    // The after-event gets the very object that the caller receives, not a copy.
    EXPECT_EQ(seen, made);
    EXPECT_EQ(dynamic_cast<TQzDataModule*>(made.get())->Hint(), Q("сделан событием"));
}

// First the answers without handlers, which are neutral values and not errors, then the same calls
// with handlers attached.
TEST(QzDataModule, MessengerAndNumeratorAnswerThroughTheirEvents) {
    TQzDataModule module;
    EXPECT_EQ(module.SendData(UserID, Q("Петров"), Q("тема"), 0, Variant()), GUID_NULL);
    EXPECT_EQ(module.NextNumerator(Q("INV")), Q(""));
    QString subject, transmitter;
    double time = 0;
    int flags = 0;
    Variant od;
    // Zero is the answer when no event supplies a message.
    EXPECT_EQ(module.GetData(UserID, subject, transmitter, time, flags, od, true), 0);
    EXPECT_FALSE(module.RemoveData(UserID));

    const TGUID recipient = TGUID::Parse("{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}");
    const TGUID message = TGUID::Parse("{12345678-1234-1234-1234-123456789ABC}");
    // Turns a recipient's name into an identifier; for an unknown name the handler leaves id
    // unchanged.
    module.OnGetRecipientID = [&](const QString& name, TGUID& id) {
        if (name == u"Петров") id = recipient;
    };
    TGUID sentTo;
    // Runs after the name has been resolved, so it gets the identifier in to. What it stores in id
    // becomes the result of SendData.
    module.OnSendData = [&](const TGUID&, const TGUID& to, const QString&, int, const Variant&, TGUID& id) {
        sentTo = to;
        id = message;
    };
    EXPECT_EQ(module.SendData(UserID, Q("Петров"), Q("тема"), 0, Variant()), message);
    EXPECT_EQ(sentTo, recipient);
    module.OnNextNumerator = [](const QString& code, QString& result) { result = code + Q("-0001"); };
    EXPECT_EQ(module.NextNumerator(Q("INV")), Q("INV-0001"));
    // Setting OnNextNumerator does not affect the other numerator calls: without their own events
    // they still answer false and an empty value.
    EXPECT_FALSE(module.DeleteNumerator(TSecurityType::stNumerator, Q("INV")));
    EXPECT_TRUE(module.GetNumeratorData(TSecurityType::stNumerator).IsEmpty());
}

TEST(QzDataModule, UserInfoGettersWithAndWithoutASession) {
    TQzDataModule module;
    // Without a session each getter gives the empty value of its type, so callers need not check
    // for a user first.
    EXPECT_EQ(module.GetUserInfoID(0), GUID_NULL);
    EXPECT_EQ(module.GetUserInfoStr(0), Q(""));
    EXPECT_EQ(module.GetUserInfoInt(0), 0);
    TUserInfo user = User(9);
    module.SetUserInfo(&user);
    EXPECT_EQ(module.GetUserInfoID(0), UserID);
    EXPECT_EQ(module.GetUserInfoID(1), user.RoleID);
    // An index without a field of the requested type gives an empty value and no exception. Each
    // getter numbers its own fields: 0 is the user for identifiers but the weight for integers.
    EXPECT_EQ(module.GetUserInfoID(3), GUID_NULL);
    EXPECT_EQ(module.GetUserInfoInt(0), 9);
    EXPECT_EQ(module.GetUserInfoInt(1), 0);
    EXPECT_EQ(module.GetUserInfoStr(3), Q("CT_CONSOLE"));
    EXPECT_EQ(module.GetUserInfoStr(4), Q(""));
    EXPECT_EQ(module.Get_UserInfo().EnterpriseName, Q("Завод"));
}

// Naming and identifiers depend on the designing flag at the time of Add, so the test adds one
// item before the flag is set and one after.
TEST(QzDataModule, ProceduresMadeInADesignerAreNamedAndFoundIgnoringCase) {
    TQzDataModule module;
    module.Procedures()->Add();
    EXPECT_EQ(module.Procedures()->GetItem(0)->ProcName(), Q(""));
    EXPECT_EQ(module.Procedures()->GetItem(0)->GUID(), Q(""));
    // With no procedure name to show, the display name falls back to the class name.
    EXPECT_EQ(module.Procedures()->GetItem(0)->DisplayName(), Q("TQzAppServerProcedureItem"));
    // Takes the first name the designer would choose, so the next Add has to skip it.
    module.Procedures()->GetItem(0)->SetProcName(Q("ServerProc1"));

    module.SetDesigning(true);
    auto* second = module.Procedures()->Add(); // count 2: starts at 1, taken
    EXPECT_EQ(second->ProcName(), Q("ServerProc2"));
    // A GUID in text form has 32 hexadecimal digits, 4 hyphens and 2 braces, 38 characters in all.
    EXPECT_EQ(second->GUID().size(), 38);
    EXPECT_EQ(second->DisplayName(), Q("ServerProc2"));
    // The published GUID is not written outside loading.
    second->SetGUID(Q("{00000000-0000-0000-0000-000000000001}"));
    EXPECT_NE(second->GUID(), Q("{00000000-0000-0000-0000-000000000001}"));

    // Items copy whole, one at a time or as a collection.
    TQzDataModule copy;
    copy.Procedures()->Assign(*module.Procedures());
    ASSERT_EQ(copy.Procedures()->Count(), 2);
    // Assign carries the GUID over and does not make a new one, so a copied procedure keeps its
    // identity.
    EXPECT_EQ(copy.Procedures()->GetItem(1)->GUID(), second->GUID());
    // The content is copied into the existing slot 0. The copy now has two items named
    // ServerProc2, so SetItem does not enforce unique names.
    copy.Procedures()->SetItem(0, *second);
    EXPECT_EQ(copy.Procedures()->GetItem(0)->ProcName(), Q("ServerProc2"));

    // The three lookups use different keys, namely tag, GUID and name, and must lead to the same
    // item.
    second->SetTag(5);
    EXPECT_EQ(module.Procedures()->ItemByTag(5), second);
    EXPECT_EQ(module.Procedures()->ItemByGUID(second->GUID()), second);
    EXPECT_TRUE(module.Procedures()->IsProcExists(Q("serverproc2")));
    EXPECT_FALSE(module.Procedures()->IsProcExists(Q("ServerProc3")));
}

TEST(QzDataModule, ReadsItsFormWithProceduresAndProviders) {
    // Known by class name from the moment the library is loaded.
    for (const char* name :
         {"TQzDataModule", "TQzProvider", "TQzAppServerProcedures", "TQzAppServerProcedureItem"})
        EXPECT_NE(GetClass(QLatin1String(name)), nullptr) << name;
    // The bytes outlive the inner block, while the designed module does not, so the second module
    // can draw on nothing but the stream.
    QByteArray form;
    {
        TQzDataModule designed;
        designed.SetName(Q("dmSales"));
        designed.SetAuthor(Q("Отдел"));
        designed.SetHint(Q("продажи"));
        // The flag must be set before Add, because only then does the procedure get the GUID that
        // is checked after reading.
        designed.SetDesigning(true);
        auto* p = designed.Procedures()->Add();
        p->SetProcName(Q("Итоги"));
        p->SetHint(Q("итоги дня"));
        p->SetEnabled(false);
        AddProvider(designed, "pvdSales", "продажи");
        // The buffer writes straight into form, so the array holds the finished stream when the
        // block ends.
        QBuffer out(&form);
        out.open(QIODevice::WriteOnly);
        WriteComponentToStream(out, designed);
    }
    TQzDataModule module(nullptr, form);
    EXPECT_EQ(module.Author(), Q("Отдел"));
    // The designed module did not set this text, so it shows the default of the class.
    EXPECT_EQ(module.Copyright(), Q("Copyright (c) MOLVANE"));
    EXPECT_EQ(module.Hint(), Q("продажи"));
    ASSERT_EQ(module.Procedures()->Count(), 1);
    EXPECT_EQ(module.Procedures()->GetItem(0)->ProcName(), Q("Итоги"));
    EXPECT_FALSE(module.Procedures()->GetItem(0)->Enabled());
    // Outside loading the GUID setter has no effect, but while the stream is read the value is
    // accepted.
    EXPECT_EQ(module.Procedures()->GetItem(0)->GUID().size(), 38);
    EXPECT_NE(module.GetProvider(Q("pvdSales")), nullptr);
    // The designing flag belongs to the live object and is not restored from the stream.
    EXPECT_FALSE(module.IsDesigning());
}

// A database connection as the base library describes one.
class FakeConnection : public TComponent, public virtual IDBConnection {
public:
    // Only the owner and the section matter to the test; the other overrides give empty answers to
    // satisfy the interface.
    FakeConnection(TComponent* owner, const QString& section) : TComponent(owner), m_section(section) {}
    QString GetDriverName() override { return {}; }
    TDBDriverFamily GetDriverFamily() override { return {}; }
    QString GetHint() override { return {}; }
    QString GetIniFileName() override { return {}; }
    void GetIniSectionList(QStringList&) override {}
    void SetIniSection(const QString& section) override { m_section = section; }
    QString GetIniSection() override { return m_section; }
    QString GetConnectionString() override { return {}; }
    bool ExecuteScript(const QStringList&, bool, bool) override { return false; }
    void GetObjectList(QStringList&) override {}
    void GetObjectFieldList(const QString&, QStringList&) override {}
    int GetFieldDataType(const QString&, const QString&) override { return 0; }

private:
    QString m_section;
};

TEST(QzDataModule, KeepsTheDatabaseConnectionsPlacedInIt) {
    TQzDataModule module;
    auto* a = new FakeConnection(&module, Q("MAIN"));
    // Its section differs from that of the first connection only in case, which makes it a
    // duplicate for the list.
    auto* b = new FakeConnection(&module, Q("main"));
    auto* c = new FakeConnection(&module, Q("STORE"));
    // Having no owner, this connection lies outside the module. It must not appear in the list,
    // and the test has to free it itself.
    auto* outside = new FakeConnection(nullptr, Q("X"));
    RegisterDBConnection(a);
    RegisterDBConnection(b);
    RegisterDBConnection(c);
    RegisterDBConnection(outside);
    RegisterDBConnection(nullptr);
    // Each section appears once, ignoring case, and the first connection registered keeps the
    // entry. Registering null is accepted and adds nothing.
    EXPECT_EQ(module.DBConnections()->ToStringList(), (QStringList{Q("MAIN"), Q("STORE")}));
    EXPECT_EQ(module.DBConnections()->GetObject(0), a);
    UnRegisterDBConnection(a);
    // Removing the first connection drops the MAIN entry; the duplicate b does not take its place.
    EXPECT_EQ(module.DBConnections()->ToStringList(), QStringList{Q("STORE")});
    TComponent::Free(outside);
}

// The catalog store that a module is handed.
class FakeStore : public TQzDataModule {
public:
    // The value 3 differs from the 0 of the base class, so the result shows which object answered.
    int IsSVRAvailable(const QString&, TQzContentsType) override { return 3; }
};

TEST(QzDataModule, HoldsTheCatalogStoreItWasGivenWhileItLives) {
    TQzDataModule module;
    auto store = std::make_unique<FakeStore>();
    // The module gets a raw pointer and does not own the store; the unique_ptr keeps it alive.
    module.Initialize(store.get());
    ASSERT_NE(module.ContentsService(), nullptr);
    EXPECT_EQ(module.ContentsService()->IsSVRAvailable(Q("a.svr"), ctDefault), 3);
    TObject plain;
    // An object that offers no catalog store replaces the earlier one with null, so the old store
    // is not kept.
    module.Initialize(&plain);
    EXPECT_EQ(module.ContentsService(), nullptr);
    module.Initialize(store.get());
    // Destroying the store clears the module's reference, so ContentsService() gives null and no
    // dangling pointer.
    store.reset();
    EXPECT_EQ(module.ContentsService(), nullptr);
    // The base class answers nothing for the stores.
    EXPECT_EQ(module.IsSVRAvailable(Q("a.svr"), ctDefault), 0);
    EXPECT_FALSE(module.IsAdmin(UserID));
    EXPECT_EQ(module.CreateNativeContents(Q("a.svr"), ctDefault), nullptr);
}

} // namespace
