/*
 * Tests two batch helpers, parseBatchItem and fillBatchValues. parseBatchItem splits text like
 * "K2309-A1@Z" at its last '@' into a body and a twist, or throws ProductionError whose English
 * and Chinese messages quote the input. fillBatchValues writes the whole batch number and twist
 * only into template parameters that the request values lack, and returns the names it filled.
 */
#include "batch_item.h"
#include "qt_print.h"

#include <gtest/gtest.h>
#include <optional>

using namespace tessmark;

namespace {

// One parse case: the input text and either the expected item or nullopt when parsing must throw.
struct ParseCase {
    const char* text;
    std::optional<BatchItem> expected; // nullopt: refused
};

class ParseBatchItem : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseBatchItem, SplitsAtTheLastAtOrRefuses) {
    const ParseCase& c = GetParam();
    const QString text = QString::fromUtf8(c.text);
    // Accepted items must also give back the exact input text through text().
    if (c.expected) {
        const BatchItem item = parseBatchItem(text);
        EXPECT_EQ(item, *c.expected);
        EXPECT_EQ(item.text(), text);
    } else {
        // Refused text must throw ProductionError; a normal return fails the test.
        try {
            parseBatchItem(text);
            FAIL() << "accepted " << c.text;
        } catch (const ProductionError& e) {
            EXPECT_TRUE(e.text().english.contains(text)) << e.what();
            EXPECT_TRUE(e.text().chinese.contains(text)) << e.text().chinese.toStdString();
        }
    }
}

// "A@B@S" shows the split at the last '@', keeping "A@B" as the body; the refused cases cover no
// '@', an empty body or twist, lowercase "z" and two letters "SZ".
INSTANTIATE_TEST_SUITE_P(Items, ParseBatchItem,
                         ::testing::Values(ParseCase{"K2309-A1@Z", BatchItem{"K2309-A1", "Z"}},
                                           ParseCase{"K2309-A1@S", BatchItem{"K2309-A1", "S"}},
                                           ParseCase{"批号 1@无", BatchItem{"批号 1", "无"}},
                                           ParseCase{"A@B@S", BatchItem{"A@B", "S"}},
                                           ParseCase{"K2309-A1", {}}, ParseCase{"@Z", {}},
                                           ParseCase{"K1@", {}}, ParseCase{"K1@z", {}},
                                           ParseCase{"K1@SZ", {}}, ParseCase{"", {}}),
                         [](const auto& info) {
                             // Test names are ASCII: the case's index and its letters and digits.
                             QString n = QString::number(info.index) + QLatin1Char('_');
                             // The index keeps names unique once non-ASCII is dropped: "批号 1@无" at
                             // index 2 becomes "2_1".
                             for (QChar ch : QString::fromUtf8(info.param.text))
                                 if (ch.unicode() < 128 && ch.isLetterOrNumber())
                                     n += ch;
                             return n.toStdString();
                         });

// Builds a template with one Text parameter per name and all other fields empty.
tessreport::Template withParameters(const QStringList& names) {
    tessreport::Template t;
    for (const QString& n : names)
        t.parameters.push_back({n, tessreport::ParameterType::Text, {}, {}, {}});
    return t;
}

// Only the filled names come back, in template order; "箱号" was already given, so it is left out.
TEST(FillBatchValues, FillsOnlyWhatTheTemplateNamesAndTheRequestLeftOut) {
    const BatchItem item = parseBatchItem(QStringLiteral("K2309-A1@Z"));

    tessreport::Values values{{QStringLiteral("箱号"), QStringLiteral("7")}};
    EXPECT_EQ(fillBatchValues(withParameters({"完整批号", "捻向", "箱号"}), item, values),
              QStringList({"完整批号", "捻向"}));
    EXPECT_EQ(values.value("完整批号"), "K2309-A1");
    EXPECT_EQ(values.value("捻向"), "Z");
    EXPECT_EQ(values.value("箱号"), "7");

    // A value the request gave stays, even an empty one.
    tessreport::Values given{{QStringLiteral("捻向"), QString()}};
    // The key's presence, not a non-empty value, blocks filling.
    EXPECT_EQ(fillBatchValues(withParameters({"完整批号", "捻向"}), item, given),
              QStringList({"完整批号"}));
    EXPECT_EQ(given.value("捻向"), QString());

    // A template without those parameters gets nothing it would not know.
    tessreport::Values none;
    EXPECT_TRUE(fillBatchValues(withParameters({"批号主体"}), item, none).isEmpty());
    EXPECT_TRUE(none.isEmpty());
}

} // namespace
