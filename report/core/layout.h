// The one layout step: template + parameter values -> drawing primitives in millimetres.
// Every output (screen, PDF, PNG, SVG, printer) paints the same Page, so what the viewer
// shows is what prints.
#pragma once

#include "barcode.h"
#include "model.h"
#include "values.h"

#include <QFont>
#include <QGlyphRun>
#include <QImage>
#include <QTransform>
#include <memory>
#include <variant>
#include <vector>

class QSvgRenderer;

namespace tessreport {

// Fonts in primitives are sized in pixels of this unit (0.04 mm): QFont pixel sizes are whole
// numbers, and this keeps sizes within 0.3 % from 6 pt up. Finer units make common sizes so
// large in pixels that Qt stops caching glyph metrics (measured: 36 us against 5 us to measure
// a short line at 635 px), which would make a batch several times slower.
inline constexpr double kTextUnitsPerMm = 25.0;
// Points to text units: pt/72 inch, 25.4 mm per inch.
inline double pointsToTextUnits(double pt) {
    return pt * 25.4 / 72.0 * kTextUnitsPerMm;
}

struct PrimRect {
    QRectF rect;
    QColor stroke; // invalid = none
    double strokeWidth = 0;
    QColor fill; // invalid = none
    double radius = 0;
};
struct PrimEllipse {
    QRectF rect;
    QColor stroke;
    double strokeWidth = 0;
    QColor fill;
};
struct PrimLine {
    QPointF from, to;
    QColor color;
    double width = 0;
};
struct TextLine {
    QString text;
    QPointF baseline; // start of the line's baseline, mm
    // The line shaped once, glyph positions in text units from the baseline start. Painters draw
    // these, so a caption laid out once is never shaped again; SVG output uses `text`.
    QList<QGlyphRun> runs;
};
struct PrimText {
    QFont font; // pixel size in text units
    QColor color;
    std::vector<TextLine> lines;
};
struct PrimBars {
    BarcodeShape shape;
    QColor color;
    QFont font; // human-readable text, pixel size in text units
};
struct PrimImage {
    QRectF rect;
    std::shared_ptr<const QImage> image; // PNG
    std::shared_ptr<QSvgRenderer> svg;   // SVG
};
using Primitive = std::variant<PrimRect, PrimEllipse, PrimLine, PrimText, PrimBars, PrimImage>;

// The primitives of one object, in its own coordinates, and where they go on the label.
struct Drawing {
    QTransform toLabel;
    std::vector<Primitive> parts;
};

struct Page {
    QSizeF size; // mm
    QColor background;
    std::vector<std::shared_ptr<const Drawing>> drawings;
    // Fields that rendered empty: not a parameter of the template, or no value given.
    QStringList missingFields;
};

struct LayoutOptions {
    // Resolution the barcode modules are snapped to (the printer's, the PNG's, ...).
    double dpi = 600;
};

// Lays out one text box; exposed for the designer and for tests of auto-shrink.
struct TextBlock {
    PrimText prim;
    QSizeF used;          // mm, the lines' extent
    double pointSize = 0; // after any auto-shrink
    bool fits = true;
};
TextBlock layoutText(const TextData& t, const QString& text, QSizeF box);
// The same with the text's font made once by textFont() (a batch lays out many labels).
TextBlock layoutText(const TextData& t, const QString& text, QSizeF box, const QFont& nominal);
QFont textFont(const TextData& t);

// Prepared once per template (decoded images, split fields, objects without fields laid out
// once), then asked for any number of pages. Not thread-safe.
class Layout {
public:
    explicit Layout(Template t, LayoutOptions options = {});
    ~Layout();
    Layout(Layout&&) noexcept;
    Layout& operator=(Layout&&) noexcept;

    // Throws ValueError when a value does not parse as its parameter's type or a barcode
    // cannot encode its data.
    Page page(const Values& values) const;
    const Template& templ() const;
    const LayoutOptions& options() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace tessreport
