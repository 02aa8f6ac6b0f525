// The query condition's text form: what is written reads back the same, and anything that is not
// the form is refused whole.

#include <catalog/MDQueryCondition.h>

#include <gtest/gtest.h>

namespace {

QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

TEST(MDQueryCondition, WhatIsWrittenReadsBackTheSame) {
    // The first value holds quotes, a comment mark and a colon, which must come back unchanged as
    // plain text. Between carries two values, IsNull none and the other operations one; numbers
    // and dates are held as text too.
    TMDQueryCondition condition = {
        {false, Q("NAME"), TMDQueryOp::TextContains, TMDQueryValueType::Text, true, {Q("O'Brien -- :OTHER \"x\"")}},
        {true, Q("PRICE"), TMDQueryOp::Between, TMDQueryValueType::Float, false, {Q("-1.5"), Q("20")}},
        {false, Q("SOLD"), TMDQueryOp::IsNull, TMDQueryValueType::DateTime, false, {}},
        {false, Q("DAY"), TMDQueryOp::Less, TMDQueryValueType::Date, false, {Q("2024-03-18")}},
        {false, Q("ON"), TMDQueryOp::Equal, TMDQueryValueType::Boolean, false, {Q("1")}},
    };
    EXPECT_EQ(DecodeMDQuery(EncodeMDQuery(condition)), condition);
    // An empty condition becomes empty text, not a form without items, and blank text reads back
    // as an empty condition.
    EXPECT_TRUE(EncodeMDQuery({}).isEmpty());
    EXPECT_TRUE(DecodeMDQuery(Q("  ")).empty());
}

TEST(MDQueryCondition, AnythingElseIsRefused) {
    // Supplies a valid version, join and field, so that a refusal can only come from the part
    // passed in.
    const auto item = [](const char* rest) {
        return QStringLiteral(R"({"version":1,"items":[{"join":"and","field":"F",%1}]})").arg(QString::fromUtf8(rest));
    };
    // Besides wrong structure and unknown names, the rows cover value counts (none for =, one for
    // between) and values that do not fit their type. 1e400 exceeds the range of a double, and a
    // date must be written like 2024-03-18. The last two rows are spelled out because they vary
    // the join and the field, which the helper fixes.
    const QString refused[] = {
        Q("NAME = 'x' or 1=1"),
        Q(R"({"version":2,"items":[]})"),
        Q(R"({"version":1,"items":{}})"),
        Q(R"([1,2])"),
        item(R"("op":"like","type":"text","ignoreCase":false,"values":["x"])"),
        item(R"("op":"=","type":"sql","ignoreCase":false,"values":["x"])"),
        item(R"("op":"=","type":"text","ignoreCase":false,"values":[])"),
        item(R"("op":"between","type":"integer","ignoreCase":false,"values":["1"])"),
        item(R"("op":"=","type":"integer","ignoreCase":false,"values":["1 or 1=1"])"),
        item(R"("op":"=","type":"float","ignoreCase":false,"values":["1e400"])"),
        item(R"("op":"=","type":"date","ignoreCase":false,"values":["18.03.2024"])"),
        item(R"("op":"=","type":"boolean","ignoreCase":false,"values":["yes"])"),
        item(R"("op":"=","type":"text","ignoreCase":"no","values":["x"])"),
        item(R"("op":"=","type":"text","ignoreCase":false,"values":[1])"),
        Q(R"({"version":1,"items":[{"join":"xor","field":"F","op":"=","type":"text","ignoreCase":false,"values":["x"]}]})"),
        Q(R"({"version":1,"items":[{"join":"and","field":"","op":"isNull","type":"text","ignoreCase":false,"values":[]}]})"),
    };
    for (const QString& text : refused) {
        // Names the text at fault in the failure message, since all rows share one check.
        SCOPED_TRACE(text.toStdString());
        EXPECT_THROW(DecodeMDQuery(text), EMDQueryError);
    }
}

} // namespace
