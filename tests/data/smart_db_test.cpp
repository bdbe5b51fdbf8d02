#include "apply_to.h"
#include "qt_print.h"
#include "sandbox.h"
#include "smart_db.h"

#include <QScopeGuard>

#include <QDeadlineTimer>
#include <future>
#include <gtest/gtest.h>

using namespace tessmark;

namespace {

PrintTemplate edit(const PrintTemplate& from, const QString& name, const QByteArray& content) {
    PrintTemplate t = from;
    t.pt_name = name;
    t.pt_content = content;
    return t;
}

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

// Two people edit one template: the later save must notice the earlier one.
TEST_F(SmartDbTest, UpdateNoticesAChangeMadeMeanwhile) {
    const qint32 id = db.AddTemplate(QStringLiteral("g"), QStringLiteral("t"), QByteArray("v1"),
                                     QStringLiteral("a@S"), false, false);
    ASSERT_GT(id, 0);
    TSmartDB other{sandbox::appSettings()};
    const PrintTemplate mine = *db.GetTemplate(id);
    const PrintTemplate theirs = *other.GetTemplate(id);

    ASSERT_EQ(other.UpdateTemplateIfUnchanged(theirs, edit(theirs, "t", "theirs")),
              UpdateResult::Updated);
    std::optional<PrintTemplate> current;
    EXPECT_EQ(db.UpdateTemplateIfUnchanged(mine, edit(mine, "t", "mine"), &current),
              UpdateResult::ChangedMeanwhile);
    EXPECT_EQ(db.GetContent(id), QByteArray("theirs")) << "their edit must survive";
    EXPECT_FALSE(db.inExplicitTransaction());
    ASSERT_TRUE(current);
    EXPECT_EQ(current->pt_content, QByteArray("theirs"));

    // Overwriting exactly the state just seen works; a still newer change is noticed again.
    EXPECT_EQ(other.UpdateTemplateIfUnchanged(*current, edit(*current, "t", "newer")),
              UpdateResult::Updated);
    EXPECT_EQ(db.UpdateTemplateIfUnchanged(*current, edit(mine, "t", "mine"), &current),
              UpdateResult::ChangedMeanwhile);
    EXPECT_EQ(db.UpdateTemplateIfUnchanged(*current, edit(mine, "t", "mine")),
              UpdateResult::Updated);
    EXPECT_EQ(db.GetContent(id), QByteArray("mine"));
}

// What a save finds in the row besides a change by someone else.
TEST_F(SmartDbTest, UpdateTellsUnchangedFromDeleted) {
    const qint32 id = db.AddTemplate(QStringLiteral("g"), QStringLiteral("t"), QByteArray("v1"),
                                     QStringLiteral("a@S"), true, false);
    ASSERT_GT(id, 0);
    const PrintTemplate loaded = *db.GetTemplate(id);
    TSmartDB other{sandbox::appSettings()};

    // The same values: nothing to write, and that is no failure.
    EXPECT_EQ(db.UpdateTemplateIfUnchanged(loaded, loaded), UpdateResult::Unchanged);
    EXPECT_FALSE(db.inExplicitTransaction());
    // Someone else stored exactly what this save wants: nothing of theirs is lost.
    ASSERT_EQ(other.UpdateTemplateIfUnchanged(loaded, edit(loaded, "t", "same")),
              UpdateResult::Updated);
    EXPECT_EQ(db.UpdateTemplateIfUnchanged(loaded, edit(loaded, "t", "same")),
              UpdateResult::Unchanged);

    db.DeleteTemplate(id);
    EXPECT_EQ(db.UpdateTemplateIfUnchanged(loaded, edit(loaded, "t", "gone")),
              UpdateResult::Deleted);
    EXPECT_EQ(rowCount(), 0);
}

// A peer that writes the table the old way (a plain UPDATE, as production software or an older
// program does) is noticed just the same, in every column the window shows.
TEST_F(SmartDbTest, PlainUpdatesByOtherProgramsAreNoticed) {
    const qint32 id = db.AddTemplate(QStringLiteral("g"), QStringLiteral("t"), QByteArray("c"),
                                     QStringLiteral("a@S"), false, false);
    ASSERT_GT(id, 0);
    const char* changes[] = {"pt_group='g2'",  "pt_name='T'",  "pt_content='d'",
                             "apply_to='b@Z'", "is_visible=1", "pt_type='other'"};
    for (const char* change : changes) {
        SCOPED_TRACE(change);
        const PrintTemplate loaded = *db.GetTemplate(id);
        admin.exec(QStringLiteral("UPDATE smart_production.print_template SET %1 WHERE pt_id=%2")
                       .arg(QLatin1String(change))
                       .arg(id));
        EXPECT_EQ(db.UpdateTemplateIfUnchanged(loaded, edit(loaded, "mine", "mine")),
                  UpdateResult::ChangedMeanwhile);
        admin.exec(QStringLiteral("UPDATE smart_production.print_template SET pt_group='g', "
                                  "pt_name='t', pt_type='tessreport', pt_content='c', "
                                  "apply_to='a@S', is_visible=0 WHERE pt_id=%1")
                       .arg(id));
    }
}

// The comparison and the write happen under the row's lock: a writer that holds the row when
// the save starts is waited for, and its change is seen.
TEST_F(SmartDbTest, ChangeCommittedWhileTheSaveWaitsIsSeen) {
    const qint32 id = db.AddTemplate(QStringLiteral("g"), QStringLiteral("t"), QByteArray("v1"),
                                     QString(), false, false);
    ASSERT_GT(id, 0);
    const PrintTemplate loaded = *db.GetTemplate(id);
    admin.exec("START TRANSACTION");
    admin.exec(QStringLiteral("UPDATE smart_production.print_template SET pt_content='peer' "
                              "WHERE pt_id=%1")
                   .arg(id));
    auto save = std::async(std::launch::async, [&] {
        TSmartDB mine{sandbox::appSettings()}; // a connection of this thread
        return mine.UpdateTemplateIfUnchanged(loaded, edit(loaded, "t", "mine"));
    });
    // The save is stuck in a statement on the table: it waits for the peer's lock.
    QDeadlineTimer deadline(20000);
    while (admin.scalar("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE "
                        "ID <> CONNECTION_ID() AND INFO LIKE '%print_template%'")
                   .toInt() == 0 &&
           !deadline.hasExpired())
        QThread::msleep(10);
    ASSERT_FALSE(deadline.hasExpired()) << "the save did not wait for the row";
    admin.exec("COMMIT");
    EXPECT_EQ(save.get(), UpdateResult::ChangedMeanwhile);
    EXPECT_EQ(db.GetContent(id), QByteArray("peer"));
}

// Nothing is ever stored cut: texts longer than their columns are refused before writing.
TEST_F(SmartDbTest, TooLongTextsAreRefusedWhole) {
    const QString astral = QStringLiteral("😀");
    struct Case {
        const char* what;
        QString group, name, applyTo;
        bool fits;
    };
    const Case cases[] = {
        {"group of 100", QString(100, 'g'), "n1", "", true},
        {"group of 100 astral characters", astral.repeated(100), "n2", "", true},
        {"group of 101", QString(101, 'g'), "n3", "", false},
        {"name of 200", "g", QString(200, 'n'), "", true},
        {"name of 201", "g", QString(201, 'n'), "", false},
        {"name of 300 Chinese characters", "g", QStringLiteral("名").repeated(300), "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.fits) {
            const qint32 id =
                db.AddTemplate(c.group, c.name, QByteArray("x"), c.applyTo, false, false);
            ASSERT_GT(id, 0);
            EXPECT_EQ(db.GetTemplate(id)->pt_group, c.group);
            EXPECT_EQ(db.GetTemplate(id)->pt_name, c.name);
            continue;
        }
        const int before = rowCount();
        try {
            db.AddTemplate(c.group, c.name, QByteArray("x"), c.applyTo, false, false);
            ADD_FAILURE() << "stored";
        } catch (const TextTooLong& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("太长"))) << e.what();
        }
        EXPECT_EQ(rowCount(), before);
        // An update is refused the same way and leaves the row as it was.
        const qint32 id = db.AddTemplate("g", "target", QByteArray("x"), "", false, false);
        EXPECT_THROW(db.UpdateTemplate(id, c.group, c.name, QByteArray("y"), c.applyTo, false),
                     TextTooLong);
        const PrintTemplate loaded = *db.GetTemplate(id);
        PrintTemplate wanted = loaded;
        wanted.pt_group = c.group;
        wanted.pt_name = c.name;
        EXPECT_THROW(db.UpdateTemplateIfUnchanged(loaded, wanted), TextTooLong);
        EXPECT_EQ(db.GetContent(id), QByteArray("x"));
        EXPECT_FALSE(db.inExplicitTransaction());
        db.DeleteTemplate(id);
    }
}

