// Number and date formatting of parameter values.
#include "core/values.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace tessreport;

// One table row: decimal text, pattern, and the exact expected output.
struct NumberCase {
    const char* value;
    const char* pattern;
    const char* expected;
};

class FormatDecimal : public ::testing::TestWithParam<NumberCase> {};

TEST_P(FormatDecimal, FromDecimalText) {
    const auto& c = GetParam();
    // The value goes in as text, not as a double, so rounding works on its exact decimal digits.
    EXPECT_EQ(formatDecimal(QString::fromUtf8(c.value), QString::fromUtf8(c.pattern)),
              QString::fromUtf8(c.expected))
        << c.value << " with " << c.pattern;
}

// Halves round away from zero (-1234.5 gives -1,235), a result rounding to zero has no minus sign,
// '#' drops trailing zeros, text around the digits such as " kg" or "¥" is kept, an empty pattern
// only normalises, and a 21-digit integer part still rounds exactly.
INSTANTIATE_TEST_SUITE_P(
    Table, FormatDecimal,
    ::testing::Values(
        // Binary doubles would give 23.52 here.
        NumberCase{"23.525", "#,##0.00", "23.53"},
        NumberCase{"1234567.5", "#,##0.00", "1,234,567.50"}, NumberCase{"1.005", "0.00", "1.01"},
        NumberCase{"0.995", "0.00", "1.00"}, NumberCase{"999.995", "#,##0.00", "1,000.00"},
        NumberCase{"-1234.5", "#,##0", "-1,235"}, NumberCase{"-0.004", "0.00", "0.00"},
        NumberCase{"7", "000", "007"}, NumberCase{"12.3400", "0.##", "12.34"},
        NumberCase{"12.30", "0.##", "12.3"}, NumberCase{"12", "0.##", "12"},
        NumberCase{".5", "0.00", "0.50"}, NumberCase{"+3", "0", "3"},
        NumberCase{"  42  ", "0", "42"}, NumberCase{"0012.5", "", "12.5"},
        NumberCase{"2.5", "0 kg", "3 kg"}, NumberCase{"1234.5", "¥#,##0.0", "¥1,234.5"},
        NumberCase{"100", "#,##0.00", "100.00"},
        NumberCase{"123456789012345678901.5", "#,##0", "123,456,789,012,345,678,902"},
        NumberCase{"0", "#,##0.00", "0.00"}));

TEST(FormatDecimal, RefusesWhatIsNotADecimalNumber) {
    // Each of these throws ValueError: a comma inside the digits, an exponent, two points, a lone
    // sign or point, or a unit after the number. Spaces around the number are accepted, as "  42
    // " shows.
    for (const char* bad : {"", "abc", "12,3", "1e5", "1.2.3", "--1", "+", ".", "12 kg"})
        EXPECT_THROW(formatDecimal(QString::fromUtf8(bad), QStringLiteral("0.00")), ValueError)
            << bad;
}

struct DateCase {
    const char* value;
    const char* pattern;
    const char* expected;
};

class FormatDateTime : public ::testing::TestWithParam<DateCase> {};

TEST_P(FormatDateTime, ByPattern) {
    const auto& c = GetParam();
    EXPECT_EQ(formatDateTime(QString::fromUtf8(c.value), QString::fromUtf8(c.pattern)),
              QString::fromUtf8(c.expected));
}

// Dates are accepted with or without a time, separated by a space or T, or with slashes. An empty
// pattern prints the date alone, MMM gives the English month abbreviation, and 29 February is
// valid in a leap year.
INSTANTIATE_TEST_SUITE_P(
    Table, FormatDateTime,
    ::testing::Values(DateCase{"2023-09-04", "yyyy-MM-dd", "2023-09-04"},
                      DateCase{"2023-09-04 08:05:09", "yyyy-MM-dd HH:mm", "2023-09-04 08:05"},
                      DateCase{"2023-09-04T08:05:09", "yyyy年MM月dd日", "2023年09月04日"},
                      DateCase{"2023/09/04", "dd.MM.yyyy", "04.09.2023"},
                      DateCase{"2023-09-04 23:59", "", "2023-09-04"},
                      DateCase{"2024-02-29", "MMM d, yyyy", "Feb 29, 2024"}));

TEST(FormatDateTime, RefusesWhatIsNotADate) {
    // An impossible month or day is refused, and so is a day-first date.
    for (const char* bad : {"", "yesterday", "2023-13-01", "2023-02-30", "04.09.2023"})
        EXPECT_THROW(formatDateTime(QString::fromUtf8(bad), QStringLiteral("yyyy")), ValueError)
            << bad;
}

// formatValue chooses by type: an Integer without a pattern, a Float through its pattern, and a
// Text left as typed, even when it has a numeric pattern.
TEST(FormatValue, ByTypeAndNamesTheParameterOnError) {
    const Parameter cones{QStringLiteral("筒数"), ParameterType::Integer, QString(), {}, {}};
    const Parameter net{
        QStringLiteral("净重"), ParameterType::Float, QStringLiteral("#,##0.00"), {}, {}};
    const Parameter text{
        QStringLiteral("捻向"), ParameterType::Text, QStringLiteral("0.00"), {}, {}};
    EXPECT_EQ(formatValue(cones, QStringLiteral("24")), QStringLiteral("24"));
    EXPECT_EQ(formatValue(net, QStringLiteral("1234.5")), QStringLiteral("1,234.50"));
    EXPECT_EQ(formatValue(text, QStringLiteral("12.345")), QStringLiteral("12.345"));
    try {
        formatValue(cones, QStringLiteral("12.5"));
        ADD_FAILURE() << "a fraction is not an integer";
    } catch (const ValueError& e) {
        // The error text begins with the parameter's name and ": ", so the user knows which field
        // is wrong.
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QStringLiteral("筒数: "))) << e.what();
    }
    // checkValue returns an empty string for a valid value and a message otherwise.
    EXPECT_FALSE(checkValue(net, QStringLiteral("x")).isEmpty());
    EXPECT_TRUE(checkValue(net, QStringLiteral("1.5")).isEmpty());
}

TEST(QuoteForMessage, CutsLongValuesAndGivesTheirLength) {
    EXPECT_EQ(quoteForMessage(QStringLiteral("K2309")), QStringLiteral("\"K2309\""));
    const QString big(100000, u'9');
    const QString quoted = quoteForMessage(big);
    // The quote is under 80 characters and ends with the original length, 100000.
    EXPECT_LT(quoted.size(), 80);
    EXPECT_TRUE(quoted.endsWith(QStringLiteral("(100000 characters)"))) << qPrintable(quoted);
    // A character outside the BMP straddling the cut is kept whole or left out, never halved.
    const QString emoji = QString(39, u'a') + QString::fromUtf8("😀") + QString(10, u'b');
    const QString q = quoteForMessage(emoji);
    EXPECT_FALSE(q.contains(QChar(0xFFFD)));
    EXPECT_EQ(q.toUtf8().isValidUtf8(), true);
    // Having the high surrogate without the low one would mean the emoji was split.
    EXPECT_FALSE(q.contains(emoji.at(39)) && !q.contains(emoji.at(40)));
    // A refused huge value is not echoed whole.
    try {
        formatDecimal(big + u'x', QStringLiteral("0"));
        ADD_FAILURE();
    } catch (const ValueError& e) {
        // Even for a 100001-character input the exception text stays under 200 bytes.
        EXPECT_LT(std::strlen(e.what()), 200u);
    }
}
