// Counters that never repeat: named number sequences in smart_production.print_counter, one row
// per counter (or per counter and batch item), shared by every line, service and server.
//
// The rule that keeps numbers unique: a block is taken by one statement inside the caller's
// transaction, and nothing may be printed with its numbers before that transaction commits.
// A transaction that rolls back gives its numbers back (the row's update is undone) and they
// are issued again later; that is safe exactly because nothing was printed with them. Once
// committed, a number is consumed for good: a label that then fails keeps it (the journal marks
// it void) and no one is ever given it again.
#pragma once

#include "batch_item.h"
#include "mysql56_ex.h"
#include "two_languages.h"

#include <optional>

namespace tessmark {

// How a template parameter takes its value from a counter.
struct CounterDefinition {
    QString name;          // the counter's name in print_counter
    QString prefix;        // written before the number
    int width = 0;         // digits, zero-padded; 0: as many as the number has
    bool perBatch = false; // one sequence per batch item instead of one for all
};

inline constexpr int kMaxCounterWidth = 18;      // every qint64 number of up to 18 digits fits
inline constexpr int kMaxCounterKeyLength = 100; // print_counter's pc_name and pc_scope

// Numbers first .. first+count-1 of one counter, taken together.
struct CounterBlock {
    CounterDefinition counter;
    QString scope; // the batch item of a per-batch counter, else empty
    qint64 first = 0;
    qint64 count = 0;

    qint64 number(qint64 i) const { return first + i; }
    // The i-th number with prefix and padding.
    QString text(qint64 i) const;
};

// The number as it is printed: prefix, then the digits zero-padded to the width. Throws
// ProductionError when the number has more digits than the width: a number is never cut.
QString formatCounter(const CounterDefinition& counter, qint64 number);

// Throws ProductionError for a definition that cannot be stored or printed (empty or too long
// name, width out of range), or a per-batch counter without a batch item.
void checkCounter(const CounterDefinition& counter, const std::optional<BatchItem>& item);

// Takes `count` (>= 1) numbers of the counter in one statement. db is a connection to
// smart_production inside an explicit transaction (START TRANSACTION .. COMMIT, see
// runTransaction): the numbers are the caller's only once that transaction commits. A counter
// used for the first time starts at 1. Throws ProductionError (before anything is taken) when
// the block's last number outgrows the width, DbError from the server.
CounterBlock allocateCounter(TMySQL56ConnEx& db, const CounterDefinition& counter,
                             const std::optional<BatchItem>& item, qint64 count);

// The number the next allocation would give, without taking it (others may take it first).
qint64 peekCounter(TMySQL56ConnEx& db, const CounterDefinition& counter,
                   const std::optional<BatchItem>& item);
// The same, as it would be printed; throws ProductionError when it outgrows the width.
QString previewCounter(TMySQL56ConnEx& db, const CounterDefinition& counter,
                       const std::optional<BatchItem>& item);

} // namespace tessmark
