// Stand-in for the program in the upgrade tests: with -u and more than one parameter it runs
// the upgrade mode exactly as the program's main() does; otherwise it records its arguments
// like record_args (to $TESSMARK_TEST_RECORD) and exits.
#include "command_line.h"
#include "upgrade.h"

#include <QApplication>
#include <QFile>
#include <QStringList>

using namespace tessmark;

int main(int argc, char** argv) {
    captureArguments(argc, argv);
    const QStringList args = programArguments();
    if (hasOption(args, QStringLiteral("u")) && args.size() - 1 > 1) {
        QApplication app(argc, argv);
        RunUpgrade();
        return 0;
    }
    QFile record(qEnvironmentVariable("TESSMARK_TEST_RECORD"));
    if (record.open(QIODevice::Append)) {
        QByteArray line = "- -"; // no working folder or probe, as record_args writes them
        for (qsizetype i = 1; i < args.size(); ++i)
            line += ' ' + (args[i].isEmpty() ? QByteArray("-") : args[i].toUtf8().toHex());
        record.write(line + '\n');
    }
    return 0;
}
