#include "app_fixture.h"

#include "main_window.h"
#include "pack_label_designer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QInputMethodEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>

using namespace tessmark;

namespace fixture {

namespace {
// Removed with everything in it when the test program ends.
std::unique_ptr<QTemporaryDir> homeDir;
} // namespace

void isolateHome() {
    homeDir = std::make_unique<QTemporaryDir>();
    const QString h = homeDir->path();
    for (const char* sub : {"/config", "/data", "/tmp", "/Desktop"})
        QDir().mkpath(h + QLatin1String(sub));
    qputenv("HOME", h.toUtf8());
    qputenv("XDG_CONFIG_HOME", (h + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (h + "/data").toUtf8());
    qputenv("TEMP", (h + "/tmp").toUtf8());
    qputenv("TMPDIR", (h + "/tmp").toUtf8());
    QDir().mkpath(h + "/runtime");
    QFile::setPermissions(h + "/runtime",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", (h + "/runtime").toUtf8());
}

QString home() {
    return homeDir->path();
}

MessageBoxes::MessageBoxes() {
    previous_ = message_box::setHandler([this](const message_box::Request& r) {
        texts << r.text;
        requests << r;
        if (!answers.isEmpty())
            return answers.takeFirst();
        switch (r.buttons) {
        case message_box::Buttons::Ok:
            return message_box::Answer::Ok;
        case message_box::Buttons::OkCancel:
            return message_box::Answer::Cancel;
        case message_box::Buttons::YesNo:
            return message_box::Answer::No;
        case message_box::Buttons::Choices:
            return r.defaultAnswer;
        }
        return message_box::Answer::Ok;
    });
}

MessageBoxes::~MessageBoxes() {
    message_box::setHandler(std::move(previous_));
}

void clearTemplates() {
    TSmartDB db;
    db.NewQuery()->raw().exec(QStringLiteral("DELETE FROM print_template"));
}

void asAdmin(const QString& sql) {
    const AppSettings s = settings::load();
    TMySQL56ConnEx admin(
        {s.dbHost, s.dbPort, QStringLiteral("smart_production"), s.fsUser, s.fsPassword});
    auto q = admin.NewQuery();
    q->setText(sql);
    q->exec();
}

QByteArray layout(const QString& tag) {
    return QStringLiteral("{\"label\": \"%1\"}").arg(tag).toUtf8();
}

qint32 addTemplate(const QString& group, const QString& name, const QString& applyTo, bool visible,
                   bool fixed) {
    TSmartDB db;
    // As the program stores it: no item is the empty text, not NULL.
    return db.AddTemplate(group, name, layout(name),
                          applyTo.isNull() ? QStringLiteral("") : applyTo, visible, fixed);
}

qint32 addTemplateWithContent(const QString& group, const QString& name,
                              const QByteArray& content) {
    TSmartDB db;
    return db.AddTemplate(group, name, content, QString(), true, false);
}

std::optional<PrintTemplate> stored(qint32 id) {
    TSmartDB db;
    return db.GetTemplate(id);
}

std::optional<PrintTemplate> storedByName(const QString& name) {
    TSmartDB db;
    TemplateList list;
    db.LoadTemplateList(list);
    for (const PrintTemplate& t : list)
        if (t.pt_name == name)
            return db.GetTemplate(t.pt_id);
    return std::nullopt;
}

bool applyToIsNull(qint32 id) {
    TSmartDB db;
    auto q = db.NewQuery();
    q->raw().prepare(QStringLiteral("SELECT apply_to IS NULL FROM print_template WHERE pt_id = ?"));
    q->raw().addBindValue(id);
    if (!q->raw().exec() || !q->raw().next())
        qFatal("no template %d", int(id));
    return q->raw().value(0).toInt() != 0;
}

int templateCount() {
    TSmartDB db;
    TemplateList list;
    db.LoadTemplateList(list);
    return int(list.size());
}

void deleteTemplate(qint32 id) {
    TSmartDB db;
    db.DeleteTemplate(id);
}

void whenDesignerReady(std::function<void(TfmPackLabelDesigner&)> fn, bool withBatchList) {
    whenModal<TfmPackLabelDesigner>(std::move(fn), [withBatchList](TfmPackLabelDesigner& d) {
        return d.isPrepared() && !(withBatchList && d.isLoadingBatches());
    });
}

void typeText(QWidget* w, const QString& text) {
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QCoreApplication::sendEvent(w, &commit);
}

std::unique_ptr<TfmMain> openMainWindow(const QStringList& args) {
    auto w = std::make_unique<TfmMain>(args);
    w->show();
    if (!QTest::qWaitFor([&] { return w->isActivated(); }, 20000))
        qWarning("the main window did not finish its first activation");
    return w;
}

QString fakeProgramPath() {
    return home() + QStringLiteral("/opt/tessmark");
}

} // namespace fixture
