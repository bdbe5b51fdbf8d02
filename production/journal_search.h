// Looking through the print journal: the labels of many jobs, newest first, narrowed by date,
// batch item, carton, template and status, a page at a time. Each filter has an index of its
// own (print_job by time, batch and template; print_label by carton), so a page of a large
// journal costs a few index reads, not a scan.
#pragma once

#include "journal.h"

#include <QDate>
#include <optional>
#include <vector>

namespace tessmark {

// A label's status as the journal window filters it: one of the recorded ones, or none
// recorded (the printing process ended before its outcome was known).
enum class StatusFilter { Any, Sent, Confirmed, Failed, Void, Unknown };

struct JournalFilter {
    QDate from, to; // local dates, both included; invalid: open
    QString batch;  // batch item, from its start ("K2309" finds "K2309-A1@Z")
    QString carton; // counter value, from its start
    std::optional<qint32> templateId;
    StatusFilter status = StatusFilter::Any;
};

struct JournalRow {
    qint64 job = 0;
    int label = 0;
    QDateTime time; // UTC
    QString station;
    QString osUser;
    QString dbUser;
    std::optional<qint32> templateId;
    QString templateName;
    std::optional<int> templateVersion;
    QString batch;
    QString carton;
    QString profile;
    std::optional<LabelStatus> status;
    std::optional<LabelRef> reprintOf; // the label this one repeats
};

struct JournalPage {
    std::vector<JournalRow> rows;
    bool more = false; // rows after this page match too
};

// Rows [offset, offset + limit) of the labels matching `filter`, newest first: the newest job
// first, a job's last label first.
JournalPage searchJournal(TMySQL56ConnEx& db, const JournalFilter& filter, int offset, int limit);

} // namespace tessmark
