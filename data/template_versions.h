// Which text a stored template holds now, told without fetching it: the server's MD5 of the
// layout (32 characters travel, whatever the template's size). A long-running printer (the
// print service) asks this before each label to know whether the template it holds changed.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace tessmark {

class TSmartDB;

struct StoredVersion {
    qint32 id = 0;
    QByteArray md5; // hex of the stored layout's MD5
    QString name;
};

// The template with this pt_id; none when there is no such row.
std::optional<StoredVersion> storedVersion(TSmartDB& db, qint32 id);
// The template whose name the unique key takes for equal to `name` (as FindTemplateByName):
// the key's collation also takes letter case, character width and trailing blanks for equal,
// so the stored `name` may differ from the one asked for.
std::optional<StoredVersion> storedVersionByName(TSmartDB& db, const QString& name);

} // namespace tessmark
