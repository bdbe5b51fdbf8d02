// A batch item "K2309-A1@Z": the full batch number and its twist, as the ERP lists them
// (TErpDB::LoadBatchNumbers) and as templates name them in their apply-to lists.
#pragma once

#include "core/model.h"
#include "core/values.h"
#include "two_languages.h"

#include <QStringList>

namespace tessmark {

struct BatchItem {
    QString batch; // the full batch number, "K2309-A1"
    QString twist; // "S", "Z" or "无"

    // "K2309-A1@Z", the form apply-to lists hold.
    QString text() const { return batch + QLatin1Char('@') + twist; }
    bool operator==(const BatchItem&) const = default;
};

// The template parameters a batch item gives values to.
inline const QString kFullBatchParameter = QStringLiteral("完整批号");
inline const QString kTwistParameter = QStringLiteral("捻向");

// Splits at the last '@' (a batch number may itself hold one). Throws ProductionError when the
// batch number is empty or the twist is not one the ERP gives (S, Z, 无).
BatchItem parseBatchItem(const QString& text);

// The values the batch item determines, by parameter name.
tessreport::Values batchValues(const BatchItem& item);

// Adds the batch item's values for the parameters the template declares and `values` leaves
// out; a value the request gave is never replaced. Returns the names it filled.
QStringList fillBatchValues(const tessreport::Template& t, const BatchItem& item,
                            tessreport::Values& values);

} // namespace tessmark
