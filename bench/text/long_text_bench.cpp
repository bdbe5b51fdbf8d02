// Long texts, many field references and many objects: how long one label takes to read, lay
// out and render (PDF and a 300 dpi raster), and how quickly what is beyond a label's limits is
// refused. Prints milliseconds and seconds per MB of text (UTF-16 characters: 1 MB = 2^20).
//
//   long_text_bench [--repeat N]
#include "allocator.h"
#include "core/layout.h"
#include "core/render.h"
#include "core/template_format.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>

using namespace tessreport;

namespace {

constexpr qsizetype kMB = qsizetype(1) << 20;

Template bigLabel() {
    Template t;
    t.label.width = 400;
    t.label.height = 400;
    return t;
}

ReportObject textObject(const QString& text, QRectF box, bool wrap, double size = 10) {
    TextData d;
    d.text = text;
    d.fontSize = size;
    d.wordWrap = wrap;
    ReportObject o;
    o.name = QStringLiteral("文字");
    o.x = box.x();
    o.y = box.y();
    o.width = box.width();
    o.height = box.height();
    o.data = d;
    return o;
}

// A Chinese and Latin mix, as labels have.
QString mixedText(qsizetype n) {
    const QString unit = QStringLiteral("批号K2309-A1 净重23.53kg ");
    QString s;
    s.reserve(n + unit.size());
    while (s.size() < n)
        s += unit;
    s.truncate(n);
    return s;
}

struct Outcome {
    double ms = 0;     // all of it
    double layout = 0; // Layout + page()
    double pdf = 0;    // a one-page PDF, its text layer included
    double raster = 0; // a 300 dpi raster
    QString result;    // "printed" or the refusal
};

// Layout, one page, a one-page PDF and a 300 dpi raster; the best of `repeat` runs.
Outcome layOutAndRender(const std::function<Template()>& make, const Values& values, int repeat,
                        const QString& dir) {
    Outcome best{1e18, 0, 0, 0, {}};
    for (int i = 0; i < repeat; ++i) {
        const Template t = make();
        Outcome o;
        o.result = QStringLiteral("printed");
        QElapsedTimer timer;
        timer.start();
        try {
            const Layout layout(t);
            const Page page = layout.page(values);
            o.layout = timer.nsecsElapsed() / 1e6;
            PdfOutput pdf(dir + QStringLiteral("/bench.pdf"));
            QString error;
            if (!pdf.addPage(page, &error) || !pdf.finish(&error))
                o.result = error;
            o.pdf = timer.nsecsElapsed() / 1e6 - o.layout;
            if (renderImage(page, 300, &error).isNull())
                o.result = error;
            o.raster = timer.nsecsElapsed() / 1e6 - o.layout - o.pdf;
        } catch (const LabelError& e) {
            o.result = QStringLiteral("refused: ") + QString::fromUtf8(e.what());
            o.layout = timer.nsecsElapsed() / 1e6;
        }
        o.ms = timer.nsecsElapsed() / 1e6;
        if (o.ms < best.ms)
            best = o;
    }
    return best;
}

// Reading the template's JSON text, as every program does before laying it out.
Outcome readText(const QByteArray& json, int repeat) {
    Outcome best{1e18, 0, 0, 0, {}};
    for (int i = 0; i < repeat; ++i) {
        QElapsedTimer timer;
        timer.start();
        Template t;
        QString error;
        const bool ok = format::readUtf8(json, t, &error);
        const double ms = timer.nsecsElapsed() / 1e6;
        if (ms < best.ms)
            best = {ms, ms, 0, 0,
                    ok ? QStringLiteral("read") : QStringLiteral("refused: ") + error};
    }
    return best;
}

void row(const char* what, qsizetype chars, const Outcome& o) {
    const double mb = double(chars) / kMB;
    std::printf("%-38s %8lld %9.1f %8.1f %8.1f %9.1f %9.3f  %s\n", what, (long long)chars, o.layout,
                o.pdf, o.raster, o.ms, mb > 0 ? o.ms / 1000 / mb : 0.0,
                qUtf8Printable(o.result.left(80)));
    std::fflush(stdout);
}

QString fieldText(int refs) {
    QString s;
    for (int i = 0; i < refs; ++i)
        s += QStringLiteral("[#{f%1}#]").arg(i % 9);
    return s;
}

Values fieldValues() {
    Values v;
    for (int i = 0; i < 9; ++i)
        v.insert(QStringLiteral("f%1").arg(i), QStringLiteral("K230%1").arg(i));
    return v;
}

Template withFieldParameters(Template t) {
    for (int i = 0; i < 9; ++i)
        t.parameters.push_back({QStringLiteral("f%1").arg(i), ParameterType::Text, {}, {}, {}});
    return t;
}

} // namespace

