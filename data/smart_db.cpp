#include "smart_db.h"

namespace {

const QString kType = QStringLiteral("tessreport");
const QString kExt = QStringLiteral("json");

PrintTemplate rowOf(SqlQuery& q, bool withContent) {
    PrintTemplate t;
    t.pt_id = q.value(QStringLiteral("pt_id")).toInt();
    t.pt_group = q.value(QStringLiteral("pt_group")).toString();
    t.pt_name = q.value(QStringLiteral("pt_name")).toString();
    t.pt_type = q.value(QStringLiteral("pt_type")).toString();
    t.pt_ext = q.value(QStringLiteral("pt_ext")).toString();
    if (withContent)
        t.pt_content = q.value(QStringLiteral("pt_content")).toByteArray();
    t.apply_to = q.value(QStringLiteral("apply_to")).toString();
    t.is_visible = q.value(QStringLiteral("is_visible")).toBool();
    t.is_fixed = q.value(QStringLiteral("is_fixed")).toBool();
    return t;
}

// A null QString would be bound as SQL NULL; an empty apply-to list means "any batch" and is
// stored as the empty text.
QString notNull(const QString& s) {
    return s.isNull() ? QStringLiteral("") : s;
}

// The columns AddTemplate and UpdateTemplate both write; type and ext are always ours.
void bindColumns(SqlQuery& q, const QString& group, const QString& name, const QByteArray& content,
                 const QString& applyTo, bool isVisible) {
    q.bind(QStringLiteral("pt_group"), notNull(group));
    q.bind(QStringLiteral("pt_name"), notNull(name));
    q.bind(QStringLiteral("pt_type"), kType);
    q.bind(QStringLiteral("pt_ext"), kExt);
    q.bind(QStringLiteral("pt_content"), content);
    q.bind(QStringLiteral("apply_to"), notNull(applyTo));
    q.bind(QStringLiteral("is_visible"), isVisible);
}

} // namespace

TSmartDB::TSmartDB()
    : TSmartDB(settings::load()) {}

TSmartDB::TSmartDB(const AppSettings& s)
    : TMySQL56ConnEx(paramsFrom(s)) {}

TMySQL56ConnParams TSmartDB::paramsFrom(const AppSettings& s) {
    return {s.dbHost, s.dbPort, QStringLiteral("smart_production"), s.dbUser, s.dbPassword};
}

void TSmartDB::LoadTemplateList(TemplateList& target) {
    target.clear();
    auto q = NewQuery();
    q->setText(QStringLiteral("SELECT pt_id, pt_group, pt_name, pt_type, pt_ext, apply_to, "
                              "is_visible, is_fixed FROM print_template"));
    q->open();
    if (q->raw().size() > 0)
        target.reserve(size_t(q->raw().size()));
    while (q->next()) {
        // By position: the statement fixes the order and this list can be long.
        PrintTemplate t;
        t.pt_id = q->value(0).toInt();
        t.pt_group = q->value(1).toString();
        t.pt_name = q->value(2).toString();
        t.pt_type = q->value(3).toString();
        t.pt_ext = q->value(4).toString();
        t.apply_to = q->value(5).toString();
        t.is_visible = q->value(6).toBool();
        t.is_fixed = q->value(7).toBool();
        target.push_back(std::move(t));
    }
}

std::optional<PrintTemplate> TSmartDB::GetTemplate(qint32 id) {
    auto q = NewQuery();
    q->setText(QStringLiteral("SELECT * FROM print_template WHERE pt_id = ") + QString::number(id));
    q->open();
    if (!q->next())
        return std::nullopt;
    return rowOf(*q, true);
}

QByteArray TSmartDB::GetContent(qint32 id) {
    auto q = NewQuery();
    q->setText(QStringLiteral("SELECT pt_content FROM print_template WHERE pt_id=") +
               QString::number(id));
    q->open();
    if (!q->next() || q->isNull(QStringLiteral("pt_content")))
        return {};
    return q->value(0).toByteArray();
}

QString TSmartDB::GetContentString(qint32 id) {
    return QString::fromUtf8(GetContent(id));
}

qint32 TSmartDB::AddTemplate(const QString& group, const QString& name, const QByteArray& content,
                             const QString& applyTo, bool isVisible, bool isFixed) {
    auto q = NewQuery();
    q->addLine(QStringLiteral("INSERT IGNORE INTO print_template(pt_group, pt_name, pt_type, "
                              "pt_ext, pt_content, apply_to, is_visible, is_fixed)"));
    q->addLine(QStringLiteral("VALUES(:pt_group, :pt_name, :pt_type, :pt_ext, :pt_content, "
                              ":apply_to, :is_visible, :is_fixed)"));
    bindColumns(*q, group, name, content, applyTo, isVisible);
    q->bind(QStringLiteral("is_fixed"), isFixed);
    q->exec();
    // An ignored row (name taken) leaves no insert id.
    return q->rowsAffected() == 1 ? q->lastInsertId().toInt() : 0;
}

qint32 TSmartDB::AddTemplate(const QString& group, const QString& name, const QString& content,
                             const QString& applyTo, bool isVisible, bool isFixed) {
    return AddTemplate(group, name, content.toUtf8(), applyTo, isVisible, isFixed);
}

bool TSmartDB::UpdateTemplate(qint32 id, const QString& group, const QString& name,
                              const QByteArray& content, const QString& applyTo, bool isVisible) {
    auto q = NewQuery();
    StartTransaction();
    try {
        q->addLine(QStringLiteral("UPDATE print_template SET"));
        q->addLine(QStringLiteral("  pt_group=:pt_group, pt_name=:pt_name, pt_type=:pt_type, "
                                  "pt_ext=:pt_ext,"));
        q->addLine(QStringLiteral("  pt_content=:pt_content, apply_to=:apply_to, "
                                  "is_visible=:is_visible"));
        q->addLine(QStringLiteral("WHERE pt_id=:pt_id"));
        q->bind(QStringLiteral("pt_id"), id);
        bindColumns(*q, group, name, content, applyTo, isVisible);
        q->exec();
        const bool changed = q->rowsAffected() == 1;
        if (changed)
            Commit();
        else
            Rollback();
        return changed;
    } catch (...) {
        try {
            Rollback();
        } catch (const DbError&) {
            // The first error is the one the caller needs to see.
        }
        throw;
    }
}

bool TSmartDB::UpdateTemplate(qint32 id, const QString& group, const QString& name,
                              const QString& content, const QString& applyTo, bool isVisible) {
    return UpdateTemplate(id, group, name, content.toUtf8(), applyTo, isVisible);
}

void TSmartDB::DeleteTemplate(qint32 id) {
    auto q = NewQuery();
    q->setText(QStringLiteral("DELETE FROM print_template WHERE pt_id=") + QString::number(id));
    q->exec();
}

void TSmartDB::LoadGroups(QStringList& list) {
    list.clear();
    auto q = NewQuery();
    q->setText(QStringLiteral("SELECT DISTINCT pt_group FROM print_template ORDER BY pt_GROUP"));
    q->open();
    while (q->next())
        list << q->value(0).toString();
}
