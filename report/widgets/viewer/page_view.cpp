#include "page_view.h"

#include "core/render.h"

#include <QPainter>
#include <cmath>

namespace tessreport {

PageView::PageView(QWidget* parent)
    : QWidget(parent) {
    setAutoFillBackground(false);
    updateSize();
}

void PageView::setPage(Page p) {
    page = std::move(p);
    text.clear();
    updateSize();
    update();
}

void PageView::setMessage(const QString& t) {
    page.reset();
    text = t;
    updateSize();
    update();
}

void PageView::clear() {
    setMessage(QString());
}

void PageView::setZoom(double z) {
    pxPerMm = std::clamp(z, kMinZoom, kMaxZoom);
    updateSize();
    update();
}

void PageView::updateSize() {
    if (page)
        setFixedSize(int(std::ceil(page->size.width() * pxPerMm)) + 2 * kMargin,
                     int(std::ceil(page->size.height() * pxPerMm)) + 2 * kMargin);
    else
        setFixedSize(400, 120);
}

void PageView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Dark));
    if (!page) {
        p.setPen(palette().color(QPalette::BrightText));
        p.drawText(rect().adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap, text);
        return;
    }
    const QRectF paper(kMargin, kMargin, page->size.width() * pxPerMm,
                       page->size.height() * pxPerMm);
    p.fillRect(paper.translated(3, 3), QColor(0, 0, 0, 60));
    p.fillRect(paper, Qt::white);
    p.translate(kMargin, kMargin);
    p.scale(pxPerMm, pxPerMm);
    paintPage(p, *page);
}

} // namespace tessreport
