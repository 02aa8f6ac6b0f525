/*
 * Checks the one-line text form of a string list. CommaText writes items separated by commas,
 * quoting where needed, and CommaTextItems reads them back, also from looser texts.
 */
#include "corelib/StringLists.h"

#include <gtest/gtest.h>

namespace {

struct CommaCase {
    const char* name;
    QStringList items;
    QString text;
};

// Used in both directions. A lone empty item has to be written as a pair of quotes, since an empty
// text means no items.
const CommaCase kWritten[] = {
    {"plain items", {"a", "b1", "Москва"}, "a,b1,Москва"},
    {"blank quoted", {"10 000", "x"}, "\"10 000\",x"},
    {"comma quoted", {"1,5"}, "\"1,5\""},
    {"inner quotes doubled", {"say \"hi\""}, "\"say \"\"hi\"\"\""},
    {"control character quoted", {"a\tb"}, "\"a\tb\""},
    {"empty item among others", {"", "shown"}, ",shown"},
    {"one empty item", {""}, "\"\""},
    {"no items", {}, ""},
};

} // namespace

TEST(CommaText, WritesAndReadsBack) {
    for (const CommaCase& c : kWritten) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CommaText(c.items), c.text);
        EXPECT_EQ(CommaTextItems(c.text), c.items);
    }
}

// Checked for reading alone, as writing does not restore the layout: the items of "a b  c" would
// be written as a,b,c.
TEST(CommaText, ReadsBlankSeparatedAndLooseTexts) {
    const struct {
        const char* name;
        QString text;
        QStringList items;
    } cases[] = {
        {"blanks separate items", "a b  c", {"a", "b", "c"}},
        {"blanks around commas skipped", " a , b ", {"a", "b"}},
        {"trailing comma adds an empty item", "a,", {"a", ""}},
        {"two commas give an empty item between", "a,,b", {"a", "", "b"}},
        {"unterminated quote runs to the end", "\"a,b", {"a,b"}},
        {"text after a closing quote starts another item", "\"a\"b", {"a", "b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CommaTextItems(c.text), c.items);
    }
}
