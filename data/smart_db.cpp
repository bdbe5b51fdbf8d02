/*
 * Keeps print templates in the print_template table of the smart_production database, through the
 * connection layer TSmartDB derives from. Reads fetch rows by id, by name, by visibility or as a
 * full list. Adds and updates first check each text against column limits read once from
 * information_schema, and the total size against @@max_allowed_packet read once. They then run in
 * an explicit transaction, refuse any warning the server reports except two, and commit only a
 * real change. Server errors meaning too large or an unfinished upgrade become TemplateRefused
 * with a message for the user; other errors are rethrown after a quiet rollback.
 */
#include "smart_db.h"

#include <QRegularExpression>
#include <cmath>

namespace tessmark {

namespace {

// Every template written here gets this type and this extension, whatever the caller holds in its
// own fields.
const QString kType = QStringLiteral("tessreport");
const QString kExt = QStringLiteral("json");

// Reads by column name, so it also suits SELECT *. withContent is false for statements that do not
// select pt_content, such as FindTemplateByName.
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
    // Only a null text is replaced: QString() becomes the non-null "", and a non-null empty text
    // is kept as it is.
    return s.isNull() ? QStringLiteral("") : s;
}

// The user's words for the text columns the window fills.
QString columnLabel(const QString& column) {
    // Any column other than the first two gets the apply-to label; checkTexts only ever asks for
    // these three.
    if (column == QLatin1String("pt_group"))
        return QStringLiteral("模板分组名称");
    if (column == QLatin1String("pt_name"))
        return QStringLiteral("模板名称");
    return QStringLiteral("批号/捻向列表");
}

qsizetype codePoints(const QString& s) {
    // Counts code points, not UTF-16 units: a character outside the Basic Multilingual Plane is
    // two QChars but one character for a VARCHAR limit.
    return s.toUcs4().size();
}

// Everything UpdateTemplate writes, compared as stored (type and ext are always ours there).
bool sameStoredValues(const PrintTemplate& a, const PrintTemplate& b) {
    // pt_id and is_fixed are left out, since the UPDATE writes neither of them.
    return a.pt_group == b.pt_group && a.pt_name == b.pt_name && a.pt_type == b.pt_type &&
           a.pt_ext == b.pt_ext && a.pt_content == b.pt_content && a.apply_to == b.apply_to &&
           a.is_visible == b.is_visible;
}

// This statement has no is_fixed column, so updates never change that flag.
const QString kUpdateLines[] = {
    QStringLiteral("UPDATE print_template SET"),
    QStringLiteral("  pt_group=:pt_group, pt_name=:pt_name, pt_type=:pt_type, pt_ext=:pt_ext,"),
    QStringLiteral("  pt_content=:pt_content, apply_to=:apply_to, is_visible=:is_visible"),
    QStringLiteral("WHERE pt_id=:pt_id"),
};

// The columns AddTemplate and UpdateTemplate both write; type and ext are always ours.
void bindColumns(SqlQuery& q, const QString& group, const QString& name, const QByteArray& content,
                 const QString& applyTo, bool isVisible) {
    // Each name matches a placeholder in both the INSERT and the UPDATE text.
    q.bind(QStringLiteral("pt_group"), notNull(group));
    q.bind(QStringLiteral("pt_name"), notNull(name));
    q.bind(QStringLiteral("pt_type"), kType);
    q.bind(QStringLiteral("pt_ext"), kExt);
    q.bind(QStringLiteral("pt_content"), content);
    q.bind(QStringLiteral("apply_to"), notNull(applyTo));
    q.bind(QStringLiteral("is_visible"), isVisible);
}

// Megabytes for the user: the template's size rounded up and the limit rounded down, so the
// first is always the larger.
QString megabytes(qint64 bytes, bool up) {
    // For example, 1,048,577 bytes is 10.0000095 tenths, rounded up to 11, shown as "1.1". A limit
    // of 4,194,304 bytes is exactly 40 tenths, "4.0", and the pattern strips ".0" to give "4".
    const double tenths = double(bytes) * 10.0 / (1024.0 * 1024.0);
    const double shown = (up ? std::ceil(tenths) : std::floor(tenths)) / 10.0;
    return QString::number(shown, 'f', 1).remove(QRegularExpression(QStringLiteral("\\.0$")));
}

QString templateTooBigText(qint64 bytes, qint64 limit) {
    // bytes of 0 selects the sentence without numbers, for a refusal that came from the server
    // with no measured size.
    const QString what = bytes > 0 ? QStringLiteral("模板太大（%1 MB），服务器最多接受 %2 MB")
                                         .arg(megabytes(bytes, true), megabytes(limit, false))
                                   : QStringLiteral("模板太大，服务器不接受这么大的模板");
    return what + QStringLiteral("。没有保存，窗口里的内容都还在。请换用更小的图片（降低分辨率或"
                                 "压缩后再插入），或删掉用不到的图片，然后再保存；也可以请管理员"
                                 "调大数据库服务器的 max_allowed_packet。");
}

QString upgradeIncompleteText() {
    return QStringLiteral("数据库的升级没有完成（模板历史版本的表、触发器或它们的所有者账号不全），"
                          "所以模板没有保存，窗口里的内容都还在。请管理员按 db/README.md 运行 "
                          "db/smart_production_upgrade.sql 完成升级，然后再保存。");
}

} // namespace

