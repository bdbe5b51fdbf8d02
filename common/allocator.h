// Process-wide allocator settings, made once at the start of main() by every executable
// (the program, tessmark-print, the benchmarks), never by a library behind its callers' back.
#pragma once

namespace tessmark {

// Keeps freed memory in the heap instead of handing it back to the system at once, and serves
// blocks of up to 32 MiB from the heap instead of a fresh mmap each. Measured: Qt SQL reads every
// 1 MiB BLOB part of the file store into a new buffer, about 8x slower with glibc's defaults; the
// PDF writer allocates and frees a compressor of a few hundred KiB per page, 0.4 ms per empty
// page with the defaults against 0.008 ms with this. Does nothing where the C library is not
// glibc.
void tuneAllocator();

} // namespace tessmark
