// The floor for render_bench: what Qt alone needs to write the base template's labels into a
// PDF. A plain Qt program with none of Tessmark's code: the template's JSON read directly,
// fonts made once, every text drawn with QPainter::drawText into its box, the frame, the lines
// and the barcode's bars, which are encoded once (every label gets the first label's bars).
// The same values, page size, resolution and malloc tuning as Tessmark's run.
//
//   render_floor N OUT.pdf TEMPLATE.json      prints the seconds it took
#include "bench_values.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <cstdio>
#include <malloc.h>
#include <vector>
#include <zint.h>

namespace {

constexpr int kDpi = 1200;
constexpr double kPxPerMm = kDpi / 25.4;

struct Text {
    QRectF box; // px
    QFont font;
    int align = 0;
    QString text; // with [#{name}#] fields
};

QRectF boxOf(const QJsonObject& o) {
    return QRectF(o["x"].toDouble() * kPxPerMm, o["y"].toDouble() * kPxPerMm,
                  o["width"].toDouble() * kPxPerMm, o["height"].toDouble() * kPxPerMm);
}

QString fill(const QString& text, const QHash<QString, QString>& values,
             const QHash<QString, QString>& types) {
    static const QRegularExpression field(QStringLiteral("\\[#\\{(.*?)\\}#\\]"));
    QString out;
    qsizetype at = 0;
    for (auto it = field.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        out += QStringView(text).mid(at, m.capturedStart() - at);
        const QString v = values.value(m.captured(1));
        out += types.value(m.captured(1)) == u"float" ? QString::number(v.toDouble(), 'f', 2) : v;
        at = m.capturedEnd();
    }
    out += QStringView(text).mid(at);
    return out;
}

} // namespace

int main(int argc, char** argv) {
    // The program's allocator tuning, written out: the floor links none of our code.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    QGuiApplication app(argc, argv);
    if (argc != 4)
        return 2;
    const int n = std::atoi(argv[1]);
    QFile f(QString::fromLocal8Bit(argv[3]));
    if (!f.open(QIODevice::ReadOnly))
        return 2;
    QByteArray json = f.readAll();
    if (json.startsWith("\xEF\xBB\xBF"))
        json.remove(0, 3);
    const QJsonObject doc = QJsonDocument::fromJson(json).object();

    QElapsedTimer timer;
    timer.start();
    QHash<QString, QString> types;
    for (const auto& p : doc["parameters"].toArray())
        types.insert(p.toObject()["name"].toString(), p.toObject()["type"].toString());
    std::vector<Text> texts;
    std::vector<std::pair<QLineF, double>> lines;
    QRectF frame;
    double frameWidth = 0, frameRadius = 0;
    QRectF barBox;
    QString barField;
    for (const auto& v : doc["objects"].toArray()) {
        const QJsonObject o = v.toObject();
        const QString kind = o["kind"].toString();
        if (kind == u"text") {
            QFont font(o["font"].toString());
            font.setPointSizeF(o["size"].toDouble());
            font.setBold(o["bold"].toBool());
            font.setHintingPreference(QFont::PreferNoHinting);
            font.setStyleStrategy(QFont::PreferNoShaping);
            const QString a = o["align"].toString();
            const int h = a == u"center"  ? Qt::AlignHCenter
                          : a == u"right" ? Qt::AlignRight
                                          : Qt::AlignLeft;
            texts.push_back({boxOf(o), font, h | Qt::AlignVCenter, o["text"].toString()});
        } else if (kind == u"line") {
            const QRectF b = boxOf(o);
            lines.push_back(
                {QLineF(b.topLeft(), b.bottomRight()), o["strokeWidth"].toDouble() * kPxPerMm});
        } else if (kind == u"rectangle") {
            frameWidth = o["strokeWidth"].toDouble() * kPxPerMm;
            frame =
                boxOf(o).adjusted(frameWidth / 2, frameWidth / 2, -frameWidth / 2, -frameWidth / 2);
            frameRadius = o["cornerRadius"].toDouble() * kPxPerMm;
        } else if (kind == u"barcode") {
            barBox = boxOf(o);
            barField = o["data"].toString();
        }
    }
    // The bars of the first label, encoded once.
    std::vector<QRectF> bars;
    {
        zint_symbol* sym = ZBarcode_Create();
        sym->symbology = BARCODE_CODE128;
        sym->show_hrt = 0;
        const QByteArray data = fill(barField, bench::valuesFor(1), types).toUtf8();
        ZBarcode_Encode_and_Buffer_Vector(sym, reinterpret_cast<const unsigned char*>(data.data()),
                                          int(data.size()), 0);
        const double sx = barBox.width() / sym->vector->width;
        const double sy = barBox.height() * 0.75 / sym->vector->height;
        for (auto r = sym->vector->rectangles; r; r = r->next)
            bars.emplace_back(barBox.x() + r->x * sx, barBox.y() + r->y * sy, r->width * sx,
                              r->height * sy);
        ZBarcode_Delete(sym);
    }
    QFont barFont(QStringLiteral("Noto Sans CJK SC"));
    barFont.setPointSizeF(9);
    barFont.setStyleStrategy(QFont::PreferNoShaping);
    const QRectF barText(barBox.x(), barBox.y() + barBox.height() * 0.75, barBox.width(),
                         barBox.height() * 0.25);

    QPdfWriter writer(QString::fromLocal8Bit(argv[2]));
    writer.setResolution(kDpi);
    writer.setPageSize(
        QPageSize(QSizeF(doc["label"]["width"].toDouble(), doc["label"]["height"].toDouble()),
                  QPageSize::Millimeter));
    writer.setPageMargins(QMarginsF());
    QPainter p(&writer);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 1; i <= n; ++i) {
        if (i > 1)
            writer.newPage();
        const auto values = bench::valuesFor(i);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Qt::black, frameWidth));
        p.drawRoundedRect(frame, frameRadius, frameRadius);
        for (const auto& [line, width] : lines) {
            p.setPen(QPen(Qt::black, width, Qt::SolidLine, Qt::FlatCap));
            p.drawLine(line);
        }
        p.setPen(Qt::black);
        for (const Text& t : texts) {
            p.setFont(t.font);
            p.drawText(t.box, t.align, fill(t.text, values, types));
        }
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawRects(bars.data(), int(bars.size()));
        p.setPen(Qt::black);
        p.setFont(barFont);
        p.drawText(barText, Qt::AlignCenter, values.value(QStringLiteral("箱号")));
    }
    p.end();
    std::printf("%.6f\n", timer.nsecsElapsed() / 1e9);
    return 0;
}