TSmartDB::TSmartDB()
    : TSmartDB(settings::load()) {}

TSmartDB::TSmartDB(const AppSettings& s)
    : TMySQL56ConnEx(paramsFrom(s)) {}

TMySQL56ConnParams TSmartDB::paramsFrom(const AppSettings& s) {
    // The database name is fixed; the host text goes through whole, as a single host or a list.
    return {s.dbHost, s.dbPort, QStringLiteral("smart_production"), s.dbUser, s.dbPassword};
}

void TSmartDB::LoadTemplateList(TemplateList& target) {
    // Cleared first, so an exception from the query leaves the list empty rather than stale.
    target.clear();
    auto q = NewQuery();
    q->setText(QStringLiteral("SELECT pt_id, pt_group, pt_name, pt_type, pt_ext, apply_to, "
                              "is_visible, is_fixed FROM print_template"));
    readList(*q, target);
}

void TSmartDB::LoadVisibleTemplateList(TemplateList& target) {
    target.clear();
    auto q = NewQuery();
    q->setText(QStringLiteral("SELECT pt_id, pt_group, pt_name, pt_type, pt_ext, apply_to, "
                              "is_visible, is_fixed FROM print_template WHERE is_visible <> 0 "
                              "ORDER BY pt_id"));
    readList(*q, target);
}

void TSmartDB::readList(SqlQuery& q, TemplateList& target) {
    q.open();
    // size() can be negative when the driver cannot tell the row count, so space is reserved only
    // for a positive count.
    if (q.raw().size() > 0)
        target.reserve(size_t(q.raw().size()));
    while (q.next()) {
        // By position: the statement fixes the order and this list can be long.
        PrintTemplate t;
        t.pt_id = q.value(0).toInt();
        t.pt_group = q.value(1).toString();
        t.pt_name = q.value(2).toString();
        t.pt_type = q.value(3).toString();
        t.pt_ext = q.value(4).toString();
        t.apply_to = q.value(5).toString();
        t.is_visible = q.value(6).toBool();
        t.is_fixed = q.value(7).toBool();
        target.push_back(std::move(t));
    }
}

std::optional<PrintTemplate> TSmartDB::GetTemplate(qint32 id) {
    auto q = NewQuery();
    // The id is a qint32 formatted as digits, so it goes into the text without binding or quoting.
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
    // A missing row and NULL content both give an empty array. Index 0 is pt_content, the only
    // column selected.
    if (!q->next() || q->isNull(QStringLiteral("pt_content")))
        return {};
    return q->value(0).toByteArray();
}

QString TSmartDB::GetContentString(qint32 id) {
    const QByteArray bytes = GetContent(id);
    // Bytes that are not UTF-8 would turn into U+FFFD and load as a different template; no text
    // makes the load fail instead.
    if (!bytes.isValidUtf8())
        return QString();
    return QString::fromUtf8(bytes);
}

