// tessmark-print's side of the print journal: what --reprint and --resume print again, and the
// record of a run of a template of the store (the jobs themselves are production/print_job.h).
#pragma once

#include "batch_item.h"
#include "print_job.h"
#include "smart_db.h"

#include <optional>

namespace tessmark {

struct JournalRequest {
    std::optional<qint64> reprint;
    std::optional<int> label; // with reprint: only this label
    std::optional<qint64> resume;
};

// "JOB", or "JOB:LABEL" when `labelAllowed`: false when the text is neither.
bool parseJournalJob(const QString& text, bool labelAllowed, qint64* job,
                     std::optional<int>* label);

// The labels to print again; nullopt when a resume finds nothing to do. What a resume leaves
// alone, and why it does nothing, is said on stderr. Throws ProductionError and DbError.
std::optional<Replay> replayFor(TSmartDB& db, const JournalRequest& request);

// What the journal holds of job `job` after a send to its printer that did not end with every
// label confirmed: "labels 0-3 confirmed, 4-9 failed; --resume 17 prints them", in the user's
// language (labels numbered from 0, as --reprint JOB:LABEL takes them).
QString journalOutcomeText(const tessreport::printers::SendResult& sent, qint64 job, int labels);

// The record of a run of template `templateId` printed from `text`, chosen by `batch` if given.
JobRecord storeJobRecord(TSmartDB& db, qint32 templateId, const QByteArray& text,
                         const std::optional<BatchItem>& batch);

} // namespace tessmark
