// What changed from one stored state of a template to another, in the user's words.
#pragma once

#include "report_engine.h"
#include "smart_db.h"

#include <QStringList>

namespace tessmark {

// One line per change: the stored columns (group, name, production visibility, fixed flag,
// apply-to list) compared here, the layout compared by the report component
// (IReportEngine::DescribeChangesFrom) on `scratch`, whose template it replaces. Empty when
// nothing changed.
QStringList describeTemplateChanges(IReportEngine& scratch, const PrintTemplate& before,
                                    const PrintTemplate& after);

} // namespace tessmark
