/*
 * Tests parameter lists that carry extra attributes such as caption, group, options and tag. Much
 * of it concerns the wire form, a Variant array with one inner array per parameter, which
 * PackageParams writes and UnpackParams reads back. The rest covers merging lists, filling them
 * from a URL, lookups and ownership, the component that holds a list, and the list describing the
 * running application. FillThree supplies the sample list for the wire and component tests, which
 * rely on its order, names and values.
 */
#include "corelib/Files.h"
#include "corelib/QzParams.h"
#include "support/SampleParams.h"

#include <dataset/DBErrors.h>
#include <variant/SysUtils.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QVersionNumber>

namespace {

constexpr TGUID SomeGuid = TGUID::Parse("{3F2504E0-4F89-11D3-9A0C-0305E82C3301}");

// Three parameters that use every attribute, of different kinds of value.
void FillThree(TQzParams& params) {
    // Adds the first parameter. Tests below count on it being named "Name" and having the edit
    // mask "!999;1;_".
    AddParamWithEveryAttribute(params);
    // The caption is left empty on purpose, so that DisplayName has to fall back to the name
    // "Count".
    TQzParam* b = params.CreateParamEx(TFieldType::ftInteger, "Count", "", "Числа", poHidden | poNotStored,
                                       TParamType::ptOutput);
    b->SetValue(Variant(42));
    // The largest signed 32-bit number, which shows that the tag crosses the wire without losing
    // bits.
    b->SetTag(0x7FFFFFFF);

    TQzParam* c = params.CreateParamEx(TFieldType::ftDate, "When", "Дата", "", AllQzParamOptions,
                                       TParamType::ptInputOutput);
    // A null value with a date type: the type must survive although the value gives no hint of it.
    c->SetValue(Variant::Null());
    c->SetDictID("dates");
    // The mask is not part of the wire form. It is set here so that its loss after unpacking can
    // be checked.
    c->SetEditMask("99.99.9999");
}

// Builds one parameter as it looks on the wire. The order is name, value, data type, parameter
// type, caption, group, options, tag, dictionary ID, display value.
Variant Element(std::initializer_list<Variant> values) { return Variant::ArrayOf(values); }

TEST(QzParamsWire, ThreeParametersSurvivePackAndUnpack) {
    TQzParams source;
    FillThree(source);
    const Variant wire = PackageParams(source);

    ASSERT_EQ(wire.VarType(), varArray | varVariant);
    ASSERT_EQ(wire.LowBound(), 0);
    ASSERT_EQ(wire.HighBound(), 2);
    for (int i = 0; i < 3; ++i) {
        const Variant item = wire.GetElement(i);
        ASSERT_EQ(item.LowBound(), 0);
        // Ten values at positions 0 to 9. The reader also takes shorter arrays, but the writer
        // fills all of them.
        ASSERT_EQ(item.HighBound(), 9);
        EXPECT_EQ(item.GetElement(6).VarType(), varByte);     // options: one byte
        EXPECT_EQ(item.GetElement(7).VarType(), varInteger);  // tag: 32-bit
    }
    // Data type and parameter type travel as plain numbers, so reordering either enum would change
    // the meaning of packed data.
    EXPECT_EQ(wire.GetElement(1).GetElement(2).ToInt(), 3);  // ftInteger
    EXPECT_EQ(wire.GetElement(1).GetElement(3).ToInt(), 2);  // ptOutput

    TQzParams target;
    // Must be gone after unpacking: the wire replaces the target's contents and does not merge
    // with them.
    target.CreateParam(TFieldType::ftString, "Old", TParamType::ptInput);
    UnpackParams(wire, target);
    ASSERT_EQ(target.Count(), 3);
    for (int i = 0; i < 3; ++i) {
        const TQzParam& s = *source.Items(i);
        const TQzParam& t = *target.Items(i);
        SCOPED_TRACE(s.Name().toStdString());
        EXPECT_EQ(t.Name(), s.Name());
        EXPECT_TRUE(t.Value().Identical(s.Value()));
        EXPECT_EQ(t.DataType(), s.DataType());
        EXPECT_EQ(t.ParamType(), s.ParamType());
        EXPECT_EQ(t.OwnDisplayName(), s.OwnDisplayName());
        EXPECT_EQ(t.GroupName(), s.GroupName());
        EXPECT_EQ(t.Options(), s.Options());
        EXPECT_EQ(t.Tag(), s.Tag());
        EXPECT_EQ(t.DictID(), s.DictID());
        EXPECT_EQ(t.DisplayValue(), s.DisplayValue());
        // The source's first and third parameters have a mask, yet the target has none, because
        // the wire has no place for it.
        EXPECT_TRUE(t.BindParamName().isEmpty());
        EXPECT_TRUE(t.EditMask().isEmpty());
    }
    EXPECT_TRUE(wire.GetElement(2).GetElement(1).IsNull());
    EXPECT_TRUE(target.Items(2)->Value().IsNull());
    EXPECT_EQ(target.Items(1)->DisplayName(), "Count");  // no caption: the name is shown
}

TEST(QzParamsWire, NullCases) {
    TQzParams empty;
    EXPECT_TRUE(PackageParams(empty).IsNull());

    TQzParams some;
    FillThree(some);
    // The second argument is a set of bits, one per parameter type. When nothing matches the
    // result is Null, the same as for an empty list, and not an empty array.
    EXPECT_TRUE(PackageParams(some, ParamTypeBit(TParamType::ptResult)).IsNull());
    const Variant outputs = PackageParams(some, ParamTypeBit(TParamType::ptOutput));
    ASSERT_EQ(outputs.ElementCount(), 1);
    EXPECT_EQ(outputs.GetElement(0).GetElement(0).ToString(), "Count");

    // Null, a value that is not an array, an array of plain values and an empty array leave
    // the target as it was.
    for (const Variant& v : {Variant::Null(), Variant(), Variant(5), Element({Variant(1), Variant(2)}),
                             Variant::CreateArray(0, -1, varVariant)}) {
        TQzParams target;
        FillThree(target);
        UnpackParams(v, target);
        EXPECT_EQ(target.Count(), 3);
        // The wire drops edit masks, so a mask that is still there shows the parameters were not
        // rebuilt.
        EXPECT_EQ(target.Items(0)->EditMask(), "!999;1;_");
    }
}

TEST(QzParamsWire, ReaderAcceptsTwoToTenValues) {
    // The numbers stand for enum and option values checked below: 6 is ftFloat, 3 is ptInputOutput
    // and 2 is poHidden. The 9 is a plain tag.
    const std::vector<Variant> full = {Variant("P"),   Variant(5),     Variant(6),      Variant(3),
                                       Variant("Cap"), Variant("Grp"), Variant(2),      Variant(9),
                                       Variant("Dic"), Variant("Shown")};
    // An attribute at position i is present once length exceeds i. With length 4, for example, the
    // data type (2) and parameter type (3) are read, while caption, group and the rest keep their
    // defaults.
    for (int length = 2; length <= 10; ++length) {
        SCOPED_TRACE(length);
        const std::vector<Variant> values(full.begin(), full.begin() + length);
        TQzParams target;
        UnpackParams(Variant::ArrayOf({Variant::ArrayOf(values)}), target);
        ASSERT_EQ(target.Count(), 1);
        const TQzParam& p = *target.Items(0);
        EXPECT_EQ(p.Name(), "P");
        // The value keeps the kind it was sent with: the data type was set before it.
        EXPECT_EQ(p.Value().VarType(), varInteger);
        // With only two values there is no data type on the wire, so it follows from the value:
        // the integer 5 gives ftInteger.
        EXPECT_EQ(p.DataType(), length > 2 ? TFieldType::ftFloat : TFieldType::ftInteger);
        EXPECT_EQ(p.ParamType(), length > 3 ? TParamType::ptInputOutput : TParamType::ptUnknown);
        EXPECT_EQ(p.OwnDisplayName(), length > 4 ? "Cap" : "");
        EXPECT_EQ(p.GroupName(), length > 5 ? "Grp" : "");
        EXPECT_EQ(p.Options(), length > 6 ? poHidden : 0);
        EXPECT_EQ(p.Tag(), length > 7 ? 9 : 0);
        EXPECT_EQ(p.DictID(), length > 8 ? "Dic" : "");
        EXPECT_EQ(p.DisplayValue(), length > 9 ? "Shown" : "");
    }
}

TEST(QzParamsWire, BadElementsRaiseAndLeaveTargetUnchanged) {
    // Placed before the bad element in several cases, so that the failure comes after one element
    // that could already have been added.
    const Variant good = Element({Variant("A"), Variant(1)});
    struct Case {
        const char* what;
        Variant wire;
        bool unknownType;  // EQzParamsError rather than the platform's variant error
    };
    // Numbers outside the known data or parameter types raise the list's own error. A wrong shape
    // or an unreadable value raises the variant error.
    const std::vector<Case> cases = {
        {"one value", Variant::ArrayOf({good, Element({Variant("B")})}), false},
        {"element not an array", Variant::ArrayOf({good, Variant(3)}), false},
        {"data type 38", Variant::ArrayOf({Element({Variant("B"), Variant(1), Variant(38)})}), true},
        {"data type -1", Variant::ArrayOf({Element({Variant("B"), Variant(1), Variant(-1)})}), true},
        {"parameter type 5",
         Variant::ArrayOf({good, Element({Variant("B"), Variant(1), Variant(1), Variant(5)})}), true},
        {"tag not a number",
         Variant::ArrayOf({Element({Variant("B"), Variant(1), Variant(1), Variant(1), Variant(""), Variant(""),
                                    Variant(0), Variant("x")})}),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TQzParams target;
        FillThree(target);
        if (c.unknownType)
            EXPECT_THROW(UnpackParams(c.wire, target), EQzParamsError);
        else
            EXPECT_THROW(UnpackParams(c.wire, target), EVariantError);
        // Reading is all or nothing: even when the first element was good, "A" does not appear and
        // the old three remain.
        ASSERT_EQ(target.Count(), 3);
        EXPECT_EQ(target.Items(0)->Name(), "Name");
    }
}

TEST(QzParamsWire, PlainPlatformListPacksWithEmptyAttributes) {
    TParams plain;
    // A platform parameter has no caption, group or options. The packer writes empty ones, so the
    // reader needs no special case.
    plain.CreateParam(TFieldType::ftInteger, "X", TParamType::ptInput)->SetAsInteger(3);
    TQzVParams holder;
    holder.SetOleParams(PackageParams(plain));
    ASSERT_EQ(holder.Count(), 1);
    EXPECT_EQ(holder.ParamValues("x").ToInt(), 3);
    EXPECT_EQ(holder.Items(0)->Options(), 0);
    EXPECT_TRUE(holder.Items(0)->OwnDisplayName().isEmpty());
}

TEST(QzParams, JoinParams) {
    struct Case {
        const char* what;
        TQzParamOptions destOptions;
        TQzParamOptions joinOptions;
        bool threeArguments;
        bool overwritten;
    };
    // An existing parameter is overwritten only if its own options include every bit asked for.
    // With poHidden | poNotStored asked and only poHidden set, it is kept. Zero asks for nothing,
    // so it always overwrites.
    const std::vector<Case> cases = {
        {"two arguments", 0, 0, false, true},
        {"empty options always overwrite", 0, 0, true, true},
        {"dest without poHidden kept", poFavorities, poHidden, true, false},
        {"dest with poHidden overwritten", poHidden | poFavorities, poHidden, true, true},
        {"dest lacks one of two", poHidden, poHidden | poNotStored, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TQzParams source, dest;
        TQzParam* s = source.CreateParamEx(TFieldType::ftString, "A", "Из источника", "G", 0, TParamType::ptInput);
        s->SetAsString("new");
        s->SetEditMask("mask");
        // Has no counterpart in dest, so it is appended in each case, whatever the options say.
        source.CreateParam(TFieldType::ftInteger, "Added", TParamType::ptInput)->SetAsInteger(5);
        // Named "a" against the source's "A": names match ignoring case, so this is the parameter
        // that gets overwritten or kept.
        TQzParam* d = dest.CreateParamEx(TFieldType::ftString, "a", "Было", "", c.destOptions, TParamType::ptInput);
        d->SetAsString("old");

        if (c.threeArguments)
            JoinParams(&source, &dest, c.joinOptions);
        else
            JoinParams(&source, &dest);

        ASSERT_EQ(dest.Count(), 2);
        EXPECT_EQ(dest.Items(0)->AsString(), c.overwritten ? "new" : "old");
        EXPECT_EQ(dest.Items(0)->OwnDisplayName(), c.overwritten ? "Из источника" : "Было");
        // Overwriting takes over the whole parameter, including the edit mask, and not just the
        // value.
        EXPECT_EQ(dest.Items(0)->EditMask(), c.overwritten ? "mask" : "");
        EXPECT_EQ(dest.Items(1)->Name(), "Added");
        EXPECT_EQ(dest.Items(1)->AsInteger(), 5);
    }
    TQzParams list;
    // A null list on either side makes the call do nothing.
    JoinParams(nullptr, &list);
    JoinParams(&list, nullptr, poHidden);
    EXPECT_EQ(list.Count(), 0);
}

TEST(QzParams, ParseURLParams) {
    struct Case {
        QString url;
        QString base;
        std::vector<std::pair<QString, QString>> values;  // name and text of every parameter
    };
    // Worth noting: the base ends at the last '?', while pairs are read from the first one on, so
    // "x?a=1?b=2" gives the base "x?a=1" and both a and b. Spaces before the '?' stay in the base.
    // In quoted text a doubled quote means one quote and #13#10 adds characters by code. A
    // repeated name keeps one parameter with the last value.
    const std::vector<Case> cases = {
        {"page?a=1&b=x", "page", {{"a", "1"}, {"b", "x"}}},
        {"page", "page", {}},
        {"", "", {}},
        {"form?s='it''s a test'&n=-1.5e3", "form", {{"s", "it's a test"}, {"n", "-1.5e3"}}},
        {"dir/page ? a = 1 & b = 'x'", "dir/page ", {{"a", "1"}, {"b", "x"}}},
        {"x?a=1?b=2", "x?a=1", {{"a", "1"}, {"b", "2"}}},
        {"p?имя='Петров'&h=$1F", "p", {{"имя", "Петров"}, {"h", "$1F"}}},
        {"p?a=1&a=2", "p", {{"a", "2"}}},
        {"p?c='a'#13#10'b'", "p", {{"c", "a\r\nb"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        TQzParams params;
        // Starts with junk to show that the base is assigned even when the URL is empty.
        QString base = "junk";
        ParseURLParams(c.url, &params, base);
        EXPECT_EQ(base, c.base);
        ASSERT_EQ(params.Count(), int(c.values.size()));
        for (int i = 0; i < params.Count(); ++i) {
            EXPECT_EQ(params.Items(i)->Name(), c.values[i].first);
            // New parameters hold the text as written, even when it looks like a number: "$1F" and
            // "-1.5e3" are not converted.
            EXPECT_EQ(params.Items(i)->Value().VarType(), varOleStr);
            EXPECT_EQ(params.Items(i)->AsString(), c.values[i].second);
            EXPECT_EQ(params.Items(i)->DataType(), TFieldType::ftString);
            EXPECT_EQ(params.Items(i)->ParamType(), TParamType::ptInput);
        }
    }
}

TEST(QzParams, ParseURLParamsByFieldType) {
    TQzParams params;
    // Parameters that already exist steer the parsing: their data type decides whether the text is
    // converted.
    params.CreateParam(TFieldType::ftDate, "d", TParamType::ptInput);
    params.CreateParam(TFieldType::ftTime, "t", TParamType::ptInput);
    params.CreateParam(TFieldType::ftInteger, "i", TParamType::ptInput);
    QString base;
    ParseURLParams("r?d=31.01.2024&t='10:30'&i=7", &params, base);
    EXPECT_EQ(params.Items(0)->Value().VarType(), varDate);
    // The date is read as day, month, year, so 31.01.2024 is 31 January.
    EXPECT_DOUBLE_EQ(params.Items(0)->AsDateTime(), EncodeDate(2024, 1, 31));
    EXPECT_DOUBLE_EQ(params.Items(1)->AsDateTime(), EncodeTime(10, 30, 0, 0));
    EXPECT_EQ(params.Items(2)->Value().VarType(), varOleStr);  // other types take the text
    EXPECT_EQ(params.Items(2)->AsString(), "7");
    EXPECT_EQ(params.Count(), 3);

    // Errors: pairs read before them stay.
    TQzParams list;
    list.CreateParam(TFieldType::ftDateTime, "d", TParamType::ptInput);
    // Pairs are stored one by one as they are read, so a=1 is already in the list when "notadate"
    // fails to convert.
    EXPECT_THROW(ParseURLParams("r?a=1&d=notadate", &list, base), EConvertError);
    EXPECT_EQ(list.FindParam("a")->AsString(), "1");
    try {
        ParseURLParams("r?b=2&c", &list, base);
        ADD_FAILURE() << "no error";
    } catch (const EParserError& e) {
        EXPECT_EQ(e.Message(), "'=' expected on line 1");
    }
    EXPECT_EQ(list.FindParam("b")->AsString(), "2");
    EXPECT_THROW(ParseURLParams("r?s='open", &list, base), EParserError);

    // Without a list to fill, the base comes out empty although the URL has one.
    ParseURLParams("r?a=1", nullptr, base);
    EXPECT_TRUE(base.isEmpty());
}

TEST(QzParams, ListOperations) {
    TQzParams params;
    params.CreateParamEx(TFieldType::ftString, "A", "", "", 0, TParamType::ptInput);
    params.CreateParamEx(TFieldType::ftString, "a", "", "X", 0, TParamType::ptInput);
    params.CreateParamEx(TFieldType::ftString, "B", "", "", 0, TParamType::ptInput);
    params.CreateParamEx(TFieldType::ftString, "C", "", "Y", 0, TParamType::ptInput);
    params.CreateParamEx(TFieldType::ftString, "D", "", "x", 0, TParamType::ptInput);

    // The old entry shows that GetGroups clears the list first. Groups are unique ignoring case,
    // so "x" of the last parameter falls under "X", and parameters without a group give an empty
    // entry.
    QStringList groups{"stale"};
    params.GetGroups(&groups);
    EXPECT_EQ(groups, QStringList({"", "X", "Y"}));
    // A null list is accepted and ignored.
    params.GetGroups(nullptr);

    // Sets every parameter with a matching name, not just the first: "A" and "a" both change and
    // "B" stays null.
    params.SetParamValue("A", Variant("both"));
    EXPECT_EQ(params.Items(0)->AsString(), "both");
    EXPECT_EQ(params.Items(1)->AsString(), "both");
    EXPECT_TRUE(params.Items(2)->IsNull());
    EXPECT_EQ(params.GetParamValue("a").ToString(), "both");
    // Names joined by semicolons return an array with one value per name.
    EXPECT_EQ(params.GetParamValue("A;B").ElementCount(), 2);

    EXPECT_EQ(params.FindParam("c"), params.Items(3));
    // FindParam reports an unknown name with a null pointer, while ParamByName and GetParamValue
    // raise.
    EXPECT_EQ(params.FindParam("none"), nullptr);
    EXPECT_THROW(params.ParamByName("none"), EDatabaseError);
    EXPECT_THROW(params.GetParamValue("none"), EDatabaseError);

    // Only the values go. The parameters stay in the list and keep it as their owner.
    params.ClearValues();
    EXPECT_TRUE(params.Items(0)->IsNull());
    EXPECT_EQ(params.Items(0)->Get_Owner(), &params);

    TQzParam other;
    other.SetName("Z");
    other.SetGroupName("G");
    // Copies the attributes into the list's item, so the local object remains the caller's own.
    params.SetItem(4, other);
    EXPECT_EQ(params.Items(4)->Name(), "Z");
    EXPECT_EQ(params.Items(4)->GroupName(), "G");
}

TEST(QzParams, AsGuid) {
    TQzParams params;
    TQzParam* p = params.CreateParamEx(TFieldType::ftGuid, "ID", "", "", 0, TParamType::ptInput);
    // A parameter without a value reads as the null GUID instead of raising.
    EXPECT_EQ(p->AsGuid(), GUID_NULL);
    p->SetAsGuid(SomeGuid);
    EXPECT_EQ(p->AsString(), "{3F2504E0-4F89-11D3-9A0C-0305E82C3301}");
    EXPECT_EQ(p->DataType(), TFieldType::ftGuid);
    EXPECT_EQ(p->AsGuid(), SomeGuid);
    // The text is accepted when set. The missing braces and dashes only matter when it is read as
    // a GUID.
    p->SetAsString("3F2504E04F8911D39A0C0305E82C3301");
    EXPECT_THROW(p->AsGuid(), EConvertError);
}

TEST(QzParams, ComponentAssign) {
    TQzVParams from;
    FillThree(*from.Params());
    TQzVParams to;
    to.Assign(from);
    ASSERT_EQ(to.Count(), 3);
    EXPECT_EQ(to.Items(0)->EditMask(), "!999;1;_");  // a copy, not the wire: nothing is lost
    // Assign copies the contents but not the ownership: the list still belongs to the component
    // that received it.
    EXPECT_EQ(to.Params()->GetOwner(), &to);

    TParams plain;
    plain.CreateParam(TFieldType::ftInteger, "P", TParamType::ptInput);
    // Assign replaces, so the three parameters give way to one. A plain platform list works as a
    // source too.
    to.Assign(plain);
    EXPECT_EQ(to.Count(), 1);
    to.Assign(*from.Params());
    EXPECT_EQ(to.Count(), 3);

    TQzParam notAList;
    try {
        to.Assign(notAList);
        ADD_FAILURE() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "Cannot assign a TQzParam to a TQzVParams");
    }
    // The refused source left the earlier contents in place.
    EXPECT_EQ(to.Count(), 3);

    const Variant wire = from.OleParams();
    TQzVParams again;
    again.SetOleParams(wire);
    EXPECT_EQ(again.Count(), 3);
    EXPECT_EQ(again.ParamByName("count")->AsInteger(), 42);
    again.SetParamValues("Count", Variant(1));
    EXPECT_EQ(again.ParamValues("COUNT").ToInt(), 1);
    // RemoveParam hands ownership to the caller, so the parameter can still be read after it has
    // left the list.
    std::unique_ptr<TParam> removed = again.RemoveParam(again.Items(0));
    EXPECT_EQ(again.Count(), 2);
    EXPECT_EQ(removed->Name(), "Name");
}

// The project's version as CMake knows it.
QVersionNumber ProjectVersion() {
    QFile file(QStringLiteral(VORNA_SOURCE_DIR "/CMakeLists.txt"));
    // EXPECT and not ASSERT, because ASSERT needs a function that returns void. If the file or the
    // pattern is not found the version is null, which the caller checks.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QRegularExpression re(QStringLiteral(R"(project\(\w+\s+VERSION\s+([0-9.]+))"));
    return QVersionNumber::fromString(re.match(QString::fromUtf8(file.readAll())).captured(1));
}

TEST(QzParams, CreateApplicationInfoParams) {
    // Taken before the call, because StartTime is expected to lie between this moment and the end
    // of the call.
    const double before = Now();
    const std::unique_ptr<TParams> info = CreateApplicationInfoParams();
    // The order is part of the check: the version test below reaches its four numbers by position.
    const QStringList expected = {
        "Title", "FileName", "InternalName", "OriginalName", "CompanyName", "LanguageName", "LegalCopyright",
        "LegalTrademarks", "Description", "Comment", "MajorVersion", "MinorVersion", "ReleaseNumber",
        "BuildNumber", "CompileTime", "Win32Platform", "Win32MajorVersion", "Win32MinorVersion",
        "Win32BuildNumber", "Win32CSDVersion", "StartTime", "ComputerName"};
    QStringList names;
    for (int i = 0; i < info->Count(); ++i) {
        names << info->Items(i)->Name();
        EXPECT_EQ(info->Items(i)->ParamType(), TParamType::ptInput);
        EXPECT_FALSE(dynamic_cast<TQzParam*>(info->Items(i))) << "a plain platform list";
    }
    EXPECT_EQ(names, expected);

    EXPECT_EQ(info->ParamByName("FileName")->AsString(), GetModuleFileName());
    EXPECT_EQ(info->ParamByName("Title")->AsString(), "corelib_tests");
    EXPECT_EQ(info->ParamByName("ComputerName")->AsString(), GetComputerName());

    const QVersionNumber version = ProjectVersion();
    ASSERT_FALSE(version.isNull());
    for (int i = 0; i < 4; ++i) {
        // Positions 10 to 13 are MajorVersion, MinorVersion, ReleaseNumber and BuildNumber. Qt
        // returns 0 for a segment that is absent, so a three-part project version expects a build
        // number of 0.
        const TParam* p = info->Items(10 + i);
        EXPECT_EQ(p->DataType(), TFieldType::ftWord);
        EXPECT_EQ(p->AsInteger(), version.segmentAt(i)) << p->Name().toStdString();
    }
    const TParam* compiled = info->ParamByName("CompileTime");
    EXPECT_EQ(compiled->DataType(), TFieldType::ftDateTime);
    EXPECT_GT(compiled->AsDateTime(), EncodeDate(2020, 1, 1));
    EXPECT_LE(compiled->AsDateTime(), before);

    EXPECT_GT(info->ParamByName("Win32MajorVersion")->AsInteger(), 0);
    EXPECT_EQ(info->ParamByName("Win32MajorVersion")->DataType(), TFieldType::ftInteger);
    const double started = info->ParamByName("StartTime")->AsDateTime();
    // StartTime is therefore the moment the list was made, not the moment the process began.
    EXPECT_GE(started, before);
    EXPECT_LE(started, Now());

    // What the client sends at login: the provider's packed form of the same list.
    TParams back;
    UnpackProviderParams(PackProviderParams(*info), back);
    // Compares whole lists, so names, types and values all have to come back from the packed form.
    EXPECT_TRUE(back.IsEqual(*info));
}

} // namespace
