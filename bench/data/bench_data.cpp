// Throughput of the file store (256 MiB up and down in 1 MiB parts) and of LoadTemplateList
// (10,000 rows), each against the same statements through the MariaDB C API in the same run.
// Needs the sandbox database (scripts/sandbox-db start) and the TESSMARK_* settings. Prints
// its figures; asserts nothing.
//   bench_data [MiB=256] [templates=10000] [rounds=5]
// The sides take turns round by round; each figure is given as best and median of the rounds.
#include "allocator.h"
#include "file_server.h"
#include "mysql56_ex.h"
#include "sandbox_only.h"
#include "smart_db.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mysql.h>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

using namespace tessmark;

namespace {

constexpr size_t kPart = TFileServerManager::ChunkSize;

long statusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(std::strlen(key)));
    return -1;
}

// Peak resident memory since the last call, in MiB above the resident size at that call.
struct PeakMeter {
    long baseKb = 0;
    void reset() {
        std::ofstream("/proc/self/clear_refs") << "5"; // resets VmHWM to the current RSS
        baseKb = statusKb("VmRSS:");
    }
    double growthMiB() const { return double(statusKb("VmHWM:") - baseKb) / 1024.0; }
};

MYSQL* connectC(const AppSettings& s, quint16 port, const char* db, const QString& user,
                const QString& password) {
    MYSQL* m = mysql_init(nullptr);
    if (!mysql_real_connect(m, s.dbHost.toUtf8().constData(), user.toUtf8().constData(),
                            password.toUtf8().constData(), db, port, nullptr, 0))
        throw std::runtime_error(mysql_error(m));
    mysql_set_character_set(m, "utf8mb4");
    return m;
}

void must(MYSQL* m, int rc) {
    if (rc != 0)
        throw std::runtime_error(mysql_error(m));
}
void mustStmt(MYSQL_STMT* st, int rc) {
    if (rc != 0)
        throw std::runtime_error(mysql_stmt_error(st));
}

// The upload's statements by hand: one transaction, one prepared INSERT per part.
void cUpload(MYSQL* m, const QString& path, const char* name) {
    must(m, mysql_query(m, "START TRANSACTION"));
    const std::string ins =
        std::string("INSERT INTO files(fname, target_os, fversion, app_title, fnote) VALUES('") +
        name + "', 'BENCH', '1', '', '') ON DUPLICATE KEY UPDATE fversion='1'";
    must(m, mysql_query(m, ins.c_str()));
    must(m, mysql_query(m, (std::string("SELECT fid FROM files WHERE fname='") + name +
                            "' AND target_os='BENCH'")
                               .c_str()));
    MYSQL_RES* r = mysql_store_result(m);
    int fid = std::atoi(mysql_fetch_row(r)[0]);
    mysql_free_result(r);
    must(m, mysql_query(m, ("DELETE FROM file_data WHERE fid=" + std::to_string(fid)).c_str()));
    MYSQL_STMT* st = mysql_stmt_init(m);
    const char* sql = "INSERT INTO file_data(fid, part_no, fdata) VALUES(?, ?, ?)";
    mustStmt(st, mysql_stmt_prepare(st, sql, std::strlen(sql)));
    std::vector<char> buf(kPart);
    int part = 0;
    unsigned long len = 0;
    MYSQL_BIND b[3];
    std::memset(b, 0, sizeof b);
    b[0].buffer_type = MYSQL_TYPE_LONG;
    b[0].buffer = &fid;
    b[1].buffer_type = MYSQL_TYPE_LONG;
    b[1].buffer = &part;
    b[2].buffer_type = MYSQL_TYPE_BLOB;
    b[2].buffer = buf.data();
    b[2].length = &len;
    mustStmt(st, mysql_stmt_bind_param(st, b));
    FILE* f = std::fopen(path.toLocal8Bit().constData(), "rb");
    while ((len = std::fread(buf.data(), 1, kPart, f)) > 0) {
        mustStmt(st, mysql_stmt_execute(st));
        ++part;
    }
    std::fclose(f);
    mysql_stmt_close(st);
    must(m, mysql_query(m, "COMMIT"));
}

