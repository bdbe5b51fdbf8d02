// What the window tests share: a private home, the scripted message boxes, the template table
// and a driver for the modal designer window.
#pragma once

#include "allocator.h"
#include "application.h"
#include "message_box.h"
#include "smart_db.h"

#include <QApplication>
#include <QList>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <functional>
#include <optional>

namespace tessmark {
class TfmMain;
class TfmPackLabelDesigner;
} // namespace tessmark

namespace fixture {

// HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, TEMP and TMPDIR point into a private temporary folder.
// Call before the QApplication exists.
void isolateHome();
QString home();

// Records every message box and answers it: the next queued answer, else the box's default
// refusal (OK for a plain box, Cancel, No).
class MessageBoxes {
public:
    MessageBoxes();
    ~MessageBoxes();
    QStringList texts;
    QList<tessmark::message_box::Request> requests;
    QList<tessmark::message_box::Answer> answers;
    void clear() {
        texts.clear();
        requests.clear();
    }

private:
    tessmark::message_box::Handler previous_;
};

// The template table of the sandbox.
void clearTemplates();
// Runs a statement as the sandbox's administrator (the file-server account): what the program's
// account may not do, such as changing the history or renaming a table.
void asAdmin(const QString& sql);
QByteArray layout(const QString& tag); // a layout the stand-in engine loads
qint32 addTemplate(const QString& group, const QString& name, const QString& applyTo = {},
                   bool visible = true, bool fixed = false);
qint32 addTemplateWithContent(const QString& group, const QString& name, const QByteArray& content);
std::optional<tessmark::PrintTemplate> stored(qint32 id);
std::optional<tessmark::PrintTemplate> storedByName(const QString& name);
// True when the stored row's apply_to column is SQL NULL (not the empty text).
bool applyToIsNull(qint32 id);
int templateCount();
void deleteTemplate(qint32 id);

// Runs fn on the designer window that the next command opens, once it has prepared itself
// and, with withBatchList, its list of all batch items has arrived (fn runs inside the
// window's modal loop).
void whenDesignerReady(std::function<void(tessmark::TfmPackLabelDesigner&)> fn,
                       bool withBatchList = true);

// Runs fn on the next modal window of type T once ready(window) holds (fn runs inside the
// window's modal loop).
template <typename T>
void whenModal(std::function<void(T&)> fn, std::function<bool(T&)> ready = {}) {
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, fn, ready] {
        auto* w = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!w || (ready && !ready(*w)))
            return;
        poll->stop();
        poll->deleteLater();
        fn(*w);
    });
    poll->start();
}

// Types text into w as a user does: Chinese arrives through the input method.
void typeText(QWidget* w, const QString& text);

// The named control of a window; a missing one ends the test program with its name.
template <typename T> T* control(const QObject* window, const char* name) {
    T* c = window->findChild<T*>(QLatin1String(name));
    if (!c)
        qFatal("no control %s", name);
    return c;
}

// Shows a main window for args and waits for its first activation.
std::unique_ptr<tessmark::TfmMain> openMainWindow(const QStringList& args);
// A program path inside the private home (nothing is run from it).
QString fakeProgramPath();

} // namespace fixture

// main() of a window test: the private home is in place before the application exists.
#define TESSMARK_APP_TEST_MAIN(TestClass)                                                          \
    int main(int argc, char** argv) {                                                              \
        tessmark::tuneAllocator();                                                                 \
        fixture::isolateHome();                                                                    \
        QCoreApplication::setOrganizationName(QStringLiteral("Brevant"));                          \
        QCoreApplication::setApplicationName(QStringLiteral("Tessmark"));                          \
        tessmark::TessmarkApplication app(argc, argv);                                             \
        TestClass tc;                                                                              \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
