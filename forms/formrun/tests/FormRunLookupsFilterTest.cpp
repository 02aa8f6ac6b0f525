// The filter of a lookup column filled from the current record: a value goes in as a literal
// (quotes, pattern characters and placeholder-like text in it included) and is never read again
// as part of the filter.

#include "formrun/FormRunUtils.h"

#include <dataclient/QzADOClient.h>
#include <dataset/Fields.h>

#include <gtest/gtest.h>

namespace {

QString S(const char* text) {
    return QString::fromUtf8(text);
}

std::unique_ptr<TQzADOClientDataSet> Rows(const QString& field, const QStringList& values) {
    auto rows = std::make_unique<TQzADOClientDataSet>();
    rows->SetAppServerMode(false);
    rows->FieldDefs().Add(QStringLiteral("ID"), TFieldType::ftInteger);
    rows->FieldDefs().Add(field, TFieldType::ftString, 60);
    rows->CreateDataSet();
    for (int i = 0; i < values.size(); ++i)
        rows->AppendRecord({Variant(i + 1), Variant(values[i])});
    rows->First();
    return rows;
}

TEST(FormRunLookupsFilter, ValuesFillTheFilterLiterallyInOnePass) {
    TMDBrowserItems items;
    const QString tricky = S("O'Brien %:ID* 'x' or 1=1");
    auto source = Rows(QStringLiteral("NOTE"), {tricky});
    auto target =
        Rows(QStringLiteral("NAME"), {S("O'Brien"), tricky, S("O'Brien %1* 'x' or 1=1"), S("Анна")});
    items.ProcessFilter(QStringLiteral("NAME = :NOTE and ID > :ID"), *source, *target);
    EXPECT_EQ(target->Filter(), S("NAME = 'O''Brien %:ID* ''x'' or 1=1' and ID > 1"));
    EXPECT_TRUE(target->Filtered());
    EXPECT_EQ(target->RecordCount(), 1);
    EXPECT_EQ(target->FieldByName(QStringLiteral("NAME"))->AsString(), tricky);

    items.ProcessFilter(QString(), *source, *target);
    EXPECT_FALSE(target->Filtered());
    try {
        items.ProcessFilter(QStringLiteral("NAME = :CITY"), *source, *target);
        ADD_FAILURE() << "a placeholder of no field was taken";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), S("Ошибка в фильтре 'NAME = :CITY'.\r\rПоле 'CITY' не найдено."));
    }
}

} // namespace
