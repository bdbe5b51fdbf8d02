// libFuzzer target for the report core: any bytes are read as a template (up to the first NUL)
// and values (NUL-separated, given to the parameters in order; the first byte after the
// template picks the output's resolution), laid out and rendered into a small raster.
//
// Holds: a refusal always says why; what was read writes and reads back to the same template;
// laying out never throws; page() throws only a LabelError, and then for the same problem a
// draft lists first; a page that prints renders.
#include "core/layout.h"
#include "core/render.h"
#include "core/template_format.h"

#include <QGuiApplication>
#include <cstdint>
#include <cstdlib>

using namespace tessreport;

namespace {

[[noreturn]] void fail(const char* why) {
    std::fprintf(stderr, "report_fuzzer: %s\n", why);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt's notes on bad pictures ("libpng error: ...") are expected here by the thousand.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
        if (type == QtFatalMsg)
            std::fprintf(stderr, "%s\n", qUtf8Printable(msg));
    });
    static QGuiApplication app(*argc, *argv); // fonts and text layout need one
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype cut = bytes.indexOf('\0');
    const QByteArray json = cut < 0 ? bytes : bytes.left(cut);
    QByteArray rest = cut < 0 ? QByteArray() : bytes.mid(cut + 1);

    Template t;
    QString error;
    if (!format::readUtf8(json, t, &error)) {
        if (error.isEmpty())
            fail("a refusal without a reason");
        return 0;
    }
    Template again;
    if (!format::readUtf8(format::writeUtf8(t), again) || !(again == t))
        fail("the template does not read back the same");

    double dpi = limits::kDefaultDpi;
    if (!rest.isEmpty()) {
        dpi = 50 + 7 * quint8(rest[0]); // 50 to 1835
        rest.remove(0, 1);
    }
    Values values;
    const QList<QByteArray> parts = rest.isEmpty() ? QList<QByteArray>() : rest.split('\0');
    for (size_t i = 0; i < t.parameters.size() && qsizetype(i) < parts.size(); ++i)
        values.insert(t.parameters[i].name, QString::fromUtf8(parts[qsizetype(i)]));

    const Layout layout(t, LayoutOptions{dpi});
    const Page draft = layout.draft(values);
    for (const Problem& p : draft.problems)
        if (p.reason.isEmpty())
            fail("a problem without a reason");
    Page page;
    try {
        page = layout.page(values);
    } catch (const LabelError& e) {
        if (draft.problems.empty() || !(draft.problems.front() == e.problem))
            fail("page() and draft() disagree on the first problem");
        return 0;
    }
    if (!draft.problems.empty())
        fail("a draft with problems for a page that prints");
    // A small raster: every painter path runs, without megapixels per input.
    const double rasterDpi = 25;
    QString why;
    const QImage img = renderImage(page, rasterDpi, &why);
    if (img.isNull() && rasterProblem(page.size, rasterDpi).isEmpty())
        fail("a page that prints does not render");
    return 0;
}
