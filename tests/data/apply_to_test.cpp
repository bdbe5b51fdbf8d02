#include "apply_to.h"

#include <gtest/gtest.h>

using namespace tessmark;

namespace {

struct Case {
    const char* name;
    QStringList items;
    QString text;
};

// Lists and the comma text they are stored as; each also reads back to the same list.
const Case kRoundTrips[] = {
    {"empty list", {}, ""},
    {"one item", {"23A015-40S@S"}, "23A015-40S@S"},
    {"three items", {"23A015@S", "23A015@Z", "24B007@无"}, "23A015@S,23A015@Z,24B007@无"},
    {"blank is quoted", {"A 1@S", "B@Z"}, "\"A 1@S\",B@Z"},
    {"comma is quoted", {"A,1@S"}, "\"A,1@S\""},
    {"quote is doubled", {"say \"hi\""}, "\"say \"\"hi\"\"\""},
    {"tab is quoted", {"a\tb"}, "\"a\tb\""},
    {"one empty item", {""}, "\"\""},
    {"empty item between", {"a", "", "b"}, "a,,b"},
    {"empty item at end", {"a", ""}, "a,"},
    {"4-byte UTF-8", {"𠀀@S", "批号@无"}, "𠀀@S,批号@无"},
};

TEST(ApplyToText, WritesAndReadsBack) {
    for (const Case& c : kRoundTrips) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(applyToText(c.items), c.text);
        EXPECT_EQ(parseApplyTo(c.text), c.items);
    }
}

// Texts written by hand or by other tools: blanks separate items outside quotes.
TEST(ApplyToText, ReadsLooseText) {
    const Case cases[] = {
        {"blanks separate", {"a", "b", "c"}, "a b  c"},
        {"blanks around commas", {"a", "b"}, "  a , b  "},
        {"quoted blank stays whole", {"a b", "c"}, "\"a b\" c"},
        {"unterminated quote runs to end", {"a,b"}, "\"a,b"},
        {"only blanks", {}, "   "},
        {"comma then blank at end", {"a", ""}, "a, "},
        {"blank, comma, blanks at end", {"a", ""}, "a , \t"},
        {"two commas in a row", {"x", "", "y"}, "x,,y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseApplyTo(c.text), c.items);
    }
}

} // namespace
