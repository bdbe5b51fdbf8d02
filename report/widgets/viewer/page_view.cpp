#include "page_view.h"

#include "core/render.h"

#include <QPainter>
#include <QTextLayout>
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

void PageView::setMessageWidth(int width) {
    messageWidth = std::max(160, width);
    if (!page)
        updateSize();
}

namespace {

constexpr int kMessagePad = 8;

// Reasons hold long unbroken words (paths, barcode data): they break at word boundaries where
// they can and anywhere else where they must.
QTextOption messageOption() {
    QTextOption o(Qt::AlignCenter);
    o.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return o;
}

int messageHeight(const QString& text, const QFont& font, int width) {
    QString lines = text;
    lines.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(lines, font);
    layout.setTextOption(messageOption());
    layout.beginLayout();
    qreal height = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        height += line.height();
    }
    layout.endLayout();
    return int(std::ceil(height));
}

} // namespace

QRect PageView::messageRect() const {
    return rect().adjusted(kMessagePad, kMessagePad, -kMessagePad, -kMessagePad);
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
        setFixedSize(messageWidth,
                     std::max(120, messageHeight(text, font(), messageWidth - 2 * kMessagePad) +
                                       2 * kMessagePad));
}

void PageView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Dark));
    if (!page) {
        p.setPen(palette().color(QPalette::BrightText));
        p.drawText(QRectF(messageRect()), text, messageOption());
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
