#include "checked_save.h"

#include "message_box.h"

namespace tessmark {

namespace checked_save {

namespace {

const QString kRenameTakenText =
    QStringLiteral("保存模板失败，模板名称重复了。\r\n可以给模板改个名字，再尝试保存");

enum Choice { Overwrite, SaveCopy, Back };

QString copyName(const QString& name) {
    return name + QStringLiteral("副本");
}

Result storeCopy(QWidget* parent, TSmartDB& db, const PrintTemplate& edited) {
    const QString name = copyName(edited.pt_name);
    const qint32 id = db.AddTemplate(edited.pt_group, name, edited.pt_content, edited.apply_to,
                                     edited.is_visible, false);
    if (id <= 0) {
        showNameTaken(parent, db, name, nameTakenText());
        return {Outcome::Back, 0};
    }
    return {Outcome::StoredAsCopy, id};
}

// The template is gone: store the window's version as a new row under its own name, which the
// deleted row has freed, else under the copy's name.
Result storeAsNew(QWidget* parent, TSmartDB& db, const PrintTemplate& edited) {
    for (const QString& name : {edited.pt_name, copyName(edited.pt_name)}) {
        const qint32 id = db.AddTemplate(edited.pt_group, name, edited.pt_content, edited.apply_to,
                                         edited.is_visible, false);
        if (id > 0)
            return {Outcome::StoredAsCopy, id};
    }
    showNameTaken(parent, db, copyName(edited.pt_name), nameTakenText());
    return {Outcome::Back, 0};
}

} // namespace

Result store(QWidget* parent, TSmartDB& db, const PrintTemplate& loaded,
             const PrintTemplate& edited, const Update& update) {
    PrintTemplate expected = loaded;
    for (;;) {
        std::optional<PrintTemplate> current;
        UpdateResult result = UpdateResult::Unchanged;
        try {
            result = update(expected, &current);
        } catch (const DbError& e) {
            if (e.code() != 1062) // ER_DUP_ENTRY: renamed onto a name that is taken
                throw;
            showNameTaken(parent, db, edited.pt_name, kRenameTakenText);
            return {Outcome::Back, 0};
        }
        switch (result) {
        case UpdateResult::Updated:
            return {Outcome::Stored, loaded.pt_id};
        case UpdateResult::Unchanged:
            return {Outcome::Unchanged, loaded.pt_id};
        case UpdateResult::Deleted: {
            // The window's work is all the user has of this template now: never drop it.
            const int choice =
                message_box::choose(parent,
                                    QStringLiteral("更新模板失败，似乎模板已经被其他人删除\n\n"
                                                   "另存为新模板：把本窗口的内容存为一个新模板\n"
                                                   "返回：回到本窗口，什么都不保存"),
                                    {QStringLiteral("另存为新模板"), QStringLiteral("返回")}, 1);
            if (choice == 0)
                return storeAsNew(parent, db, edited);
            return {Outcome::Back, 0};
        }
        case UpdateResult::ChangedMeanwhile:
            break;
        }
        const int choice = message_box::choose(
            parent,
            QStringLiteral("模板已被其他人修改\n\n"
                           "覆盖：用本窗口的内容替换他们的修改\n"
                           "另存为副本：把本窗口的内容存为新模板“%1副本”，他们的修改保留\n"
                           "返回：回到本窗口，什么都不保存")
                .arg(edited.pt_name),
            {QStringLiteral("覆盖"), QStringLiteral("另存为副本"), QStringLiteral("返回")}, Back);
        if (choice == SaveCopy)
            return storeCopy(parent, db, edited);
        if (choice != Overwrite)
            return {Outcome::Back, 0};
        // Overwrite exactly what was just shown to be there; a still newer change asks again.
        expected = *current;
    }
}

QString nameTakenText() {
    return QStringLiteral(
        "保存新模板失败，通常是因为模板名称重复了。\r\n可以给模板改个名字，再尝试保存");
}

void showNameTaken(QWidget* parent, TSmartDB& db, const QString& name, const QString& text) {
    QString message = text;
    // The store's collation takes "Name " or "NAME" for "name": say which template is meant.
    if (const auto other = db.FindTemplateByName(name))
        message += QStringLiteral("\r\n重名的模板：分组“%1”中的“%2”（ID=%3）")
                       .arg(other->pt_group, other->pt_name)
                       .arg(other->pt_id);
    message_box::show(parent, message);
}

} // namespace checked_save

} // namespace tessmark
