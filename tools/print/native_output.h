// tessmark-print's raw printer output: each label rendered at the profile's resolution, moved
// by its offset and written in its language into a spool file, and only when every label of the
// run rendered, handed to the printer (or left as the output file).
#pragma once

#include "printers/printer_link.h"
#include "printers/profile.h"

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
    // Labels go into `spoolPath` (a new, empty file; -o's pending file, or a temporary one).
    NativeOutput(tessreport::printers::PrinterProfile profile, const QString& spoolPath);
    ~NativeOutput();
    // False with *error when the label does not fit the media or cannot be written.
    bool add(const tessreport::Page& page, QString* error);
    // Closes the spool file; false with *error when it could not be written whole.
    bool finish(QString* error);
    // Hands the spooled labels to the profile's printer (TCP, CUPS queue or file).
    tessreport::printers::SendResult send(const tessreport::printers::LinkTimeouts& t = {});
    int labels() const { return int(ends.size()); }

private:
    tessreport::printers::PrinterProfile p;
    QFile spool;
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
