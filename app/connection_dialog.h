// The connection settings: server, ports, users and passwords of the template database (with
// the ERP on the same port) and of the file server, a connection test, and saving to the
// settings file. Offered when the program cannot connect at start and from the settings menu.
#pragma once

#include "settings.h"

#include <QDialog>

class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace tessmark {

class DbError;

class ConnectionDialog : public QDialog {
    Q_OBJECT
public:
    enum class Purpose {
        Menu,  // "连接设置…": OK saves, Cancel leaves everything as it was
        Retry, // the program could not connect: problem shown on top, OK saves and retries,
               // Cancel ends the program
    };
    ConnectionDialog(Purpose purpose, const QString& problem, QWidget* parent = nullptr);

    // Shows the window with the current settings. On OK, changed settings are written to the
    // settings file (mode 0600) and true is returned.
    bool editSettings();

    // The problem shown on top when the program could not connect to the template database.
    static QString problemText(const DbError& e);

    // True while a connection test runs.
    bool isTesting() const { return testing_; }

private:
    void load(const AppSettings& s);
    AppSettings edited() const;
    void testConnection();
    void saveAndAccept();
    void showTestResult(const QStringList& lines, bool allGood);

    Purpose purpose_;
    AppSettings original_;
    bool testing_ = false;

    QLabel* problemLabel;
    QLineEdit* hostEdit;
    QSpinBox* databasePortEdit;
    QLineEdit* databaseUserEdit;
    QLineEdit* databasePasswordEdit;
    QSpinBox* fileServerPortEdit;
    QLineEdit* fileServerUserEdit;
    QLineEdit* fileServerPasswordEdit;
    QLabel* lockedNote;
    QPushButton* testButton;
    QLabel* testResultLabel;
    QDialogButtonBox* buttons;
};

} // namespace tessmark
