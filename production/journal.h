// The print journal in smart_production (print_job, print_label, print_label_status): every
// label sent to a printer with the template text and the values it was made from. Rows are only
// added, never changed (the program's account may not): a label's status is its latest status
// row, and a label without one was allocated but its outcome never recorded (the printing
// process ended first), which nobody may take for printed or for not printed.
#pragma once

#include "core/values.h"
#include "mysql56_ex.h"

#include <QByteArray>
#include <QDateTime>
#include <optional>
#include <vector>

namespace tessmark {

enum class JobSource { Command, Service, Viewer };
enum class LabelStatus { Sent, Confirmed, Failed, Void };

QString sourceText(JobSource s);
QString statusText(LabelStatus s);

struct LabelRef {
    qint64 job = 0;
    int label = 0;
    bool operator==(const LabelRef&) const = default;
};

// What a job is recorded with; who, where and when are filled in by insertJob.
struct JobRecord {
    qint64 id = 0;
    QDateTime time; // UTC
    QString station;
    QString osUser;
    QString dbUser;
    JobSource source = JobSource::Command;
    std::optional<qint32> templateId; // none: a template file
    QString templateName;
    QByteArray templateMd5; // hex, of the template text printed
    std::optional<int> templateVersion;
    std::optional<QString> batch;
    QString profile;
    QString address;
    std::optional<qint64> reprintOf;
    std::optional<qint64> resumeOf;
};

struct LabelRecord {
    int index = 0;
    tessreport::Values values; // every parameter value, counter values included
    int copies = 1;
    QString carton; // the counter values, empty when none
    std::optional<LabelRef> reprintOf;
    std::optional<LabelStatus> status; // latest; none: never recorded
    QString detail;                    // of the latest status
};

struct JournalJob {
    JobRecord job;
    std::vector<LabelRecord> labels; // by index
};

// Lowercase hex MD5 of a template's stored text, as the server's MD5(pt_content) gives it.
QByteArray templateMd5(const QByteArray& text);

// pl_carton holds this much; longer counter texts are kept whole in pl_values only.
inline constexpr int kMaxCartonChars = 100;

class PrintJournal {
public:
    explicit PrintJournal(TMySQL56ConnEx& db)
        : db_(db) {}

    // Inside the caller's transaction: the job row (station, users and time from this process
    // and the server; the template's version, when not given, is how many changes its history
    // holds) and then its labels. Returns the job's id.
    qint64 insertJob(const JobRecord& job);
    void insertLabels(qint64 job, const std::vector<LabelRecord>& labels);

    // Appends one status row per label, up to 200 a statement, outside any transaction.
    void appendStatus(qint64 job, const std::vector<int>& labels, LabelStatus status,
                      const QString& detail = {});

    // The job with its labels and their latest statuses; nullopt when there is no such job.
    std::optional<JournalJob> load(qint64 job);
    // The job that resumed `job`, if one did.
    std::optional<qint64> resumedBy(qint64 job);

    // The template text a job printed: the stored one when its MD5 is still the job's, else the
    // newest history version with that MD5. Empty when neither holds it.
    QByteArray templateText(qint32 templateId, const QByteArray& md5);

private:
    TMySQL56ConnEx& db_;
};

} // namespace tessmark
