#include "erp_db.h"

namespace tessmark {

TErpDB::TErpDB()
    : TErpDB(settings::load()) {}

TErpDB::TErpDB(const AppSettings& s)
    : TMySQL56ConnEx({s.dbHost, s.dbPort, QStringLiteral("newcrm"), s.dbUser, s.dbPassword}) {}

void TErpDB::LoadBatchNumbers(QStringList& list, bool inUseOnly, bool allTypes) {
    list.clear();
    auto q = NewQuery();
    q->addLine(QStringLiteral("SELECT T.batch_num"));
    q->addLine(QStringLiteral("    , IF(JSON_VALUE(T.parameters_json, '$.p302')='1', '无',"));
    q->addLine(QStringLiteral("        concat(IF(JSON_VALUE(T.parameters_json, '$.p294')='1' OR "
                              "JSON_VALUE(T.parameters_json, '$.p300')='1', 'S', '')"));
    q->addLine(QStringLiteral("            , IF(JSON_VALUE(T.parameters_json, '$.p294')='2' OR "
                              "JSON_VALUE(T.parameters_json, '$.p300')='2', 'Z', '')"));
    q->addLine(QStringLiteral("            )"));
    q->addLine(QStringLiteral("    ) AS tds"));
    q->addLine(QStringLiteral("FROM ct_technology T"));
    q->addLine(inUseOnly ? QStringLiteral("WHERE T.`is_use`=1") : QStringLiteral("WHERE 1=1"));
    if (!allTypes)
        q->addLine(QStringLiteral("AND  T.`type`=1"));
    q->addLine(QStringLiteral("ORDER BY T.batch_num"));
    q->open();
    while (q->next()) {
        const QString batch = q->value(0).toString();
        const QString tds = q->value(1).toString();
        for (QChar c : tds)
            list << QStringLiteral("%1@%2").arg(batch, c);
    }
}

} // namespace tessmark