qint32 TSmartDB::AddTemplate(const QString& group, const QString& name, const QByteArray& content,
                             const QString& applyTo, bool isVisible, bool isFixed) {
    // The checks run before the transaction, so a refused text or size leaves nothing to roll
    // back.
    checkTexts(group, name, applyTo);
    checkSize(content, group, name, applyTo);
    auto q = NewQuery();
    q->addLine(QStringLiteral("INSERT IGNORE INTO print_template(pt_group, pt_name, pt_type, "
                              "pt_ext, pt_content, apply_to, is_visible, is_fixed)"));
    q->addLine(QStringLiteral("VALUES(:pt_group, :pt_name, :pt_type, :pt_ext, :pt_content, "
                              ":apply_to, :is_visible, :is_fixed)"));
    bindColumns(*q, group, name, content, applyTo, isVisible);
    q->bind(QStringLiteral("is_fixed"), isFixed);
    // IGNORE turns a value the server cuts or changes into a warning, even in strict mode: the
    // row is committed only when there was none.
    StartTransaction();
    try {
        q->exec();
        // An ignored row (name taken) leaves no insert id.
        const qint32 id = q->rowsAffected() == 1 ? q->lastInsertId().toInt() : 0;
        refuseChangedValues();
        Commit();
        return id;
    } catch (const DbError& e) {
        rollbackQuietly();
        explainWriteError(e);
    } catch (...) {
        rollbackQuietly();
        throw;
    }
}

qint32 TSmartDB::AddTemplate(const QString& group, const QString& name, const QString& content,
                             const QString& applyTo, bool isVisible, bool isFixed) {
    // The text is stored as UTF-8 bytes; GetContentString reads it back the same way.
    return AddTemplate(group, name, content.toUtf8(), applyTo, isVisible, isFixed);
}

bool TSmartDB::UpdateTemplate(qint32 id, const QString& group, const QString& name,
                              const QByteArray& content, const QString& applyTo, bool isVisible) {
    checkTexts(group, name, applyTo);
    checkSize(content, group, name, applyTo);
    auto q = NewQuery();
    StartTransaction();
    try {
        for (const QString& line : kUpdateLines)
            q->addLine(line);
        q->bind(QStringLiteral("pt_id"), id);
        bindColumns(*q, group, name, content, applyTo, isVisible);
        q->exec();
        refuseChangedValues();
        // true only when the server reports one row changed. An unknown id gives false and rolls
        // back, as can a row the server did not count as changed.
        const bool changed = q->rowsAffected() == 1;
        if (changed)
            Commit();
        else
            Rollback();
        return changed;
    } catch (const DbError& e) {
        rollbackQuietly();
        explainWriteError(e);
    } catch (...) {
        rollbackQuietly();
        throw;
    }
}

bool TSmartDB::UpdateTemplate(qint32 id, const QString& group, const QString& name,
                              const QString& content, const QString& applyTo, bool isVisible) {
    return UpdateTemplate(id, group, name, content.toUtf8(), applyTo, isVisible);
}

UpdateResult TSmartDB::UpdateTemplateIfUnchanged(const PrintTemplate& loaded,
                                                 const PrintTemplate& edited,
                                                 std::optional<PrintTemplate>* current) {
    checkTexts(edited.pt_group, edited.pt_name, edited.apply_to);
    checkSize(edited.pt_content, edited.pt_group, edited.pt_name, edited.apply_to);
    PrintTemplate wanted = edited;
    // wanted carries our type and extension, so the comparisons below see exactly what the UPDATE
    // would store.
    wanted.pt_type = kType;
    wanted.pt_ext = kExt;
    auto q = NewQuery();
    StartTransaction();
    try {
        // The lock holds off every other writer until this transaction ends, so what is compared
        // here is what the UPDATE below replaces.
        q->setText(QStringLiteral("SELECT * FROM print_template WHERE pt_id=:pt_id FOR UPDATE"));
        q->bind(QStringLiteral("pt_id"), loaded.pt_id);
        q->open();
        if (!q->next()) {
            Rollback();
            return UpdateResult::Deleted;
        }
        const PrintTemplate stored = rowOf(*q, true);
        // The locked row's result is finished before another statement runs on the same session;
        // the row lock lasts until the transaction ends.
        q->close();
        if (sameStoredValues(stored, wanted)) {
            // Also when someone else stored exactly this: nothing of theirs is lost.
            Rollback();
            return UpdateResult::Unchanged;
        }
        // The stored row differs from both the edit and what the editor loaded, so someone else
        // wrote it. The caller gets that row when it asked for it.
        if (!sameStoredValues(stored, loaded)) {
            Rollback();
            if (current)
                *current = stored;
            return UpdateResult::ChangedMeanwhile;
        }
        auto u = NewQuery();
        for (const QString& line : kUpdateLines)
            u->addLine(line);
        u->bind(QStringLiteral("pt_id"), loaded.pt_id);
        bindColumns(*u, wanted.pt_group, wanted.pt_name, wanted.pt_content, wanted.apply_to,
                    wanted.is_visible);
        u->exec();
        refuseChangedValues();
        // Zero rows here is rolled back and reported as Unchanged rather than as an error.
        if (u->rowsAffected() != 1) {
            Rollback();
            return UpdateResult::Unchanged;
        }
        Commit();
        return UpdateResult::Updated;
    } catch (const DbError& e) {
        rollbackQuietly();
        explainWriteError(e);
    } catch (...) {
        rollbackQuietly();
        throw;
    }
}

