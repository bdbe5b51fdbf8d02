// The designer's edits as plain functions on the model: no widgets, so each one is tested
// directly and the canvas, the menus and the panels share them.
#pragma once

#include "document.h"

#include <QRectF>
#include <vector>

namespace tessreport::edits {

// Lengths the designer writes are kept to 0.01 mm, so texts stay short and comparable.
double roundMm(double v);

QRectF box(const ReportObject& o);
void setBox(ReportObject& o, const QRectF& r);
// Bounding box of the given objects.
QRectF boundsOf(const Template& t, const std::vector<int>& indexes);

// A new object of a kind with the designer's default look, its box at (x, y).
ReportObject newObject(ObjectKind kind, QPointF at);
// "文本1", "文本2", ...: the first name with `base` not yet used.
QString uniqueName(const Template& t, const QString& base);
QString kindLabel(ObjectKind kind);

void moveBy(Template& t, const std::vector<int>& indexes, double dx, double dy);

enum class Align { Left, HCenter, Right, Top, VCenter, Bottom };
// `order` is the selection order: with two or more objects the first is the reference, with
// one object the label is.
void align(Template& t, const std::vector<int>& order, Align how);
// Equal gaps between the objects, the outermost two staying where they are (3 or more).
void distribute(Template& t, const std::vector<int>& indexes, Qt::Orientation o);
// Every object takes the first one's width or height.
void sameSize(Template& t, const std::vector<int>& order, Qt::Orientation o);
// Quarter turn clockwise about the box's centre.
void rotate90(Template& t, const std::vector<int>& indexes);

enum class ZMove { Forward, Backward, ToFront, ToBack };
// Moves objects in the z-order (ids move with them).
void reorder(Snapshot& s, const std::vector<int>& indexes, ZMove how);

// Fields in texts and barcode data that name `name`.
int fieldUses(const Template& t, const QString& name);
// Renames a parameter and every field naming it. False when `to` is empty or taken.
bool renameParameter(Template& t, QString from, QString to);
QString replaceField(const QString& text, const QString& from, const QString& to);

} // namespace tessreport::edits
