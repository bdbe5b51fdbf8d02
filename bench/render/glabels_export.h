// The same label rebuilt as a gLabels 3 document with a CSV merge, for the comparison run.
#pragma once

#include "core/model.h"

#include <QString>

namespace bench {

// gLabels merges values as they are, so the CSV carries them already formatted.
QByteArray glabelsDocument(const tessreport::Template& t, const QString& csvPath);

} // namespace bench
