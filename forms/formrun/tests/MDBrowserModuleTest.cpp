// What the module of a forms-and-queries node decides before any window is made: who may run
// the node, which form class opens it, and how the service parameters steer the form.

#include "formrun/MDNodeRunner.h"

#include <catalog/MDRunRights.h>
#include <catalog/MDTrees.h>
#include <catalog/QzContents.h>
#include <catalog/QzContentsRoot.h>
#include <corelib/PropertyTable.h>

#include <gtest/gtest.h>

namespace {

// Decodes UTF-8 literals, needed for the Russian captions and user names.
QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

const QString Browser = MDBrowserFormClassName;
const QString View = MDViewFormClassName;
const QString BrowserEx = QStringLiteral("TfrmMDBrowserEx");
// Registered with RegisterFormClass alone, so it is a known form class but not one for nodes.
const QString Other = QStringLiteral("TfrmSomethingElse");

// A class with a name and a factory that makes no widget; planning needs only the registration, so
// the tests run without a window.
TFormClass FakeClass(const QString& name) {
    return {name, [](const std::shared_ptr<IConsoleModule>&) -> QWidget* { return nullptr; }, false, {}};
}

struct TParamSetup {
    const char* Name;
    Variant Value;
    bool OnNode = false; // in the node's own list rather than the run parameters
};

struct TPlanCase {
    const char* What;
    TMDDocType Type;
    std::vector<TParamSetup> Params;
    TMDRunUser User;
    TMDModuleFormPlan::TKind Kind;
    QString Expected; // the form class, or the refusal
    // Whether _ForceFormClass_ is still among the run parameters after planning; compared only
    // when the plan is a form.
    bool ForceKept = false;
};

class MDBrowserModule : public ::testing::Test {
protected:
    // Browser and View have no parent, while BrowserEx names Browser as its parent and is
    // registered after it. That link is what lets a forced BrowserEx take the place of Browser.
    void SetUp() override {
        RegisterMDFormClass(FakeClass(Browser), QString());
        RegisterMDFormClass(FakeClass(View), QString());
        RegisterMDFormClass(FakeClass(BrowserEx), Browser);
        RegisterFormClass(FakeClass(Other));
    }
    // The registrations are made through free functions and not held by the fixture, so they are
    // taken back after each test, the descendant before its parent. One test has by then removed
    // BrowserEx and Browser itself, so these calls also meet names that are gone.
    void TearDown() override {
        UnRegisterMDFormClass(BrowserEx);
        UnRegisterMDFormClass(View);
        UnRegisterMDFormClass(Browser);
        UnRegisterFormClass(Other);
    }

    // Adds a new node to the catalog on each call, so parameters put on one case's node do not
    // reach the next. The caller gets a reference and does not delete the node.
    TCustomMDDocumentNode& Node(TMDDocType type) {
        auto* node = dynamic_cast<TCustomMDDocumentNode*>(m_catalog.GetRootNode()->AddDocumentNode(
            nullptr, GetClassByMDDocType(type), QStringLiteral("Товары"), QString()));
        // Nodes of this kind need a provider name, since a blank one is refused before any form is
        // chosen; the other types are left as they are.
        if (auto* provider = dynamic_cast<TMDSimpleProviderNode*>(node))
            provider->SetProviderName(QStringLiteral("Tovary"));
        return *node;
    }

    // Declares the parameter with an unknown type and lets the value bring its own, so that a case
    // can pass a number, a text or a boolean under the same name.
    static void Put(TQzParams& list, const char* name, const Variant& value, TQzParamOptions options = 0) {
        list.CreateParamEx(TFieldType::ftUnknown, QString::fromUtf8(name), QString(), QString(), options,
                           TParamType::ptInput)
            ->SetValue(value);
    }

