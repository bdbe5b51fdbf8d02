/*
 * Reads print_template_history rows into TemplateVersion lists and writes restores back through
 * the TSmartDB template store. load builds one SELECT from a fixed column list plus the caller's
 * WHERE tail and maps each column by position. readingHistory turns a missing table, denied access
 * or a missing column into HistoryUnavailable. LoadHistory follows restore links from one pt_id to
 * an older one. Both restores set a session variable for the database triggers before writing and
 * clear it afterwards, and setUpSession names the operating-system user in every session for the
 * same triggers.
 */
#include "template_history.h"

#include <QScopeGuard>
#include <QSysInfo>
#include <QTimeZone>

#ifdef Q_OS_UNIX
#include <pwd.h>
#include <unistd.h>
#endif

namespace tessmark {

namespace {

// load reads these columns by position 0 to 13 in exactly this order; an extra column, when given,
// lands at index 14.
const QString kHistoryColumns = QStringLiteral(
    "SELECT pth_id, pth_time, pth_action, pth_who, pth_db_user, pt_id, pt_group, pt_name, "
    "pt_type, pt_ext, apply_to, is_visible, is_fixed, pth_restored_from");

// Any other text, "update" or an unexpected value alike, becomes Update.
HistoryAction actionOf(const QString& text) {
    if (text == QLatin1String("delete"))
        return HistoryAction::Delete;
    if (text == QLatin1String("restore"))
        return HistoryAction::Restore;
    if (text == QLatin1String("restored"))
        return HistoryAction::Restored;
    return HistoryAction::Update;
}

// The history table missing (not upgraded) or not readable: a reason of its own, not a failure
// of the template store.
template <typename F> auto readingHistory(F&& f) {
    try {
        // Returns f's result unchanged; only DbError is caught, so other exceptions pass straight
        // through.
        return f();
    } catch (const DbError& e) {
        // The server's own message is appended to each explanation so the administrator still sees
        // the raw reason.
        const QString server = QStringLiteral("\n\n服务器的回答：%1").arg(e.message());
        switch (e.code()) {
        case 1146: // ER_NO_SUCH_TABLE
            throw HistoryUnavailable(
                QStringLiteral("这个数据库还没有保存模板历史版本的表，所以看不到历史版本；"
                               "其他功能照常可用。\n请管理员按 db/README.md 运行 "
                               "db/smart_production_upgrade.sql 升级数据库。") +
                    server,
                e.code());
        case 1142: // ER_TABLEACCESS_DENIED_ERROR
        case 1143: // ER_COLUMNACCESS_DENIED_ERROR
            throw HistoryUnavailable(
                QStringLiteral("这个数据库用户没有读取模板历史版本的权限，所以看不到历史版本；"
                               "其他功能照常可用。\n请管理员给它读取 "
                               "smart_production.print_template_history 的权限。") +
                    server,
                e.code());
        case 1054: // ER_BAD_FIELD_ERROR: upgraded by an older script
            throw HistoryUnavailable(
                QStringLiteral("这个数据库的升级没有完成（模板历史版本的表缺少新的列），所以看不到"
                               "历史版本；其他功能照常可用。\n请管理员按 db/README.md 运行 "
                               "db/smart_production_upgrade.sql 完成升级。") +
                    server,
                e.code());
        // Other codes rethrow the original DbError, so callers see them as ordinary store failures
        // rather than HistoryUnavailable.
        default:
            throw;
        }
    }
}

} // namespace

// Uses the effective uid's account name on Unix, then USER, then USERNAME. The host is appended in
// every case, so an unknown user yields "@host".
QString TSmartDB::historyUser() {
    QString user;
#ifdef Q_OS_UNIX
    if (const passwd* pw = getpwuid(geteuid()))
        user = QString::fromLocal8Bit(pw->pw_name);
#endif
    if (user.isEmpty())
        user = qEnvironmentVariable("USER", qEnvironmentVariable("USERNAME"));
    return user + u'@' + QSysInfo::machineHostName();
}

// Binding the name as a parameter keeps an odd account name out of the SQL text; the history
// trigger reads @tessmark_who.
void TSmartDB::setUpSession() {
    auto q = NewQuery();
    q->setText(QStringLiteral("SET @tessmark_who = :who"));
    q->bind(QStringLiteral("who"), historyUser());
    q->exec();
}

// where is appended verbatim after the table name, so it may start with an alias ("h" in
// LoadDeleted); extraColumn is an SQL expression, not a name.
TemplateVersions TemplateHistory::load(const QString& where, const QString& extraColumn) {
    return readingHistory([&] {
        auto q = db_.NewQuery();
        q->setText(kHistoryColumns +
                   (extraColumn.isEmpty() ? QString() : QStringLiteral(", ") + extraColumn) +
                   QStringLiteral(" FROM print_template_history ") + where);
        q->open();
        TemplateVersions list;
        while (q->next()) {
            TemplateVersion v;
            v.pth_id = q->value(0).toLongLong();
            const QDateTime t = q->value(1).toDateTime();
            // The server's time carries no zone, so its date and time are relabelled as UTC rather
            // than converted from local time.
            v.pth_time = QDateTime(t.date(), t.time(), QTimeZone::utc());
            v.pth_action = actionOf(q->value(2).toString());
            v.pth_who = q->value(3).toString();
            v.pth_db_user = q->value(4).toString();
            v.state.pt_id = q->value(5).toInt();
            v.state.pt_group = q->value(6).toString();
            v.state.pt_name = q->value(7).toString();
            v.state.pt_type = q->value(8).toString();
            v.state.pt_ext = q->value(9).toString();
            v.state.apply_to = q->value(10).toString();
            v.state.is_visible = q->value(11).toBool();
            v.state.is_fixed = q->value(12).toBool();
            v.pth_restored_from = q->value(13).toLongLong();
            // Without an extra column restoredAs keeps its default 0.
            if (!extraColumn.isEmpty())
                v.restoredAs = q->value(14).toInt();
            list.push_back(std::move(v));
        }
        return list;
    });
}

TemplateVersions TemplateHistory::LoadHistory(qint32 id) {
    // A server that reuses the id of a deleted template (older ones reset AUTO_INCREMENT at a
    // restart) must not mix that template's past into this one's: each template's part starts
    // after its previous deletion.
    TemplateVersions all;
    // ptId and upTo are kept as text because they are spliced into the SQL; both come only from
    // numbers (QString::number or the server's pt_id).
    QString ptId = QString::number(id);
    QString upTo; // the deleted version a restore came from: that template's part ends there
    // Bounded: a chain of restores cannot loop (each link points to an older row), but a
    // tampered table could.
    for (int hop = 0; hop < 1000; ++hop) {
        // On the first pass upTo is empty, so part holds every row of pt_id after its latest
        // delete. With upTo=57 it holds the source pt_id's rows after its latest delete before 57,
        // up to and including 57, so the deleted version 57 is that part's newest row.
        const QString before = upTo.isEmpty() ? QString() : QStringLiteral(" AND pth_id < ") + upTo;
        TemplateVersions part = load(
            QStringLiteral("WHERE pt_id=%1%2 AND pth_id > (SELECT COALESCE(MAX(pth_id), 0) FROM "
                           "print_template_history WHERE pt_id=%1 AND pth_action='delete'%3) "
                           "ORDER BY pth_id DESC")
                .arg(ptId, upTo.isEmpty() ? QString() : QStringLiteral(" AND pth_id <= ") + upTo,
                     before));
        // part is ordered newest first, so back() is the oldest row. It links onward only when
        // that row is Restored with a source older than the current bound; the bound strictly
        // falls, so each hop moves back.
        const bool linked = !part.empty() && part.back().pth_action == HistoryAction::Restored &&
                            part.back().pth_restored_from > 0 &&
                            (upTo.isEmpty() || part.back().pth_restored_from < upTo.toLongLong());
        const qint64 from = linked ? part.back().pth_restored_from : 0;
        all.insert(all.end(), std::make_move_iterator(part.begin()),
                   std::make_move_iterator(part.end()));
        if (!linked)
            break;
        // The source version's pt_id says whose history continues; a missing row ends the chain
        // with what was gathered.
        const QString sourceId = readingHistory([&] {
            auto q = db_.NewQuery();
            q->setText(QStringLiteral("SELECT pt_id FROM print_template_history WHERE pth_id=") +
                       QString::number(from));
            q->open();
            return q->next() ? q->value(0).toString() : QString();
        });
        if (sourceId.isEmpty())
            break;
        ptId = sourceId;
        upTo = QString::number(from);
    }
    return all;
}

TemplateVersions TemplateHistory::LoadDeleted() {
    // Deletes whose pt_id has no current template; the extra column is the highest pt_id restored
    // from each, and a NULL there reads as 0.
    return load(
        QStringLiteral(
            "h WHERE h.pth_action='delete' AND NOT EXISTS "
            "(SELECT 1 FROM print_template t WHERE t.pt_id=h.pt_id) ORDER BY h.pth_id DESC"),
        QStringLiteral("(SELECT MAX(r.pt_id) FROM print_template_history r WHERE "
                       "r.pth_action='restored' AND r.pth_restored_from=h.pth_id)"));
}

QByteArray TemplateHistory::GetContent(qint64 versionId) {
    return readingHistory([&] {
        auto q = db_.NewQuery();
        q->setText(
            QStringLiteral("SELECT pt_content FROM print_template_history WHERE pth_id=:pth_id"));
        q->bind(QStringLiteral("pth_id"), versionId);
        q->open();
        // A missing row and a NULL layout both give an empty array.
        if (!q->next() || q->isNull(QStringLiteral("pt_content")))
            return QByteArray();
        return q->value(0).toByteArray();
    });
}

UpdateResult TemplateHistory::RestoreVersion(const PrintTemplate& loaded,
                                             const TemplateVersion& version,
                                             std::optional<PrintTemplate>* current) {
    // version.state carries no layout, so it is read separately; the id comes from loaded so the
    // edited row is the one overwritten.
    PrintTemplate restored = version.state;
    restored.pt_id = loaded.pt_id;
    restored.pt_content = GetContent(version.pth_id);
    // Read by the history trigger; cleared again so later changes of this session are updates.
    auto mark = db_.NewQuery();
    // Set before the update so the trigger sees it; the guard below clears it whether the update
    // returns or throws.
    mark->setText(QStringLiteral("SET @tessmark_change = 'restore'"));
    mark->exec();
    const auto unmark = qScopeGuard([&] {
        try {
            mark->setText(QStringLiteral("SET @tessmark_change = NULL"));
            mark->exec();
        } catch (const DbError&) {
            // A session that is gone took the mark along.
        }
    });
    return db_.UpdateTemplateIfUnchanged(loaded, restored, current);
}

qint32 TemplateHistory::RestoreDeleted(const TemplateVersion& version, QString* storedName) {
    const PrintTemplate& s = version.state;
    const QByteArray content = GetContent(version.pth_id);
    // Read by the insert trigger, which links the new template to this version (only when the
    // layout is that version's); cleared again so later inserts of this session are new ones.
    auto mark = db_.NewQuery();
    // The version id is bound, so the trigger receives exactly the row being restored.
    mark->setText(QStringLiteral("SET @tessmark_restore_of = :pth_id"));
    mark->bind(QStringLiteral("pth_id"), version.pth_id);
    mark->exec();
    const auto unmark = qScopeGuard([&] {
        try {
            mark->setText(QStringLiteral("SET @tessmark_restore_of = NULL"));
            mark->exec();
        } catch (const DbError&) {
            // A session that is gone took the mark along.
        }
    });
    // AddTemplate returns 0 when a name is taken, so the suffixed name is tried second. Any other
    // error propagates, and the guard still clears the mark.
    for (const QString& name : {s.pt_name, restoredName(s.pt_name)}) {
        const qint32 id =
            db_.AddTemplate(s.pt_group, name, content, s.apply_to, s.is_visible, s.is_fixed);
        if (id > 0) {
            if (storedName)
                *storedName = name;
            return id;
        }
    }
    // Both names taken: nothing was inserted and storedName is left untouched.
    return 0;
}

QString TemplateHistory::restoredName(const QString& name) {
    // The suffix is fixed and never numbered, so once both the name and its suffixed form exist,
    // RestoreDeleted returns 0.
    return name + QStringLiteral("（恢复）");
}

} // namespace tessmark
