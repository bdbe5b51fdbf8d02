// Which template a batch item gets, against the sandbox's template store. Every case adds its own
// templates, in groups and under batch numbers of its own, and removes them (with the history
// rows their removal leaves) afterwards; rows others left in the table cannot change an outcome
// the case checks.
#include "apply_to.h"
#include "qt_print.h"
#include "sandbox.h"
#include "template_resolver.h"

#include <QUuid>
#include <gtest/gtest.h>

using namespace tessmark;

namespace {

struct Row {
    const char* name;    // unique suffix of the template's name
    const char* applyTo; // items; "@ITEM" stands for the case's batch item
    bool visible = true;
    const char* group = ""; // suffix of the case's group
};

// Any field left at its default means: chosen nullptr expects a refusal, and rule and refusal are
// then only compared on the branch that applies, so refusal rows still pass ResolveRule::Explicit
// as filler.
struct ResolveCase {
    const char* title;
    std::vector<Row> rows;
    std::optional<const char*> group; // suffix of the case's group; nullopt: no group given
    const char* chosen = nullptr;     // name of the template expected, else a refusal
    ResolveRule rule = ResolveRule::Explicit;
    RefusalKind refusal = RefusalKind::None;
    std::vector<const char*> named = {}; // the templates a refusal names
};

// GoogleTest calls this to print a failing parameter, so the case's title is shown instead of the
// struct's raw bytes.
void PrintTo(const ResolveCase& c, std::ostream* os) {
    *os << c.title;
}

class TemplateResolution : public ::testing::TestWithParam<ResolveCase> {
protected:
    void SetUp() override {
        // A fresh tag per case keeps names, groups and the batch number apart from rows other runs
        // left behind. For example, a tag of abc123def456 gives the batch "Tabc123def456-A1",
        // which no other case lists.
        tag = QUuid::createUuid().toString(QUuid::Id128).left(12);
        item = BatchItem{QStringLiteral("T%1-A1").arg(tag), QStringLiteral("Z")};
    }
    // Removes only the templates whose ids add() recorded, so a row whose insert failed its id
    // check is not in the list.
    void TearDown() override { admin.removeTemplates(ids); }
    // The suffix is appended without a separator, so "" gives the case's base group
    // "test-resolve-<tag>" and "/a" gives "test-resolve-<tag>/a". Rows with the default group
    // therefore land in the base group that a case's "" selects.
    QString group(const char* suffix) const {
        return QStringLiteral("test-resolve-%1%2").arg(tag, QString::fromUtf8(suffix));
    }
    QString name(const char* suffix) const {
        return QStringLiteral("test-resolve-%1-%2").arg(tag, QString::fromUtf8(suffix));
    }
    // ASSERT_GT only leaves add() itself, which is why the test wraps each call in
    // ASSERT_NO_FATAL_FAILURE to stop the whole case.
    void add(const Row& r) {
        QString applyTo = QString::fromUtf8(r.applyTo);
        applyTo.replace(QStringLiteral("@ITEM"), item.text());
        // @BATCH stands for the batch number alone, so a row such as "@BATCH@S" names the case's
        // batch with another suffix and must not match the item.
        applyTo.replace(QStringLiteral("@BATCH"), item.batch);
        const qint32 id = db.AddTemplate(group(r.group), name(r.name), QByteArray("{}"), applyTo,
                                         r.visible, false);
        ASSERT_GT(id, 0);
        ids << QString::number(id);
    }

