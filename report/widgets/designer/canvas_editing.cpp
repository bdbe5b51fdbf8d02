// In-place editing on the canvas: a text's text or a barcode's data typed right over the
// object, at the object's size. Open, it is the designer's pending edit.
#include "canvas.h"
#include "edit_ops.h"

#include <QKeyEvent>
#include <QPlainTextEdit>

namespace tessreport {

void DesignCanvas::beginTextEdit(ObjectId id) {
    const ReportObject* o = doc->object(id);
    if (!o || o->locked)
        return;
    QString text;
    QFont font = this->font();
    if (auto t = o->as<TextData>()) {
        text = t->text;
        font = QFont(t->fontFamily);
        font.setBold(t->bold);
        font.setItalic(t->italic);
        font.setPixelSize(std::max(8, int(t->fontSize * 25.4 / 72 * pixelsPerMm())));
    } else if (auto b = o->as<BarcodeData>()) {
        text = b->data;
    } else {
        return;
    }
    editingId = id;
    editor->setFont(font);
    editor->setPlainText(text);
    editor->selectAll();
    placeEditor();
    editor->show();
    editor->setFocus();
}

bool DesignCanvas::isEditing() const {
    return editingId != 0;
}

void DesignCanvas::placeEditor() {
    if (!editingId)
        return;
    const ReportObject* o = doc->object(editingId);
    if (!o)
        return;
    QRect r = mapFromScene(edits::box(*o)).boundingRect();
    r.setWidth(std::max(r.width(), 120));
    r.setHeight(std::max(r.height(), editor->fontMetrics().height() + 12));
    editor->setGeometry(r);
}

void DesignCanvas::commitTextEdit() {
    if (!editingId)
        return;
    const ObjectId id = editingId;
    const QString text = editor->toPlainText();
    editingId = 0;
    editor->hide();
    const int i = doc->indexOf(id);
    if (i < 0)
        return;
    Template t = doc->templ();
    auto& o = t.objects[size_t(i)];
    if (auto d = o.as<TextData>())
        d->text = text;
    else if (auto b = o.as<BarcodeData>())
        b->data = text;
    doc->commitTemplate(std::move(t), tr("编辑文本"));
    setFocus();
}

void DesignCanvas::cancelTextEdit() {
    if (!editingId)
        return;
    editingId = 0;
    editor->hide();
    setFocus();
}

bool DesignCanvas::eventFilter(QObject* o, QEvent* e) {
    if (o == editor && editingId) {
        if (e->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(e);
            if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) &&
                !(k->modifiers() & Qt::ShiftModifier)) {
                commitTextEdit();
                return true;
            }
            if (k->key() == Qt::Key_Escape) {
                cancelTextEdit();
                return true;
            }
        } else if (e->type() == QEvent::FocusOut) {
            // Clicking elsewhere keeps what was typed, as in every editor; a menu or another
            // window taking the focus for a moment does not end the edit.
            const auto reason = static_cast<QFocusEvent*>(e)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                commitTextEdit();
        }
    }
    return QGraphicsView::eventFilter(o, e);
}

} // namespace tessreport