QString batches(int n) {
    QStringList items;
    for (int i = 0; i < n; ++i)
        items << QStringLiteral("24B%1-40S@%2")
                     .arg(i, 5, 10, QLatin1Char('0'))
                     .arg(i % 2 ? 'S' : 'Z');
    return applyToText(items);
}

// A template applied to 30,000 batches is stored whole; a database whose apply_to column was
// not widened refuses it with a clear message instead of keeping 4,478 items and a half.
TEST_F(SmartDbTest, LongApplyToListsAreStoredWholeOrRefused) {
    const QString many = batches(30000);
    ASSERT_GT(many.toUtf8().size(), 65535);
    const qint32 id = db.AddTemplate("g", "many", QByteArray("x"), many, false, false);
    ASSERT_GT(id, 0);
    EXPECT_EQ(db.GetTemplate(id)->apply_to, many);
    EXPECT_EQ(parseApplyTo(db.GetTemplate(id)->apply_to).size(), 30000);

    admin.exec("DELETE FROM smart_production.print_template");
    admin.exec("ALTER TABLE smart_production.print_template MODIFY apply_to TEXT NULL");
    const auto widen = qScopeGuard([&] {
        admin.exec("ALTER TABLE smart_production.print_template MODIFY apply_to MEDIUMTEXT NULL");
    });
    TSmartDB old{sandbox::appSettings()}; // reads the column limits anew
    EXPECT_EQ(old.columnLimit("apply_to").bytes, 65535);
    try {
        old.AddTemplate("g", "many", QByteArray("x"), many, false, false);
        ADD_FAILURE() << "stored";
    } catch (const TextTooLong& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("批号/捻向列表"))) << e.what();
        EXPECT_TRUE(e.message().contains(QStringLiteral("65535"))) << e.what();
    }
    EXPECT_EQ(rowCount(), 0);
    // What fits is stored exactly.
    const QString fits = batches(4000);
    const qint32 small = old.AddTemplate("g", "fits", QByteArray("x"), fits, false, false);
    ASSERT_GT(small, 0);
    EXPECT_EQ(old.GetTemplate(small)->apply_to, fits);
}

