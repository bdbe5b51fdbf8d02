// The one layout step: template + parameter values -> drawing primitives in millimetres.
// Every output (screen, PDF, PNG, SVG, printer) paints the same Page, so what the viewer
// shows is what prints.
#pragma once

#include "barcode.h"
#include "limits.h"
#include "model.h"
#include "problems.h"
#include "values.h"

#include <QFont>
#include <QGlyphRun>
#include <QImage>
#include <QTransform>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

class QSvgRenderer;

namespace tessreport {

struct FixedLayerCache; // raster.h

// Fonts in primitives are sized in pixels of this unit (0.04 mm): QFont pixel sizes are whole
// numbers, and this keeps sizes within 0.3 % from 6 pt up. Finer units make common sizes so
// large in pixels that Qt stops caching glyph metrics (measured: 36 us against 5 us to measure
// a short line at 635 px), which would make a batch several times slower.
inline constexpr double kTextUnitsPerMm = 25.0;
// Points to text units: pt/72 inch, 25.4 mm per inch.
inline double pointsToTextUnits(double pt) {
    return pt * 25.4 / 72.0 * kTextUnitsPerMm;
}

// What a raster of a label needs to hold its colours exactly: black and white only (one bit a
// dot), greys, or colour.
enum class Tone { Mono, Grey, Colour };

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
    Tone tone = Tone::Colour;            // of the picture's own pixels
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
    // What keeps this label from printing exactly (only a draft has any; see Layout).
    std::vector<Problem> problems;
    // The first `fixedBelow` drawings are the same on every page of the layout (objects without
    // fields, below every object with fields): rasters paint them, with the background, once
    // into the layout's cache and start each label from a copy.
    size_t fixedBelow = 0;
    std::shared_ptr<FixedLayerCache> fixedLayer;
};

// Which objects of a label go onto a raster of one bit a dot, where every colour prints black
// or not at all: all of them on a label printer, the barcodes where they are read back from
// one (--verify). Their colours are judged there (oneBitColourProblem(), raster.h).
enum class OneBit { None, Barcodes, All };

struct LayoutOptions {
    // Resolution of the output (the printer's, the PNG's; for PDF the one it is meant for):
    // barcode modules are whole dots of it, and the print rules of limits.h are judged at it.
    double dpi = limits::kDefaultDpi;
    OneBit oneBit = OneBit::None;
};

// Lays out one text box, composed (shaping.h); exposed for the designer and for tests of
// auto-shrink.
struct TextBlock {
    PrimText prim;
    QSizeF used;          // mm, the lines' extent
    QSizeF avail;         // mm, the box inside its border
    double pointSize = 0; // after any auto-shrink
    bool fits = true;
    // A character that would not print as itself (missingCharacters(), strayMarks()).
    std::optional<Refusal> unprintable;
};
TextBlock layoutText(const TextData& t, const QString& text, QSizeF box);
// The same with the text's font made once by textFont() (a batch lays out many labels).
TextBlock layoutText(const TextData& t, const QString& text, QSizeF box, const QFont& nominal);
QFont textFont(const TextData& t);

// Why an object reaches outside a label of `label` mm (nothing when its box lies inside): what
// lies outside would be cut off, so the label would not print as designed. Layout judges
// every shown object with it; the designer, which lays each object out on a label of its own
// size, asks it with the real label.
std::optional<Refusal> outsideLabel(const ReportObject& o, QSizeF label);

// Prepared once per template (decoded images, split fields, objects without fields laid out
// once), then asked for any number of pages; an object whose fields fill in to a text laid
// out before is taken from then. Not thread-safe: a thread lays out with a Layout of its own.
//
// Laying out an object is where it is judged: the one place that decides whether it can be
// printed exactly at the output's resolution, and says why not (a Problem). Construction
// never throws; problems of the template itself are found once and kept.
class Layout {
public:
    explicit Layout(Template t, LayoutOptions options = {});
    ~Layout();
    Layout(Layout&&) noexcept;
    Layout& operator=(Layout&&) noexcept;

    // One label, exactly as asked. Throws, for the first problem, TemplateError when the
    // template itself cannot print (the same for any values) and ValueError when the values
    // cause it; both name the object and the reason.
    Page page(const Values& values) const;
    // The same label for looking at (the designer, a preview that marks objects): never throws
    // for a problem; objects that cannot be drawn are left out, every problem is listed in
    // Page::problems, and a text that does not fit is drawn as it falls.
    Page draft(const Values& values) const;
    // The template's own problems: the label's size, objects outside the label and the
    // objects without fields.
    const std::vector<Problem>& templateProblems() const;
    const Template& templ() const;
    const LayoutOptions& options() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace tessreport
