#include "printed_view.h"

#include "core/layout.h"
#include "core/raster.h"
#include "printers/profile_store.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

namespace tessreport {

PrintedView::PrintedView(QWidget* parent)
    : QWidget(parent)
    , choice(new QComboBox)
    , title(new QLabel(QStringLiteral("打印效果（每点黑或白）")))
    , scroll(new QScrollArea)
    , picture(new QLabel) {
    setObjectName(QStringLiteral("printedView"));
    choice->setObjectName(QStringLiteral("printedResolution"));
    choice->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    choice->setToolTip(
        QStringLiteral("按哪台打印机（或哪种分辨率）显示：每个点或黑或白，与标签打印机打出的相同"));
    picture->setObjectName(QStringLiteral("printedDots"));
    picture->setAlignment(Qt::AlignCenter);
    picture->setWordWrap(true);
    picture->setTextFormat(Qt::PlainText);
    scroll->setWidget(picture);
    scroll->setWidgetResizable(true);
    scroll->setAlignment(Qt::AlignCenter);
    scroll->setBackgroundRole(QPalette::Dark);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(6, 3, 6, 3);
    top->addWidget(title);
    top->addWidget(choice, 1);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    box->addLayout(top);
    box->addWidget(scroll, 1);
    connect(choice, &QComboBox::activated, this, [this] { rebuild(); });
}

void PrintedView::fillChoices() {
    // Read when first needed, not when a viewer or designer is made: opening a window reads no
    // printer profiles for a view it may never show.
    if (choice->count() > 0)
        return;
    // The label printers first (what the label will really meet), then the usual resolutions.
    // A profile through the system's driver is left out: the driver makes its own dots.
    for (const printers::PrinterProfile& p : printers::loadProfiles())
        if (p.isRaw())
            choice->addItem(QStringLiteral("%1（%2 dpi）").arg(p.name).arg(p.dpi), p.dpi);
    for (int dpi : {203, 300, 600})
        choice->addItem(QStringLiteral("%1 dpi").arg(dpi), dpi);
}

int PrintedView::dpi() const {
    return choice->count() > 0 ? choice->currentData().toInt() : 203;
}

QString PrintedView::message() const {
    return image.isNull() ? picture->text() : QString();
}

void PrintedView::showLabel(const Template& t, const Values& v) {
    fillChoices();
    templ = t;
    values = v;
    rebuild();
}

void PrintedView::clearLabel() {
    templ.reset();
    image = QImage();
    picture->clear();
}

void PrintedView::setZoom(double z) {
    if (z == pxPerMm)
        return;
    pxPerMm = z;
    showImage();
}

void PrintedView::rebuild() {
    image = QImage();
    if (!templ) {
        picture->clear();
        return;
    }
    const int d = dpi();
    try {
        // As a raw label printer takes it: laid out at its resolution, every object in 1 bit.
        const Layout layout(*templ, LayoutOptions{double(d), OneBit::All});
        QString error;
        const MonoRaster raster = rasterizeMono(layout.page(values), d, &error);
        if (raster.isNull())
            throw std::runtime_error(error.toStdString());
        image = raster.image().copy();
    } catch (const std::exception& e) {
        picture->setPixmap(QPixmap());
        picture->setText(
            QStringLiteral("无法按 %1 dpi 打印：%2").arg(d).arg(QString::fromUtf8(e.what())));
        return;
    }
    showImage();
}

void PrintedView::showImage() {
    if (image.isNull())
        return;
    // The same size on screen as the vector preview. Enlarged, every dot is a block of pixels;
    // reduced, dots that share a pixel average to grey, as the eye sees them at that distance.
    const double scale = pxPerMm * 25.4 / dpi();
    const QSize size(std::max(1, int(std::lround(image.width() * scale))),
                     std::max(1, int(std::lround(image.height() * scale))));
    picture->setPixmap(QPixmap::fromImage(
        image.convertToFormat(QImage::Format_Grayscale8)
            .scaled(size, Qt::IgnoreAspectRatio,
                    scale >= 1 ? Qt::FastTransformation : Qt::SmoothTransformation)));
}

} // namespace tessreport
