#include "apply_to.h"
#include "sandbox.h"
#include "smart_db.h"

#include <gtest/gtest.h>

namespace {

class SmartDbTest : public ::testing::Test {
protected:
    void SetUp() override { admin.exec("DELETE FROM smart_production.print_template"); }
    int rowCount() {
        return admin.scalar("SELECT COUNT(*) FROM smart_production.print_template").toInt();
    }

    sandbox::Admin admin;
    TSmartDB db{sandbox::appSettings()};
};

TEST_F(SmartDbTest, EmptyTableGivesEmptyListAndGroups) {
    TemplateList list{PrintTemplate{}};
    db.LoadTemplateList(list);
    EXPECT_TRUE(list.empty());
    QStringList groups{"stale"};
    db.LoadGroups(groups);
    EXPECT_TRUE(groups.empty());
}

TEST_F(SmartDbTest, AddedTemplateReadsBackExactly) {
    // Chinese and a character outside the BMP in every text column.
    const QString group = QStringLiteral("成品包装外标签𠀀");
    const QString name = QStringLiteral("外单基础模板 😀");
    const QByteArray content = QStringLiteral("\uFEFF{\"label\":\"箱号 𝄞\"}").toUtf8();
    const QString applyTo = applyToText({QStringLiteral("23A015@S"), QStringLiteral("批号 1@无")});

    const qint32 id = db.AddTemplate(group, name, content, applyTo, true, true);
    ASSERT_GT(id, 0);

    const auto t = db.GetTemplate(id);
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->pt_id, id);
    EXPECT_EQ(t->pt_group, group);
    EXPECT_EQ(t->pt_name, name);
    EXPECT_EQ(t->pt_type, "tessreport");
    EXPECT_EQ(t->pt_ext, "json");
    EXPECT_EQ(t->pt_content, content);
    EXPECT_EQ(t->apply_to, applyTo);
    EXPECT_TRUE(t->is_visible);
    EXPECT_TRUE(t->is_fixed);
    EXPECT_EQ(db.GetContent(id), content);
    EXPECT_EQ(db.GetContentString(id), QString::fromUtf8(content));

    TemplateList list;
    db.LoadTemplateList(list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].pt_name, name);
    EXPECT_EQ(list[0].apply_to, applyTo);
    EXPECT_TRUE(list[0].pt_content.isEmpty()) << "the list never carries layouts";
}

TEST_F(SmartDbTest, EmptyApplyToIsStoredAsEmptyText) {
    const qint32 id = db.AddTemplate(QStringLiteral("g"), QStringLiteral("n"), QByteArray("c"),
                                     applyToText({}), false, false);
    ASSERT_GT(id, 0);
    const QString isNull =
        QStringLiteral(
            "SELECT apply_to IS NULL FROM smart_production.print_template WHERE pt_id=%1")
            .arg(id);
    EXPECT_EQ(admin.scalar(isNull).toInt(), 0);
    ASSERT_TRUE(db.UpdateTemplate(id, QStringLiteral("g"), QStringLiteral("n"), QByteArray("d"),
                                  QString(), false));
    EXPECT_EQ(admin.scalar(isNull).toInt(), 0);
}

TEST_F(SmartDbTest, DuplicateNameInsertsNothing) {
    const qint32 first = db.AddTemplate(QStringLiteral("g"), QStringLiteral("n"), QByteArray("one"),
                                        QString(), false, false);
    ASSERT_GT(first, 0);
    EXPECT_EQ(db.AddTemplate(QStringLiteral("other"), QStringLiteral("n"), QByteArray("two"),
                             QString(), true, true),
              0);
    EXPECT_EQ(rowCount(), 1);
    EXPECT_EQ(db.GetContent(first), QByteArray("one"));
}

TEST_F(SmartDbTest, UpdateReportsOnlyARealChange) {
    const qint32 id = db.AddTemplate(QStringLiteral("g"), QStringLiteral("n"), QByteArray("c"),
                                     QStringLiteral("a@S"), false, true);
    ASSERT_GT(id, 0);
    admin.exec(QStringLiteral("UPDATE smart_production.print_template SET pt_type='old', "
                              "pt_ext='xml' WHERE pt_id=%1")
                   .arg(id));

    // Changed: type and ext are rewritten, is_fixed keeps its stored value.
    EXPECT_TRUE(db.UpdateTemplate(id, QStringLiteral("g2"), QStringLiteral("n2"),
                                  QStringLiteral("内容"), QStringLiteral("b@Z"), true));
    auto t = db.GetTemplate(id);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->pt_group, "g2");
    EXPECT_EQ(t->pt_name, "n2");
    EXPECT_EQ(t->pt_type, "tessreport");
    EXPECT_EQ(t->pt_ext, "json");
    EXPECT_EQ(t->pt_content, QStringLiteral("内容").toUtf8());
    EXPECT_EQ(t->apply_to, "b@Z");
    EXPECT_TRUE(t->is_visible);
    EXPECT_TRUE(t->is_fixed);

    // The same values again change nothing: false, and the row stays as it was.
    EXPECT_FALSE(db.UpdateTemplate(id, QStringLiteral("g2"), QStringLiteral("n2"),
                                   QStringLiteral("内容"), QStringLiteral("b@Z"), true));
    EXPECT_FALSE(db.inExplicitTransaction());
    EXPECT_EQ(db.GetTemplate(id)->pt_name, "n2");

    // A row that is gone.
    db.DeleteTemplate(id);
    EXPECT_FALSE(db.UpdateTemplate(id, QStringLiteral("g3"), QStringLiteral("n3"),
                                   QStringLiteral("x"), QString(), false));
    EXPECT_EQ(rowCount(), 0);
}

