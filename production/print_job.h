// A print job on the journal: its labels are recorded (with the counter numbers they take)
// before anything is sent, and each label's outcome is appended as it becomes known:
//   void      it was refused or failed to render (it keeps its number, never printed);
//   failed    it rendered but the printer did not get it (another label was refused, or the
//             printer stopped): a resume prints it;
//   sent      the printer got it whole (the link's count: acknowledged, then closed in order);
//   confirmed the printer said it printed it.
// A label without a status was allocated but the process ended before its outcome was known;
// the printer may or may not have got it, so a resume leaves it alone (a label is never printed
// twice on a guess) and names it: check the cartons, then reprint it by hand.
#pragma once

#include "journal.h"
#include "printers/printer_link.h"
#include "two_languages.h"

#include <functional>

namespace tessmark {

// The counter values of each of `labels` labels, taken inside the job's transaction (see
// counters.h); empty when the template has no counter-bound parameter.
using NumbersHook =
    std::function<std::vector<QHash<QString, QString>>(TMySQL56ConnEx&, qint64 labels)>;

struct PlannedLabel {
    // Not an aggregate: the carton is left out where a label is written as {values, copies, of}.
    PlannedLabel(tessreport::Values values = {}, int copies = 1,
                 std::optional<LabelRef> reprintOf = std::nullopt, QString carton = {})
        : values(std::move(values))
        , copies(copies)
        , reprintOf(reprintOf)
        , carton(std::move(carton)) {}
    tessreport::Values values;
    int copies = 1;
    std::optional<LabelRef> reprintOf;
    // A reprint's or a resume's carton: the numbers it printed with, so a search finds it too.
    QString carton;
};

class PrintJob {
public:
    // In one transaction (retried on a conflict): the job row, the counter numbers, the label
    // rows with the numbers merged into their values. Nothing may be sent before this returns.
    // Throws DbError (the journal cannot be written: print nothing), ProductionError (a counter,
    // or a resume another process made meanwhile).
    static PrintJob begin(TMySQL56ConnEx& db, JobRecord header, std::vector<PlannedLabel> labels,
                          const NumbersHook& numbers = {});

    qint64 id() const { return id_; }
    // The labels with their counter values, as recorded.
    const std::vector<LabelRecord>& labels() const { return labels_; }

    // Label `index` was refused (void); every other label without an outcome failed with it.
    void refused(int index, const QString& why);
    // The job stopped before sending (`why`): every label without an outcome failed.
    void stopped(const QString& why);
    // The printer got the first `count` labels whole. Of the rest, those up to `reached` (every
    // byte left for the printer; -1: all) may have printed and keep no outcome (unknown: never
    // resumed); those after failed with `why`.
    void sent(int count, int reached = -1, const QString& why = {});
    // The printer confirmed labels [from, from + count).
    void confirmed(int from, int count);
    // What handing the job to its printer came to, the one way the command line and the service
    // record it: the labels the printer said it printed are confirmed; those it stopped at and
    // dropped failed (a resume prints them); the others as sent() says, the reason they stay
    // unconfirmed kept with them.
    void outcome(const tessreport::printers::SendResult& r);
    // Outcomes are written through `db` from now on (another thread's connection).
    void useConnection(TMySQL56ConnEx& db) { db_ = &db; }

private:
    PrintJob(TMySQL56ConnEx& db)
        : db_(&db) {}
    std::vector<int> open() const;
    void record(const std::vector<int>& labels, LabelStatus s, const QString& why);
    TMySQL56ConnEx* db_;
    qint64 id_ = 0;
    std::vector<LabelRecord> labels_;
    std::vector<bool> known_; // an outcome was recorded
};

// How a send to the printer splits a job's `labels` labels (indexes from 0), as PrintJob::outcome
// records them: printed (the printer said so), sent (it got them; unconfirmed when it was asked),
// failed (it stopped before them and dropped them, or they never left); any other label may have
// reached it and gets no outcome.
struct SendOutcome {
    std::vector<int> confirmed, sent, failed;
};
SendOutcome splitOutcome(const tessreport::printers::SendResult& r, int labels);

// Printing a journaled job's labels again: the job to record and its labels.
struct Replay {
    JournalJob original;
    QByteArray templateText; // the very text the original printed
    JobRecord header;        // the new job: template and profile as the original's
    std::vector<PlannedLabel> labels;
    std::vector<int> unknown; // resume: labels left alone, their outcome never recorded
};

// `--reprint JOB[:LABEL]`: every label of the job, or one (its index, from 0). Throws
// ProductionError: no such job or label, or the template text is in neither the store nor its
// history (or the job printed a template file, which the store never held).
Replay planReprint(PrintJournal& journal, qint64 job, std::optional<int> label);
// `--resume JOB`: the labels whose outcome is "failed". Throws ProductionError as planReprint,
// and when the job was resumed before (naming that resume). No labels: nothing to do (the text
// in `nothing` says why).
Replay planResume(PrintJournal& journal, qint64 job, TwoLanguages* nothing);

// What a resume says of the labels it leaves alone (Replay::unknown) of `job`.
TwoLanguages unknownLabelsText(qint64 job, const std::vector<int>& labels);

// "3, 5-9, 12": label indexes for messages.
QString labelRanges(const std::vector<int>& labels);

} // namespace tessmark
