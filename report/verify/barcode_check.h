// Reads a label's barcodes back from its raster with decoders that share nothing with the
// encoder (zbar for the linear codes and QR, libdmtx for Data Matrix) and compares what they
// read with the data the template and the values ask for. A printed label whose barcode scans
// as something else is caught before it leaves.
#pragma once

#include "core/layout.h"
#include "core/model.h"
#include "core/raster.h"
#include "core/values.h"

#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

namespace tessreport::verify {

// One barcode a label must carry.
struct ExpectedBarcode {
    QString object; // its name in the template
    Symbology symbology = Symbology::Code128;
    QString data;     // what a reader must return (an EAN-13 with its check digit)
    QRectF box;       // on the label, mm
    int rotation = 0; // the object's: a linear code is scanned across its bars only
};

// The barcodes of the label these values make. The data comes from the template's text and
// the formatted values, not from the layout, so a fault in the layout's own filling-in shows
// too. A barcode whose data comes out empty prints nothing and is left out.
std::vector<ExpectedBarcode> expectedBarcodes(const Template& t, const Values& values);

struct Mismatch {
    QString object;
    QString wanted;
    QStringList read; // every symbol read in the object's box; empty when none was
    // barcode "箱号条码": wanted "K1", read "K7" (values cut to a few dozen characters)
    QString message() const;
};

// Holds the decoders; meant to be reused label after label. Not thread-safe.
class BarcodeReader {
public:
    BarcodeReader();
    ~BarcodeReader();
    BarcodeReader(const BarcodeReader&) = delete;
    BarcodeReader& operator=(const BarcodeReader&) = delete;

    // Makes each expected barcode's box of the label's 1-bit raster at `dpi` (rasterizeMono,
    // the dots a PNG or a label printer gets) and decodes it. Returns the first barcode that
    // does not read back as exactly its data.
    std::optional<Mismatch> check(const Page& page, double dpi,
                                  const std::vector<ExpectedBarcode>& expected);
    // The same on a whole label's raster already made (for a 1-bit PNG, say).
    std::optional<Mismatch> check(const MonoRaster& label,
                                  const std::vector<ExpectedBarcode>& expected);

    // Every symbol of `symbology` found in `image`, as text, scanning every line both ways.
    QStringList read(const QImage& image, Symbology symbology);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace tessreport::verify