    QString tag;
    BatchItem item;
    QStringList ids;
    sandbox::Admin admin;
    TSmartDB db{sandbox::appSettings()};
};

TEST_P(TemplateResolution, ChoosesOneOrRefusesNamingThem) {
    const ResolveCase& c = GetParam();
    for (const Row& r : c.rows)
        ASSERT_NO_FATAL_FAILURE(add(r));
    // A case's group suffix becomes the full group name; nullopt resolves without any group, which
    // lets rows of every group take part.
    const std::optional<QString> g = c.group ? std::optional(group(*c.group)) : std::nullopt;

    const Resolution res = resolveTemplate(db, item, g);

    // Exactly one of choice and refusal must be set. The later dereferences of refusal when choice
    // is missing, and of choice when refusal is missing, rely on this.
    ASSERT_NE(res.choice.has_value(), res.refusal.has_value());
    if (c.chosen) {
        ASSERT_TRUE(res.choice) << res.refusal->text.english.toStdString();
        EXPECT_EQ(res.choice->chosen.name, name(c.chosen));
        EXPECT_EQ(res.choice->rule, c.rule);
        EXPECT_EQ(res.choice->item, item);
        // The explanation must describe the chosen template in both languages, and its Chinese
        // text must also name the item.
        const QString described = describeTemplate(res.choice->chosen);
        EXPECT_TRUE(res.choice->why.english.contains(described));
        EXPECT_TRUE(res.choice->why.chinese.contains(described));
        EXPECT_TRUE(res.choice->why.chinese.contains(item.text()));
        return;
    }
    ASSERT_TRUE(res.refusal) << "chose " << res.choice->chosen.name.toStdString();
    EXPECT_EQ(res.refusal->kind, c.refusal);
    QStringList named;
    // Every template a refusal lists as a candidate must be described in both texts.
    for (const TemplateRef& t : res.refusal->candidates) {
        named << t.name;
        EXPECT_TRUE(res.refusal->text.english.contains(describeTemplate(t)));
        EXPECT_TRUE(res.refusal->text.chinese.contains(describeTemplate(t)));
    }
    QStringList expected;
    for (const char* n : c.named)
        expected << name(n);
    // Both lists are sorted so the check ignores the order in which the resolver returns
    // candidates. A NoneRefused case expects an empty list.
    named.sort();
    expected.sort();
    EXPECT_EQ(named, expected);
    EXPECT_TRUE(res.refusal->text.english.contains(item.text()));
    EXPECT_TRUE(res.refusal->text.chinese.contains(item.text()));
    // The group appears in the refusal text only when one was given; without a group nothing about
    // it is checked.
    if (g) {
        EXPECT_TRUE(res.refusal->text.english.contains(*g));
        EXPECT_TRUE(res.refusal->text.chinese.contains(*g));
    }
}

// Cases without a group only ever expect templates that list the case's own batch item: rows
// for any batch left by others would take part there.
INSTANTIATE_TEST_SUITE_P(
    Table, TemplateResolution,
    ::testing::Values(
        ResolveCase{
            "ExplicitWinsOverAnyBatch", {{"explicit", "X1@S,@ITEM"}, {"any", ""}}, "", "explicit"},
        ResolveCase{"ExplicitWinsWithoutGroup",
                    {{"explicit", "@ITEM"}, {"any", ""}},
                    std::nullopt,
                    "explicit"},
        ResolveCase{
            "AnyBatchOnly", {{"any", ""}, {"other", "X1@Z"}}, "", "any", ResolveRule::AnyBatch},
        ResolveCase{"QuotedAndBlankSeparatedItemsCount",
                    {{"explicit", "\"X 1@S\"  @ITEM"}, {"any", ""}},
                    "",
                    "explicit"},
        ResolveCase{"OtherTwistIsNotTheItem",
                    {{"twist", "@BATCH@S"}, {"any", ""}},
                    "",
                    "any",
                    ResolveRule::AnyBatch},
        ResolveCase{"TwoExplicitRefused",
                    {{"a", "@ITEM"}, {"b", "X1@S,@ITEM"}, {"any", ""}},
                    "",
                    nullptr,
                    ResolveRule::Explicit,
                    RefusalKind::TwoExplicit,
                    {"a", "b"}},
        ResolveCase{"TwoAnyBatchRefused",
                    {{"a", ""}, {"b", ""}, {"other", "X1@Z"}},
                    "",
                    nullptr,
                    ResolveRule::Explicit,
                    RefusalKind::TwoAnyBatch,
                    {"a", "b"}},
        ResolveCase{"NoneRefused",
                    {{"other", "X1@Z"}, {"hidden", "", false}},
                    "",
                    nullptr,
                    ResolveRule::Explicit,
                    RefusalKind::None},
        ResolveCase{"HiddenExplicitIgnored",
                    {{"hidden", "@ITEM", false}, {"any", ""}},
                    "",
                    "any",
                    ResolveRule::AnyBatch},
        ResolveCase{"HiddenSecondExplicitIgnored",
                    {{"hidden", "@ITEM", false}, {"shown", "@ITEM"}},
                    std::nullopt,
                    "shown"},
        ResolveCase{"GroupNarrowsTwoExplicitToOne",
                    {{"a", "@ITEM", true, "/a"}, {"b", "@ITEM", true, "/b"}},
                    "/a",
                    "a"},
        ResolveCase{"WithoutGroupBothExplicitRefused",
                    {{"a", "@ITEM", true, "/a"}, {"b", "@ITEM", true, "/b"}},
                    std::nullopt,
                    nullptr,
                    ResolveRule::Explicit,
                    RefusalKind::TwoExplicit,
                    {"a", "b"}},
        ResolveCase{"GroupNarrowsToAnyBatch",
                    {{"a", "@ITEM", true, "/a"}, {"any", "", true, "/b"}},
                    "/b",
                    "any",
                    ResolveRule::AnyBatch},
        ResolveCase{"GroupWithoutTemplatesRefused",
                    {{"a", "@ITEM", true, "/a"}},
                    "/c",
                    nullptr,
                    ResolveRule::Explicit,
                    RefusalKind::None}),
    [](const auto& info) { return std::string(info.param.title); });

} // namespace
