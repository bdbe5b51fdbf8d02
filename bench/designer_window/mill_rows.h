// The rows a mill's designer window works on, added to the sandbox for a benchmark's run and
// removed again: ERP batches and templates, each marked so that only they are removed.
#pragma once

#include "mysql56_ex.h"
#include "settings.h"

#include <QStringList>
#include <vector>

namespace tessmark::bench {

// Runs statements as the file-server user, who may do anything on the sandbox.
class Admin {
public:
    explicit Admin(const AppSettings& s);
    void exec(const QString& sql);
    std::vector<QStringList> rows(const QString& sql);

private:
    TMySQL56ConnEx conn_;
};

// Adds `batches` ERP batches (the demo data's mix of twist cases, some not in use, some of
// another type) and `templates` templates in 50 groups.
void addRows(Admin& admin, int batches, int templates);
// Removes what addRows added (also what an interrupted run left).
void removeRows(Admin& admin);

} // namespace tessmark::bench
