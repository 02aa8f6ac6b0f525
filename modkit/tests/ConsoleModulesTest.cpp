// Console modules without a form: the constructors (parameter modes on one node and one given
// list, binding to the global user parameters, names and IDs), the module list, the state a
// module reports without a form, and the placement rules of the run modes.

#include "support/FakeConsole.h"
#include "support/ModKitFakes.h"

#include <catalog/QzContents.h>
#include <modkit/ConsoleModules.h>

#include <gtest/gtest.h>

namespace {

// The tests make modules through TCustomQzModule::Create, from a catalog node or from a plain
// name, and read back what the module reports without ever executing it. Parameters go in through
// AddParam and come out through Render, so a whole list is compared as one string. The fixture
// supplies a node and a given list that share some names, and its Run varies the mode and the
// given list. Modules join the global ConsoleModulesList and take bound values from
// GlobalUserParams, so counts are compared with a starting count and the fixture empties the
// global parameters afterwards. Placement and list selection are checked on free functions.
const TModuleClass PlainModule = ModuleClassOf<TCustomQzModule>(QStringLiteral("TCustomQzModule"));

QString S(const char* text) {
    return QString::fromUtf8(text);
}

// Returns the new parameter so that a caller can go on with it, as the binding test does to set a
// bind name. Type and value are given apart: a ftTime parameter can receive a date variant, and
// the list decides nothing about the match here.
TQzParam* AddParam(TQzParams& params, TFieldType type, const char* name, const Variant& value,
                   TQzParamOptions options = 0) {
    TQzParam* param = params.CreateParamEx(type, S(name), QString(), QString(), options, TParamType::ptInput);
    param->SetValue(value);
    return param;
}

// "name=value:type" per parameter, with "+h" for hidden and "+n" for not stored.
QString Render(const TQzParams& params) {
    QStringList items;
    for (int i = 0; i < params.Count(); ++i) {
        const TQzParam& param = *params.Items(i);
        const Variant& value = param.Value();
        // Twelve significant digits keep 45100.25 whole, where the default six would lose its last
        // digit. Dates go the same way and appear as day numbers, so the expected strings do not
        // depend on a date format.
        const QString text =
            value.IsFloatType() ? QString::number(value.ToDouble(), 'g', 12) : value.ToString();
        // The type is printed as its enum number: in the expected strings 1 is ftString, 3
        // ftInteger, 6 ftFloat, 9 ftDate, 10 ftTime and 11 ftDateTime. A value that is right under
        // the wrong type therefore still fails.
        QString item = param.Name() + u'=' + text + u':' + QString::number(int(param.DataType()));
        if (param.Options() & poHidden) item += QStringLiteral("+h");
        if (param.Options() & poNotStored) item += QStringLiteral("+n");
        items << item;
    }
    return items.join(u' ');
}

// One catalog node with its own list and one list given to the run.
class ModuleParams : public ::testing::Test {
protected:
    void SetUp() override {
        root = contents.GetRootNode();
        // This list ends with SetUp while the tests read node->Params() later, so the node has to
        // keep a list of its own.
        TQzParams nodeParams;
        AddParam(nodeParams, TFieldType::ftString, "Склад", Variant(S("Главный")));
        AddParam(nodeParams, TFieldType::ftDate, "Дата", Variant::FromDate(45000));
        AddParam(nodeParams, TFieldType::ftTime, "Время", Variant::FromDate(0.5));
        // Количество is the one name the given list lacks, so its presence in a result shows that
        // the node's list was the base.
        AddParam(nodeParams, TFieldType::ftInteger, "Количество", Variant(1));
        node = root->AddModule(nullptr, S("Остатки"), QString(), drmMDIChild, &nodeParams);
        node->SetModuleName(S("stock.frm"));

        // Hidden here and visible in the node's list, which shows whether a mode carries the
        // options over along with the value.
        AddParam(given, TFieldType::ftString, "Склад", Variant(S("Запасной")), poHidden);
        AddParam(given, TFieldType::ftDateTime, "Дата", Variant::FromDate(45100.25));
        // A full date-time meets the node's ftTime parameter of the same name, so taking the whole
        // parameter and converting only its value give different types.
        AddParam(given, TFieldType::ftDateTime, "Время", Variant::FromDate(45100.75));
        // Цена is missing from the node's list, and that is what separates merging from
        // converting: only a merge adds it.
        AddParam(given, TFieldType::ftFloat, "Цена", Variant(9.5));
    }
    // The global parameters outlive the fixture; a value left here could bind in a later test.
    void TearDown() override { GlobalUserParams().Clear(); }

