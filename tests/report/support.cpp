/*
 * Finds the test inputs that the build fixes at compile time: the shipped base template and this
 * build's plugin. It also wraps external decoders and an image measure for the report tests. run
 * starts a program with its stdin closed, waits for it and hands back its output. decodeBarcode
 * calls zbarimg or dmtxread through run. haveTool tells a test whether such a decoder is on PATH
 * before it relies on decodeBarcode. darkBox measures where the ink of a rendered image lies.
 */
#include "support.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace test_support {

QString packLabelPath() {
    // The path is joined at compile time from the build's source-directory macro, so the tests
    // read the file in the source tree.
    return QStringLiteral(TESSMARK_SOURCE_DIR "/resources/pack_label.json");
}

QByteArray packLabelBytes() {
    QFile f(packLabelPath());
    // If the file cannot be opened the result is an empty array, so a missing file only shows up
    // later, when the template fails to parse.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString pluginPath() {
    return QStringLiteral(TESSMARK_BINARY_DIR "/bin/libtessreport.so");
}

bool haveTool(const QString& name) {
    return !QStandardPaths::findExecutable(name).isEmpty();
}

int run(const QString& program, const QStringList& args, QByteArray* out, QByteArray* err) {
    QProcess p;
    p.start(program, args);
    // A program that cannot start within 10 s gives -1, the same value as a crash.
    if (!p.waitForStarted(10000))
        return -1;
    // Closing stdin gives the child end-of-file, so a tool that reads stdin does not hang until
    // the timeout.
    p.closeWriteChannel();
    // The result is ignored: after 120 s the output read is whatever has been buffered so far.
    p.waitForFinished(120000);
    if (out)
        *out = p.readAllStandardOutput();
    if (err)
        *err = p.readAllStandardError();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

QString decodeBarcode(const QString& pngPath, bool dataMatrix) {
    QByteArray out;
    if (dataMatrix) {
        // The exit code is ignored: a failed read gives empty output, so the result is an empty
        // string.
        run(QStringLiteral("dmtxread"), {QStringLiteral("-n"), pngPath}, &out);
        return QString::fromUtf8(out).trimmed();
    }
    run(QStringLiteral("zbarimg"), {QStringLiteral("-q"), QStringLiteral("--raw"), pngPath}, &out);
    // Only one trailing newline is removed, unlike trimmed() for dmtxread, so spaces at either end
    // of the decoded data survive.
    if (out.endsWith('\n'))
        out.chop(1);
    return QString::fromUtf8(out);
}

QRect darkBox(const QImage& src) {
    const QImage img = src.convertToFormat(QImage::Format_Grayscale8);
    // The box starts inverted, with left and top at the far edge and right and bottom at -1, so
    // the first dark pixel sets all four.
    int left = img.width(), top = img.height(), right = -1, bottom = -1;
    for (int y = 0; y < img.height(); ++y) {
        const uchar* line = img.constScanLine(y);
        for (int x = 0; x < img.width(); ++x)
            if (line[x] < 128) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    }
    // The corners are inclusive: a single dark pixel at (3, 4) gives a 1 × 1 rectangle. With no
    // dark pixel the result is a null QRect.
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace test_support
