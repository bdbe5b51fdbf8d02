#include "layout.h"
#include "translate.h"

#include "picture.h"
#include "raster.h"
#include "shaping.h"

#include <QFontMetricsF>
#include <QSvgRenderer>
#include <QTextLayout>
#include <cmath>
#include <optional>
#include <unordered_map>

namespace tessreport {
namespace {

// Where an object's own coordinates (content width x height, unrotated) go on the label.
QTransform objectTransform(const ReportObject& o) {
    switch (o.rotation) {
    case 90:
        return QTransform(0, 1, -1, 0, o.x + o.width, o.y);
    case 180:
        return QTransform(-1, 0, 0, -1, o.x + o.width, o.y + o.height);
    case 270:
        return QTransform(0, -1, 1, 0, o.x, o.y + o.height);
    default:
        return QTransform(1, 0, 0, 1, o.x, o.y);
    }
}

QSizeF localSize(const ReportObject& o) {
    return o.rotation == 90 || o.rotation == 270 ? QSizeF(o.height, o.width)
                                                 : QSizeF(o.width, o.height);
}

QFont makeFont(const QString& family, double pointSize, bool bold, bool italic, bool underline) {
    QFont f(family);
    f.setPixelSize(std::max(1, int(std::lround(pointsToTextUnits(pointSize)))));
    f.setBold(bold);
    f.setItalic(italic);
    f.setUnderline(underline);
    // Unhinted outlines scale exactly, so a line measured here has the same width on paper.
    f.setHintingPreference(QFont::PreferNoHinting);
    // Latin and Chinese need no shaping. Shaped, the CJK fonts' Latin features pick digit
    // glyphs that no character maps to, and a PDF's text layer then loses those digits. A text
    // that needs shaping (a joining script) is shaped: see shapingFont().
    f.setStyleStrategy(QFont::PreferNoShaping);
    return f;
}

struct Lines {
    std::vector<TextLine> lines; // baselines in text units, x = 0
    std::vector<double> widths;
    double width = 0;
    double height = 0;
};

Lines breakLines(const QFont& font, const QString& text, double widthUnits, bool wrap) {
    Lines out;
    if (!wrap && !text.contains(u'\n')) {
        // One line, the common case: no line breaking needed.
        ShapedLine shaped = shapeLine(font, text);
        out.width = shaped.width;
        out.height = shaped.ascent + shaped.descent;
        out.lines.push_back({text, QPointF(0, shaped.ascent), std::move(shaped.runs)});
        out.widths.push_back(out.width);
        return out;
    }
    QString s = text;
    s.replace(u'\n', QChar::LineSeparator);
    QTextLayout tl(s, font);
    QTextOption opt;
    opt.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::ManualWrap);
    tl.setTextOption(opt);
    tl.beginLayout();
    double y = 0;
    for (QTextLine line = tl.createLine(); line.isValid(); line = tl.createLine()) {
        line.setLineWidth(wrap ? widthUnits : 1e9);
        QString part = s.mid(line.textStart(), line.textLength());
        while (!part.isEmpty() && (part.back().isSpace() || part.back() == QChar::LineSeparator))
            part.chop(1);
        const double w = line.naturalTextWidth();
        out.lines.push_back({part, QPointF(0, y + line.ascent()), {}});
        out.widths.push_back(w);
        out.width = std::max(out.width, w);
        y += line.ascent() + line.descent();
    }
    tl.endLayout();
    out.height = y;
    return out;
}

} // namespace

TextBlock layoutText(const TextData& t, const QString& text, QSizeF box) {
    return layoutText(t, text, box, textFont(t));
}

QFont textFont(const TextData& t) {
    return makeFont(t.fontFamily, t.fontSize, t.bold, t.italic, t.underline);
}