void cDownload(MYSQL* m, const QString& path, const char* name) {
    must(m, mysql_query(m, "START TRANSACTION"));
    must(m, mysql_query(m, (std::string("SELECT fid, (SELECT count(*) FROM file_data D WHERE "
                                        "D.fid=F.fid) as cnt FROM files F WHERE fname='") +
                            name + "' AND target_os='BENCH'")
                               .c_str()));
    MYSQL_RES* r = mysql_store_result(m);
    MYSQL_ROW row = mysql_fetch_row(r);
    int fid = std::atoi(row[0]);
    const int cnt = std::atoi(row[1]);
    mysql_free_result(r);
    MYSQL_STMT* st = mysql_stmt_init(m);
    const char* sql = "SELECT fdata FROM file_data WHERE fid=? AND part_no=?";
    mustStmt(st, mysql_stmt_prepare(st, sql, std::strlen(sql)));
    int part = 0;
    MYSQL_BIND in[2];
    std::memset(in, 0, sizeof in);
    in[0].buffer_type = MYSQL_TYPE_LONG;
    in[0].buffer = &fid;
    in[1].buffer_type = MYSQL_TYPE_LONG;
    in[1].buffer = &part;
    mustStmt(st, mysql_stmt_bind_param(st, in));
    std::vector<char> buf(kPart);
    unsigned long len = 0;
    MYSQL_BIND out[1];
    std::memset(out, 0, sizeof out);
    out[0].buffer_type = MYSQL_TYPE_BLOB;
    out[0].buffer = buf.data();
    out[0].buffer_length = kPart;
    out[0].length = &len;
    // Written like the store writes: beside the target, renamed over it when complete.
    const QByteArray partPath = (path + ".part").toLocal8Bit();
    FILE* f = std::fopen(partPath.constData(), "wb");
    for (part = 0; part < cnt; ++part) {
        mustStmt(st, mysql_stmt_execute(st));
        mustStmt(st, mysql_stmt_bind_result(st, out));
        mustStmt(st, mysql_stmt_fetch(st));
        std::fwrite(buf.data(), 1, len, f);
        mysql_stmt_free_result(st);
    }
    std::fclose(f);
    mysql_stmt_close(st);
    must(m, mysql_query(m, "COMMIT"));
    std::rename(partPath.constData(), path.toLocal8Bit().constData());
}

// Both sides start a download with the same page cache: written back and, where allowed
// (root), dropped. Otherwise whoever runs second pays for the first one's dirty pages.
void settle() {
    sync();
    std::ofstream("/proc/sys/vm/drop_caches") << "3";
}

// Every round's figure of one side: a busy moment of the machine shows as a gap between the
// best and the median instead of deciding the comparison.
struct Samples {
    std::vector<double> v;
    void add(double x) { v.push_back(x); }
    double min() const { return *std::min_element(v.begin(), v.end()); }
    double median() const {
        std::vector<double> s = v;
        std::sort(s.begin(), s.end());
        const size_t n = s.size();
        return n % 2 ? s[n / 2] : (s[n / 2 - 1] + s[n / 2]) / 2;
    }
};

template <class F> double seconds(F&& f) {
    QElapsedTimer t;
    t.start();
    f();
    return double(t.nsecsElapsed()) / 1e9;
}

void benchFiles(const AppSettings& s, int mib, int rounds) {
    QTemporaryDir dir;
    const QString src = dir.filePath("bench.bin");
    {
        QFile f(src);
        f.open(QIODevice::WriteOnly);
        QByteArray chunk(kPart, Qt::Uninitialized);
        QRandomGenerator gen(42);
        for (int i = 0; i < mib; ++i) {
            gen.fillRange(reinterpret_cast<quint32*>(chunk.data()), chunk.size() / 4);
            f.write(chunk);
        }
    }
    TFileServerManager store(s);
    MYSQL* m = connectC(s, s.fsPort, "software_lib", s.fsUser, s.fsPassword);
    PeakMeter peak;
    QString error;

    // One warm-up round each, so both sides meet the same server state.
    cUpload(m, src, "bench-c.bin");
    store.Upload(src, "BENCH", "1", "", "", error, {});

    // The two sides take turns, each round changing who goes first; downloads read the same
    // stored rows on both sides, so the server's buffer pool favours neither. The store names
    // the server's file after the local file: one folder for each side.
    QTemporaryDir out, outC;
    Samples upOurs, upC, downOurs, downC;
    double upOursMem = 0, upCMem = 0, downOursMem = 0, downCMem = 0;
    auto upOursRun = [&] {
        peak.reset();
        upOurs.add(seconds([&] {
            if (!store.Upload(src, "BENCH", "1", "", "", error, {}))
                throw std::runtime_error(error.toStdString());
        }));
        upOursMem = std::max(upOursMem, peak.growthMiB());
    };
    auto upCRun = [&] {
        peak.reset();
        upC.add(seconds([&] { cUpload(m, src, "bench-c.bin"); }));
        upCMem = std::max(upCMem, peak.growthMiB());
    };
    auto downOursRun = [&] {
        settle();
        peak.reset();
        downOurs.add(seconds([&] {
            if (!store.Download(out.filePath("bench.bin"), "BENCH", error, {}))
                throw std::runtime_error(error.toStdString());
        }));
        downOursMem = std::max(downOursMem, peak.growthMiB());
    };
    auto downCRun = [&] {
        settle();
        peak.reset();
        downC.add(seconds([&] { cDownload(m, outC.filePath("bench.bin"), "bench.bin"); }));
        downCMem = std::max(downCMem, peak.growthMiB());
    };
    for (int round = 0; round < rounds; ++round) {
        if (round % 2 == 0) {
            upOursRun();
            upCRun();
            downOursRun();
            downCRun();
        } else {
            upCRun();
            upOursRun();
            downCRun();
            downOursRun();
        }
    }
    mysql_close(m);

    std::printf("file store, %d MiB in 1 MiB parts (%d rounds, alternating; MiB/s best and "
                "median)\n",
                mib, rounds);
    const auto line = [&](const char* what, const Samples& ours, const Samples& c, double oursMem,
                          double cMem) {
        std::printf("  %-8s ours %7.1f / %7.1f  C API %7.1f / %7.1f  ours/C time %.2f / %.2f  "
                    "peak growth ours %.1f MiB, C %.1f MiB\n",
                    what, mib / ours.min(), mib / ours.median(), mib / c.min(), mib / c.median(),
                    ours.min() / c.min(), ours.median() / c.median(), oursMem, cMem);
    };
    line("upload", upOurs, upC, upOursMem, upCMem);
    line("download", downOurs, downC, downOursMem, downCMem);
}