int main(int argc, char** argv) {
    tessmark::tuneAllocator();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    int repeat = 3;
    if (const qsizetype k = args.indexOf(QStringLiteral("--repeat")); k >= 0 && k + 1 < args.size())
        repeat = std::max(1, args[k + 1].toInt());
    QTemporaryDir tmp;
    const QString dir = tmp.path();
    const QRectF page(5, 5, 390, 390);

    std::printf("one label: layout + page + PDF + 300 dpi raster (best of %d), limits: text %lld "
                "characters, %d objects\n\n",
                repeat, (long long)limits::kMaxTextChars, limits::kMaxObjects);
    std::printf("%-38s %8s %9s %8s %8s %9s %9s  %s\n", "case", "chars", "layout ms", "PDF ms",
                "PNG ms", "total ms", "s per MB", "result");

    std::printf("-- at and below the limits: laid out and rendered --\n");
    for (qsizetype n : {1000, 2500, 5000, 10000}) {
        const QString text = mixedText(n);
        row(qPrintable(QStringLiteral("literal text, wrapped")), n,
            layOutAndRender(
                [&] {
                    Template t = bigLabel();
                    t.objects = {textObject(text, page, true)};
                    return t;
                },
                {}, repeat, dir));
    }
    for (qsizetype n : {1000, 2500, 5000, 10000}) {
        Values v{{QStringLiteral("备注"), mixedText(n)}};
        row("one value filled in, wrapped", n,
            layOutAndRender(
                [&] {
                    Template t = bigLabel();
                    t.parameters = {{QStringLiteral("备注"), ParameterType::Text, {}, {}, {}}};
                    t.objects = {textObject(QStringLiteral("[#{备注}#]"), page, true)};
                    return t;
                },
                v, repeat, dir));
    }
    for (int refs : {150, 400, 800, 1600}) {
        const QString text = fieldText(refs);
        row(qPrintable(QStringLiteral("%1 field references in one text").arg(refs)),
            qsizetype(refs) * 5,
            layOutAndRender(
                [&] {
                    Template t = withFieldParameters(bigLabel());
                    t.objects = {textObject(text, page, true)};
                    return t;
                },
                fieldValues(), repeat, dir));
    }
    for (int count : {250, 500, 1000, 2000}) {
        row(qPrintable(QStringLiteral("%1 text objects").arg(count)), qsizetype(count) * 6,
            layOutAndRender(
                [&] {
                    Template t = bigLabel();
                    for (int i = 0; i < count; ++i)
                        t.objects.push_back(textObject(
                            QStringLiteral("箱号%1").arg(i % 100),
                            QRectF(5 + (i % 40) * 9.7, 5 + (i / 40) * 7.5, 9.5, 7), false, 6));
                    return t;
                },
                {}, repeat, dir));
    }

    std::printf("-- beyond the limits: refused --\n");
    {
        const QString text = fieldText(100'000);
        Template t = withFieldParameters(bigLabel());
        t.objects = {textObject(text, page, true)};
        row("100,000 field references: read", text.size(),
            readText(format::writeUtf8(t, format::Style::Compact), repeat));
        row("100,000 field references: layout", text.size(),
            layOutAndRender([&] { return t; }, fieldValues(), repeat, dir));
    }
    {
        Template t = bigLabel();
        for (int i = 0; i < 100'000; ++i)
            t.objects.push_back(
                textObject(QStringLiteral("箱号"), QRectF(5, 5 + (i % 50) * 7, 20, 7), false));
        row("100,000 text objects: read", 200'000,
            readText(format::writeUtf8(t, format::Style::Compact), repeat));
        row("100,000 text objects: layout", 200'000,
            layOutAndRender([&] { return t; }, {}, repeat, dir));
    }
    {
        const QString text = mixedText(kMB);
        Template t = bigLabel();
        t.objects = {textObject(text, page, true)};
        row("1 MB literal text: read", text.size(),
            readText(format::writeUtf8(t, format::Style::Compact), repeat));
        row("1 MB literal text: layout", text.size(),
            layOutAndRender([&] { return t; }, {}, repeat, dir));
    }
    {
        const Values v{{QStringLiteral("备注"), mixedText(kMB)}};
        row("1 MB value", kMB,
            layOutAndRender(
                [&] {
                    Template t = bigLabel();
                    t.parameters = {{QStringLiteral("备注"), ParameterType::Text, {}, {}, {}}};
                    t.objects = {textObject(QStringLiteral("[#{备注}#]"), page, true)};
                    return t;
                },
                v, repeat, dir));
    }
    return 0;
}