TEST_F(SmartDbTest, ErrorInsideUpdateLeavesNoOpenTransaction) {
    const qint32 a = db.AddTemplate(QStringLiteral("g"), QStringLiteral("a"), QByteArray("1"),
                                    QString(), false, false);
    const qint32 b = db.AddTemplate(QStringLiteral("g"), QStringLiteral("b"), QByteArray("2"),
                                    QString(), false, false);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    // Renaming onto a taken name fails inside the transaction.
    EXPECT_THROW(db.UpdateTemplate(b, QStringLiteral("g"), QStringLiteral("a"), QByteArray("3"),
                                   QString(), false),
                 DbError);
    EXPECT_FALSE(db.inExplicitTransaction());

    // Autocommit is back: another connection sees the next insert at once.
    const qint32 c = db.AddTemplate(QStringLiteral("g"), QStringLiteral("c"), QByteArray("4"),
                                    QString(), false, false);
    ASSERT_GT(c, 0);
    TSmartDB other{sandbox::appSettings()};
    EXPECT_TRUE(other.GetTemplate(c).has_value());
    EXPECT_EQ(other.GetContent(b), QByteArray("2"));
}

TEST_F(SmartDbTest, NullAndEmptyContentGiveNothing) {
    admin.exec("INSERT INTO smart_production.print_template(pt_group, pt_name, pt_content) "
               "VALUES ('g', 'null', NULL), ('g', 'empty', '')");
    TemplateList list;
    db.LoadTemplateList(list);
    ASSERT_EQ(list.size(), 2u);
    for (const PrintTemplate& t : list) {
        SCOPED_TRACE(t.pt_name.toStdString());
        EXPECT_TRUE(db.GetContent(t.pt_id).isEmpty());
        EXPECT_TRUE(db.GetContentString(t.pt_id).isEmpty());
        const auto row = db.GetTemplate(t.pt_id);
        ASSERT_TRUE(row);
        EXPECT_TRUE(row->pt_content.isEmpty());
    }
    EXPECT_TRUE(db.GetContent(987654).isEmpty());
    EXPECT_FALSE(db.GetTemplate(987654).has_value());
}

TEST_F(SmartDbTest, GroupsAreDistinctInServerOrder) {
    int n = 0;
    for (const char* g : {"乙组", "B", "a", "B", "乙组"})
        ASSERT_GT(db.AddTemplate(QString::fromUtf8(g), QStringLiteral("t%1").arg(n++),
                                 QByteArray("x"), QString(), false, false),
                  0);
    QStringList groups;
    db.LoadGroups(groups);
    EXPECT_EQ(groups, (QStringList{"a", "B", "乙组"}));
}

TEST_F(SmartDbTest, DeleteRemovesTheRowAndIgnoresMissingOnes) {
    const qint32 id = db.AddTemplate(QStringLiteral("g"), QStringLiteral("n"), QByteArray("c"),
                                     QString(), false, false);
    db.DeleteTemplate(id);
    EXPECT_FALSE(db.GetTemplate(id).has_value());
    EXPECT_NO_THROW(db.DeleteTemplate(id));
}

TEST(SmartDbConnect, FailureNamesTheServerButNotThePassword) {
    AppSettings s = sandbox::appSettings();
    s.dbPassword = QStringLiteral("Wr0ng-S3cret-xyz");
    TSmartDB db{s};
    try {
        TemplateList list;
        db.LoadTemplateList(list);
        FAIL() << "connect should fail";
    } catch (const DbError& e) {
        const QString m = e.message();
        EXPECT_TRUE(m.contains("smart_production")) << m.toStdString();
        EXPECT_TRUE(m.contains(s.dbHost)) << m.toStdString();
        EXPECT_TRUE(m.contains(QString::number(s.dbPort))) << m.toStdString();
        EXPECT_FALSE(m.contains(s.dbPassword)) << m.toStdString();
    }
}

} // namespace
