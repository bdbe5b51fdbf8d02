// Tools that add and remove rows in bulk (benchmarks, the screenshot taker) run only against a
// sandbox database that scripts/sandbox-db provisioned: only it holds the marker database
// tessmark_sandbox, readable by the program's account. Against any other server they stop
// before touching anything, so a workstation's settings can never make them wipe a mill's rows.
#pragma once

#include "mysql56_ex.h"
#include "settings.h"

#include <cstdio>
#include <cstdlib>

namespace sandbox {

inline void requireSandbox(const char* tool) {
    const tessmark::AppSettings s = tessmark::settings::load();
    bool marked = false;
    try {
        tessmark::TMySQL56ConnEx db(
            {s.dbHost, s.dbPort, QStringLiteral("smart_production"), s.dbUser, s.dbPassword});
        auto q = db.NewQuery();
        q->setText(QStringLiteral("SELECT COUNT(*) FROM information_schema.SCHEMATA WHERE "
                                  "SCHEMA_NAME='tessmark_sandbox'"));
        q->open();
        marked = q->next() && q->value(0).toInt() > 0;
    } catch (const tessmark::DbError& e) {
        std::fprintf(stderr, "%s: %s\n", tool, qPrintable(e.message()));
        std::exit(2);
    }
    if (!marked) {
        std::fprintf(stderr,
                     "%s: %s:%d is not a sandbox started by scripts/sandbox-db (it has no database "
                     "tessmark_sandbox); refusing to add or delete rows there\n",
                     tool, qPrintable(s.dbHost), s.dbPort);
        std::exit(2);
    }
}

} // namespace sandbox
