// Storing over a template that someone else may have changed since it was loaded: the designer
// window's save and the history window's restore go through here alike.
#pragma once

#include "smart_db.h"

#include <functional>
#include <optional>

class QWidget;

namespace tessmark {

namespace checked_save {

enum class Outcome {
    Stored,       // the template now holds the new values
    Unchanged,    // it already held them
    StoredAsCopy, // stored as a new template (the other change kept, or the template was
                  // deleted meanwhile); id is the new pt_id
    Deleted,      // no longer returned: a deleted template offers 另存为新模板 or 返回
    Back,         // nothing stored: the user went back, or the name is taken (the user was told)
};

struct Result {
    Outcome outcome = Outcome::Back;
    qint32 id = 0;
};

// Writes `edited` over the stored template if it still holds `expected`
// (TSmartDB::UpdateTemplateIfUnchanged or an operation built on it).
using Update = std::function<UpdateResult(const PrintTemplate& expected,
                                          std::optional<PrintTemplate>* current)>;

// Stores `edited` over the template `loaded` through `update`. When someone changed it meanwhile,
// asks "模板已被其他人修改": 覆盖 stores over their change (asking again should it change once
// more), 另存为副本 stores `edited` as a new template "<name>副本" and leaves theirs, 返回 stores
// nothing. A template deleted meanwhile asks "更新模板失败，似乎模板已经被其他人删除" with
// 另存为新模板 (a new row under the name, or "<name>副本" when that is taken) and 返回. A name
// that is taken is told in a message.
Result store(QWidget* parent, TSmartDB& db, const PrintTemplate& loaded,
             const PrintTemplate& edited, const Update& update);

// The message for a new template whose name is taken.
QString nameTakenText();
// Shows text, naming the template that holds `name` when the store finds it.
void showNameTaken(QWidget* parent, TSmartDB& db, const QString& name, const QString& text);

} // namespace checked_save

} // namespace tessmark
