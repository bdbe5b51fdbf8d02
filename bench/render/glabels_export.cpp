#include "glabels_export.h"

#include <QXmlStreamWriter>

namespace bench {
namespace {

QString mm(double v) {
    return QString::number(v, 'f', 3) + QStringLiteral("mm");
}

QString rgba(const QColor& c) {
    if (!c.isValid())
        return QStringLiteral("0x00000000");
    return QStringLiteral("0x%1%2%3%4")
        .arg(c.red(), 2, 16, QChar(u'0'))
        .arg(c.green(), 2, 16, QChar(u'0'))
        .arg(c.blue(), 2, 16, QChar(u'0'))
        .arg(c.alpha(), 2, 16, QChar(u'0'));
}

void identity(QXmlStreamWriter& w) {
    const char* names[] = {"a0", "a1", "a2", "a3", "a4", "a5"};
    const char* values[] = {"1", "0", "0", "1", "0", "0"};
    for (int i = 0; i < 6; ++i)
        w.writeAttribute(QLatin1String(names[i]), QLatin1String(values[i]));
}

} // namespace

QByteArray glabelsDocument(const tessreport::Template& t, const QString& csvPath) {
    using namespace tessreport;
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("Glabels-document"));
    w.writeDefaultNamespace(QStringLiteral("http://glabels.org/xmlns/3.0/"));
    w.writeStartElement(QStringLiteral("Template"));
    w.writeAttribute(QStringLiteral("brand"), QStringLiteral("Tessmark"));
    w.writeAttribute(QStringLiteral("part"), QStringLiteral("BENCH"));
    w.writeAttribute(QStringLiteral("size"), QStringLiteral("Other"));
    w.writeAttribute(QStringLiteral("width"), mm(t.label.width));
    w.writeAttribute(QStringLiteral("height"), mm(t.label.height));
    w.writeAttribute(QStringLiteral("description"), QStringLiteral("carton label"));
    w.writeStartElement(QStringLiteral("Label-rectangle"));
    w.writeAttribute(QStringLiteral("id"), QStringLiteral("0"));
    w.writeAttribute(QStringLiteral("width"), mm(t.label.width));
    w.writeAttribute(QStringLiteral("height"), mm(t.label.height));
    w.writeAttribute(QStringLiteral("round"), mm(0));
    w.writeEmptyElement(QStringLiteral("Markup-margin"));
    w.writeAttribute(QStringLiteral("size"), mm(1));
    w.writeEmptyElement(QStringLiteral("Layout"));
    w.writeAttribute(QStringLiteral("nx"), QStringLiteral("1"));
    w.writeAttribute(QStringLiteral("ny"), QStringLiteral("1"));
    w.writeAttribute(QStringLiteral("x0"), mm(0));
    w.writeAttribute(QStringLiteral("y0"), mm(0));
    w.writeAttribute(QStringLiteral("dx"), mm(t.label.width));
    w.writeAttribute(QStringLiteral("dy"), mm(t.label.height));
    w.writeEndElement(); // Label-rectangle
    w.writeEndElement(); // Template

    w.writeStartElement(QStringLiteral("Objects"));
    w.writeAttribute(QStringLiteral("id"), QStringLiteral("0"));
    w.writeAttribute(QStringLiteral("rotate"), QStringLiteral("False"));
    for (const auto& o : t.objects) {
        if (auto d = o.as<TextData>()) {
            w.writeStartElement(QStringLiteral("Object-text"));
            w.writeAttribute(QStringLiteral("x"), mm(o.x));
            w.writeAttribute(QStringLiteral("y"), mm(o.y));
            w.writeAttribute(QStringLiteral("w"), mm(o.width));
            w.writeAttribute(QStringLiteral("h"), mm(o.height));
            w.writeAttribute(QStringLiteral("justify"), d->hAlign == HAlign::Center  ? "Center"
                                                        : d->hAlign == HAlign::Right ? "Right"
                                                                                     : "Left");
            w.writeAttribute(QStringLiteral("auto_shrink"), d->autoShrink ? "True" : "False");
            identity(w);
            w.writeStartElement(QStringLiteral("Span"));
            w.writeAttribute(QStringLiteral("color"), rgba(d->color));
            w.writeAttribute(QStringLiteral("font_family"), d->fontFamily);
            w.writeAttribute(QStringLiteral("font_size"), QString::number(d->fontSize));
            w.writeAttribute(QStringLiteral("font_weight"), d->bold ? "Bold" : "Regular");
            w.writeAttribute(QStringLiteral("font_italic"), d->italic ? "True" : "False");
            w.writeAttribute(QStringLiteral("line_spacing"), QStringLiteral("1"));
            for (const auto& piece : splitFields(d->text)) {
                if (piece.isField) {
                    w.writeEmptyElement(QStringLiteral("Field"));
                    w.writeAttribute(QStringLiteral("name"), piece.text);
                } else {
                    w.writeCharacters(piece.text);
                }
            }
            w.writeEndElement(); // Span
            w.writeEndElement();
        } else if (auto b = o.as<BarcodeData>()) {
            w.writeEmptyElement(QStringLiteral("Object-barcode"));
            w.writeAttribute(QStringLiteral("x"), mm(o.x));
            w.writeAttribute(QStringLiteral("y"), mm(o.y));
            w.writeAttribute(QStringLiteral("w"), mm(o.width));
            w.writeAttribute(QStringLiteral("h"), mm(o.height));
            w.writeAttribute(QStringLiteral("style"), QStringLiteral("Code128"));
            w.writeAttribute(QStringLiteral("text"), b->showText ? "True" : "False");
            w.writeAttribute(QStringLiteral("checksum"), QStringLiteral("True"));
            w.writeAttribute(QStringLiteral("color"), rgba(b->color));
            const QStringList fields = fieldNames(b->data);
            if (!fields.isEmpty())
                w.writeAttribute(QStringLiteral("field"), fields.first());
            else
                w.writeAttribute(QStringLiteral("data"), b->data);
            identity(w);
        } else if (auto l = o.as<LineData>()) {
            w.writeEmptyElement(QStringLiteral("Object-line"));
            w.writeAttribute(QStringLiteral("x"), mm(o.x));
            w.writeAttribute(QStringLiteral("y"), mm(o.y));
            w.writeAttribute(QStringLiteral("dx"), mm(o.width));
            w.writeAttribute(QStringLiteral("dy"), mm(o.height));
            w.writeAttribute(QStringLiteral("line_width"), mm(l->strokeWidth));
            w.writeAttribute(QStringLiteral("line_color"), rgba(l->color));
            identity(w);
        } else if (auto r = o.as<RectangleData>()) {
            w.writeEmptyElement(QStringLiteral("Object-box"));
            w.writeAttribute(QStringLiteral("x"), mm(o.x));
            w.writeAttribute(QStringLiteral("y"), mm(o.y));
            w.writeAttribute(QStringLiteral("w"), mm(o.width));
            w.writeAttribute(QStringLiteral("h"), mm(o.height));
            w.writeAttribute(QStringLiteral("line_width"), mm(r->strokeWidth));
            w.writeAttribute(QStringLiteral("line_color"), rgba(r->color));
            w.writeAttribute(QStringLiteral("fill_color"), rgba(r->fill));
            identity(w);
        }
    }
    w.writeEndElement(); // Objects
    w.writeEmptyElement(QStringLiteral("Merge"));
    w.writeAttribute(QStringLiteral("type"), QStringLiteral("Text/Comma/Line1Keys"));
    w.writeAttribute(QStringLiteral("src"), csvPath);
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

} // namespace bench
