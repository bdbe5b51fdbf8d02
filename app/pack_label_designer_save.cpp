// Saving in the designer window: the checks of the OK button and how the template is stored.
#include "pack_label_designer.h"

#include "apply_to.h"
#include "check_lists.h"
#include "checked_save.h"
#include "message_box.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QValidator>

namespace tessmark {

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

} // namespace

void TfmPackLabelDesigner::limitInput(QLineEdit* edit, const ColumnLimit& limit,
                                      const QString& what) {
    if (limit.chars < 0)
        return;
    edit->setValidator(new CharacterLimit(limit.chars, edit));
    // Typing or a paste past the end is refused whole: say why. Queued, so the field holds
    // what it kept by then; a longer text set by the program (a stored one) stays and says
    // nothing here.
    connect(
        edit, &QLineEdit::inputRejected, this,
        [this, edit, what, chars = limit.chars] {
            if (edit->text().toUcs4().size() <= chars)
                showStatus(QStringLiteral("%1最多 %2 个字符").arg(what).arg(chars));
        },
        Qt::QueuedConnection);
}

void TfmPackLabelDesigner::saveTemplate() {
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
    if (!confirmUnprintable())
        return;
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
            if (storeEdit(db, t))
                accept();
            return;
        }
        const qint32 id =
            db.AddTemplate(t.pt_group, t.pt_name, t.pt_content, t.apply_to, t.is_visible, false);
        FTemplateId = id;
        if (id <= 0) {
            checked_save::showNameTaken(this, db, name, checked_save::nameTakenText());
            return;
        }
        accept();
    } catch (const TextTooLong& e) {
        // Nothing was written; the window keeps everything for the user to shorten.
        message_box::show(this, e.message());
    }
}

bool TfmPackLabelDesigner::confirmUnprintable() {
    QStringList names = designer_->UnprintableObjects();
    if (names.isEmpty())
        return true;
    const qsizetype count = names.size();
    if (count > 5)
        names = names.mid(0, 5) << QStringLiteral("…");
    message_box::Request r;
    r.parent = this;
    r.text = QStringLiteral("模板有 %1 个对象不能打印（%2），仍要保存吗？")
                 .arg(count)
                 .arg(names.join(QStringLiteral("、")));
    r.buttons = message_box::Buttons::YesNo;
    r.icon = message_box::Icon::Warning;
    // Production would meet the refusal at the printer: there, saving needs a deliberate Yes.
    r.defaultAnswer =
        chbProdVisible->isChecked() ? message_box::Answer::No : message_box::Answer::Yes;
    return message_box::ask(r) == message_box::Answer::Yes;
}

bool TfmPackLabelDesigner::storeEdit(TSmartDB& db, const PrintTemplate& edited) {
    // Without a loaded row (cannot happen for an edit) compare against the values saved now,
    // which only tells unchanged from deleted.
    PrintTemplate loaded = loaded_ ? *loaded_ : edited;
    loaded.pt_id = FTemplateId;
    const checked_save::Result r = checked_save::store(
        this, db, loaded, edited,
        [&](const PrintTemplate& expected, std::optional<PrintTemplate>* current) {
            return db.UpdateTemplateIfUnchanged(expected, edited, current);
        });
    if (r.outcome == checked_save::Outcome::StoredAsCopy)
        FTemplateId = r.id;
    // Unchanged counts as saved; a template stored as a new row is the one to show now. Back
    // (also for a deleted template the user did not store again) keeps the window open.
    return r.outcome != checked_save::Outcome::Back;
}

} // namespace tessmark