void TSmartDB::DeleteTemplate(qint32 id) {
    auto q = NewQuery();
    // This runs without an explicit transaction or a row count, so deleting an unknown id succeeds
    // silently. Errors, such as those from history triggers, still pass through explainWriteError.
    q->setText(QStringLiteral("DELETE FROM print_template WHERE pt_id=") + QString::number(id));
    try {
        q->exec();
    } catch (const DbError& e) {
        explainWriteError(e);
    }
}

void TSmartDB::checkSize(const QByteArray& content, const QString& group, const QString& name,
                         const QString& applyTo) {
    // A negative value means not read yet. The first read is cached for this object, and a missing
    // row gives 0, which turns the check off.
    if (maxPacket_ < 0) {
        auto q = NewQuery();
        q->setText(QStringLiteral("SELECT @@max_allowed_packet"));
        q->open();
        maxPacket_ = q->next() ? q->value(0).toLongLong() : 0;
    }
    // The statement's own text and the other columns come on top of the layout; 4 KiB covers
    // them with room to spare.
    const qint64 bytes = content.size() + group.toUtf8().size() + name.toUtf8().size() +
                         applyTo.toUtf8().size() + 4096;
    // For example, with a limit of 4,194,304: content of 4,190,000 bytes plus 10 bytes of texts
    // plus 4,096 gives 4,194,106 and passes, while 4,191,000 gives 4,195,106 and is refused, with
    // no server message and code 1153.
    if (maxPacket_ > 0 && bytes > maxPacket_)
        throw TemplateRefused(templateTooBigText(bytes, maxPacket_), QString(), 1153);
}

void TSmartDB::explainWriteError(const DbError& e) {
    const QString& m = e.message();
    switch (e.code()) {
    case 1153: // ER_NET_PACKET_TOO_LARGE: the server's limit is below what was measured
    case 1301: // ER_WARN_ALLOWED_PACKET_OVERFLOWED
        throw TemplateRefused(templateTooBigText(0, 0), m, e.code());
    case 1146: // ER_NO_SUCH_TABLE: the triggers are there, their table is not
    case 1054: // ER_BAD_FIELD_ERROR: a column an older upgrade did not add
        // A missing table or column unrelated to the history falls through to the plain rethrow.
        if (m.contains(QLatin1String("print_template_history")) ||
            m.contains(QLatin1String("pth_")))
            throw TemplateRefused(upgradeIncompleteText(), m, e.code());
        break;
    case 1449: // ER_NO_SUCH_USER: the triggers' owner is missing
    case 1142: // ER_TABLEACCESS_DENIED_ERROR, for the triggers' owner
    case 1143: // ER_COLUMNACCESS_DENIED_ERROR, for the triggers' owner
        if (m.contains(QLatin1String("tessmark_history")))
            throw TemplateRefused(upgradeIncompleteText(), m, e.code());
        break;
    default:
        break;
    }
    // Rethrows the exception being handled, which is valid because every caller calls this from
    // inside a catch block.
    throw;
}

void TSmartDB::LoadGroups(QStringList& list) {
    list.clear();
    auto q = NewQuery();
    // The groups come back without duplicates, sorted by the server's collation.
    q->setText(QStringLiteral("SELECT DISTINCT pt_group FROM print_template ORDER BY pt_GROUP"));
    q->open();
    while (q->next())
        list << q->value(0).toString();
}

std::optional<PrintTemplate> TSmartDB::FindTemplateByName(const QString& name) {
    auto q = NewQuery();
    q->setText(QStringLiteral("SELECT pt_id, pt_group, pt_name, pt_type, pt_ext, apply_to, "
                              "is_visible, is_fixed FROM print_template WHERE pt_name=:pt_name "
                              "LIMIT 1"));
    // A null name would bind as NULL and match no row; "" matches rows whose name is empty.
    q->bind(QStringLiteral("pt_name"), notNull(name));
    q->open();
    if (!q->next())
        return std::nullopt;
    return rowOf(*q, false);
}

