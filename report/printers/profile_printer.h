// A template printed through a printer profile: laid out at exactly the profile's resolution
// (barcode modules on whole dots of it), made into the printer's dots, moved by the calibration
// offset and written in the profile's language. The same steps for the viewer's print, for
// tessmark-print and for the print service.
#pragma once

#include "core/layout.h"
#include "dots.h"
#include "profile.h"
#include "verify/barcode_check.h"

#include <QByteArray>
#include <optional>

class QPrinter;

namespace tessreport::printers {

// The label's dots at `dpi`, from the one 1-bit raster every output shares. nullopt with the
// reason when the raster is refused (too large).
std::optional<Dots> pageDots(const Page& page, int dpi, QString* error = nullptr);

// The dots a label printer gets for `page`: its 1-bit raster at the profile's resolution, each
// barcode of `expected` first read back from those very dots (nullptr: none read back), then
// placed on the media by the offset. nullopt with the reason: the raster refused (too large), a
// barcode that does not read as its data (naming the object), the label off the media.
std::optional<Dots> printerDots(const Page& page, const PrinterProfile& p,
                                const std::vector<verify::ExpectedBarcode>* expected,
                                QString* error);

// The page moved by whole dots of `dpi` (a system printer's calibration).
Page shiftedPage(const Page& page, int dx, int dy, double dpi);

class ProfilePrinter {
public:
    // Layout at the profile's resolution (a system printer's: `systemDpi`, what its QPrinter
    // says). Never throws: a template that cannot print says so in label().
    ProfilePrinter(Template templ, PrinterProfile profile, double systemDpi = 0);

    // One label's raw job (ZPL or TSPL), `copies` of it, its barcodes read back from its dots
    // unless the profile says not to. Throws what Layout::page throws (TemplateError,
    // ValueError, naming the object), and LabelError when the label does not fit the media with
    // its offset or a barcode does not read back as its data.
    // *missingFields (if given) receives the fields that printed empty.
    QByteArray rawLabel(const Values& values, int copies = 1,
                        QStringList* missingFields = nullptr) const;
    // The page for a system printer, already moved by the offset.
    Page systemPage(const Values& values) const;

    const Layout& layout() const { return lay; }
    const PrinterProfile& profile() const { return p; }
    double dpi() const;

private:
    PrinterProfile p;
    double systemDpi;
    Layout lay;
};

// Prints pages on a QPrinter that the caller has set to the profile's printer. False with
// *error on failure; nothing is sent unless every page rendered.
bool printSystem(QPrinter& printer, const std::vector<Page>& pages, QString* error = nullptr);

} // namespace tessreport::printers
