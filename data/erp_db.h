// Batch numbers with their twist directions, read from the ERP's ct_technology.
#pragma once

#include "mysql56_ex.h"
#include "settings.h"

namespace tessmark {

class TErpDB : public TMySQL56ConnEx {
public:
    TErpDB(); // settings::load()
    explicit TErpDB(const AppSettings& s);

    // Items "batch@S", "batch@Z" or "batch@无", ordered by batch number; list is replaced.
    void LoadBatchNumbers(QStringList& list, bool inUseOnly, bool allTypes);
};

} // namespace tessmark
