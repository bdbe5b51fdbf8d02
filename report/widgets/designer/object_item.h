// One object on the canvas. It lays its object out through the same layout step and painters
// as the viewer and the printer, once per change of content or size (not on a move), and
// Qt caches the painted result at screen resolution, so large images are scaled for display
// once per zoom step rather than decoded or rescaled on every paint.
#pragma once

#include "core/layout.h"
#include "document.h"

#include <QGraphicsItem>
#include <optional>

namespace tessreport {

// What fields show on the canvas: sample values, or the field's name where there is no
// usable sample.
struct DisplayContext {
    std::vector<Parameter> parameters;
    Values values;
    // The data of the label's GS1 barcodes: GS1's pairing rules hold over the whole carton, so a
    // GS1 barcode laid out on its own is judged with the others' elements beside it.
    std::vector<std::pair<Symbology, QString>> gs1Barcodes;
    bool operator==(const DisplayContext&) const = default;
    static DisplayContext of(const Template& t);
};

class ObjectItem : public QGraphicsItem {
public:
    explicit ObjectItem(ObjectId id);

    ObjectId id() const { return oid; }
    void setId(ObjectId id) { oid = id; }
    // Places the item and lays it out again when anything but the position changed (or
    // always, with `force`: the parameters' samples changed).
    void setObject(const ReportObject& o, const DisplayContext& ctx, bool force = false);
    const ReportObject& object() const { return obj; } // at its own (x, y)
    QRectF box() const;                                // scene (label) millimetres

    // Stand-in geometry while the user drags a handle: laid out at once, not committed.
    void previewBox(const QRectF& r, const DisplayContext& ctx);

    QRectF boundingRect() const override;
    void paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) override;
    // Lines have no area: hits are decided by the canvas with a tolerance in pixels.
    bool contains(const QPointF&) const override { return false; }

    // The real label: the item lays its object out on a label of the object's own size, so
    // whether it reaches outside the label is judged against this one.
    void setLabel(QSizeF size);
    // Why the object cannot be printed exactly: the layout's own judgement with the sample
    // values (outlined in red), and reaching outside the label where the item stands now, also
    // while it is dragged (outlined in orange).
    std::vector<Problem> problems() const;
    bool isOutsideLabel() const { return outside.has_value(); }

    // Objects laid out so far by all items; the benchmark reads it.
    static long layoutCount;

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

private:
    void relayout(const DisplayContext& ctx);
    void judgePlace();

    ObjectId oid;
    ReportObject obj;
    ReportObject laidOut; // content and size of the current page, at (0, 0)
    bool hasPage = false;
    Page page;
    std::vector<Problem> found;
    QSizeF label;
    std::optional<Refusal> outside;
    QSizeF stretch{1, 1}; // while a picture is being resized
};

} // namespace tessreport
