// The design surface: the label at true size (100 % = real millimetres for the screen's dpi),
// zoom, grid, selection with handles, moving and resizing with snapping and guide lines,
// rubber-band selection and in-place text editing. Scene units are millimetres.
#pragma once

#include "document.h"
#include "object_item.h"
#include "snapping.h"

#include <QGraphicsView>
#include <unordered_map>

class QPlainTextEdit;

namespace tessreport {

// A tool dragged from the toolbox: the object kind's number.
inline constexpr char kToolMimeType[] = "application/x-tessreport-tool";

class DesignCanvas : public QGraphicsView {
    Q_OBJECT
public:
    explicit DesignCanvas(DesignDocument* doc, QWidget* parent = nullptr);

    // 1.0 = true size.
    double zoom() const { return zoomFactor; }
    void setZoom(double z);
    void zoomIn();
    void zoomOut();
    void zoomFit();
    double pixelsPerMm() const { return zoomFactor * dpi / 25.4; }
    // Dots per inch of the screen the canvas uses for true size (tests pin it).
    void setScreenDpi(double d);
    double screenDpi() const { return dpi; }

    SnapSettings snapSettings() const { return snap; }
    void setSnapSettings(SnapSettings s);
    bool gridVisible() const { return showGrid; }
    void setGridVisible(bool on);

    // Arrow-key move of the selection (locked objects stay).
    void nudge(double dx, double dy);

    // In-place editing of a text's text or a barcode's data.
    void beginTextEdit(ObjectId id);
    bool isEditing() const;
    void commitTextEdit();
    void cancelTextEdit();
    QPlainTextEdit* textEditor() const { return editor; }

    // Placing a new object: while on, a click or a drag on the canvas asks for an object there
    // (placeRequested) instead of selecting; Esc turns it off (placingCancelled).
    void setPlacing(bool on);
    bool isPlacing() const { return placing; }
    // The part of the label in view, in mm (the whole label when none of it is in view).
    QRectF visibleLabelArea() const;
    // A point snapped as a dragged handle snaps (to objects, the label, the grid).
    QPointF snapped(QPointF mm) const;
    QPoint viewPointOf(QPointF mm) const { return mapFromScene(mm); }
    ObjectItem* item(ObjectId id) const;

signals:
    void cursorMoved(QPointF mm);
    void zoomChanged(double zoom);
    void viewChanged(); // scrolled or zoomed: rulers follow
    void message(const QString& text);
    // Pressed at `from`, released at `to` (both snapped unless Alt was held); `dragged` when
    // the mouse moved further than a click does.
    void placeRequested(QPointF from, QPointF to, bool dragged);
    void placingCancelled();
    // A tool of `kind` was dropped at `at` (snapped unless Alt was held).
    void toolDropped(int kind, QPointF at);

protected:
    void drawBackground(QPainter* p, const QRectF& rect) override;
    void drawForeground(QPainter* p, const QRectF& rect) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    enum class Mode { None, Pressing, Moving, Resizing, RubberBand, Placing };

    void sync();
    void rebuild();
    void applyTransform();
    void updateSceneRect();
    int objectAt(QPoint viewPos) const; // index, -1 when none
    int handleAt(QPoint viewPos) const; // 0..7 clockwise from top-left, -1 when none
    std::vector<QPointF> handlePoints(const QRectF& box) const; // view coordinates
    QRectF resizedBox(QPointF scenePos, Qt::KeyboardModifiers mods);
    void placeEditor();

    DesignDocument* doc;
    QGraphicsScene scene;
    std::unordered_map<ObjectId, ObjectItem*> items;
    DisplayContext context;
    double zoomFactor = 1.0;
    double dpi = 96;
    SnapSettings snap;
    bool showGrid = true;
    bool placing = false;

    Mode mode = Mode::None;
    QPoint pressView;
    QPointF pressScene;
    Qt::KeyboardModifiers pressMods;
    int handle = -1;
    std::vector<int> movingIndexes;
    std::vector<QRectF> originalBoxes;
    QRectF liveBox; // while resizing
    std::vector<QLineF> guides;
    QRect rubber;
    std::vector<ObjectId> selectionBefore;

    QPlainTextEdit* editor;
    ObjectId editingId = 0;
};

} // namespace tessreport