    TQzContents m_catalog;
};

// The flag marks the administrator. The Seller's name matters too, because the owner lists are
// compared with it.
const TMDRunUser Seller{QStringLiteral("Петров"), false};
const TMDRunUser Admin{QStringLiteral("admin"), true};

TEST_F(MDBrowserModule, CreateModuleFormDecidesByTypeRightsAndServiceParameters) {
    using K = TMDModuleFormPlan;
    const Variant one(1);
    // The rows fix these rules. Parameter names ignore letter case, but owner names do not:
    // "петров" does not admit Петров. The text "1" restricts like the number 1, whereas a text
    // that is no number restricts nothing. A restriction on the node beats a 0 from the caller,
    // though the caller may add one of its own. Rights are checked before the kind of node, so a
    // restricted procedure is refused and not run. A forced class counts only if it descends from
    // the node's usual form.
    const TPlanCase cases[] = {
        {"a table node opens the browser", mdtTable, {}, Seller, K::mfpForm, Browser},
        {"a view node opens the view form", mdtView, {}, Seller, K::mfpForm, View},
        {"a procedure node runs on the server", mdtInsert, {}, Seller, K::mfpExecSQL, {}},
        {"an external view opens nothing", mdtExternalView, {}, Seller, K::mfpNothing, {}},
        {"an external procedure opens nothing", mdtExtProc, {}, Seller, K::mfpNothing, {}},
        {"an assignment opens nothing", mdtAssign, {}, Seller, K::mfpNothing, {}},
        {"admin only refuses a seller", mdtTable, {{"_AdminOnly_", one}}, Seller, K::mfpRefused, RSMDAdminOnlyRun},
        {"admin only refuses before a procedure runs", mdtInsert, {{"_AdminOnly_", one}}, Seller, K::mfpRefused,
         RSMDAdminOnlyRun},
        {"admin only as the text 1", mdtTable, {{"_adminonly_", Variant(Q("1"))}}, Seller, K::mfpRefused,
         RSMDAdminOnlyRun},
        {"admin only passes the administrator", mdtTable, {{"_AdminOnly_", one}}, Admin, K::mfpForm, Browser},
        {"admin only 0 lets anyone run", mdtTable, {{"_AdminOnly_", Variant(0)}}, Seller, K::mfpForm, Browser},
        {"admin only of the wrong type is no restriction", mdtTable, {{"_AdminOnly_", Variant(Q("да"))}}, Seller,
         K::mfpForm, Browser},
        {"the caller cannot lift the node's admin only", mdtTable,
         {{"_AdminOnly_", one, true}, {"_AdminOnly_", Variant(0)}}, Seller, K::mfpRefused, RSMDAdminOnlyRun},
        {"a listed owner runs", mdtTable, {{"_RunOwners_", Variant(Q("Иванов, Петров"))}}, Seller, K::mfpForm,
         Browser},
        {"owners are compared with their letter case", mdtTable, {{"_RunOwners_", Variant(Q("Иванов,петров"))}},
         Seller, K::mfpRefused, RSMDNoRunRight},
        {"the administrator is never refused by owners", mdtTable, {{"_RunOwners_", Variant(Q("Иванов"))}}, Admin,
         K::mfpForm, Browser},
        {"the caller may narrow the owners", mdtView, {{"_RunOwners_", Variant(Q("Иванов"))}}, Seller,
         K::mfpRefused, RSMDNoRunRight},
        {"a forced descendant replaces the browser", mdtTable, {{"_ForceFormClass_", Variant(BrowserEx)}}, Seller,
         K::mfpForm, BrowserEx},
        {"a forced class of another line is ignored", mdtTable, {{"_ForceFormClass_", Variant(View)}}, Seller,
         K::mfpForm, Browser},
        {"a forced class that is no node form is ignored", mdtView, {{"_ForceFormClass_", Variant(Other)}}, Seller,
         K::mfpForm, View},
        {"a forced class that is no string changes nothing", mdtTable, {{"_ForceFormClass_", Variant(5)}}, Seller,
         K::mfpForm, Browser, true},
    };
    for (const TPlanCase& test : cases) {
        SCOPED_TRACE(test.What);
        TCustomMDDocumentNode& node = Node(test.Type);
        TQzParams run;
        // Both lists can hold the same name, as in the case where the node says 1 and the caller
        // 0.
        for (const TParamSetup& param : test.Params)
            Put(param.OnNode ? *node.Params() : run, param.Name, param.Value);
        // The run list is passed by name because planning changes it: the forced class may be
        // taken out.
        const TMDModuleFormPlan plan = PlanMDModuleForm(node, run, test.User);
        EXPECT_EQ(plan.Kind, test.Kind);
        // Expected holds either a class or a refusal, so it is compared with the field that fits
        // the kind; for the other kinds it stays empty and is not looked at.
        if (test.Kind == K::mfpForm) EXPECT_EQ(plan.FormClass, test.Expected);
        if (test.Kind == K::mfpRefused) EXPECT_EQ(plan.Refusal, test.Expected);
        if (test.Kind == K::mfpForm)
            EXPECT_EQ(run.FindParam(QStringLiteral("_ForceFormClass_")) != nullptr, test.ForceKept);
    }
}

TEST_F(MDBrowserModule, AClassUnknownToTheRegistryOrAMissingProviderIsRefused) {
    TQzParams run;
    // A name no registry knows throws, unlike the known but unsuitable classes of the table above,
    // which are ignored.
    Put(run, "_ForceFormClass_", Variant(Q("TfrmNoSuchForm")));
    EXPECT_THROW(PlanMDModuleForm(Node(mdtTable), run, Seller), EClassNotFound);

    auto& unnamed = dynamic_cast<TMDProviderNode&>(Node(mdtView));
    // Spaces alone count as no name. The run is made as Admin to show that this refusal has
    // nothing to do with rights.
    unnamed.SetProviderName(QStringLiteral("  "));
    TQzParams none;
    const TMDModuleFormPlan plan = PlanMDModuleForm(unnamed, none, Admin);
    EXPECT_EQ(plan.Kind, TMDModuleFormPlan::mfpRefused);
    EXPECT_EQ(plan.Refusal, RSMDNoProviderName);

    // Until the package of the browser registers it, a table node opens nothing.
    UnRegisterMDFormClass(BrowserEx);
    // The descendant went first, so both are gone now; the check of descent below therefore
    // answers false instead of throwing.
    UnRegisterMDFormClass(Browser);
    EXPECT_EQ(PlanMDModuleForm(Node(mdtTable), none, Seller).Kind, TMDModuleFormPlan::mfpNothing);
    EXPECT_FALSE(MDFormClassDescendsFrom(BrowserEx, Browser));
}

TEST_F(MDBrowserModule, TheFormSetupTakesTheNodeOptionsAndRemovesTheServiceParameters) {
    auto& table = dynamic_cast<TMDTableNode&>(Node(mdtTable));
    // The node forbids editing in the grid and asks for the form view; the run parameters below
    // say the opposite on both points, and they win.
    table.SetTableOptions(tnoDisableGridEdit);
    table.SetViewStyle(tvsFormOnly);
    TQzParams run;
    Put(run, "_EditOwners_", Variant(Q("Иванов")));
    Put(run, "_ForceModuleCaption_", Variant(QString()));
    Put(run, "DD_RepCaption", Variant(Q("Отчёт")));
    // Given as text to show that a number in a string is accepted: "2" becomes tvsGridOnly.
    Put(run, "_MDBrowserViewStyle_", Variant(Q("2")));
    Put(run, "_MDBrowserDisableGridEdit_", Variant(false));
    Put(run, "SkipParamsDialog", Variant(Q("x")));
    Put(run, "_ForceQuery_", Variant(1));
    QString caption = Q("Товары");
    // Changes two of its arguments: the caption is replaced in place, and the parameters it has
    // used up are removed from run.
    TMDNodeFormSetup setup = MakeMDNodeFormSetup(table, run, Seller, caption);
    EXPECT_TRUE(setup.ReadOnly) << "a seller who is not an edit owner only reads";
    EXPECT_FALSE(setup.DisableGridEdit);
    EXPECT_EQ(setup.ViewStyle, int(tvsGridOnly));
    EXPECT_TRUE(caption.isEmpty()) << "an empty forced caption still replaces it";
    EXPECT_TRUE(setup.QueryMode);
    EXPECT_TRUE(setup.ShowQueryDialog);
    // Collects the names in list order. Of the seven parameters put in, five are gone,
    // SkipParamsDialog among them although its value is only "x".
    QStringList left;
    for (int i = 0; i < run.Count(); ++i) left << run.Items(i)->Name();
    EXPECT_EQ(left, (QStringList{Q("DD_RepCaption"), Q("_ForceQuery_")}))
        << "the report caption waits while a module caption is given; the query is read again by the form";

    // The second run has no override for the grid, so the node's own ban applies again, and the
    // administrator may edit without being on the owner list.
    TQzParams admin;
    Put(admin, "_EditOwners_", Variant(Q("Иванов")));
    // The same value as before but hidden: only the option differs, and it alone keeps the query
    // dialog from being shown.
    Put(admin, "_ForceQuery_", Variant(1), poHidden);
    setup = MakeMDNodeFormSetup(table, admin, Admin, caption);
    EXPECT_FALSE(setup.ReadOnly);
    EXPECT_TRUE(setup.DisableGridEdit);
    EXPECT_FALSE(setup.ShowQueryDialog) << "a hidden query asks nothing";

    TQzParams caller;
    Put(caller, "_MDBrowserReadOnly_", Variant(false));
    // Replaces the earlier options, leaving read-only as the only one. Neither the caller's false
    // nor the administrator's rights lift it.
    table.SetTableOptions(tnoReadOnly);
    EXPECT_TRUE(MakeMDNodeFormSetup(table, caller, Admin, caption).ReadOnly) << "a caller never frees a read-only node";
}

TEST_F(MDBrowserModule, TheRunnerClaimsEveryFormsNodeAndNamesTheImagesOfTheTypes) {
    TMDBrowserModuleRunner runner;
    TQzRunnerSupportOptions options;
    // Set beforehand so that the comparison after the loop proves something: the runner has to
    // clear the flag in the options it is given.
    options.set(soCheckAppList);
    for (TMDDocType type : {mdtTable, mdtView, mdtInsert, mdtExtProc, mdtAssign, mdtExternalView})
        EXPECT_TRUE(runner.IsSupports(&Node(type), options, nullptr));
    EXPECT_EQ(options, TQzRunnerSupportOptions{});
    // The root of the catalog is no document node, so the runner must leave it to others.
    EXPECT_FALSE(runner.IsSupports(m_catalog.GetRootNode(), options, nullptr));
    EXPECT_EQ(runner.GetModuleClass().name, Q("TMDBrowserModule"));
    // Indexed by the numeric value of the type, so the order must follow the enumeration, and a
    // type added within the range needs its entry at the same place. The two empty entries are
    // types for which no image name is expected.
    const QString names[] = {Q("Qz_FORM"), Q("Qz_SQLVIEW"), Q("Qz_SQLPROCEDURE"), {}, {}, Q("Qz_SQLVIEW")};
    for (int type = mdtTable; type <= mdtExternalView; ++type) EXPECT_EQ(MDDocTypeImageName(type), names[type]);
}

} // namespace
