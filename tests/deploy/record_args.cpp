// Helper for the process tests: appends one line to $TESSMARK_TEST_RECORD describing this run
// (each field hex-encoded: working folder, $TESSMARK_TEST_PROBE, then every argument) and exits
// with the code in $TESSMARK_TEST_EXIT (0 when unset).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {
std::string hex(const char* s) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); *p; ++p) {
        out += digits[*p >> 4];
        out += digits[*p & 15];
    }
    return out.empty() ? "-" : out;
}
} // namespace

int main(int argc, char** argv) {
    const char* record = std::getenv("TESSMARK_TEST_RECORD");
    if (record) {
        char cwd[4096] = "";
        if (!getcwd(cwd, sizeof cwd))
            cwd[0] = '\0';
        const char* probe = std::getenv("TESSMARK_TEST_PROBE");
        std::string line = hex(cwd) + " " + hex(probe ? probe : "");
        for (int i = 1; i < argc; ++i)
            line += " " + hex(argv[i]);
        if (FILE* f = std::fopen(record, "a")) {
            std::fprintf(f, "%s\n", line.c_str());
            std::fclose(f);
        }
    }
    const char* code = std::getenv("TESSMARK_TEST_EXIT");
    return code ? std::atoi(code) : 0;
}