TextBlock layoutText(const TextData& t, const QString& given, QSizeF box, const QFont& nominal) {
    const QString text = composed(given);
    const double inset = t.borderWidth > 0 ? t.borderWidth + 0.4 : 0;
    const QSizeF avail(std::max(0.0, box.width() - 2 * inset),
                       std::max(0.0, box.height() - 2 * inset));
    const double availW = avail.width() * kTextUnitsPerMm;
    const double availH = avail.height() * kTextUnitsPerMm;
    const auto fitsIn = [&](const Lines& l) {
        return l.height <= availH + 0.5 && l.width <= availW + 0.5;
    };

    // Composed first (an accent typed after its letter becomes the precomposed character); what
    // still needs shaping, a mark with no composed form or a joining script, is shaped, each
    // line as a whole.
    QFont font = shapingFont(nominal, text);
    Lines lines = breakLines(font, text, availW, t.wordWrap);
    bool fits = fitsIn(lines);
    if (t.autoShrink && !fits) {
        // Largest pixel size that fits, by bisection over whole text units.
        int lo = std::max(1, int(std::lround(pointsToTextUnits(2)))); // smallest we try
        int hi = font.pixelSize() - 1;
        int best = -1;
        Lines bestLines;
        while (lo <= hi) {
            const int mid = lo + (hi - lo) / 2;
            QFont f = font;
            f.setPixelSize(mid);
            Lines l = breakLines(f, text, availW, t.wordWrap);
            if (fitsIn(l)) {
                best = mid;
                bestLines = std::move(l);
                lo = mid + 1;
            } else {
                hi = mid - 1;
            }
        }
        if (best > 0) {
            font.setPixelSize(best);
            lines = std::move(bestLines);
            fits = true;
        } else {
            font.setPixelSize(std::max(1, int(std::lround(pointsToTextUnits(2)))));
            lines = breakLines(font, text, availW, t.wordWrap);
        }
    }

    TextBlock block;
    block.fits = fits;
    block.avail = avail;
    block.pointSize = font.pixelSize() / kTextUnitsPerMm / 25.4 * 72.0;
    block.prim.font = font;
    block.prim.color = t.color;
    const double total = lines.height / kTextUnitsPerMm;
    double top = inset;
    if (t.vAlign == VAlign::Middle)
        top += (avail.height() - total) / 2;
    else if (t.vAlign == VAlign::Bottom)
        top += avail.height() - total;
    for (size_t i = 0; i < lines.lines.size(); ++i) {
        const double w = lines.widths[i] / kTextUnitsPerMm;
        double x = inset;
        if (t.hAlign == HAlign::Center)
            x += (avail.width() - w) / 2;
        else if (t.hAlign == HAlign::Right)
            x += avail.width() - w;
        TextLine& line = lines.lines[i];
        block.prim.lines.push_back(
            {line.text, QPointF(x, top + line.baseline.y() / kTextUnitsPerMm),
             line.runs.isEmpty() ? shapeLine(font, line.text).runs : std::move(line.runs)});
    }
    block.used = QSizeF(lines.width / kTextUnitsPerMm, total);
    for (const TextLine& line : block.prim.lines)
        if (hasMissingGlyph(line.runs)) {
            block.unprintable = missingCharacters(font, text);
            break;
        }
    if (!block.unprintable)
        block.unprintable = strayMarks(text);
    return block;
}

namespace {

QString mm(double v) {
    return QString::number(v, 'f', 2);
}

Refusal textFitRefusal(const TextData& t, const TextBlock& block) {
    if (t.autoShrink)
        return {ProblemKind::TextFit,
                Tr::tr("the text does not fit its %1 × %2 mm box even at 2 pt")
                    .arg(mm(block.avail.width()), mm(block.avail.height()))};
    return {ProblemKind::TextFit,
            Tr::tr("the text needs %1 × %2 mm and its box holds %3 × %4 mm (turn on "
                   "auto-shrink or word wrap, or make the box larger)")
                .arg(mm(block.used.width()), mm(block.used.height()), mm(block.avail.width()),
                     mm(block.avail.height()))};
}

Refusal tooLong(const QString& what, qsizetype size, qsizetype limit) {
    return {ProblemKind::TooLong, (limit == limits::kMaxTextChars
                                       ? Tr::tr("%1 has %2 characters; a text holds at most %3")
                                       : Tr::tr("%1 has %2 characters; a barcode holds at "
                                                "most %3"))
                                      .arg(what)
                                      .arg(size)
                                      .arg(limit)};
}

// Less than this is rounding of the designer's 0.01 mm steps, not a design.
constexpr double kEdgeToleranceMm = 0.001;

} // namespace

