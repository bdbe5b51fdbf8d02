// The label as a label printer prints it: the 1-bit raster at a chosen resolution (a printer
// profile's, or 203/300/600 dpi), beside the vector preview, so a user sees thin lines and
// light colours as the printer does. The dots are the ones the printer gets (laid out and
// rasterized as for a raw printer); the profile's offset and the media's turn are left out, so
// the two views stay side by side.
#pragma once

#include "core/model.h"
#include "core/values.h"

#include <QImage>
#include <QWidget>
#include <optional>

class QComboBox;
class QLabel;
class QScrollArea;

namespace tessreport {

class PrintedView : public QWidget {
    Q_OBJECT
public:
    explicit PrintedView(QWidget* parent = nullptr);

    // The label to show, laid out again at the chosen resolution whenever it changes.
    void showLabel(const Template& t, const Values& values);
    void clearLabel();
    // Screen pixels per millimetre, as the vector preview beside it.
    void setZoom(double pxPerMm);

    QComboBox* resolutions() const { return choice; }
    int dpi() const;
    // The dots shown (1 bit a dot, black 1), null while a reason is shown instead.
    const QImage& dots() const { return image; }
    QString message() const;

private:
    void fillChoices();
    void rebuild();
    void showImage();

    QComboBox* choice;
    QLabel* title;
    QScrollArea* scroll;
    QLabel* picture;
    std::optional<Template> templ;
    Values values;
    double pxPerMm = 4;
    QImage image;
};

} // namespace tessreport
