// Saving in the designer window: the checks of the OK button and how the template is stored.
#include "pack_label_designer.h"

#include "apply_to.h"
#include "check_lists.h"
#include "message_box.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QValidator>

namespace {

// Characters of code <= 32 go at both ends, like the names typed into the store always did.
QString trimControls(const QString& s) {
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && s.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && s.at(end - 1).unicode() <= 32)
        --end;
    return s.mid(begin, end - begin);
}

// Refuses typing or pasting past a number of characters (code points, as the column counts
// them). setText is not refused, so a longer text stored by someone else loads whole and the
// store names the problem when it is saved.
class CharacterLimit : public QValidator {
public:
    CharacterLimit(qint64 limit, QObject* parent)
        : QValidator(parent)
        , limit_(limit) {}
    State validate(QString& input, int&) const override {
        return input.toUcs4().size() > limit_ ? Invalid : Acceptable;
    }

private:
    qint64 limit_;
};

const QString kNameTakenText =
    QStringLiteral("保存新模板失败，通常是因为模板名称重复了。\r\n可以给模板改个名字，再尝试保存");
const QString kRenameTakenText =
    QStringLiteral("保存模板失败，模板名称重复了。\r\n可以给模板改个名字，再尝试保存");

enum Choice { Overwrite, SaveCopy, Back };

} // namespace

void TfmPackLabelDesigner::limitInput(QLineEdit* edit, const ColumnLimit& limit) {
    if (limit.chars >= 0)
        edit->setValidator(new CharacterLimit(limit.chars, edit));
}

void TfmPackLabelDesigner::SaveTemplate() {
    const QString group = trimControls(cbxPTGroup->currentText());
    if (group.isEmpty()) {
        message_box::show(this, QStringLiteral("模板分组名称不能为空"));
        return;
    }
    const QString name = trimControls(edPTName->text());
    if (name.isEmpty()) {
        message_box::show(this, QStringLiteral("模板名称不能为空"));
        return;
    }
    QString applyTo = applyToText(check_lists::texts(chlbApplyTo));
    // An empty list is stored as the empty text ("any batch"); a null string would go in as NULL.
    if (applyTo.isNull())
        applyTo = QStringLiteral("");
    if (designer_->IsTemplateEmpty()) {
        message_box::show(this, QStringLiteral("模板是空的，无需保存"));
        return;
    }
    if (designer_->HasPendingEdit())
        designer_->ApplyPendingEdit();
    IReportEngine* edited = designer_->GetEditedEngine();
    engine_->ApplyTextSettings();
    if (edited != engine_.get())
        edited->ApplyTextSettings();

    PrintTemplate t;
    t.pt_group = group;
    t.pt_name = name;
    t.pt_content = edited->GetTemplateText().toUtf8();
    t.apply_to = applyTo;
    t.is_visible = chbProdVisible->isChecked();

    TSmartDB db;
    try {
        if (FTemplateId > 0) {
            if (StoreEdit(db, t))
                accept();
            return;
        }
        const qint32 id =
            db.AddTemplate(t.pt_group, t.pt_name, t.pt_content, t.apply_to, t.is_visible, false);
        FTemplateId = id;
        if (id <= 0) {
            ShowNameTaken(db, name, kNameTakenText);
            return;
        }
        accept();
    } catch (const TextTooLong& e) {
        // Nothing was written; the window keeps everything for the user to shorten.
        message_box::show(this, e.message());
    }
}

bool TfmPackLabelDesigner::StoreEdit(TSmartDB& db, const PrintTemplate& edited) {
    // Without a loaded row (cannot happen for an edit) compare against the values saved now,
    // which only tells unchanged from deleted.
    PrintTemplate expected = FLoaded ? *FLoaded : edited;
    expected.pt_id = FTemplateId;
    for (;;) {
        std::optional<PrintTemplate> current;
        UpdateResult result = UpdateResult::Unchanged;
        try {
            result = db.UpdateTemplateIfUnchanged(expected, edited, &current);
        } catch (const DbError& e) {
            if (e.code() != 1062) // ER_DUP_ENTRY: renamed onto a name that is taken
                throw;
            ShowNameTaken(db, edited.pt_name, kRenameTakenText);
            return false;
        }
        switch (result) {
        case UpdateResult::Updated:
        case UpdateResult::Unchanged: // nothing to write: saved all the same
            return true;
        case UpdateResult::Deleted:
            // The window closes; the browser reloads its list and finds the template gone.
            message_box::show(this, QStringLiteral("更新模板失败，似乎模板已经被其他人删除"));
            return true;
        case UpdateResult::ChangedMeanwhile:
            break;
        }
        const int choice = message_box::choose(
            this,
            QStringLiteral("模板已被其他人修改\n\n"
                           "覆盖：用本窗口的内容替换他们的修改\n"
                           "另存为副本：把本窗口的内容存为新模板“%1副本”，他们的修改保留\n"
                           "返回：回到本窗口，什么都不保存")
                .arg(edited.pt_name),
            {QStringLiteral("覆盖"), QStringLiteral("另存为副本"), QStringLiteral("返回")}, Back);
        if (choice == SaveCopy)
            return StoreCopy(db, edited);
        if (choice != Overwrite)
            return false;
        // Overwrite exactly what was just shown to be there; a still newer change asks again.
        expected = *current;
    }
}

bool TfmPackLabelDesigner::StoreCopy(TSmartDB& db, const PrintTemplate& edited) {
    const QString name = edited.pt_name + QStringLiteral("副本");
    const qint32 id = db.AddTemplate(edited.pt_group, name, edited.pt_content, edited.apply_to,
                                     edited.is_visible, false);
    if (id <= 0) {
        ShowNameTaken(db, name, kNameTakenText);
        return false;
    }
    FTemplateId = id;
    return true;
}

void TfmPackLabelDesigner::ShowNameTaken(TSmartDB& db, const QString& name, const QString& text) {
    QString message = text;
    // The store's collation takes "Name " or "NAME" for "name": say which template is meant.
    if (const auto other = db.FindTemplateByName(name))
        message += QStringLiteral("\r\n重名的模板：分组“%1”中的“%2”（ID=%3）")
                       .arg(other->pt_group, other->pt_name)
                       .arg(other->pt_id);
    message_box::show(this, message);
}