std::optional<Refusal> outsideLabel(const ReportObject& o, QSizeF label) {
    const double past[] = {-o.x, -o.y, o.x + o.width - label.width(),
                           o.y + o.height - label.height()};
    const QString edges[] = {Tr::tr("%1 mm past its left edge"), Tr::tr("%1 mm past its top edge"),
                             Tr::tr("%1 mm past its right edge"),
                             Tr::tr("%1 mm past its bottom edge")};
    QStringList parts;
    for (int i = 0; i < 4; ++i)
        if (past[i] > kEdgeToleranceMm)
            parts << edges[i].arg(mm(past[i]));
    if (parts.isEmpty())
        return std::nullopt;
    return Refusal{
        ProblemKind::OutsideLabel,
        Tr::tr("reaches outside the %1 × %2 mm label (%3); what lies outside "
               "would be cut off: move it onto the label or make it smaller")
            .arg(mm(label.width()), mm(label.height()), parts.join(QStringLiteral(", ")))};
}

struct Layout::Impl {
    struct Prepared {
        int index = 0;
        const ReportObject* obj = nullptr;
        QTransform toLabel;
        QSizeF size; // own coordinates
        std::vector<TextPiece> pieces;
        std::vector<const Parameter*> params; // per piece: the field's parameter, or none
        qsizetype limit = limits::kMaxTextChars;
        std::shared_ptr<const Drawing> fixed; // objects without fields, laid out once
        std::vector<Problem> own;             // found once, the same on every page
        std::optional<Problem> outside;       // the object reaches past the label's edge
        Picture picture;
        std::optional<Refusal> pictureRefusal;
        QFont font; // text, or a barcode's human-readable text
        // Laid out before, by text with the fields filled: a field takes few distinct values in
        // a batch (a date, a batch number), and shaping them again was a sixth of a PDF label.
        struct Done {
            std::shared_ptr<const Drawing> drawing;
            std::vector<Refusal> found;
        };
        mutable std::unordered_map<QString, Done> done;
    };
    // What `done` holds at most per object, so memory stays flat whatever the batch.
    static constexpr size_t kDoneMax = 512;

    Template templ;
    LayoutOptions options;
    std::vector<Prepared> prepared;
    size_t fixedBelow = 0; // leading objects without fields
    std::shared_ptr<FixedLayerCache> fixedLayer = std::make_shared<FixedLayerCache>();
    std::vector<Problem> templateProblems; // the label's, then every object's own

    // A label with no object drawn on it: printed, it would come out blank.
    Problem nothingToPrint() const {
        QString why = templ.objects.empty()
                          ? Tr::tr("the template has nothing to print (no objects)")
                          : Tr::tr("the template has nothing to print (every object "
                                   "is hidden)");
        for (auto it = templ.extra.begin(); it != templ.extra.end(); ++it)
            if (it.key() != u"objects" && it.key().compare(u"objects", Qt::CaseInsensitive) == 0)
                why += Tr::tr("; its objects are under %1, and the key is \"objects\"")
                           .arg(quoteForMessage(it.key()));
        return Problem{-1, {}, {}, ProblemKind::Empty, false, why};
    }

    Problem problem(const Prepared& p, const Refusal& r, bool fromValues) const {
        return Problem{p.index, p.obj->name, Template::kindName(p.obj->kind()),
                       r.kind,  fromValues,  r.reason};
    }

    // Fills the fields into `out`; a refusal when a value does not parse or the result would
    // be longer than the object holds (checked as it grows, so a huge value costs nothing).
    std::optional<Refusal> expand(const Prepared& p, const Values& values, QString& out,
                                  QStringList& missing) const {
        for (size_t i = 0; i < p.pieces.size(); ++i) {
            const TextPiece& piece = p.pieces[i];
            if (!piece.isField) {
                out += piece.text;
            } else {
                const Parameter* param = p.params[i];
                const auto it = values.constFind(piece.text);
                if (!param || it == values.cend() || it->isEmpty()) {
                    if (!missing.contains(piece.text))
                        missing << piece.text;
                    continue;
                }
                if (it->size() > p.limit)
                    return tooLong(Tr::tr("the value of %1").arg(quoteForMessage(piece.text)),
                                   it->size(), p.limit);
                try {
                    out += formatValue(*param, *it);
                } catch (const ValueError& e) {
                    return Refusal{ProblemKind::Value, QString::fromUtf8(e.what())};
                }
            }
            if (out.size() > p.limit)
                return tooLong(p.limit == limits::kMaxTextChars
                                   ? Tr::tr("with its fields filled, the text")
                                   : Tr::tr("with its fields filled, the data"),
                               out.size(), p.limit);
        }
        return std::nullopt;
    }