// A value the server would change rather than refuse (IGNORE, or a server not in strict mode)
// is caught by its warning: nothing is stored.
TEST_F(SmartDbTest, ValuesTheServerWouldChangeAreNotStored) {
    // A column in the three-byte character set cannot hold 😀: the server makes it "?".
    admin.exec("ALTER TABLE smart_production.print_template MODIFY pt_group VARCHAR(100) "
               "CHARACTER SET utf8mb3 NOT NULL DEFAULT ''");
    const auto back = qScopeGuard([&] {
        admin.exec("ALTER TABLE smart_production.print_template MODIFY pt_group VARCHAR(100) "
                   "CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci NOT NULL DEFAULT ''");
    });
    for (const char* mode : {"'STRICT_TRANS_TABLES'", "''"}) {
        SCOPED_TRACE(mode);
        sandbox::GlobalVariable sqlMode(QStringLiteral("sql_mode"), QString::fromLatin1(mode));
        TSmartDB s{sandbox::appSettings()}; // its session takes the mode
        EXPECT_THROW(s.AddTemplate(QStringLiteral("组😀"), "n", QByteArray("x"), "", false, false),
                     DbError);
        EXPECT_EQ(rowCount(), 0);
        const qint32 id = s.AddTemplate("g", "n", QByteArray("x"), "", false, false);
        ASSERT_GT(id, 0);
        EXPECT_THROW(s.UpdateTemplate(id, QStringLiteral("组😀"), "n", QByteArray("y"), "", false),
                     DbError);
        EXPECT_EQ(s.GetTemplate(id)->pt_group, "g");
        EXPECT_FALSE(s.inExplicitTransaction());
        s.DeleteTemplate(id);
    }
}

// The unique key's collation ignores letter case and trailing blanks: "name" is taken by
// "Name ", and the store says by which template.
TEST_F(SmartDbTest, TakenNameFindsTheTemplateItCollidesWith) {
    const qint32 id = db.AddTemplate("组", "Name ", QByteArray("x"), "", false, false);
    ASSERT_GT(id, 0);
    EXPECT_EQ(db.AddTemplate("g", "name", QByteArray("y"), "", false, false), 0);
    const auto other = db.FindTemplateByName("name");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->pt_id, id);
    EXPECT_EQ(other->pt_name, "Name ");
    EXPECT_EQ(other->pt_group, QStringLiteral("组"));
    EXPECT_FALSE(db.FindTemplateByName("other").has_value());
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
