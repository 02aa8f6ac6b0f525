/*
 * Sends a server tree and its per-node parameter lists through a stream and back, and checks that
 * the application server's information is the same by both routes. The tree tests build nodes,
 * push them through Saved and Load or through Assign, and compare the flat text that Dump makes of
 * the result. The last test uses no tree, and its clock reading has to come before its first
 * request.
 */
#include "srvcore/SvrTreeInfo.h"
#include "srvcore/QzAppServerManager.h"
#include "support/StreamBytes.h"

#include <variant/SysUtils.h>

#include <QThread>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;

namespace {

void AddSessionParams(TQzParams& params, const QString& user, int rdmId) {
    params
        .CreateParamEx(TFieldType::ftString, "UserName", "Пользователь", "Сеанс", poHidden,
                       TParamType::ptInput)
        ->SetValue(Variant(user));
    params.CreateParam(TFieldType::ftInteger, "RDMID", TParamType::ptInput)->SetValue(Variant(rdmId));
}

// "text(name=value,...)" of each node in pre-order, children after a ">".
QStringList Dump(const TSvrTreeInfo& tree) {
    // The walk covers two levels only: from a top node it steps to the first child, then along
    // that child's siblings, so a grandchild would be missing from the result.
    QStringList lines;
    for (TSvrTreeInfoNode* top = tree.GetFirst(); top; top = top->GetNextSibling()) {
        for (TSvrTreeInfoNode* node = top; node;
             node = node == top ? top->GetFirstChild() : node->GetNextSibling()) {
            QStringList values;
            for (int i = 0; i < node->Params()->Count(); ++i)
                values << node->Params()->Items(i)->Name() + '=' +
                              VarToStr(node->Params()->Items(i)->Value());
            lines << (node == top ? "" : ">") + node->GetText() + '(' + values.join(',') + ')';
        }
    }
    return lines;
}

} // namespace

TEST(SvrTreeInfo, TwoTopLevelNodesTravelWithTheirParameters) {
    TSvrTreeInfo tree;
    TQzParams first;
    AddSessionParams(first, "Иванов", 1);
    TSvrTreeInfoNode* ivanov = tree.AddChild(nullptr, "Иванов", &first);
    TQzParams module;
    module.CreateParam(TFieldType::ftString, "FileName", TParamType::ptInput)
        ->SetValue(Variant(QString("md.so")));
    tree.AddChild(ivanov, "MDBROWSER", &module);
    TQzParams second;
    AddSessionParams(second, "Петров", 2);
    tree.AddChild(nullptr, "Петров", &second);

    TSvrTreeInfo back;
    Load(back, Saved(tree));
    EXPECT_THAT(Dump(back), ElementsAre("Иванов(UserName=Иванов,RDMID=1)", ">MDBROWSER(FileName=md.so)",
                                        "Петров(UserName=Петров,RDMID=2)"));
    // Dump shows names and values only, so display name, group, options and type need their own
    // checks.
    const TQzParam* user = back.GetFirst()->Params()->FindParam("UserName");
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->OwnDisplayName(), "Пользователь");
    EXPECT_EQ(user->GroupName(), "Сеанс");
    EXPECT_EQ(user->Options(), poHidden);
    EXPECT_EQ(back.GetFirst()->Params()->FindParam("RDMID")->DataType(), TFieldType::ftInteger);
    // Comparing bytes also catches a streamed difference that the checks above would not show.
    EXPECT_EQ(Saved(back), Saved(tree));
}

TEST(SvrTreeInfo, NilParametersLeaveTheListEmptyAndAssignCopiesTheList) {
    TSvrTreeInfo tree;
    TSvrTreeInfoNode* bare = tree.AddChild(nullptr, "bare");
    EXPECT_EQ(bare->Params()->Count(), 0);
    EXPECT_EQ(bare->GetFirstChild(), nullptr);
    EXPECT_EQ(bare->GetNextSibling(), nullptr);

    TQzParams params;
    AddSessionParams(params, "Иванов", 7);
    TSvrTreeInfoNode* full = tree.AddChild(nullptr, "full", &params);
    // Assign replaces text and parameters but leaves the node in its place: the tree copied below
    // still has two top-level nodes.
    bare->Assign(*full);
    EXPECT_EQ(bare->GetText(), "full");
    EXPECT_EQ(bare->Params()->ParamByName("RDMID")->AsInteger(), 7);
    EXPECT_NE(bare->Params()->Items(0), full->Params()->Items(0)); // a copy, not shared

    TSvrTreeInfo copy;
    copy.Assign(tree);
    EXPECT_THAT(Dump(copy), ElementsAre("full(UserName=Иванов,RDMID=7)", "full(UserName=Иванов,RDMID=7)"));
}

TEST(SvrTreeInfo, ARecordWithoutItsParameterListIsAStreamError) {
    TQzTextTree plain; // same stream header, text records only
    plain.AddChild(nullptr, QStringLiteral("Иванов"));
    TSvrTreeInfo tree;
    // Load expects a parameter list after the node's text, so its absence must raise an error, not
    // pass for an empty list.
    EXPECT_THROW(Load(tree, Saved(plain)), EReadError);
}

TEST(AppServerInfo, NilStillGivesThePackedInfoAndAListGetsACopy) {
    const double testStarted = Now();
    // Without the pause the last check would prove little: a start time taken while serving the
    // request would now lie at least 20 ms after testStarted and fail it. If the info was already
    // made earlier in the process, the check passes either way.
    QThread::msleep(20);
    const Variant packed = GetAppServerInfo(nullptr);
    ASSERT_TRUE(packed.IsArray());
    TParams fromWire;
    UnpackProviderParams(packed, fromWire);

    TParams copy;
    // Old must be gone after the call, which shows that the caller's list is replaced, not added
    // to.
    copy.CreateParam(TFieldType::ftString, "Old", TParamType::ptInput);
    const Variant again = GetAppServerInfo(&copy);
    EXPECT_TRUE(copy.IsEqual(fromWire));
    EXPECT_EQ(copy.FindParam("Old"), nullptr);
    ASSERT_NE(copy.FindParam("Title"), nullptr);
    ASSERT_NE(copy.FindParam("ComputerName"), nullptr);
    // Made once per process: the start time does not move between calls.
    ASSERT_NE(copy.FindParam("StartTime"), nullptr);
    TParams later;
    UnpackProviderParams(again, later);
    EXPECT_EQ(later.ParamByName("StartTime")->AsDateTime(), copy.ParamByName("StartTime")->AsDateTime());
    // The start is the program's, not the first request's, though the info is made at that request.
    EXPECT_LE(copy.ParamByName("StartTime")->AsDateTime(), testStarted);
}