ColumnLimit TSmartDB::columnLimit(const QString& column) {
    // The limits are read once per object; a later change to the schema is not seen until a new
    // TSmartDB is made.
    if (!limits_) {
        std::vector<std::pair<QString, ColumnLimit>> limits;
        auto q = NewQuery();
        q->setText(QStringLiteral(
            "SELECT COLUMN_NAME, DATA_TYPE, CHARACTER_MAXIMUM_LENGTH, CHARACTER_OCTET_LENGTH "
            "FROM information_schema.COLUMNS WHERE TABLE_SCHEMA=DATABASE() "
            "AND TABLE_NAME='print_template'"));
        q->open();
        while (q->next()) {
            // Lowercased so the type comparisons below do not depend on how the server spells the
            // type.
            const QString type = q->value(1).toString().toLower();
            ColumnLimit l;
            // VARCHAR and CHAR count characters; the TEXT kinds hold a number of bytes.
            if (type == QLatin1String("varchar") || type == QLatin1String("char"))
                l.chars = q->value(2).isNull() ? -1 : q->value(2).toLongLong();
            else if (type.endsWith(QLatin1String("text")))
                l.bytes = q->value(3).isNull() ? -1 : q->value(3).toLongLong();
            // Column names are lowercased, and checkTexts asks for lowercase names, so the lookup
            // below matches exactly.
            limits.emplace_back(q->value(0).toString().toLower(), l);
        }
        limits_ = std::move(limits);
    }
    for (const auto& [name, limit] : *limits_)
        if (name == column)
            return limit;
    // A column not found gets the default ColumnLimit.
    return {};
}

void TSmartDB::checkTexts(const QString& group, const QString& name, const QString& applyTo) {
    const std::pair<QString, const QString*> texts[] = {
        {QStringLiteral("pt_group"), &group},
        {QStringLiteral("pt_name"), &name},
        {QStringLiteral("apply_to"), &applyTo},
    };
    for (const auto& [column, text] : texts) {
        const ColumnLimit limit = columnLimit(column);
        // For example, with a limit of 64, a name of 65 code points is refused, with the message
        // naming 65 and 64.
        if (limit.chars >= 0 && codePoints(*text) > limit.chars)
            throw TextTooLong(QStringLiteral("%1太长：%2 个字符，数据库里最多能存 %3 个字符。"
                                             "没有保存，请改短后再保存")
                                  .arg(columnLabel(column))
                                  .arg(codePoints(*text))
                                  .arg(limit.chars));
        // For example, 30,000 CJK characters are 90,000 UTF-8 bytes, over a TEXT limit of 65535.
        if (limit.bytes >= 0 && text->toUtf8().size() > limit.bytes)
            throw TextTooLong(QStringLiteral("%1太长：%2 字节，数据库里最多能存 %3 字节。"
                                             "没有保存，请减少内容后再保存")
                                  .arg(columnLabel(column))
                                  .arg(text->toUtf8().size())
                                  .arg(limit.bytes));
    }
}

// Reads the warnings of the statement just run on this session, so it must come right after that
// exec and before Commit or Rollback.
void TSmartDB::refuseChangedValues() {
    auto q = NewQuery();
    q->setText(QStringLiteral("SHOW WARNINGS"));
    q->open();
    QStringList problems;
    int code = 0;
    while (q->next()) {
        const int c = q->value(QStringLiteral("Code")).toInt();
        if (c == 1062) // ER_DUP_ENTRY: INSERT IGNORE's way of saying the name is taken
            continue;
        // ER_BINLOG_UNSAFE_STATEMENT: a binary log in STATEMENT format cannot replay the history
        // trigger exactly; advice to the administrator, no value was changed.
        if (c == 1592)
            continue;
        // The first remaining code is kept for the DbError; later codes show up only in the joined
        // messages.
        code = code ? code : c;
        problems << q->value(QStringLiteral("Message")).toString();
    }
    // The thrown DbError reaches the caller's DbError handler, which rolls back and passes it to
    // explainWriteError.
    if (!problems.isEmpty())
        throw DbError(QStringLiteral("数据库没有原样保存这些值，所以什么都没有保存：%1")
                          .arg(problems.join(QStringLiteral("; "))),
                      code);
}

void TSmartDB::rollbackQuietly() {
    // Only DbError is swallowed, so the error that started the rollback is the one that
    // propagates; any other exception still escapes.
    try {
        Rollback();
    } catch (const DbError&) {
        // The first error is the one the caller needs to see.
    }
}

} // namespace tessmark
