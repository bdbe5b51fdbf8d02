// The program as main() starts it, stopping once the main window has painted the preview of the
// first template: prints "shown NAME" and exits at once. Run by startup_bench, which times it.
#include "allocator.h"
#include "application.h"
#include "command_line.h"
#include "main_window.h"

#include <QLabel>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

using namespace tessmark;

namespace {

// Watches paint events for the viewer's page once the window names a loaded template.
class FirstPreview : public QObject {
public:
    explicit FirstPreview(QWidget* window)
        : name(window->findChild<QLabel*>(QStringLiteral("lbPTName"))) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (done || event->type() != QEvent::Paint || !name ||
            qstrcmp(watched->metaObject()->className(), "tessreport::PageView") != 0)
            return false;
        // "<无模板>" and "<...> 加载失败" are not a preview.
        const QString shown = name->text();
        if (shown.isEmpty() || shown.startsWith(u'<'))
            return false;
        done = true;
        // Queued: runs once this paint has finished.
        QTimer::singleShot(0, [shown] {
            std::printf("shown %s\n", shown.toUtf8().constData());
            std::fflush(stdout);
            std::_Exit(0);
        });
        return false;
    }

private:
    QLabel* name;
    bool done = false;
};

} // namespace

int main(int argc, char** argv) {
    tuneAllocator();
    captureArguments(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Brevant"));
    QCoreApplication::setApplicationName(QStringLiteral("Tessmark"));
    TessmarkApplication app(argc, argv);
    TfmMain window(programArguments());
    FirstPreview watch(&window);
    app.installEventFilter(&watch);
    window.show();
    return app.exec();
}
