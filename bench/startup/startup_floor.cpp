// The floor for start-up: a plain Qt window that runs the program's start-up queries (the
// template list, then the first template's layout) and shows the first template's name. Prints
// "shown NAME" once that label has painted, and exits at once. Links none of our code.
// Connection from TESSMARK_DB_HOST, _PORT, _USER, _PASSWORD (set by startup_bench).
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>

namespace {

class FirstPaint : public QObject {
public:
    explicit FirstPaint(QLabel* label)
        : label(label) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == label && event->type() == QEvent::Paint && !done) {
            done = true;
            const QString shown = label->text();
            QTimer::singleShot(0, [shown] {
                std::printf("shown %s\n", shown.toUtf8().constData());
                std::fflush(stdout);
                std::_Exit(0);
            });
        }
        return false;
    }

private:
    QLabel* label;
    bool done = false;
};

} // namespace

int main(int argc, char** argv) {
    // The same allocator settings as the program.
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    QApplication app(argc, argv);

    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"));
    db.setHostName(qEnvironmentVariable("TESSMARK_DB_HOST"));
    db.setPort(qEnvironmentVariableIntValue("TESSMARK_DB_PORT"));
    db.setUserName(qEnvironmentVariable("TESSMARK_DB_USER"));
    db.setPassword(qEnvironmentVariable("TESSMARK_DB_PASSWORD"));
    db.setDatabaseName(QStringLiteral("smart_production"));
    if (!db.open()) {
        std::fprintf(stderr, "cannot connect: %s\n", qPrintable(db.lastError().text()));
        return 1;
    }
    QSqlQuery list(db);
    list.setForwardOnly(true);
    list.exec(QStringLiteral("SELECT pt_id, pt_group, pt_name, pt_type, pt_ext, apply_to, "
                             "is_visible, is_fixed FROM print_template"));
    QWidget window;
    auto* names = new QListWidget;
    int firstId = 0;
    QString firstName;
    while (list.next()) {
        if (!firstId) {
            firstId = list.value(0).toInt();
            firstName = list.value(2).toString();
        }
        names->addItem(list.value(2).toString());
    }
    QSqlQuery content(db);
    content.prepare(QStringLiteral("SELECT pt_content FROM print_template WHERE pt_id = ?"));
    content.addBindValue(firstId);
    content.exec();
    const qsizetype bytes = content.next() ? content.value(0).toByteArray().size() : 0;

    auto* label = new QLabel(firstName);
    label->setToolTip(QString::number(bytes));
    auto* layout = new QHBoxLayout(&window);
    layout->addWidget(names);
    layout->addWidget(label, 1);
    FirstPaint watch(label);
    label->installEventFilter(&watch);
    window.resize(1000, 700);
    window.show();
    return app.exec();
}
