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
#include <QScrollArea>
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
// The line naming the variable, empty when none is set.
QString lockWhenOverridden(QWidget* field, const QString& what, const char* variable) {
    if (qEnvironmentVariableIsEmpty(variable))
        return {};
    field->setEnabled(false);
    const QString line = QStringLiteral("%1由环境变量 %2 设定，要修改请改这个环境变量")
                             .arg(what, QLatin1String(variable));
    field->setToolTip(line);
    return line;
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

    lockedNote = new QLabel;
    lockedNote->setObjectName(QStringLiteral("lockedNote"));
    lockedNote->setWordWrap(true);

    testButton = new QPushButton(QStringLiteral("测试连接"));
    testButton->setObjectName(QStringLiteral("testButton"));
    testButton->setAutoDefault(false);
    testResultLabel = new QLabel;
    testResultLabel->setObjectName(QStringLiteral("testResultLabel"));
    testResultLabel->setWordWrap(true);
    testResultLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    testResultLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The results get room of their own, kept from the start: the fields above never move, and
    // what does not fit scrolls instead of being cut off.
    auto* testResultArea = new QScrollArea;
    testResultArea->setObjectName(QStringLiteral("testResultArea"));
    testResultArea->setWidget(testResultLabel);
    testResultArea->setWidgetResizable(true);
    testResultArea->setFrameShape(QFrame::NoFrame);
    testResultArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    testResultArea->setFixedHeight(testResultLabel->fontMetrics().lineSpacing() * 7 + 8);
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
    root->addWidget(testResultArea);
    root->addStretch(1);
    root->addWidget(buttons);

    struct Locked {
        QWidget* field;
        QString what;
        const char* variable;
    };
    QStringList locked;
    for (const Locked& l : std::initializer_list<Locked>{
             {hostEdit, QStringLiteral("服务器地址"), "TESSMARK_DB_HOST"},
             {databasePortEdit, QStringLiteral("模板数据库端口"), "TESSMARK_DB_PORT"},
             {databaseUserEdit, QStringLiteral("模板数据库用户名"), "TESSMARK_DB_USER"},
             {databasePasswordEdit, QStringLiteral("模板数据库密码"), "TESSMARK_DB_PASSWORD"},
             {fileServerPortEdit, QStringLiteral("文件服务器端口"), "TESSMARK_FS_PORT"},
             {fileServerUserEdit, QStringLiteral("文件服务器用户名"), "TESSMARK_FS_USER"},
             {fileServerPasswordEdit, QStringLiteral("文件服务器密码"), "TESSMARK_FS_PASSWORD"}})
        if (const QString line = lockWhenOverridden(l.field, l.what, l.variable); !line.isEmpty())
            locked << line;
    lockedNote->setText(QStringLiteral("灰色的值在这里不能修改：\n") +
                        locked.join(QLatin1Char('\n')));
    lockedNote->setVisible(!locked.isEmpty());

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
         {settings::fileServerHost(s), s.fsPort, QStringLiteral("software_lib"), s.fsUser,
          s.fsPassword}},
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
    // Only what was changed here goes into the user's file.
    settings::saveChanges(original_, s);
    accept();
}

} // namespace tessmark
