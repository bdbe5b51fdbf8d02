#include "erp_db.h"
#include "sandbox.h"

#include <gtest/gtest.h>

using namespace tessmark;

namespace {

class ErpDbTest : public ::testing::Test {
protected:
    void SetUp() override {
        clean();
        admin.exec(QStringLiteral(
            "INSERT INTO newcrm.ct_technology(batch_num, parameters_json, is_use, type) VALUES "
            "('QQ-01', '{\"p302\":\"1\",\"p294\":\"1\",\"p300\":\"2\"}', 1, 1),"
            "('QQ-02', '{\"p294\":\"1\",\"p300\":\"2\"}', 1, 1),"
            "('QQ-03', '{\"p294\":\"2\"}', 1, 1),"
            "('QQ-04', '{\"p300\":\"1\"}', 1, 1),"
            "('QQ-05', '{\"p294\":\"3\",\"p999\":\"1\"}', 1, 1),"
            "('QQ-06', NULL, 1, 1),"
            "('QQ-07', '{\"p294\":\"1\"}', 0, 1),"
            "('QQ-08', '{\"p300\":\"2\"}', 1, 2),"
            "('QQ-09', '{\"p294\":\"2\"}', 1, 1),"
            "('QQ-09', '{\"p294\":\"2\"}', 1, 1),"
            "('QQ-10', '{\"p294\":\"1\",\"p300\":\"1\"}', 1, 1),"
            "(NULL, '{\"p300\":\"1\"}', 1, 7)"));
    }
    void TearDown() override { clean(); }
    void clean() {
        admin.exec("DELETE FROM newcrm.ct_technology WHERE batch_num LIKE 'QQ-%' OR "
                   "batch_num IS NULL");
    }
    // Only this fixture's items: the demo data stays in the table.
    QStringList load(bool inUseOnly, bool allTypes) {
        QStringList list{"stale"};
        TErpDB(sandbox::appSettings()).LoadBatchNumbers(list, inUseOnly, allTypes);
        QStringList mine;
        for (const QString& item : list)
            if (item.startsWith("QQ-") || item.startsWith("@"))
                mine << item;
        return mine;
    }
    sandbox::Admin admin;
};

TEST_F(ErpDbTest, TwistDirectionsPerRowAndFilter) {
    const QStringList inUseType1 = {"QQ-01@无", "QQ-02@S", "QQ-02@Z", "QQ-03@Z",
                                    "QQ-04@S",  "QQ-09@Z", "QQ-09@Z", "QQ-10@S"};
    EXPECT_EQ(load(true, false), inUseType1);

    // Every row and type: the row not in use, the type-2 row and the NULL batch come in.
    const QStringList all = {"@S",      "QQ-01@无", "QQ-02@S", "QQ-02@Z", "QQ-03@Z", "QQ-04@S",
                             "QQ-07@S", "QQ-08@Z",  "QQ-09@Z", "QQ-09@Z", "QQ-10@S"};
    EXPECT_EQ(load(false, true), all);

    QStringList inUseAllTypes = all;
    inUseAllTypes.removeAll("QQ-07@S");
    EXPECT_EQ(load(true, true), inUseAllTypes);
}

TEST_F(ErpDbTest, DemoDataCoversEveryTwistKind) {
    QStringList list;
    TErpDB(sandbox::appSettings()).LoadBatchNumbers(list, true, false);
    int s = 0, z = 0, none = 0;
    for (const QString& item : list) {
        s += item.endsWith("@S");
        z += item.endsWith("@Z");
        none += item.endsWith("@无");
    }
    EXPECT_GT(s, 20);
    EXPECT_GT(z, 20);
    EXPECT_GT(none, 20);
}

} // namespace
