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

const QString kHistoryColumns = QStringLiteral(
    "SELECT pth_id, pth_time, pth_action, pth_who, pth_db_user, pt_id, pt_group, pt_name, "
    "pt_type, pt_ext, apply_to, is_visible, is_fixed FROM print_template_history ");

HistoryAction actionOf(const QString& text) {
    if (text == QLatin1String("delete"))
        return HistoryAction::Delete;
    if (text == QLatin1String("restore"))
        return HistoryAction::Restore;
    return HistoryAction::Update;
}

// The history table missing (not upgraded) or not readable: a reason of its own, not a failure
// of the template store.
template <typename F> auto readingHistory(F&& f) {
    try {
        return f();
    } catch (const DbError& e) {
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
        default:
            throw;
        }
    }
}

} // namespace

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

void TSmartDB::setUpSession() {
    auto q = NewQuery();
    q->setText(QStringLiteral("SET @tessmark_who = :who"));
    q->bind(QStringLiteral("who"), historyUser());
    q->exec();
}

TemplateVersions TemplateHistory::load(const QString& where) {
    return readingHistory([&] {
        auto q = db_.NewQuery();
        q->setText(kHistoryColumns + where);
        q->open();
        TemplateVersions list;
        while (q->next()) {
            TemplateVersion v;
            v.pth_id = q->value(0).toLongLong();
            const QDateTime t = q->value(1).toDateTime();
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
            list.push_back(std::move(v));
        }
        return list;
    });
}

TemplateVersions TemplateHistory::LoadHistory(qint32 id) {
    // A server that reuses the id of a deleted template (older ones reset AUTO_INCREMENT at a
    // restart) must not mix that template's past into this one's.
    const QString ptId = QString::number(id);
    return load(QStringLiteral("WHERE pt_id=%1 AND pth_id > (SELECT COALESCE(MAX(pth_id), 0) "
                               "FROM print_template_history WHERE pt_id=%1 AND "
                               "pth_action='delete') ORDER BY pth_id DESC")
                    .arg(ptId));
}

TemplateVersions TemplateHistory::LoadDeleted() {
    return load(QStringLiteral(
        "h WHERE h.pth_action='delete' AND NOT EXISTS "
        "(SELECT 1 FROM print_template t WHERE t.pt_id=h.pt_id) ORDER BY h.pth_id DESC"));
}

QByteArray TemplateHistory::GetContent(qint64 versionId) {
    return readingHistory([&] {
        auto q = db_.NewQuery();
        q->setText(
            QStringLiteral("SELECT pt_content FROM print_template_history WHERE pth_id=:pth_id"));
        q->bind(QStringLiteral("pth_id"), versionId);
        q->open();
        if (!q->next() || q->isNull(QStringLiteral("pt_content")))
            return QByteArray();
        return q->value(0).toByteArray();
    });
}

UpdateResult TemplateHistory::RestoreVersion(const PrintTemplate& loaded,
                                             const TemplateVersion& version,
                                             std::optional<PrintTemplate>* current) {
    PrintTemplate restored = version.state;
    restored.pt_id = loaded.pt_id;
    restored.pt_content = GetContent(version.pth_id);
    // Read by the history trigger; cleared again so later changes of this session are updates.
    auto mark = db_.NewQuery();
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
    for (const QString& name : {s.pt_name, restoredName(s.pt_name)}) {
        const qint32 id =
            db_.AddTemplate(s.pt_group, name, content, s.apply_to, s.is_visible, s.is_fixed);
        if (id > 0) {
            if (storedName)
                *storedName = name;
            return id;
        }
    }
    return 0;
}

QString TemplateHistory::restoredName(const QString& name) {
    return name + QStringLiteral("（恢复）");
}

} // namespace tessmark
