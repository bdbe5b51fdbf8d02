/*
 * Turns --reprint and --resume arguments and a print's outcome into print journal work: it parses
 * JOB[:LABEL], plans which labels to print again from the journal, builds the record a
 * command-line job is stored with, and words how a send went. replayFor writes its notes to stderr
 * and returns nothing when no label is left to print.
 */
#include "journal_run.h"
#include "print_tr.h"
#include "said.h"

#include "template_versions.h"

#include <cstdio>

namespace tessmark {

bool parseJournalJob(const QString& text, bool labelAllowed, qint64* job,
                     std::optional<int>* label) {
    // With a label allowed, "12:3" gives job 12 and label 3 and "12" gives job 12 with no label;
    // "12:3" without a label allowed, "0" and "12:-1" return false.
    const QStringList parts = text.split(u':');
    if (parts.size() > (labelAllowed ? 2 : 1))
        return false;
    bool ok = false;
    *job = parts[0].toLongLong(&ok);
    if (!ok || *job <= 0)
        return false;
    // Cleared first, so a job given without a label never keeps a label from an earlier call.
    label->reset();
    if (parts.size() == 2) {
        const int l = parts[1].toInt(&ok);
        if (!ok || l < 0)
            return false;
        *label = l;
    }
    return true;
}

std::optional<Replay> replayFor(TSmartDB& db, const JournalRequest& request) {
    PrintJournal journal(db);
    // Filled only by planResume; it is the message printed when no label is left to print.
    TwoLanguages nothing;
    Replay r = request.reprint ? planReprint(journal, *request.reprint, request.label)
                               : planResume(journal, *request.resume, &nothing);
    if (!r.unknown.empty())
        std::fprintf(stderr, "tessmark-print: %s\n",
                     qUtf8Printable(said(unknownLabelsText(*request.resume, r.unknown))));
    // An empty plan ends the run here and is not treated as an error.
    if (r.labels.empty()) {
        std::fprintf(stderr, "tessmark-print: %s\n", qUtf8Printable(said(nothing)));
        return std::nullopt;
    }
    return r;
}

JobRecord storeJobRecord(TSmartDB& db, qint32 templateId, const QByteArray& text,
                         const std::optional<BatchItem>& batch) {
    JobRecord r;
    r.source = JobSource::Command;
    r.templateId = templateId;
    r.templateMd5 = templateMd5(text);
    // A template with no stored version keeps the record's default name.
    if (const auto v = storedVersion(db, templateId))
        r.templateName = v->name;
    if (batch)
        r.batch = batch->text();
    return r;
}

QString journalOutcomeText(const tessreport::printers::SendResult& sent, qint64 job, int labels) {
    // Without confirmation the link's message says it all.
    if (sent.confirmed < 0 && !sent.notReady && sent.failedFrom < 0)
        return PrintTr::tr("print journal job %1; --resume %1 prints the labels that failed")
            .arg(job);
    // Each label is put in one of three groups, and each group that is not empty is written as
    // label ranges; --resume is suggested only when some label failed.
    const SendOutcome o = splitOutcome(sent, labels);
    QStringList parts;
    if (!o.confirmed.empty())
        parts << PrintTr::tr("labels %1 confirmed").arg(labelRanges(o.confirmed));
    if (!o.sent.empty())
        parts << PrintTr::tr("labels %1 sent, unconfirmed (check them at the printer)")
                     .arg(labelRanges(o.sent));
    if (!o.failed.empty())
        parts << PrintTr::tr("labels %1 failed").arg(labelRanges(o.failed));
    const QString said = parts.join(PrintTr::tr(", "));
    return o.failed.empty()
               ? PrintTr::tr("print journal job %1: %2").arg(job).arg(said)
               : PrintTr::tr("print journal job %1: %2; --resume %1 prints the failed labels")
                     .arg(job)
                     .arg(said);
}

} // namespace tessmark
