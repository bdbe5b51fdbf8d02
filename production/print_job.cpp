/*
 * Records a print job in the journal and plans reprints and resumes from it. PrintJob::begin
 * writes the job row, takes counter numbers through the hook and writes the label rows in one
 * retried transaction. After it returns, refused, stopped, sent, confirmed and outcome append each
 * label's status; stopped, sent and outcome pass over labels already flagged in known_.
 * planReprint and planResume read an earlier job through replayOf and hand back a Replay whose
 * labels go to a new begin. splitOutcome is the pure split that outcome records, and labelRanges
 * formats index lists for messages.
 */
#include "print_job.h"

#include "transaction_retry.h"

#include <QStringList>
#include <algorithm>
#include <stdexcept>

namespace tessmark {

namespace {

// Server error codes that begin compares with DbError::code(). A duplicate key during a resume
// means another process resumed the same job first. A missing table or a denied command means the
// journal cannot be written from this account.
constexpr int kDuplicateKey = 1062;
constexpr int kNoSuchTable = 1146;
constexpr int kDenied = 1142;

// The counter texts of a label, for pl_carton: in name order, so a search sees one form.
QString cartonOf(const QHash<QString, QString>& numbers) {
    // Sorting the names fixes the order, since QHash iteration order is arbitrary:
    // {"b":"2","a":"1"} always gives "1 2".
    QStringList names = numbers.keys();
    names.sort();
    QStringList texts;
    for (const auto& n : names)
        texts << numbers.value(n);
    return texts.join(u' ');
}

ProductionError noJob(qint64 job) {
    return ProductionError({QStringLiteral("job %1 is not in the print journal").arg(job),
                            QStringLiteral("打印记录中没有任务 %1").arg(job)});
}

// The original job and the text of the template it printed.
Replay replayOf(PrintJournal& journal, qint64 job) {
    // An empty optional means the job id has no journal row.
    std::optional<JournalJob> original = journal.load(job);
    if (!original)
        throw noJob(job);
    const JobRecord& o = original->job;
    // A job without a template id printed a file, and the store cannot give that file's text back.
    if (!o.templateId)
        throw ProductionError(
            {QStringLiteral("job %1 printed the template file %2, which the template store "
                            "does not keep; print it again from the file")
                 .arg(job)
                 .arg(o.templateName),
             QStringLiteral("任务 %1 用的是模板文件 %2，模板库中没有保存；请从该文件重新打印")
                 .arg(job)
                 .arg(o.templateName)});
    Replay r;
    // The text is looked up by id and MD5, so the replay prints exactly what the original did even
    // if the template has changed since. An empty result means neither the store nor its history
    // has it.
    r.templateText = journal.templateText(*o.templateId, o.templateMd5);
    if (r.templateText.isEmpty())
        throw ProductionError(
            {QStringLiteral("job %1: the template text it printed (template %2 \"%3\", MD5 %4) "
                            "is in neither the template store nor its history")
                 .arg(job)
                 .arg(*o.templateId)
                 .arg(o.templateName, QString::fromLatin1(o.templateMd5)),
             QStringLiteral("任务 %1：所用的模板内容（模板 %2“%3”，MD5 %4）在模板库及其历史中都"
                            "找不到")
                 .arg(job)
                 .arg(*o.templateId)
                 .arg(o.templateName, QString::fromLatin1(o.templateMd5))});
    // Only the template, batch, profile and address carry over; planReprint and planResume set
    // reprintOf or resumeOf themselves.
    r.header.templateId = o.templateId;
    r.header.templateName = o.templateName;
    r.header.templateMd5 = o.templateMd5;
    r.header.templateVersion = o.templateVersion;
    r.header.batch = o.batch;
    r.header.profile = o.profile;
    r.header.address = o.address;
    r.original = std::move(*original);
    return r;
}

// The new label keeps the original's values (counter numbers included), copies and carton, and
// points back at the original job id and label index.
PlannedLabel again(const Replay& r, const LabelRecord& l) {
    return {l.values, l.copies, LabelRef{r.original.job.id, l.index}, l.carton};
}

} // namespace

PrintJob PrintJob::begin(TMySQL56ConnEx& db, JobRecord header, std::vector<PlannedLabel> labels,
                         const NumbersHook& numbers) {
    // Refused before any database work, so a job row without labels is never written.
    if (labels.empty())
        throw std::invalid_argument("PrintJob::begin: a job without labels");
    PrintJob job(db);
    PrintJournal journal(db);
    try {
        // runTransaction may run this lambda more than once, so every write and the number
        // allocation sit inside it and are repeated whole on a retry.
        runTransaction(db, [&] {
            // Runs again whole after a conflict: nothing of an earlier attempt is kept.
            job.labels_.clear();
            job.id_ = journal.insertJob(header);
            // The hook runs after the job row exists, inside the same transaction. It must return
            // either nothing (no counter-bound parameters) or exactly one map per label; any other
            // count is a logic_error that aborts the transaction.
            const auto taken = numbers ? numbers(db, qint64(labels.size()))
                                       : std::vector<QHash<QString, QString>>{};
            if (!taken.empty() && taken.size() != labels.size())
                throw std::logic_error("PrintJob::begin: numbers for another count of labels");
            for (size_t i = 0; i < labels.size(); ++i) {
                LabelRecord r;
                r.index = int(i);
                r.values = labels[i].values;
                r.copies = labels[i].copies;
                r.reprintOf = labels[i].reprintOf;
                r.carton = labels[i].carton;
                if (!taken.empty()) {
                    // Counter values overwrite a planned value of the same name, and the carton
                    // becomes their joined text. Without counters, the planned carton (a reprint's
                    // or a resume's) stays.
                    for (auto it = taken[i].cbegin(); it != taken[i].cend(); ++it)
                        r.values.insert(it.key(), it.value());
                    r.carton = cartonOf(taken[i]);
                }
                job.labels_.push_back(std::move(r));
            }
            journal.insertLabels(job.id_, job.labels_);
        });
    } catch (const DbError& e) {
        // A missing table or a denied command is rethrown as a DbError naming the setup scripts,
        // keeping the server's code.
        if (e.code() == kNoSuchTable || e.code() == kDenied)
            throw DbError(QStringLiteral("the print journal is not set up for this account (an "
                                         "administrator runs db/smart_production_upgrade.sql, "
                                         "then db/smart_production_grants.sql): %1")
                              .arg(e.message()),
                          e.code());
        // A duplicate key is read as a race only for a resume. The message names the job that won,
        // or 0 if resumedBy finds none.
        if (e.code() != kDuplicateKey || !header.resumeOf)
            throw;
        const auto by = journal.resumedBy(*header.resumeOf);
        throw ProductionError(
            {QStringLiteral("job %1 was resumed meanwhile as job %2; nothing printed")
                 .arg(*header.resumeOf)
                 .arg(by.value_or(0)),
             QStringLiteral("任务 %1 已在此期间续打为任务 %2；未打印任何标签")
                 .arg(*header.resumeOf)
                 .arg(by.value_or(0))});
    }
    // Set only after the transaction has committed: one flag per label, all of them open.
    job.known_.assign(job.labels_.size(), false);
    return job;
}

std::vector<int> PrintJob::open() const {
    std::vector<int> out;
    for (size_t i = 0; i < known_.size(); ++i)
        if (!known_[i])
            out.push_back(int(i));
    return out;
}

// The status goes to the journal before the flags are set, so if the write throws, the labels stay
// open.
void PrintJob::record(const std::vector<int>& labels, LabelStatus s, const QString& why) {
    PrintJournal(*db_).appendStatus(id_, labels, s, why);
    for (int i : labels)
        known_[size_t(i)] = true;
}

// The refused label is flagged first, so stopped marks every other open label failed and leaves
// this one void.
void PrintJob::refused(int index, const QString& why) {
    record({index}, LabelStatus::Void, why);
    stopped(QStringLiteral("not sent: label %1 was refused").arg(index));
}

void PrintJob::stopped(const QString& why) {
    record(open(), LabelStatus::Failed, why);
}

// Of the open labels, those below count are sent, those at or past max(count, reached) failed, and
// those in between keep no outcome. With 5 open labels, count 2 and reached 3: labels 0 and 1 are
// sent, 2 has no outcome, 3 and 4 failed. When reached is -1, no label fails.
void PrintJob::sent(int count, int reached, const QString& why) {
    const int n = int(known_.size());
    std::vector<int> got, lost;
    for (int i = 0; i < n; ++i) {
        if (known_[size_t(i)])
            continue;
        if (i < count)
            got.push_back(i);
        else if (reached >= 0 && i >= std::max(count, reached))
            lost.push_back(i);
    }
    record(got, LabelStatus::Sent, {});
    record(lost, LabelStatus::Failed, why);
}

// The range is clipped to the job's labels: from 3 with count 5 in a 6-label job writes labels 3,
// 4 and 5. It writes straight to the journal and leaves known_ unchanged.
void PrintJob::confirmed(int from, int count) {
    std::vector<int> labels;
    for (int i = from; i < from + count && i < int(known_.size()); ++i)
        labels.push_back(i);
    PrintJournal(*db_).appendStatus(id_, labels, LabelStatus::Confirmed);
}

// The tests run in order, so a confirmed label is never also failed. With 6 labels, confirmed 1,
// sent 4, failedFrom -1 and reached 5: label 0 is confirmed, 1-3 are sent, 4 gets no outcome, and
// 5 failed.
SendOutcome splitOutcome(const tessreport::printers::SendResult& r, int labels) {
    SendOutcome o;
    for (int i = 0; i < labels; ++i) {
        if (i < r.confirmed)
            o.confirmed.push_back(i);
        else if (r.failedFrom >= 0 && i >= r.failedFrom)
            o.failed.push_back(i); // the printer stopped before it and dropped it
        else if (i < r.sent)
            o.sent.push_back(i);
        else if (r.reached >= 0 && i >= std::max(r.sent, r.reached))
            o.failed.push_back(i); // never left for the printer
        // else: it left and may have arrived: no outcome, never resumed (see sent())
    }
    return o;
}

// Labels that already have an outcome are removed from each part before recording, so none of them
// gets a second status here.
void PrintJob::outcome(const tessreport::printers::SendResult& r) {
    SendOutcome o = splitOutcome(r, int(known_.size()));
    for (auto* part : {&o.confirmed, &o.sent, &o.failed})
        std::erase_if(*part, [&](int i) { return known_[size_t(i)]; });
    record(o.confirmed, LabelStatus::Confirmed, {});
    // Why a label the printer got stays unconfirmed, when it was asked.
    record(o.sent, LabelStatus::Sent, r.confirmed >= 0 ? r.error : QString());
    record(o.failed, LabelStatus::Failed, r.error);
}

// With no label given, every label of the original is replayed; with one, only that index.
Replay planReprint(PrintJournal& journal, qint64 job, std::optional<int> label) {
    Replay r = replayOf(journal, job);
    r.header.reprintOf = job;
    for (const LabelRecord& l : r.original.labels)
        if (!label || l.index == *label)
            r.labels.push_back(again(r, l));
    // An empty list means the requested index does not exist, or the job recorded no labels.
    if (r.labels.empty())
        throw ProductionError(
            label ? TwoLanguages{QStringLiteral("job %1 has no label %2 (it has %3, from 0)")
                                     .arg(job)
                                     .arg(*label)
                                     .arg(r.original.labels.size()),
                                 QStringLiteral("任务 %1 没有标签 %2（共 %3 张，从 0 起编号）")
                                     .arg(job)
                                     .arg(*label)
                                     .arg(r.original.labels.size())}
                  : TwoLanguages{QStringLiteral("job %1 has no labels").arg(job),
                                 QStringLiteral("任务 %1 没有标签").arg(job)});
    return r;
}

Replay planResume(PrintJournal& journal, qint64 job, TwoLanguages* nothing) {
    // A job resumed before is refused outright: the resuming job, not this one, holds what is
    // left.
    if (const auto by = journal.resumedBy(job))
        throw ProductionError(
            {QStringLiteral("job %1 was resumed before, as job %2: nothing left to do here "
                            "(resume job %2 for what that left)")
                 .arg(job)
                 .arg(*by),
             QStringLiteral("任务 %1 已续打过（任务 %2）：此处没有可续打的标签（如需要，请续打"
                            "任务 %2）")
                 .arg(job)
                 .arg(*by)});
    Replay r = replayOf(journal, job);
    r.header.resumeOf = job;
    // Labels with no status go to unknown and are never replayed; failed ones are printed again;
    // sent, confirmed and void ones are skipped.
    for (const LabelRecord& l : r.original.labels) {
        if (!l.status)
            r.unknown.push_back(l.index);
        else if (*l.status == LabelStatus::Failed)
            r.labels.push_back(again(r, l));
    }
    // No failed labels is not an error. The Replay is still returned, and the reason is written
    // only when nothing is not null.
    if (r.labels.empty() && nothing)
        *nothing = {QStringLiteral("job %1 has no failed labels: nothing to resume").arg(job),
                    QStringLiteral("任务 %1 没有失败的标签：无需续打").arg(job)};
    return r;
}

TwoLanguages unknownLabelsText(qint64 job, const std::vector<int>& labels) {
    const QString l = labelRanges(labels);
    return {QStringLiteral("job %1: labels %2 have no recorded outcome (the printing process "
                           "ended first) and are not printed again; the printer may have printed "
                           "them: check the cartons and reprint a missing one with --reprint "
                           "%1:LABEL")
                .arg(job)
                .arg(l),
            QStringLiteral("任务 %1：标签 %2 没有记录结果（打印进程先结束了），不会再次打印；打印机"
                           "可能已经打印了它们：请核对纸箱，缺少的标签请用“重打”补打")
                .arg(job)
                .arg(l)};
}

// Only ascending runs of consecutive indexes merge, taken in the given order: [3, 5, 6, 7, 9]
// gives "3, 5-7, 9", and an empty list gives an empty string.
QString labelRanges(const std::vector<int>& labels) {
    QStringList parts;
    for (size_t i = 0; i < labels.size();) {
        size_t j = i;
        while (j + 1 < labels.size() && labels[j + 1] == labels[j] + 1)
            ++j;
        parts << (j == i ? QString::number(labels[i])
                         : QStringLiteral("%1-%2").arg(labels[i]).arg(labels[j]));
        i = j + 1;
    }
    return parts.join(QStringLiteral(", "));
}

} // namespace tessmark
