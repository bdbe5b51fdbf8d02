// tessmark-print's raw printer output: each label rendered at the profile's resolution, moved
// by its offset and written in its language into a spool file, and only when every label of the
// run rendered, handed to the printer (or left as the output file).
#pragma once

#include "printers/printer_link.h"
#include "printers/profile.h"
#include "verify/barcode_check.h"

#include <QFile>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace tessreport {
struct Page;
}

namespace tessmark {

class NativeOutput {
public:
    // Labels go into `spoolPath` (a new, empty file: -o's pending file), or with no path into
    // a temporary file that has no name, so no stop of the process can leave it behind.
    NativeOutput(tessreport::printers::PrinterProfile profile, const QString& spoolPath = {});
    ~NativeOutput();
    // Opens the spool file; false with *error when it cannot be made.
    bool open(QString* error);
    // False with *error when the label does not fit the media or cannot be written, or a
    // barcode of `expected` (when given) does not read back from its dots as its data.
    bool add(const tessreport::Page& page, QString* error,
             const std::vector<tessreport::verify::ExpectedBarcode>* expected = nullptr);
    // Closes the spool file; false with *error when it could not be written whole.
    bool finish(QString* error);
    // Hands the spooled labels to the profile's printer (TCP, CUPS queue or file); `watch`
    // follows a TCP send from another thread.
    tessreport::printers::SendResult send(const tessreport::printers::LinkTimeouts& t = {},
                                          tessreport::printers::SendWatch* watch = nullptr);
    int labels() const { return int(ends.size()); }

private:
    tessreport::printers::PrinterProfile p;
    std::unique_ptr<QFile> spool;
    QString where; // the spool's path, or the temporary folder
    std::vector<qsizetype> ends;
    qsizetype size = 0;
};

// The profile named on the command line, from the profiles file (or from `profiles` as read
// from it): nullopt with *error naming the file, the name and the names there are, or what is
// wrong with the profile.
std::optional<tessreport::printers::PrinterProfile> profileNamed(const QString& name,
                                                                 QString* error);
std::optional<tessreport::printers::PrinterProfile>
profileNamed(const std::vector<tessreport::printers::PrinterProfile>& profiles, const QString& name,
             QString* error);

} // namespace tessmark