    // Lays out one object with its text (fields filled) and judges it; what keeps it from
    // printing exactly goes into `found`. Whether it reaches outside the label is judged once
    // per template (outsideLabel), the same for every page.
    Drawing draw(const Prepared& p, const QString& text, std::vector<Refusal>& found) const {
        Drawing d;
        d.toLabel = p.toLabel;
        const QSizeF s = p.size;
        const ReportObject& o = *p.obj;
        if (auto t = o.as<TextData>()) {
            if (t->background.isValid() || t->borderWidth > 0) {
                const double bw = t->borderWidth;
                d.parts.push_back(PrimRect{QRectF(bw / 2, bw / 2, s.width() - bw, s.height() - bw),
                                           bw > 0 ? t->borderColor : QColor(), bw, t->background,
                                           0});
            }
            if (text.size() > limits::kMaxTextChars) {
                found.push_back(tooLong(Tr::tr("the text"), text.size(), p.limit));
            } else if (!text.isEmpty()) {
                TextBlock block = layoutText(*t, text, s, p.font);
                if (block.unprintable)
                    found.push_back(*block.unprintable);
                if (!block.fits)
                    found.push_back(textFitRefusal(*t, block));
                d.parts.push_back(std::move(block.prim));
            }
        } else if (auto b = o.as<BarcodeData>()) {
            if (b->background.isValid())
                d.parts.push_back(PrimRect{QRectF(QPointF(), s), {}, 0, b->background, 0});
            if (!text.isEmpty()) {
                const double dpmm = options.dpi / 25.4;
                auto laid = layoutBarcode(*b, text, s, dpmm);
                if (auto* shape = std::get_if<BarcodeShape>(&laid)) {
                    d.parts.push_back(PrimBars{std::move(*shape), b->color, p.font});
                    // Bars start on the output's dot grid.
                    d.toLabel =
                        QTransform(d.toLabel.m11(), d.toLabel.m12(), d.toLabel.m21(),
                                   d.toLabel.m22(), std::round(d.toLabel.dx() * dpmm) / dpmm,
                                   std::round(d.toLabel.dy() * dpmm) / dpmm);
                } else {
                    found.push_back(std::get<Refusal>(laid));
                }
            }
        } else if (auto l = o.as<LineData>()) {
            d.parts.push_back(
                PrimLine{QPointF(0, 0), QPointF(s.width(), s.height()), l->color, l->strokeWidth});
        } else if (auto r = o.as<RectangleData>()) {
            const double w = r->strokeWidth;
            d.parts.push_back(PrimRect{QRectF(w / 2, w / 2, s.width() - w, s.height() - w),
                                       w > 0 ? r->color : QColor(), w, r->fill, r->cornerRadius});
        } else if (auto e = o.as<EllipseData>()) {
            const double w = e->strokeWidth;
            d.parts.push_back(PrimEllipse{QRectF(w / 2, w / 2, s.width() - w, s.height() - w),
                                          w > 0 ? e->color : QColor(), w, e->fill});
        } else if (auto i = o.as<ImageData>()) {
            if (p.pictureRefusal) {
                found.push_back(*p.pictureRefusal);
                return d;
            }
            const QSizeF natural = p.picture.natural;
            QRectF rect(QPointF(), s);
            if (i->keepAspect && !natural.isEmpty()) {
                const QSizeF fitted = natural.scaled(s, Qt::KeepAspectRatio);
                rect = QRectF(
                    QPointF((s.width() - fitted.width()) / 2, (s.height() - fitted.height()) / 2),
                    fitted);
            }
            d.parts.push_back(PrimImage{rect, p.picture.image, p.picture.svg, p.picture.tone});
        }
        return d;
    }

