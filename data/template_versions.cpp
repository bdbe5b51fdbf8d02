#include "template_versions.h"

#include "smart_db.h"

namespace tessmark {

namespace {

std::optional<StoredVersion> first(SqlQuery& q) {
    q.open();
    if (!q.next())
        return std::nullopt;
    return StoredVersion{q.value(0).toInt(), q.value(1).toByteArray(), q.value(2).toString()};
}

} // namespace

std::optional<StoredVersion> storedVersion(TSmartDB& db, qint32 id) {
    auto q = db.NewQuery();
    q->setText(QStringLiteral("SELECT pt_id, MD5(pt_content), pt_name FROM print_template "
                              "WHERE pt_id=:pt_id"));
    q->bind(QStringLiteral("pt_id"), id);
    return first(*q);
}

std::optional<StoredVersion> storedVersionByName(TSmartDB& db, const QString& name) {
    auto q = db.NewQuery();
    q->setText(QStringLiteral("SELECT pt_id, MD5(pt_content), pt_name FROM print_template "
                              "WHERE pt_name=:pt_name LIMIT 1"));
    q->bind(QStringLiteral("pt_name"), name);
    return first(*q);
}

} // namespace tessmark
