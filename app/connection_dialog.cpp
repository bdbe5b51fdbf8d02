#include "connection_dialog.h"

#include "error_report.h"
#include "message_box.h"
#include "mysql56_ex.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFutureWatcher>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <initializer_list>
#include <utility>

namespace tessmark {

namespace {

// What the user can do about a failed connection, in a few words.
QString shortReason(const DbError& e) {
    switch (error_report::classify(e)) {
    case error_report::DbFailure::Unreachable:
        return QStringLiteral("连不上服务器（地址或端口不对，或者服务器没有运行）");
    case error_report::DbFailure::LoginRefused:
        return QStringLiteral("登录被拒绝（用户名或密码不对）");
    case error_report::DbFailure::Missing:
        return QStringLiteral("服务器上没有这个数据库（端口对吗？）");
    case error_report::DbFailure::NoRights:
        return QStringLiteral("这个用户没有所需的权限");
    case error_report::DbFailure::Other:
        break;
    }
    return QStringLiteral("连接失败");
}

struct Probe {
    QString title;
    TMySQL56ConnParams params;
};

struct ProbeResult {
    QStringList lines;
    bool allGood = true;
};

// Runs on a worker thread: each connection is made, used and removed on that thread.
ProbeResult runProbes(const QList<Probe>& probes) {
    ProbeResult r;
    for (const Probe& p : probes) {
        try {
            TMySQL56ConnEx conn(p.params);
            conn.open();
            r.lines << QStringLiteral("✔ %1：连接成功").arg(p.title);
        } catch (const DbError& e) {
            r.allGood = false;
            r.lines << QStringLiteral("✘ %1：%2\n    详细信息：%3")
                           .arg(p.title, shortReason(e), e.message().trimmed());
        }
    }
    return r;
}

QLineEdit* textField(const char* name, bool secret = false) {
    auto* e = new QLineEdit;
    e->setObjectName(QLatin1String(name));
    if (secret) {
        e->setEchoMode(QLineEdit::Password);
        e->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
    }
    return e;
}

QSpinBox* portField(const char* name) {
    auto* s = new QSpinBox;
    s->setObjectName(QLatin1String(name));
    s->setRange(1, 65535);
    s->setGroupSeparatorShown(false);
    return s;
}

// A value the environment sets cannot be changed here: the variable would win at the next start.
// True when it does.
bool lockWhenOverridden(QWidget* field, const char* variable) {
    if (qEnvironmentVariableIsEmpty(variable))
        return false;
    field->setEnabled(false);
    field->setToolTip(
        QStringLiteral("由环境变量 %1 设定，这里不能修改").arg(QLatin1String(variable)));
    return true;
}

bool sameConnection(const AppSettings& a, const AppSettings& b) {
    return a.dbHost == b.dbHost && a.dbPort == b.dbPort && a.dbUser == b.dbUser &&
           a.dbPassword == b.dbPassword && a.fsPort == b.fsPort && a.fsUser == b.fsUser &&
           a.fsPassword == b.fsPassword;
}

} // namespace

ConnectionDialog::ConnectionDialog(Purpose purpose, const QString& problem, QWidget* parent)
    : QDialog(parent)
    , purpose_(purpose) {
    setObjectName(QStringLiteral("connectionDialog"));
    setWindowTitle(QStringLiteral("连接设置"));
    setMinimumWidth(560);

    problemLabel = new QLabel(problem);
    problemLabel->setObjectName(QStringLiteral("problemLabel"));
    problemLabel->setWordWrap(true);
    problemLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    problemLabel->setStyleSheet(QStringLiteral("color: #b00000;"));
    problemLabel->setVisible(!problem.isEmpty());

    hostEdit = textField("hostEdit");
    auto* serverBox = new QGroupBox(QStringLiteral("数据库服务器"));
    auto* serverForm = new QFormLayout(serverBox);
    serverForm->addRow(QStringLiteral("服务器地址"), hostEdit);
    auto* serverNote =
        new QLabel(QStringLiteral("模板数据库、ERP 数据库和文件服务器都在这台服务器上。"));
    serverNote->setWordWrap(true);
    serverForm->addRow(serverNote);

    databasePortEdit = portField("databasePortEdit");
    databaseUserEdit = textField("databaseUserEdit");
    databasePasswordEdit = textField("databasePasswordEdit", true);
    auto* dbBox = new QGroupBox(QStringLiteral("模板数据库和 ERP 数据库"));
    auto* dbForm = new QFormLayout(dbBox);
    dbForm->addRow(QStringLiteral("端口"), databasePortEdit);
    dbForm->addRow(QStringLiteral("用户名"), databaseUserEdit);
    dbForm->addRow(QStringLiteral("密码"), databasePasswordEdit);

    fileServerPortEdit = portField("fileServerPortEdit");
    fileServerUserEdit = textField("fileServerUserEdit");
    fileServerPasswordEdit = textField("fileServerPasswordEdit", true);
    auto* fsBox = new QGroupBox(QStringLiteral("文件服务器"));
    auto* fsForm = new QFormLayout(fsBox);
    fsForm->addRow(QStringLiteral("端口"), fileServerPortEdit);
    fsForm->addRow(QStringLiteral("用户名"), fileServerUserEdit);
    fsForm->addRow(QStringLiteral("密码"), fileServerPasswordEdit);

    lockedNote =
        new QLabel(QStringLiteral("灰色的值由环境变量（TESSMARK_…）设定，在这里不能修改。"));
    lockedNote->setObjectName(QStringLiteral("lockedNote"));
    lockedNote->setWordWrap(true);

    testButton = new QPushButton(QStringLiteral("测试连接"));
    testButton->setObjectName(QStringLiteral("testButton"));
    testButton->setAutoDefault(false);
    testResultLabel = new QLabel;
    testResultLabel->setObjectName(QStringLiteral("testResultLabel"));
    testResultLabel->setWordWrap(true);
    testResultLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* testRow = new QHBoxLayout;
    testRow->addWidget(testButton);
    testRow->addStretch(1);

    buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->setObjectName(QStringLiteral("buttons"));
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    QPushButton* cancel = buttons->button(QDialogButtonBox::Cancel);
    ok->setObjectName(QStringLiteral("okButton"));
    cancel->setObjectName(QStringLiteral("cancelButton"));
    if (purpose_ == Purpose::Retry) {
        ok->setText(QStringLiteral("保存并重试"));
        cancel->setText(QStringLiteral("退出程序"));
    } else {
        ok->setText(QStringLiteral("保存"));
    }

    auto* root = new QVBoxLayout(this);
    root->addWidget(problemLabel);
    root->addWidget(serverBox);
    root->addWidget(dbBox);
    root->addWidget(fsBox);
    root->addWidget(lockedNote);
    root->addLayout(testRow);
    root->addWidget(testResultLabel);
    root->addStretch(1);
    root->addWidget(buttons);

    bool locked = false;
    for (const auto& [field, variable] : std::initializer_list<std::pair<QWidget*, const char*>>{
             {hostEdit, "TESSMARK_DB_HOST"},
             {databasePortEdit, "TESSMARK_DB_PORT"},
             {databaseUserEdit, "TESSMARK_DB_USER"},
             {databasePasswordEdit, "TESSMARK_DB_PASSWORD"},
             {fileServerPortEdit, "TESSMARK_FS_PORT"},
             {fileServerUserEdit, "TESSMARK_FS_USER"},
             {fileServerPasswordEdit, "TESSMARK_FS_PASSWORD"}})
        locked = lockWhenOverridden(field, variable) || locked;
    lockedNote->setVisible(locked);

    connect(testButton, &QPushButton::clicked, this,
            [this] { error_report::guarded(this, [&] { testConnection(); }); });
    connect(buttons, &QDialogButtonBox::accepted, this,
            [this] { error_report::guarded(this, [&] { saveAndAccept(); }); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

QString ConnectionDialog::problemText(const DbError& e) {
    return QStringLiteral("没能连接模板数据库：%1。\n请检查下面的设置（可以先按“测试连接”），然后按"
                          "“保存并重试”。\n\n详细信息：%2")
        .arg(shortReason(e), e.message().trimmed());
}

bool ConnectionDialog::editSettings() {
    original_ = settings::load();
    load(original_);
    return exec() == QDialog::Accepted;
}

void ConnectionDialog::load(const AppSettings& s) {
    hostEdit->setText(s.dbHost);
    databasePortEdit->setValue(s.dbPort);
    databaseUserEdit->setText(s.dbUser);
    databasePasswordEdit->setText(s.dbPassword);
    fileServerPortEdit->setValue(s.fsPort);
    fileServerUserEdit->setText(s.fsUser);
    fileServerPasswordEdit->setText(s.fsPassword);
}

AppSettings ConnectionDialog::edited() const {
    AppSettings s = original_; // the signing settings stay as they are
    s.dbHost = hostEdit->text().trimmed();
    s.dbPort = quint16(databasePortEdit->value());
    s.dbUser = databaseUserEdit->text().trimmed();
    s.dbPassword = databasePasswordEdit->text();
    s.fsPort = quint16(fileServerPortEdit->value());
    s.fsUser = fileServerUserEdit->text().trimmed();
    s.fsPassword = fileServerPasswordEdit->text();
    return s;
}

void ConnectionDialog::testConnection() {
    if (testing_)
        return;
    const AppSettings s = edited();
    const QList<Probe> probes{
        {QStringLiteral("模板数据库"),
         {s.dbHost, s.dbPort, QStringLiteral("smart_production"), s.dbUser, s.dbPassword}},
        {QStringLiteral("ERP 数据库"),
         {s.dbHost, s.dbPort, QStringLiteral("newcrm"), s.dbUser, s.dbPassword}},
        {QStringLiteral("文件服务器"),
         {s.dbHost, s.fsPort, QStringLiteral("software_lib"), s.fsUser, s.fsPassword}},
    };
    testing_ = true;
    testButton->setEnabled(false);
    testResultLabel->setStyleSheet(QString());
    testResultLabel->setText(QStringLiteral("正在测试连接…"));
    // A server that does not answer takes seconds: the window stays usable meanwhile.
    auto* watcher = new QFutureWatcher<ProbeResult>(this);
    connect(watcher, &QFutureWatcher<ProbeResult>::finished, this, [this, watcher] {
        const ProbeResult r = watcher->result();
        watcher->deleteLater();
        testing_ = false;
        testButton->setEnabled(true);
        showTestResult(r.lines, r.allGood);
    });
    watcher->setFuture(QtConcurrent::run(runProbes, probes));
}

void ConnectionDialog::showTestResult(const QStringList& lines, bool allGood) {
    testResultLabel->setStyleSheet(allGood ? QStringLiteral("color: #006400;")
                                           : QStringLiteral("color: #b00000;"));
    testResultLabel->setText(lines.join(QLatin1Char('\n')));
}

void ConnectionDialog::saveAndAccept() {
    const AppSettings s = edited();
    if (s.dbHost.isEmpty()) {
        message_box::show(this, QStringLiteral("服务器地址不能为空"));
        hostEdit->setFocus();
        return;
    }
    if (!sameConnection(s, original_))
        settings::save(s);
    accept();
}

} // namespace tessmark
