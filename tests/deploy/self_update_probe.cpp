// Prints whether the running user could replace the program file given as the first argument
// (with the dpkg information folder given as the second): "possible", or "refused: <reason>".
// The tests run it as another user.
#include "upgrade.h"

#include <QCoreApplication>
#include <cstdio>

using namespace tessmark;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const SelfUpdateCheck check = checkSelfUpdate(args.value(1), args.value(2));
    const QString out =
        check.possible ? QStringLiteral("possible") : QStringLiteral("refused: ") + check.reason;
    std::fputs(out.toUtf8().constData(), stdout);
    return 0;
}