void benchTemplateList(const AppSettings& s, int count, int rounds) {
    MYSQL* m = connectC(s, s.dbPort, "smart_production", s.dbUser, s.dbPassword);
    // Its rows carry the name prefix "bench-data " and are the only ones it deletes.
    must(m, mysql_query(m, "DELETE FROM print_template WHERE pt_name LIKE 'bench-data %'"));
    for (int base = 0; base < count; base += 1000) {
        std::string sql = "INSERT INTO print_template(pt_group, pt_name, pt_type, pt_ext, "
                          "pt_content, apply_to, is_visible, is_fixed) VALUES ";
        for (int i = base; i < std::min(count, base + 1000); ++i) {
            if (i > base)
                sql += ",";
            sql += "('成品包装外标签" + std::to_string(i % 20) + "', 'bench-data 模板 " +
                   std::to_string(i) +
                   "', 'tessreport', 'json', REPEAT('x', 4000), '23A015@S,23A015@Z,24B007@无', " +
                   std::to_string(i % 2) + ", 0)";
        }
        must(m, mysql_query(m, sql.c_str()));
    }
    const char* list = "SELECT pt_id, pt_group, pt_name, pt_type, pt_ext, apply_to, is_visible, "
                       "is_fixed FROM print_template";
    TSmartDB db(s);
    TemplateList out;
    db.LoadTemplateList(out); // connect and warm up
    const int reps = 20;
    Samples ours, c;
    size_t rows = 0;
    const auto oursRun = [&] {
        ours.add(seconds([&] {
            for (int i = 0; i < reps; ++i)
                db.LoadTemplateList(out);
        }));
    };
    const auto cRun = [&] {
        c.add(seconds([&] {
            for (int i = 0; i < reps; ++i) {
                must(m, mysql_query(m, list));
                MYSQL_RES* r = mysql_store_result(m);
                std::vector<PrintTemplate> copy;
                copy.reserve(mysql_num_rows(r));
                while (MYSQL_ROW row = mysql_fetch_row(r)) {
                    unsigned long* len = mysql_fetch_lengths(r);
                    PrintTemplate t;
                    t.pt_id = std::atoi(row[0]);
                    t.pt_group = QString::fromUtf8(row[1], int(len[1]));
                    t.pt_name = QString::fromUtf8(row[2], int(len[2]));
                    t.pt_type = QString::fromUtf8(row[3], int(len[3]));
                    t.pt_ext = QString::fromUtf8(row[4], int(len[4]));
                    t.apply_to = QString::fromUtf8(row[5], int(len[5]));
                    t.is_visible = row[6][0] == '1';
                    t.is_fixed = row[7][0] == '1';
                    copy.push_back(std::move(t));
                }
                rows = copy.size();
                mysql_free_result(r);
            }
        }));
    };
    for (int round = 0; round < rounds; ++round) {
        if (round % 2 == 0) {
            oursRun();
            cRun();
        } else {
            cRun();
            oursRun();
        }
    }
    must(m, mysql_query(m, "DELETE FROM print_template WHERE pt_name LIKE 'bench-data %'"));
    mysql_close(m);
    std::printf("LoadTemplateList, %zu rows (x%d, %d rounds, alternating; best and median)\n", rows,
                reps, rounds);
    std::printf("  ours %.2f / %.2f ms  C API %.2f / %.2f ms  ratio %.2f / %.2f\n",
                ours.min() * 1000 / reps, ours.median() * 1000 / reps, c.min() * 1000 / reps,
                c.median() * 1000 / reps, ours.min() / c.min(), ours.median() / c.median());
}

} // namespace

int main(int argc, char** argv) {
    tessmark::tuneAllocator();
    QCoreApplication app(argc, argv);
    const int mib = argc > 1 ? std::atoi(argv[1]) : 256;
    const int templates = argc > 2 ? std::atoi(argv[2]) : 10000;
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
    const AppSettings s = settings::load();
    try {
        EnsureClientLibrary();
        // It stores and deletes thousands of rows: never on a server that holds real ones.
        sandbox::requireSandbox("bench_data");
        benchFiles(s, mib, rounds);
        benchTemplateList(s, templates, rounds);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_data: %s\n", e.what());
        return 1;
    }
    return 0;
}
