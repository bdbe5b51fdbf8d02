// The template store: table print_template of smart_production.
#pragma once

#include "mysql56_ex.h"
#include "settings.h"

#include <QByteArray>
#include <optional>
#include <vector>

namespace tessmark {

struct PrintTemplate {
    qint32 pt_id = 0;
    QString pt_group;
    QString pt_name;
    QString pt_type;
    QString pt_ext;
    QByteArray pt_content; // UTF-8 layout; empty in the template list
    QString apply_to;      // comma text, see apply_to.h
    bool is_visible = false;
    bool is_fixed = false;
};

using TemplateList = std::vector<PrintTemplate>;

// A text longer than its column holds: refused before anything is written.
class TextTooLong : public DbError {
public:
    using DbError::DbError;
};

// The server refused a template it cannot take: too big for its max_allowed_packet, or a
// database whose upgrade (the history's table, triggers or their owner) is incomplete. Nothing
// was written; the message says what to do.
class TemplateRefused : public ExplainedDbError {
public:
    using ExplainedDbError::ExplainedDbError;
};

// How much a text column holds, as the server reports it: characters for VARCHAR/CHAR, bytes
// for the TEXT kinds. -1: unknown (no limit checked here; the server's warnings still are).
struct ColumnLimit {
    qint64 chars = -1;
    qint64 bytes = -1;
};

// The outcome of UpdateTemplateIfUnchanged.
enum class UpdateResult {
    Updated,          // the row now holds the new values
    Unchanged,        // the row already held them; nothing written
    Deleted,          // the row is gone
    ChangedMeanwhile, // someone changed the row since it was loaded; nothing written
};

class TSmartDB : public TMySQL56ConnEx {
public:
    TSmartDB(); // settings::load()
    explicit TSmartDB(const AppSettings& s);

    static TMySQL56ConnParams paramsFrom(const AppSettings& s);

    // The list without layouts, in the server's order.
    void LoadTemplateList(TemplateList& target);
    // The production-visible templates (is_visible), without layouts, by pt_id: the candidates
    // production chooses among for a batch item.
    void LoadVisibleTemplateList(TemplateList& target);
    std::optional<PrintTemplate> GetTemplate(qint32 id);
    QByteArray GetContent(qint32 id);
    QString GetContentString(qint32 id);
    // New pt_id, 0 when the name is taken (nothing inserted).
    qint32 AddTemplate(const QString& group, const QString& name, const QByteArray& content,
                       const QString& applyTo, bool isVisible, bool isFixed);
    qint32 AddTemplate(const QString& group, const QString& name, const QString& content,
                       const QString& applyTo, bool isVisible, bool isFixed);
    // True when exactly one row changed; otherwise rolled back.
    bool UpdateTemplate(qint32 id, const QString& group, const QString& name,
                        const QByteArray& content, const QString& applyTo, bool isVisible);
    bool UpdateTemplate(qint32 id, const QString& group, const QString& name,
                        const QString& content, const QString& applyTo, bool isVisible);
    // Writes the group, name, content, apply-to text and visibility of `edited` into the row
    // loaded.pt_id, but only while that row still holds what `loaded` holds (group, name, type,
    // ext, content, apply-to text, visibility), compared inside the update's transaction with
    // the row locked. Needs no column of its own, so programs that write the table without this
    // check are noticed all the same. When the row changed meanwhile, `current` (if given)
    // receives it: passing it back as `loaded` overwrites exactly that state.
    UpdateResult UpdateTemplateIfUnchanged(const PrintTemplate& loaded, const PrintTemplate& edited,
                                           std::optional<PrintTemplate>* current = nullptr);
    void DeleteTemplate(qint32 id);
    void LoadGroups(QStringList& list);
    // The template whose name the unique key takes for equal to name (the column's collation:
    // letter case and trailing blanks do not count); without its layout.
    std::optional<PrintTemplate> FindTemplateByName(const QString& name);

    // What the text columns hold; read from the server once per connection.
    ColumnLimit columnLimit(const QString& column);
    // Throws TextTooLong naming the first of group, name and apply-to text that its column
    // cannot hold whole.
    void checkTexts(const QString& group, const QString& name, const QString& applyTo);

    // Throws TemplateRefused when a statement carrying these bytes would be larger than the
    // server accepts (max_allowed_packet, read once per connection).
    void checkSize(const QByteArray& content, const QString& group, const QString& name,
                   const QString& applyTo);
    // The user's sentence for a change of print_template the server refused, when the program
    // can say more than the server (see TemplateRefused); otherwise rethrows e unchanged.
    [[noreturn]] static void explainWriteError(const DbError& e);

    // "user@host" of the operating system: who this program's changes are recorded as in the
    // template history (template_history.h).
    static QString historyUser();

protected:
    // Names historyUser() in the session, for the history trigger.
    void setUpSession() override;

private:
    // Throws when the last statement left a warning (a value cut or changed by the server), other
    // than the duplicate name that INSERT IGNORE reports that way.
    void refuseChangedValues();
    void rollbackQuietly();
    static void readList(SqlQuery& q, TemplateList& target);
    std::optional<std::vector<std::pair<QString, ColumnLimit>>> limits_;
    qint64 maxPacket_ = -1; // -1: not read yet
};

} // namespace tessmark
