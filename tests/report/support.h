// Helpers shared by the report tests.
#pragma once

#include <QImage>
#include <QRect>
#include <QString>
#include <ostream>

// Readable QStrings in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace test_support {

// The base template shipped in resources/.
QString packLabelPath();
QByteArray packLabelBytes();
// Decodes the barcode in a PNG with zbarimg (or dmtxread for Data Matrix): the data, or an
// empty string. `tool` names the decoder needed, for skip messages.
QString decodeBarcode(const QString& pngPath, bool dataMatrix);
bool haveTool(const QString& name);
// Bounding box of the pixels darker than mid-grey.
QRect darkBox(const QImage& img);
// Runs a program; stdout into *out, stderr into *err; returns the exit code (-1 if not run).
int run(const QString& program, const QStringList& args, QByteArray* out = nullptr,
        QByteArray* err = nullptr);
// The libtessreport.so of this build.
QString pluginPath();

} // namespace test_support