    // A null list means that none was given. The path argument matters only for the module name,
    // which NodeGivesNameCaptionAndIds checks.
    std::shared_ptr<TCustomQzModule> Run(TQzRunParamsMode mode, const TQzParams* params) {
        return TCustomQzModule::Create(PlainModule, node, S("/units/"), drmMDIChild, params, mode);
    }

    TQzContents contents;
    TQzContentsRootNode* root = nullptr;
    TCustomQzDocumentNode* node = nullptr;
    TQzParams given;
};

TEST_F(ModuleParams, EachModeOnOneNodeAndOneGivenList) {
    const QString nodeList = S("Склад=Главный:1 Дата=45000:9 Время=0.5:10 Количество=1:3");
    const QString givenList = S("Склад=Запасной:1+h Дата=45100.25:11 Время=45100.75:11 Цена=9.5:6");
    struct Case {
        const char* name;
        TQzRunParamsMode mode;
        bool withGiven;
        QString expected;
    };
    // All cases share one node and one given list, so a run that altered the node's list would
    // also upset the cases after it. Under the converting modes Время keeps the whole 45100.75 and
    // only its type becomes 10: the day part is not cut off to leave 0.75.
    const Case cases[] = {
        {"default, given", rpmDefault, true, givenList},
        {"default, none given", rpmDefault, false, nodeList},
        {"force, given", rpmForce, true, givenList},
        {"force, none given", rpmForce, false, QString()},
        // Whole parameters are copied over the node's; Цена is not in the node's list.
        {"assign", rpmAssignValues, true,
         S("Склад=Запасной:1+h Дата=45100.25:11 Время=45100.75:11 Количество=1:3")},
        // Values are converted into the node's types: a date stays a date-time, a time a time;
        // hidden is added.
        {"convert", rpmConvertValues, true,
         S("Склад=Запасной:1+h Дата=45100.25:11 Время=45100.75:10 Количество=1:3")},
        {"merge", rpmMergeConvert, true,
         S("Склад=Запасной:1+h Дата=45100.25:11 Время=45100.75:10 Количество=1:3 Цена=9.5:6")},
        {"convert, none given", rpmConvertValues, false, nodeList},
    };
    for (const Case& c : cases) {
        const std::shared_ptr<TCustomQzModule> module = Run(c.mode, c.withGiven ? &given : nullptr);
        EXPECT_EQ(Render(*module->GetRunParams()), c.expected) << c.name;
    }
    // The node's own list is never changed by a run.
    EXPECT_EQ(Render(*node->Params()), nodeList);
}

// The node already holds 45000 and 0.5 under these names. A null in the given list has to replace
// them, not be skipped as if nothing had been given, and an unset variant under a string type has
// to end the same way.
TEST_F(ModuleParams, BlankDateOrTimeConvertsToNull) {
    TQzParams blank;
    AddParam(blank, TFieldType::ftDateTime, "Дата", Variant::Null());
    AddParam(blank, TFieldType::ftString, "Время", Variant());
    const std::shared_ptr<TCustomQzModule> module = Run(rpmConvertValues, &blank);
    EXPECT_TRUE(module->GetRunParams()->ParamByName(S("Дата"))->Value().IsNull());
    EXPECT_TRUE(module->GetRunParams()->ParamByName(S("Время"))->Value().IsNull());
}

TEST_F(ModuleParams, BoundParameterTakesTheGlobalValueInEveryMode) {
    AddParam(GlobalUserParams(), TFieldType::ftInteger, "ПериодОтчёта", Variant(2024));
    TQzParam* bound = AddParam(*node->Params(), TFieldType::ftInteger, "Период", Variant(1999));
    // The spaces around the name are deliberate: the global parameter is still found, so the bind
    // name is trimmed before the lookup.
    bound->SetBindParamName(S(" ПериодОтчёта "));
    TQzParam* unbound = AddParam(*node->Params(), TFieldType::ftInteger, "Квартал", Variant(3));
    // No global parameter has this name. Such a parameter keeps its own value, 3, and must not be
    // marked as not stored.
    unbound->SetBindParamName(S("НетТакого"));
    // A given list that carries the bound parameter itself, for the modes that take it whole.
    TQzParams givenBound;
    // Copied only after both bind names are set, so that the copy carries them too.
    givenBound.Assign(*node->Params());

    // The list in `given` has no Период, so for the last three modes the bound parameter comes
    // from the node's list. rpmForce ignores the node's list and therefore needs givenBound.
    const std::pair<TQzRunParamsMode, const TQzParams*> runs[] = {
        {rpmDefault, nullptr},      {rpmForce, &givenBound},   {rpmAssignValues, &given},
        {rpmConvertValues, &given}, {rpmMergeConvert, &given},
    };
    for (const auto& [mode, params] : runs) {
        const std::shared_ptr<TCustomQzModule> module = Run(mode, params);
        const TQzParam* period = module->GetRunParams()->ParamByName(S("Период"));
        EXPECT_EQ(period->Value().ToInt(), 2024) << int(mode);
        // A value taken from the global parameters is marked as not stored, which tells it apart
        // from the parameter's own value.
        EXPECT_TRUE(period->Options() & poNotStored) << int(mode);
        const TQzParam* quarter = module->GetRunParams()->ParamByName(S("Квартал"));
        EXPECT_EQ(quarter->Value().ToInt(), 3) << int(mode);
        EXPECT_FALSE(quarter->Options() & poNotStored) << int(mode);
    }
    // A module made by name takes no global values.
    const std::shared_ptr<TCustomQzModule> byName =
        TCustomQzModule::Create(PlainModule, S("stock.frm"), S("Остатки"), drmMDIChild, &givenBound);
    // The list passed here has the same bind name and the global 2024 still exists, yet the
    // parameter's own 1999 stays. Binding belongs to construction from a node.
    EXPECT_EQ(byName->GetRunParams()->ParamByName(S("Период"))->Value().ToInt(), 1999);
}

TEST_F(ModuleParams, NodeGivesNameCaptionAndIds) {
    const std::shared_ptr<TCustomQzModule> bare = Run(rpmDefault, nullptr);
    // A bare file name gets the path given to Create put in front of it.
    EXPECT_EQ(bare->GetModuleName(), u"/units/stock.frm");
    EXPECT_EQ(bare->GetModuleCaption(), u"Остатки");
    EXPECT_EQ(bare->GetNodeID(), node->ID());
    EXPECT_EQ(bare->GetCatalogID(), root->ID());
    EXPECT_EQ(bare->GetRunNode(), node);
    EXPECT_EQ(bare->GetRunMode(), drmMDIChild);

    // A backslash counts as a folder separator on every platform, so this name already has a
    // folder and the path is not added.
    node->SetModuleName(S("Отчёты\\stock.frm"));
    EXPECT_EQ(Run(rpmDefault, nullptr)->GetModuleName(), u"Отчёты\\stock.frm");
}

TEST(ModuleConstruction, NullNodeIsRefusedBeforeAnythingIsMade) {
    // The count is taken before the attempt, so a module that registered itself and then failed
    // would show up as a difference.
    const int before = ConsoleModulesList().GetCount();
    try {
        TCustomQzModule::Create(PlainModule, nullptr, QString(), drmMDIChild, nullptr, rpmDefault);
        // FAIL leaves the test at once; without the exception the count below is not compared.
        FAIL() << "a module without node";
    } catch (const EQzModuleError& e) {
        EXPECT_EQ(e.Message(), u"Cant't create object TCustomQzModule. Run node is nil.");
    }
    EXPECT_EQ(ConsoleModulesList().GetCount(), before);
}

// A module that takes user events when told to, and records them.
class EventModule : public TCustomQzModule {
public:
    // Not owned, and used without a null check: it must be set before the first event arrives and
    // must outlive the last one. MakeEventModule sets it right after construction.
    QStringList* log = nullptr;
    bool handles = false;
    // The event is logged even when the module declines it, so the log shows who was asked and not
    // just who accepted.
    void UserEventExecute(TObject*, quint32 event, Variant&, bool& handled) override {
        *log << GetModuleName() + u' ' + QString::number(event);
        handled = handles;
    }
};

std::shared_ptr<EventModule> MakeEventModule(const QString& name, QStringList& log, bool handles) {
    // The static cast is not checked at run time. It holds because the module class passed to
    // Create is built from EventModule itself; the two must be changed together.
    const auto module = std::static_pointer_cast<EventModule>(TCustomQzModule::Create(
        ModuleClassOf<EventModule>(S("EventModule")), name, name, drmMDIChild, nullptr));
    module->log = &log;
    module->handles = handles;
    return module;
}

TEST(ModulesList, ModulesJoinWhenMadeAndLeaveWhenFreed) {
    TConsoleModulesList& list = ConsoleModulesList();
    // Other modules may already be listed, so positions and counts are taken relative to this
    // number.
    const int before = list.GetCount();
    QStringList log;
    auto first = MakeEventModule(S("Счета.frm"), log, false);
    // This name differs from the first only in the case of its extension, which lets the lookups
    // below prove that names are compared with case.
    auto second = MakeEventModule(S("Счета.FRM"), log, true);
    auto third = MakeEventModule(S("Касса.frm"), log, true);
    EXPECT_EQ(list.GetCount(), before + 3);
    // Adding a listed module again gives its existing position and no second entry. With an empty
    // list at the start the three modules sit at 0, 1 and 2, and the first one answers 0.
    EXPECT_EQ(list.Add(first.get()), before);
    EXPECT_EQ(list.Add(nullptr), -1);
    EXPECT_EQ(list.GetModules(S("Счета.FRM")), second.get());
    EXPECT_EQ(list.GetModules(S("счета.frm")), nullptr);

    // User events go in list order until one module takes it.
    Variant params;
    EXPECT_TRUE(list.NotifyUserEvent(nullptr, 7, params));
    // The first module declines and the second accepts, so the third is never asked. Had it been,
    // its line would be the last in the log and this comparison would fail.
    EXPECT_EQ(log.mid(log.size() - 2), (QStringList{S("Счета.frm 7"), S("Счета.FRM 7")}));

    // This drops the only shared pointer to the module. The list does not keep modules alive; the
    // module takes itself out as it is destroyed.
    second.reset();
    EXPECT_EQ(list.GetCount(), before + 2);
    EXPECT_EQ(list.GetModules(S("Счета.FRM")), nullptr);
}

TEST(ModulesList, RebuiltCatalogMakesModulesFindTheirNodeAgain) {
    // Puts a fake console in place, whose node table the module's search goes through.
    ConsoleScope scope;
    TQzContents contents;
    TCustomQzDocumentNode* node =
        contents.GetRootNode()->AddModule(nullptr, S("Остатки"), QString(), drmMDIChild);
    const auto module =
        TCustomQzModule::Create(PlainModule, node, QString(), drmMDIChild, nullptr, rpmDefault);
    EXPECT_EQ(module->GetRunNode(), node);

    // The catalog was built anew: the node the console now has stands for it.
    TQzContents rebuilt;
    TCustomQzDocumentNode* again =
        rebuilt.GetRootNode()->AddModule(nullptr, S("Остатки"), QString(), drmMDIChild);
    // The new node is entered under the old node's ID, because that ID is what the module
    // remembers and searches by.
    scope.console->nodes.insert(node->ID(), again);
    // A changed console alone has no effect: the module keeps its old node pointer until
    // ContentsInitialized announces the new catalog. The old catalog therefore has to live until
    // that call.
    EXPECT_EQ(module->GetRunNode(), node);
    ConsoleModulesList().ContentsInitialized();
    EXPECT_EQ(module->GetRunNode(), again);
    EXPECT_EQ(module->Get_RunNode(), again);
}

TEST(ModuleState, WithoutAFormTheModuleIsReadOnlyAtBothEnds) {
    const auto module = TCustomQzModule::Create(PlainModule, S("x.frm"), S("x"), drmMDIChild, nullptr);
    EXPECT_FALSE(module->GetActive());
    EXPECT_TRUE(module->GetBof());
    EXPECT_TRUE(module->GetEof());
    EXPECT_TRUE(module->GetReadOnly());
    EXPECT_FALSE(module->GetAllowStayOnTop());
    EXPECT_EQ(module->GetStatusText(), u"");
    EXPECT_EQ(module->GetDataset(), nullptr);
    // The set is compared as a whole, so an action missing from it fails the test just as an extra
    // one does.
    TConsoleActions expected;
    for (int action : {9, 17, 37, 38, 58, 59})
        expected.set(size_t(action));
    EXPECT_EQ(module->GetNotHandledActions(), expected);
    EXPECT_EQ(module->GetForm(), nullptr);
    EXPECT_EQ(module->GetObjectInstance(), module.get());
    // Before Execute the stay-on-top state is only kept.
    module->SetStayOnTop(true);
    EXPECT_TRUE(module->StayOnTop());
}

TEST(FormPlacement, RulesOfTheRunModes) {
    struct Case {
        const char* name;
        TFormExecuteMode mode;
        bool embedded;
        // The style the form has before the run; only femStayConvert gives different results for
        // different values of it here.
        TFormStyle current;
        bool allow;
        bool stayOnTop;
        bool showForm;
        TFormPlacement expected;
    };
    // Takes the fields in the order embed, setStyle, style, addStayOnTopItem, modal, show. Five of
    // the six are booleans, so a swapped pair would compile unnoticed.
    const auto placed = [](bool embed, bool setStyle, TFormStyle style, bool item, bool modal, bool show) {
        TFormPlacement placement;
        placement.embed = embed;
        placement.setStyle = setStyle;
        placement.style = style;
        placement.addStayOnTopItem = item;
        placement.modal = modal;
        placement.show = show;
        return placement;
    };
    // For femCombine, allow adds the menu item and stayOnTop picks the style: "combine on top" has
    // both set, giving fsStayOnTop with the item, while its false showForm leaves show false. A
    // modal run that is to be shown sets modal in place of show, so the form is not shown twice.
    // Embedding overrides the mode: both embedded rows ask only for embed and show.
    const Case cases[] = {
        {"default", femDefault, false, fsNormal, true, false, true,
         placed(false, false, fsNormal, false, false, true)},
        {"modal", femModal, false, fsNormal, true, false, true,
         placed(false, false, fsNormal, false, true, false)},
        {"modal unshown", femModal, false, fsNormal, true, false, false,
         placed(false, false, fsNormal, false, false, false)},
        {"mdi", femMDI, false, fsNormal, false, false, true,
         placed(false, true, fsMDIChild, false, false, true)},
        {"stay", femStay, false, fsMDIChild, false, false, true,
         placed(false, true, fsStayOnTop, false, false, true)},
        {"convert normal", femStayConvert, false, fsNormal, false, false, true,
         placed(false, true, fsStayOnTop, false, false, true)},
        {"convert mdi child", femStayConvert, false, fsMDIChild, false, false, true,
         placed(false, false, fsNormal, false, false, true)},
        {"combine", femCombine, false, fsNormal, true, false, true,
         placed(false, true, fsMDIChild, true, false, true)},
        {"combine on top", femCombine, false, fsNormal, true, true, false,
         placed(false, true, fsStayOnTop, true, false, false)},
        {"combine not allowed", femCombine, false, fsNormal, false, false, true,
         placed(false, true, fsMDIChild, false, false, true)},
        {"embedded modal", femModal, true, fsNormal, true, false, true,
         placed(true, false, fsNormal, false, false, true)},
        {"embedded combine", femCombine, true, fsNormal, true, true, true,
         placed(true, false, fsNormal, false, false, true)},
    };
    for (const Case& c : cases) {
        const TFormPlacement p =
            PlanFormPlacement(c.mode, c.embedded, c.current, c.allow, c.stayOnTop, c.showForm);
        const TFormPlacement& e = c.expected;
        EXPECT_EQ(p.embed, e.embed) << c.name;
        EXPECT_EQ(p.setStyle, e.setStyle) << c.name;
        // The style has a meaning only when it is to be set; in the other rows fsNormal merely
        // fills the argument.
        if (e.setStyle) EXPECT_EQ(p.style, e.style) << c.name;
        EXPECT_EQ(p.addStayOnTopItem, e.addStayOnTopItem) << c.name;
        EXPECT_EQ(p.modal, e.modal) << c.name;
        EXPECT_EQ(p.show, e.show) << c.name;
    }
}

TEST(RunParams, GivenListElseTheDocumentsOwn) {
    TQzContents contents;
    TCustomQzDocumentNode* node = contents.GetRootNode()->AddModule(nullptr, S("x"), QString(), drmMDIChild);
    TCustomQzContentNode* folder = contents.GetRootNode()->AddFolder(nullptr, S("f"), QString());
    TQzParams params;
    // Addresses are compared, not contents: the result is the caller's own list or the node's own
    // list, never a copy, so it is valid only as long as its owner.
    EXPECT_EQ(ExtractRunParams(node, &params), &params);
    EXPECT_EQ(ExtractRunParams(node, nullptr), node->Params());
    // A folder has no parameter list of its own, so the answer is null and callers must be ready
    // for that.
    EXPECT_EQ(ExtractRunParams(folder, nullptr), nullptr);
    EXPECT_EQ(ExtractRunParams(nullptr, nullptr), nullptr);
}

} // namespace
