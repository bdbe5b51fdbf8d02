// libFuzzer target for the template reader: any bytes must give a template or a reason, never
// a crash, and what was read must write and read back to the same template.
#include "core/template_format.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    tessreport::Template t;
    QString error;
    if (!tessreport::format::readUtf8(bytes, t, &error)) {
        if (error.isEmpty())
            std::abort(); // a refusal always says why
        return 0;
    }
    tessreport::Template again;
    if (!tessreport::format::readUtf8(tessreport::format::writeUtf8(t), again) || !(again == t))
        std::abort();
    return 0;
}