    Page build(const Values& values, bool strict) const {
        Page page;
        page.size = QSizeF(templ.label.width, templ.label.height);
        page.background = templ.label.background;
        page.drawings.reserve(prepared.size());
        page.fixedBelow = fixedBelow;
        page.fixedLayer = fixedLayer;
        for (const Problem& lp : templateProblems) {
            if (lp.object >= 0)
                break; // the label's come first
            if (strict)
                throwProblem(lp);
            page.problems.push_back(lp);
        }
        if (strict && prepared.empty())
            throwProblem(nothingToPrint());
        std::vector<Refusal> found;
        std::vector<std::pair<const Prepared*, QString>> gs1Barcodes;
        for (const auto& p : prepared) {
            if (!p.own.empty()) {
                if (strict)
                    throwProblem(p.own.front());
                page.problems.insert(page.problems.end(), p.own.begin(), p.own.end());
            }
            if (p.outside) {
                // Drawn all the same in a draft, so the designer shows what would be cut off.
                if (strict)
                    throwProblem(*p.outside);
                page.problems.push_back(*p.outside);
            }
            if (p.fixed) {
                if (p.own.empty() && p.obj->as<BarcodeData>())
                    gs1Barcodes.push_back({&p, literalText(p)});
                page.drawings.push_back(p.fixed);
                continue;
            }
            QString text;
            found.clear();
            if (p.own.empty()) {
                if (auto r = expand(p, values, text, page.missingFields)) {
                    found.push_back(std::move(*r));
                    text.clear();
                }
            }
            std::shared_ptr<const Drawing> drawing;
            if (const auto it = p.done.find(text); it != p.done.end() && found.empty()) {
                drawing = it->second.drawing;
                found = it->second.found;
            } else {
                const bool fresh = found.empty();
                drawing = std::make_shared<const Drawing>(draw(p, text, found));
                if (fresh) {
                    if (p.done.size() >= kDoneMax)
                        p.done.clear();
                    p.done.emplace(text, Prepared::Done{drawing, found});
                }
            }
            if (!found.empty()) {
                if (strict)
                    throwProblem(problem(p, found.front(), true));
                for (const Refusal& r : found)
                    page.problems.push_back(problem(p, r, true));
            }
            if (found.empty() && p.obj->as<BarcodeData>())
                gs1Barcodes.push_back({&p, text});
            page.drawings.push_back(std::move(drawing));
        }
        if (auto problem = gs1PairProblem(gs1Barcodes)) {
            if (strict)
                throwProblem(*problem);
            page.problems.push_back(*problem);
        }
        return page;
    }

    static QString literalText(const Prepared& p) {
        QString text;
        for (const auto& piece : p.pieces)
            text += piece.text;
        return text;
    }

    // GS1's pairing rules hold over everything the carton carries, so they are checked over
    // the elements of all the label's GS1 barcodes at once. The refusal names the barcode
    // that holds the AI; it is the values' fault when any GS1 barcode takes a field.
    std::optional<Problem>
    gs1PairProblem(const std::vector<std::pair<const Prepared*, QString>>& barcodes) const {
        std::vector<Gs1Element> elements;
        std::vector<const Prepared*> holders;
        bool fromValues = false;
        for (const auto& [p, text] : barcodes) {
            const auto symbol = gs1Symbol(p->obj->as<BarcodeData>()->symbology);
            if (!symbol)
                continue;
            fromValues = fromValues || !p->fixed;
            const auto checked = checkGs1(text, *symbol, Gs1Pairing::Skip);
            if (const auto* data = std::get_if<Gs1Data>(&checked))
                for (const auto& e : data->elements) {
                    elements.push_back(e);
                    holders.push_back(p);
                }
        }
        const auto refusal = checkGs1Pairs(elements);
        if (!refusal || holders.empty())
            return std::nullopt;
        const Prepared* holder = holders.front();
        for (size_t i = 0; i < elements.size(); ++i)
            if (elements[i].ai == refusal->ai) {
                holder = holders[i];
                break;
            }
        return problem(*holder, refusal->refusal(), fromValues);
    }
};

