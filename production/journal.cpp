/*
 * Writes and reads the print journal through the MySQL connection a PrintJournal holds. insertJob
 * writes the job row and returns its id, and insertLabels writes that job's labels under the id,
 * both inside the caller's transaction. appendStatus later adds outcome rows, one statement per
 * 200 labels. load rebuilds a job with its labels and each label's latest status. resumedBy and
 * templateText find the job that resumed another and the template text matching a recorded MD5.
 * Values travel as compact JSON objects, and sources and statuses as lowercase words, converted
 * both ways by the helpers here.
 */
#include "journal.h"

#include "smart_db.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>
#include <QTimeZone>
#include <stdexcept>

namespace tessmark {

namespace {

// Rows a multi-row INSERT carries: few round trips, statements far below max_allowed_packet.
constexpr int kRowsPerInsert = 200;

// An empty optional becomes a typed null QVariant, the Qt form for binding SQL NULL of that
// column's type, so absent ids, versions and batches are stored as NULL rather than 0 or an empty
// string.
QVariant orNull(const std::optional<qint64>& v) {
    return v ? QVariant(*v) : QVariant(QMetaType::fromType<qint64>());
}
QVariant orNull(const std::optional<qint32>& v) {
    return v ? QVariant(*v) : QVariant(QMetaType::fromType<qint32>());
}
QVariant orNull(const std::optional<QString>& v) {
    return v ? QVariant(*v) : QVariant(QMetaType::fromType<QString>());
}

// Each parameter name becomes a key of one JSON object; valuesFromJson reads it back when a job is
// loaded.
QString valuesJson(const tessreport::Values& values) {
    QJsonObject o;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        o.insert(it.key(), it.value());
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// A parse error or a top-level value that is not an object throws DbError naming the job and
// label. A member that is not a JSON string reads back as empty text through toString.
tessreport::Values valuesFromJson(const QString& json, qint64 job, int label) {
    QJsonParseError e;
    const QJsonDocument d = QJsonDocument::fromJson(json.toUtf8(), &e);
    if (!d.isObject())
        throw DbError(QStringLiteral("job %1 label %2: its values in the journal do not read "
                                     "as a JSON object (%3)")
                          .arg(job)
                          .arg(label)
                          .arg(e.errorString()));
    tessreport::Values values;
    const QJsonObject o = d.object();
    for (auto it = o.begin(); it != o.end(); ++it)
        values.insert(it.key(), it.value().toString());
    return values;
}

// A word that matches none of the four statuses gives nullopt, so such a label reads as having no
// recorded outcome rather than a guessed one.
std::optional<LabelStatus> statusFrom(const QString& s) {
    for (LabelStatus v :
         {LabelStatus::Sent, LabelStatus::Confirmed, LabelStatus::Failed, LabelStatus::Void})
        if (statusText(v) == s)
            return v;
    return std::nullopt;
}

// A word that matches no source reads as Command.
JobSource sourceFrom(const QString& s) {
    for (JobSource v : {JobSource::Command, JobSource::Service, JobSource::Viewer})
        if (sourceText(v) == s)
            return v;
    return JobSource::Command;
}

} // namespace

// These words are what the journal stores and what statusFrom and sourceFrom match. An enumerator
// outside the switch gives an empty string.
QString sourceText(JobSource s) {
    switch (s) {
    case JobSource::Command:
        return QStringLiteral("command");
    case JobSource::Service:
        return QStringLiteral("service");
    case JobSource::Viewer:
        return QStringLiteral("viewer");
    }
    return {};
}

QString statusText(LabelStatus s) {
    switch (s) {
    case LabelStatus::Sent:
        return QStringLiteral("sent");
    case LabelStatus::Confirmed:
        return QStringLiteral("confirmed");
    case LabelStatus::Failed:
        return QStringLiteral("failed");
    case LabelStatus::Void:
        return QStringLiteral("void");
    }
    return {};
}

QByteArray templateMd5(const QByteArray& text) {
    return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex();
}

qint64 PrintJournal::insertJob(const JobRecord& job) {
    const QString who = TSmartDB::historyUser();
    const QString station = QSysInfo::machineHostName();
    auto q = db_.NewQuery();
    // The server names the account and the time: neither is the client's word.
    q->setText(QStringLiteral(
        "INSERT INTO print_job (pj_time, pj_station, pj_os_user, pj_db_user, pj_source, "
        "pj_template_id, pj_template_name, pj_template_md5, pj_template_version, pj_batch, "
        "pj_profile, pj_address, pj_reprint_of, pj_resume_of) SELECT UTC_TIMESTAMP(3), "
        ":station, :os_user, LEFT(CURRENT_USER(), 255), :source, :template_id, :template_name, "
        ":md5, COALESCE(:version, (SELECT COUNT(*) FROM print_template_history WHERE pt_id = "
        ":template_id2 AND pth_action IN ('update', 'restore'))), :batch, :profile, :address, "
        ":reprint_of, :resume_of"));
    q->bind(QStringLiteral("station"), station.left(255));
    // The part of the history user before its last '@': "anna@WS1" gives "anna". With no '@',
    // lastIndexOf returns -1 and left(-1) keeps the whole name.
    q->bind(QStringLiteral("os_user"), who.left(who.lastIndexOf(u'@')).left(255));
    q->bind(QStringLiteral("source"), sourceText(job.source));
    q->bind(QStringLiteral("template_id"), orNull(job.templateId));
    // The version in the same statement: one round trip less per job.
    q->bind(QStringLiteral("template_id2"), orNull(job.templateId));
    q->bind(QStringLiteral("template_name"), job.templateName.left(255));
    q->bind(QStringLiteral("md5"), QString::fromLatin1(job.templateMd5));
    // With no version given, COALESCE takes the count of 'update' and 'restore' history rows. For
    // a template file, templateId is NULL, pt_id = NULL matches nothing, and the version is 0.
    q->bind(QStringLiteral("version"), orNull(job.templateVersion));
    q->bind(QStringLiteral("batch"), orNull(job.batch));
    q->bind(QStringLiteral("profile"), job.profile.left(255));
    q->bind(QStringLiteral("address"), job.address.left(255));
    q->bind(QStringLiteral("reprint_of"), orNull(job.reprintOf));
    q->bind(QStringLiteral("resume_of"), orNull(job.resumeOf));
    q->exec();
    // A non-positive id is taken as a failed insert, since the labels need a real job id to refer
    // to.
    const qint64 id = q->lastInsertId().toLongLong();
    if (id <= 0)
        throw DbError(QStringLiteral("the print journal gave the new job no number"));
    return id;
}

// Statements carry at most kRowsPerInsert rows: 450 labels go out as 200, 200 and 50. Placeholders
// are numbered within the statement (:i0 .. :i199), while :job is bound once and shared by every
// row. A failing statement throws, and the caller's transaction undoes the earlier ones.
void PrintJournal::insertLabels(qint64 job, const std::vector<LabelRecord>& labels) {
    for (size_t from = 0; from < labels.size(); from += kRowsPerInsert) {
        const size_t to = std::min(labels.size(), from + kRowsPerInsert);
        QStringList rows;
        for (size_t i = from; i < to; ++i)
            rows << QStringLiteral("(:job, :i%1, :v%1, :c%1, :k%1, :rj%1, :rl%1)").arg(i - from);
        auto q = db_.NewQuery();
        q->setText(QStringLiteral("INSERT INTO print_label (pl_job, pl_index, pl_values, "
                                  "pl_copies, pl_carton, pl_reprint_of_job, pl_reprint_of_label) "
                                  "VALUES ") +
                   rows.join(QStringLiteral(", ")));
        q->bind(QStringLiteral("job"), job);
        for (size_t i = from; i < to; ++i) {
            const LabelRecord& l = labels[i];
            const QString n = QString::number(i - from);
            q->bind(QStringLiteral("i") + n, l.index);
            q->bind(QStringLiteral("v") + n, valuesJson(l.values));
            q->bind(QStringLiteral("c") + n, l.copies);
            // A search column: the whole texts are in pl_values.
            q->bind(QStringLiteral("k") + n, l.carton.isEmpty()
                                                 ? QVariant(QMetaType::fromType<QString>())
                                                 : QVariant(l.carton.left(kMaxCartonChars)));
            // When a label is not a reprint, both reference columns are NULL together.
            q->bind(QStringLiteral("rj") + n,
                    orNull(l.reprintOf ? std::optional<qint64>(l.reprintOf->job) : std::nullopt));
            q->bind(QStringLiteral("rl") + n,
                    orNull(l.reprintOf ? std::optional<qint32>(l.reprintOf->label) : std::nullopt));
        }
        q->exec();
    }
}

void PrintJournal::appendStatus(qint64 job, const std::vector<int>& labels, LabelStatus status,
                                const QString& detail) {
    // An empty list sends no statement at all.
    if (labels.empty())
        return;
    // Each statement stands alone (autocommit): the rows are independent facts, and a part
    // that is not written leaves its labels without an outcome, the safe side. Outside a
    // transaction there are two round trips less per label the service prints.
    for (size_t from = 0; from < labels.size(); from += kRowsPerInsert) {
        const size_t to = std::min(labels.size(), from + kRowsPerInsert);
        QStringList rows;
        for (size_t i = from; i < to; ++i)
            rows
                << QStringLiteral("(:job, :l%1, :status, UTC_TIMESTAMP(3), :detail)").arg(i - from);
        auto q = db_.NewQuery();
        q->setText(QStringLiteral("INSERT INTO print_label_status (ps_job, ps_label, "
                                  "ps_status, ps_time, ps_detail) VALUES ") +
                   rows.join(QStringLiteral(", ")));
        q->bind(QStringLiteral("job"), job);
        q->bind(QStringLiteral("status"), statusText(status));
        // An empty detail is stored as NULL, and a longer one keeps its first 1000 characters.
        q->bind(QStringLiteral("detail"), detail.isEmpty()
                                              ? QVariant(QMetaType::fromType<QString>())
                                              : QVariant(detail.left(1000)));
        for (size_t i = from; i < to; ++i)
            q->bind(QStringLiteral("l%1").arg(i - from), labels[i]);
        q->exec();
    }
}

std::optional<JournalJob> PrintJournal::load(qint64 id) {
    auto q = db_.NewQuery();
    q->setText(QStringLiteral(
        "SELECT pj_time, pj_station, pj_os_user, pj_db_user, pj_source, pj_template_id, "
        "pj_template_name, pj_template_md5, pj_template_version, pj_batch, pj_profile, "
        "pj_address, pj_reprint_of, pj_resume_of FROM print_job WHERE pj_id = :id"));
    q->bind(QStringLiteral("id"), id);
    q->open();
    // No job row means no such job. The label query runs only for a job that exists.
    if (!q->next())
        return std::nullopt;
    JournalJob out;
    JobRecord& j = out.job;
    j.id = id;
    j.time = q->value(0).toDateTime();
    // The column is written with UTC_TIMESTAMP, so the read fields are relabelled as UTC, not
    // converted from local time.
    j.time.setTimeZone(QTimeZone::utc());
    j.station = q->value(1).toString();
    j.osUser = q->value(2).toString();
    j.dbUser = q->value(3).toString();
    j.source = sourceFrom(q->value(4).toString());
    if (!q->value(5).isNull())
        j.templateId = q->value(5).toInt();
    j.templateName = q->value(6).toString();
    j.templateMd5 = q->value(7).toByteArray();
    if (!q->value(8).isNull())
        j.templateVersion = q->value(8).toInt();
    if (!q->value(9).isNull())
        j.batch = q->value(9).toString();
    j.profile = q->value(10).toString();
    j.address = q->value(11).toString();
    if (!q->value(12).isNull())
        j.reprintOf = q->value(12).toLongLong();
    if (!q->value(13).isNull())
        j.resumeOf = q->value(13).toLongLong();

    // Each label with its latest status row (the highest ps_id: rows are only appended).
    auto l = db_.NewQuery();
    // The LEFT JOIN keeps labels that have no status row. Their status stays nullopt and their
    // detail reads as empty, because a NULL column gives an empty string.
    l->setText(QStringLiteral(
        "SELECT l.pl_index, l.pl_values, l.pl_copies, l.pl_carton, l.pl_reprint_of_job, "
        "l.pl_reprint_of_label, s.ps_status, s.ps_detail FROM print_label l "
        "LEFT JOIN print_label_status s ON s.ps_id = (SELECT MAX(ps_id) FROM print_label_status "
        "WHERE ps_job = l.pl_job AND ps_label = l.pl_index) "
        "WHERE l.pl_job = :id ORDER BY l.pl_index"));
    l->bind(QStringLiteral("id"), id);
    l->open();
    while (l->next()) {
        LabelRecord r;
        r.index = l->value(0).toInt();
        // Unreadable stored values throw DbError out of load instead of yielding a label with
        // missing values.
        r.values = valuesFromJson(l->value(1).toString(), id, r.index);
        r.copies = l->value(2).toInt();
        r.carton = l->value(3).toString();
        if (!l->value(4).isNull())
            r.reprintOf = LabelRef{l->value(4).toLongLong(), l->value(5).toInt()};
        if (!l->value(6).isNull())
            r.status = statusFrom(l->value(6).toString());
        r.detail = l->value(7).toString();
        out.labels.push_back(std::move(r));
    }
    return out;
}

std::optional<qint64> PrintJournal::resumedBy(qint64 job) {
    auto q = db_.NewQuery();
    q->setText(QStringLiteral("SELECT pj_id FROM print_job WHERE pj_resume_of = :id"));
    q->bind(QStringLiteral("id"), job);
    q->open();
    // Only the first row the server returns is used. No row means no job resumed this one.
    return q->next() ? std::optional<qint64>(q->value(0).toLongLong()) : std::nullopt;
}

QByteArray PrintJournal::templateText(qint32 templateId, const QByteArray& md5) {
    // The current template is tried first and wins whenever its content still has the job's MD5.
    // Only otherwise is the history searched, taking the newest matching version.
    for (const char* sql :
         {"SELECT pt_content FROM print_template WHERE pt_id = :id AND MD5(pt_content) = :md5",
          "SELECT pt_content FROM print_template_history WHERE pt_id = :id AND "
          "MD5(pt_content) = :md5 ORDER BY pth_id DESC LIMIT 1"}) {
        auto q = db_.NewQuery();
        q->setText(QString::fromLatin1(sql));
        q->bind(QStringLiteral("id"), templateId);
        // Compared as text with the server's lowercase hex MD5(), so md5 must be in the lowercase
        // hex form templateMd5 produces.
        q->bind(QStringLiteral("md5"), QString::fromLatin1(md5));
        q->open();
        if (q->next())
            return q->value(0).toByteArray();
    }
    return {};
}

} // namespace tessmark
