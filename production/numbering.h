// Numbers of a print job: the values of every parameter a template binds to a counter, taken for
// all the job's labels at once inside the caller's transaction (see counters.h for why nothing
// may print before that transaction commits).
//
// A counter-bound parameter's value always comes from its counter: a value the request gives
// for it is refused (refuseGivenCounterValues), because a carton number typed by hand is the
// one way two cartons get the same number.
#pragma once

#include "batch_item.h"
#include "core/model.h"
#include "core/values.h"
#include "counters.h"
#include "mysql56_ex.h"

#include <QHash>
#include <QStringList>
#include <optional>
#include <vector>

namespace tessmark {

// The counter a parameter's definition names, as production keeps it. An SSCC counter is the
// bare number, its width the room the company prefix leaves.
CounterDefinition counterDefinition(const tessreport::ParameterCounter& c,
                                    const QString& companyPrefix = {});

bool usesCounters(const tessreport::Template& t);
// The parameters that take their value from a counter, in the template's order.
QStringList counterParameters(const tessreport::Template& t);

// Throws ProductionError naming the first of `given` that is bound to a counter.
void refuseGivenCounterValues(const tessreport::Template& t, const QStringList& given);

// For each of `labels` labels, the value of every counter-bound parameter, by name. One
// allocateCounter per counter (a counter two parameters name is taken once, and both print the
// same number in their own form). db is inside the caller's explicit transaction. An SSCC
// counter reads the company prefix from the settings. Throws ProductionError (a per-batch
// counter without a batch item, a bad company prefix, a counter that outgrows its width or
// its SSCC's room) before any number is taken, DbError from the server. labels 0: nothing is
// taken.
std::vector<QHash<QString, QString>> allocateJobNumbers(TMySQL56ConnEx& db,
                                                        const tessreport::Template& tmpl,
                                                        const std::optional<BatchItem>& item,
                                                        qint64 labels);

// The value the next job would print for the parameter, without taking it (others may take it
// first). Throws as allocateJobNumbers does.
QString previewCounterValue(TMySQL56ConnEx& db, const tessreport::ParameterCounter& c,
                            const std::optional<BatchItem>& item, const QString& companyPrefix);
// The same for a counter as production keeps it; an SSCC's when ssccExtension is given (the
// counter's prefix, width and per-batch choice then do not apply).
QString previewCounterValue(TMySQL56ConnEx& db, CounterDefinition counter,
                            std::optional<int> ssccExtension, const std::optional<BatchItem>& item,
                            const QString& companyPrefix);

} // namespace tessmark