Layout::Layout(Template t, LayoutOptions options)
    : d(std::make_unique<Impl>()) {
    d->templ = std::move(t);
    d->options = options;
    const Label& label = d->templ.label;
    if (label.width > limits::kMaxLabelMm || label.height > limits::kMaxLabelMm)
        d->templateProblems.push_back(
            Problem{-1,
                    {},
                    {},
                    ProblemKind::LabelSize,
                    false,
                    Tr::tr("the label is %1 × %2 mm; the largest label is %3 × %3 mm")
                        .arg(mm(label.width), mm(label.height))
                        .arg(limits::kMaxLabelMm)});
    if (qsizetype(d->templ.objects.size()) > limits::kMaxObjects) {
        // Refused before anything is laid out (the reader refuses such a text already).
        d->templateProblems.push_back(
            Problem{-1,
                    {},
                    {},
                    ProblemKind::TooLong,
                    false,
                    Tr::tr("the template has %1 objects; a template holds at most %2")
                        .arg(d->templ.objects.size())
                        .arg(limits::kMaxObjects)});
        return;
    }
    d->prepared.reserve(d->templ.objects.size());
    for (size_t index = 0; index < d->templ.objects.size(); ++index) {
        const ReportObject& o = d->templ.objects[index];
        if (!o.visible)
            continue;
        Impl::Prepared p;
        p.index = int(index);
        p.obj = &o;
        p.toLabel = objectTransform(o);
        p.size = localSize(o);
        if (auto t = o.as<TextData>()) {
            p.pieces = splitFields(t->text);
            p.font = textFont(*t);
        } else if (auto b = o.as<BarcodeData>()) {
            p.pieces = splitFields(b->data);
            p.font = makeFont(b->fontFamily, b->fontSize, false, false, false);
            p.limit = limits::kMaxBarcodeChars;
        } else if (auto i = o.as<ImageData>()) {
            auto decoded = decodePicture(*i);
            if (auto* pic = std::get_if<Picture>(&decoded))
                p.picture = std::move(*pic);
            else
                p.pictureRefusal = std::get<Refusal>(decoded);
        }
        bool hasField = false;
        p.params.reserve(p.pieces.size());
        for (const auto& piece : p.pieces) {
            hasField = hasField || piece.isField;
            p.params.push_back(piece.isField ? d->templ.parameter(piece.text) : nullptr);
        }
        // A broken mark is named as such, not as what its characters then fail as (a
        // barcode's charset); a field of no parameter would print as nothing.
        if (const QString* marked = o.as<TextData>()      ? &o.as<TextData>()->text
                                    : o.as<BarcodeData>() ? &o.as<BarcodeData>()->data
                                                          : nullptr)
            if (const QString why = fieldMarkProblem(*marked, d->templ); !why.isEmpty())
                p.own.push_back(d->problem(p, {ProblemKind::Field, why}, false));
        const bool markBroken = !p.own.empty();
        if (!hasField) {
            QString text;
            for (const auto& piece : p.pieces)
                text += piece.text;
            std::vector<Refusal> found;
            p.fixed = std::make_shared<const Drawing>(d->draw(p, text, found));
            for (const Refusal& r : found)
                if (!markBroken)
                    p.own.push_back(d->problem(p, r, false));
        } else if (o.as<TextData>() && !markBroken) {
            // Literal characters that would not print as themselves fail whatever the values are.
            QString literal;
            for (const auto& piece : p.pieces)
                if (!piece.isField)
                    literal += piece.text;
            literal = composed(literal.replace(u'\n', u' '));
            const QFont font = shapingFont(p.font, literal);
            if (hasMissingGlyph(shapeLine(font, literal).runs))
                p.own.push_back(d->problem(p, missingCharacters(font, literal), false));
            else if (auto marks = strayMarks(literal))
                p.own.push_back(d->problem(p, *marks, false));
        } else if (auto b = o.as<BarcodeData>(); b && !markBroken) {
            // Literal characters the symbology cannot hold fail whatever the values are; they
            // are named by their place in the data as written, marks included.
            qsizetype before = 0;
            for (const auto& piece : p.pieces) {
                const qsizetype at = before;
                before += QStringView(piece.text).toUcs4().size() +
                          (piece.isField ? kFieldOpen.size() + kFieldClose.size() : 0);
                if (piece.isField)
                    continue;
                const QString why = barcodeCharsetProblem(b->symbology, piece.text, false, at);
                if (!why.isEmpty()) {
                    p.own.push_back(d->problem(p, {ProblemKind::BarcodeData, why}, false));
                    break;
                }
            }
        }
        // Colours are the template's own: judged once, whatever the values.
        if (auto r = oneBitColourProblem(o, label.background, d->options.oneBit))
            p.own.push_back(d->problem(p, *r, false));
        d->templateProblems.insert(d->templateProblems.end(), p.own.begin(), p.own.end());
        if (p.fixed && d->fixedBelow == d->prepared.size())
            ++d->fixedBelow;
        if (auto r = outsideLabel(o, QSizeF(label.width, label.height))) {
            p.outside = d->problem(p, *r, false);
            d->templateProblems.push_back(*p.outside);
        }
        d->prepared.push_back(std::move(p));
    }
}

Layout::~Layout() = default;
Layout::Layout(Layout&&) noexcept = default;
Layout& Layout::operator=(Layout&&) noexcept = default;

const Template& Layout::templ() const {
    return d->templ;
}
const LayoutOptions& Layout::options() const {
    return d->options;
}
const std::vector<Problem>& Layout::templateProblems() const {
    return d->templateProblems;
}

Page Layout::page(const Values& values) const {
    return d->build(values, true);
}

Page Layout::draft(const Values& values) const {
    return d->build(values, false);
}

} // namespace tessreport
