// The filter box of the dictionary lookup: the typed text stays a text (its quotes doubled) and
// narrows within the dictionary's own filter; an empty box gives back exactly that filter.

#include "formkit/MDLookupDialog.h"

#include <dataset/ClientDataSet.h>
#include <dataset/Fields.h>

#include <gtest/gtest.h>

namespace {

// Decodes as UTF-8, because the Cyrillic literals below take more than one byte per letter and
// would be garbled if read byte by byte.
QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

TEST(MDLookupFilter, TypedTextWithinTheDictionarysOwnFilter) {
    struct {
        const char* Base;
        const char* Text;
        const char* Expected;
    } const cases[] = {
        {"", "", ""},
        {"W > 1", "", "W > 1"},
        {"", "ручк", "NAME like '%ручк%'"},
        {"W > 1", "ручк", "(W > 1) and (NAME like '%ручк%')"},
        {"", "O'Brien", "NAME like '%O''Brien%'"},
        {"", "x') or (1=1", "NAME like '%x'') or (1=1%'"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LookupContainsFilter(Q(c.Base), Q("NAME"), Q(c.Text)), Q(c.Expected)) << c.Text;
}

TEST(MDLookupFilter, AQuoteTypedFiltersAsText) {
    TClientDataSet data;
    data.FieldDefs().Add(Q("ID"), TFieldType::ftInteger);
    data.FieldDefs().Add(Q("NAME"), TFieldType::ftString, 40);
    data.CreateDataSet();
    data.AppendRecord({Variant(1), Variant(Q("Ручка 'Гелевая'"))});
    data.AppendRecord({Variant(2), Variant(Q("Карандаш"))});
    data.AppendRecord({Variant(3), Variant(Q("Ручка шариковая"))});
    // The condition becomes (ID > 1) and (NAME like '%''%'), where the doubled quote stands for
    // one quote character. Only row 1 contains one, and ID > 1 shuts it out.
    data.SetFilter(LookupContainsFilter(Q("ID > 1"), Q("NAME"), Q("'")));
    data.SetFiltered(true);
    EXPECT_EQ(data.RecordCount(), 0) << "within the own filter only ID 1 has a quote";
    // Filtering is still switched on, so the new text applies at once. With no own filter the NAME
    // condition stands alone.
    data.SetFilter(LookupContainsFilter(QString(), Q("NAME"), Q("'Гел")));
    EXPECT_EQ(data.RecordCount(), 1);
    // Rows 1 and 3 contain the word and ID > 1 leaves 3; the ID check relies on the cursor
    // standing on that row.
    data.SetFilter(LookupContainsFilter(Q("ID > 1"), Q("NAME"), Q("Ручка")));
    EXPECT_EQ(data.RecordCount(), 1);
    EXPECT_EQ(data.FieldByName(Q("ID"))->AsInteger(), 3);
}

} // namespace
