// The template history: the state of a print_template row before each update and each delete,
// kept by the database's triggers (db/smart_production_upgrade.sql) whoever made the change, and
// read and restored through the template store.
#pragma once

#include "smart_db.h"

#include <QDateTime>
#include <optional>
#include <vector>

namespace tessmark {

// Restored: the template came into being as a restore of a deleted one (pth_restored_from).
enum class HistoryAction { Update, Restore, Delete, Restored };

// One row of print_template_history: a template as it was until a change replaced or deleted it.
struct TemplateVersion {
    qint64 pth_id = 0;
    QDateTime pth_time; // UTC, when the change was made
    HistoryAction pth_action = HistoryAction::Update;
    // "user@host" Tessmark claims for the change (any session may set it: unchecked), else the
    // database user.
    QString pth_who;
    // The database user of the session that made it (USER()): the server vouches for this one.
    QString pth_db_user;
    qint64 pth_restored_from = 0; // Restored: the deleted version this template came from
    qint32 restoredAs = 0;        // in LoadDeleted: the template it was restored as, else 0
    PrintTemplate state;          // pt_content stays empty in lists: GetContent reads it
};

using TemplateVersions = std::vector<TemplateVersion>;

// The database keeps no template history (it has not been upgraded yet) or this user may not
// read it. Every other function works all the same.
// The message is the whole sentence for the user, the server's words included.
class HistoryUnavailable : public ExplainedDbError {
public:
    HistoryUnavailable(const QString& message, int code)
        : ExplainedDbError(message, QString(), code) {}
};

class TemplateHistory {
public:
    explicit TemplateHistory(TSmartDB& db)
        : db_(db) {}

    // The changes of template id since it came into being under that id, newest first; when it
    // was restored from a deleted template, its Restored row and then that template's changes
    // up to its deletion follow (and so on for a template restored more than once).
    TemplateVersions LoadHistory(qint32 id);
    // The last state of each deleted template that is not back under its id, newest first;
    // restoredAs names the template a restore of it made, if any.
    TemplateVersions LoadDeleted();
    // The stored layout of one version, byte for byte.
    QByteArray GetContent(qint64 versionId);

    // Writes the version's group, name, layout, apply-to text and visibility into the template
    // loaded.pt_id through UpdateTemplateIfUnchanged (same check, same outcomes); the history
    // records the change as a restore.
    UpdateResult RestoreVersion(const PrintTemplate& loaded, const TemplateVersion& version,
                                std::optional<PrintTemplate>* current = nullptr);
    // Stores the last state of a deleted template as a new template, under its name or, when
    // that is taken, under restoredName(name), linked to it in the history (a Restored row). The
    // new pt_id (storedName: the name used), 0 when both names are taken.
    qint32 RestoreDeleted(const TemplateVersion& version, QString* storedName = nullptr);
    static QString restoredName(const QString& name);

private:
    TemplateVersions load(const QString& where, const QString& extraColumn = {});
    TSmartDB& db_;
};

} // namespace tessmark
