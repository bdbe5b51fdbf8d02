#include "journal_search.h"

#include <QStringList>
#include <QTimeZone>

namespace tessmark {

namespace {

// LIKE pattern for "starts with": the text's own % and _ match themselves.
QString prefixPattern(const QString& text) {
    QString out = text;
    out.replace(u'\\', QStringLiteral("\\\\"));
    out.replace(u'%', QStringLiteral("\\%"));
    out.replace(u'_', QStringLiteral("\\_"));
    return out + u'%';
}

// The server keeps UTC; the user picks dates on the station's clock. Bound as text: the driver
// would send a QDateTime's fields without saying which zone they are in.
QString utcStartOf(const QDate& d) {
    return d.startOfDay().toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

std::optional<LabelStatus> statusOf(const QString& s) {
    for (LabelStatus v :
         {LabelStatus::Sent, LabelStatus::Confirmed, LabelStatus::Failed, LabelStatus::Void})
        if (statusText(v) == s)
            return v;
    return std::nullopt;
}

} // namespace

JournalPage searchJournal(TMySQL56ConnEx& db, const JournalFilter& f, int offset, int limit) {
    QStringList where;
    std::vector<std::pair<QString, QVariant>> binds;
    if (f.from.isValid()) {
        where << QStringLiteral("j.pj_time >= :from");
        binds.emplace_back(QStringLiteral("from"), utcStartOf(f.from));
    }
    if (f.to.isValid()) {
        where << QStringLiteral("j.pj_time < :to");
        binds.emplace_back(QStringLiteral("to"), utcStartOf(f.to.addDays(1)));
    }
    if (!f.batch.isEmpty()) {
        where << QStringLiteral("j.pj_batch LIKE :batch");
        binds.emplace_back(QStringLiteral("batch"), prefixPattern(f.batch));
    }
    if (!f.carton.isEmpty()) {
        where << QStringLiteral("l.pl_carton LIKE :carton");
        binds.emplace_back(QStringLiteral("carton"), prefixPattern(f.carton));
    }
    if (f.templateId) {
        where << QStringLiteral("j.pj_template_id = :template");
        binds.emplace_back(QStringLiteral("template"), *f.templateId);
    }
    switch (f.status) {
    case StatusFilter::Any:
        break;
    case StatusFilter::Unknown:
        where << QStringLiteral("s.ps_id IS NULL");
        break;
    default: {
        const LabelStatus s = f.status == StatusFilter::Sent        ? LabelStatus::Sent
                              : f.status == StatusFilter::Confirmed ? LabelStatus::Confirmed
                              : f.status == StatusFilter::Failed    ? LabelStatus::Failed
                                                                    : LabelStatus::Void;
        where << QStringLiteral("s.ps_status = :status");
        binds.emplace_back(QStringLiteral("status"), statusText(s));
    }
    }

    auto q = db.NewQuery();
    // Newest first in the order of print_label's key (job ids grow with time). Without a filter
    // on the job the labels are read along that key and the read stops after the page
    // (STRAIGHT_JOIN: the server would rather read the jobs and sort every label, 0.6 s for
    // 100,000); with one, the job's index finds the few jobs first.
    const bool jobFirst =
        f.from.isValid() || f.to.isValid() || !f.batch.isEmpty() || f.templateId.has_value();
    // A label's status is its latest row (the highest ps_id: rows are only appended).
    q->setText(
        QStringLiteral(
            "SELECT j.pj_id, l.pl_index, j.pj_time, j.pj_station, j.pj_os_user, j.pj_db_user, "
            "j.pj_template_id, j.pj_template_name, j.pj_template_version, j.pj_batch, "
            "l.pl_carton, j.pj_profile, s.ps_status, l.pl_reprint_of_job, l.pl_reprint_of_label "
            "FROM print_label l %1 print_job j ON l.pl_job = j.pj_id "
            "LEFT JOIN print_label_status s ON s.ps_id = (SELECT MAX(ps_id) FROM "
            "print_label_status WHERE ps_job = l.pl_job AND ps_label = l.pl_index) ")
            .arg(jobFirst ? QStringLiteral("JOIN") : QStringLiteral("STRAIGHT_JOIN")) +
        (where.isEmpty() ? QString()
                         : QStringLiteral("WHERE ") + where.join(QStringLiteral(" AND "))) +
        QStringLiteral(" ORDER BY l.pl_job DESC, l.pl_index DESC LIMIT %1 OFFSET %2")
            .arg(limit + 1)
            .arg(offset));
    for (const auto& [name, value] : binds)
        q->bind(name, value);
    q->open();
    JournalPage page;
    while (q->next()) {
        if (int(page.rows.size()) == limit) {
            page.more = true;
            break;
        }
        JournalRow r;
        r.job = q->value(0).toLongLong();
        r.label = q->value(1).toInt();
        r.time = q->value(2).toDateTime();
        r.time.setTimeZone(QTimeZone::utc());
        r.station = q->value(3).toString();
        r.osUser = q->value(4).toString();
        r.dbUser = q->value(5).toString();
        if (!q->value(6).isNull())
            r.templateId = q->value(6).toInt();
        r.templateName = q->value(7).toString();
        if (!q->value(8).isNull())
            r.templateVersion = q->value(8).toInt();
        r.batch = q->value(9).toString();
        r.carton = q->value(10).toString();
        r.profile = q->value(11).toString();
        if (!q->value(12).isNull())
            r.status = statusOf(q->value(12).toString());
        if (!q->value(13).isNull())
            r.reprintOf = LabelRef{q->value(13).toLongLong(), q->value(14).toInt()};
        page.rows.push_back(std::move(r));
    }
    return page;
}

} // namespace tessmark
