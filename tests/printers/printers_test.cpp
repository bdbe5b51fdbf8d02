// Printer profiles, their file, the printer's dots, ZPL and TSPL read back by our own decoder,
// and the link to a printer that listens, refuses, closes early or takes nothing.
#include "core/template_format.h"
#include "fake_printer.h"
#include "label_decoder.h"
#include "print_tool.h"
#include "printers/calibration.h"
#include "printers/dots.h"
#include "printers/native_language.h"
#include "printers/printer_link.h"
#include "printers/profile_printer.h"
#include "printers/profile_store.h"
#include "support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace tessreport;
using namespace tessreport::printers;

namespace {

PrinterProfile zebra(const QString& address = QStringLiteral("127.0.0.1:9100")) {
    PrinterProfile p;
    p.name = QStringLiteral("line-3");
    p.language = Language::Zpl;
    p.target = Target::Tcp;
    p.address = address;
    p.confirm = false; // the link as it talks to a printer that is not asked (see Confirm*)
    return p;
}

Dots randomDots(int w, int h, quint32 seed) {
    QRandomGenerator gen(seed);
    Dots d = Dots::blank(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (gen.bounded(3) == 0)
                d.setBlack(x, y);
    return d;
}

QImage toImage(const Dots& d) {
    QImage img(d.width, d.height, QImage::Format_RGB32);
    img.fill(Qt::white);
    for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x)
            if (d.black(x, y))
                img.setPixel(x, y, qRgb(0, 0, 0));
    return img;
}

} // namespace

TEST(PrinterProfiles, KeptInTheirFileWithOwnerOnlyAccess) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Brevant/Tessmark-printers.conf");
    PrinterProfile a = zebra();
    a.name = QStringLiteral("三号线 ZPL");
    a.offsetXMm = -1.25;
    a.offsetYMm = 0.5;
    a.darkness = 18;
    a.media = {100, 70, Sensing::BlackMark, 2.5, true};
    a.confirm = true;
    a.confirmTimeoutS = 45;
    PrinterProfile b;
    b.name = QStringLiteral("tsc");
    b.language = Language::Tspl;
    b.target = Target::CupsQueue;
    b.address = QStringLiteral("TSC_TE244");
    b.dpi = 300;
    b.speed = 4;
    b.readBack = false;
    b.confirm = false;
    QString error;
    ASSERT_TRUE(saveProfiles({a, b}, path, &error)) << error.toStdString();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const auto loaded = loadProfiles(path, &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0], a);
    EXPECT_EQ(loaded[1], b);
    // Saving fewer replaces the list.
    ASSERT_TRUE(saveProfiles({b}, path, &error));
    EXPECT_EQ(loadProfiles(path).size(), 1u);
    EXPECT_FALSE(saveProfiles({b, b}, path, &error));
    EXPECT_TRUE(error.contains("two profiles")) << error.toStdString();
    EXPECT_EQ(loadProfiles(path).size(), 1u); // nothing lost by the refusal
    // A profile saved before barcodes were read back has them read back.
    QFile older(path);
    ASSERT_TRUE(older.open(QIODevice::WriteOnly));
    older.write("[profiles]\n1\\name=old\n1\\address=127.0.0.1\nsize=1\n");
    older.close();
    ASSERT_EQ(loadProfiles(path).size(), 1u);
    EXPECT_TRUE(loadProfiles(path)[0].readBack);
    // ...and asks the printer whether it printed, with the usual timeout.
    EXPECT_TRUE(loadProfiles(path)[0].confirm);
    EXPECT_EQ(loadProfiles(path)[0].confirmTimeoutS, PrinterProfile{}.confirmTimeoutS);
}

// A value of the file that does not read is never replaced by a default without a word: the
// profile names the key and the value, and is refused wherever it is used.
TEST(PrinterProfiles, ValuesTheFileDoesNotHoldRightAreNamed) {
    struct Case {
        const char* line; // one key of profile "a", as the file holds it
        const char* named;
    };
    const Case cases[] = {
        {"language=pcl", "language \"pcl\""},
        {"dpi=lots", "dpi \"lots\""},
        {"dpi=300dpi", "dpi \"300dpi\""},
        {"dpi=300.5", "dpi \"300.5\""},
        {"offset_x_mm=\"1,5\"", "offset_x_mm \"1,5\""},
        {"offset_y_mm=1,5", "offset_y_mm \"1,5\""}, // QSettings reads a list
        {"media_width_mm=nan", "media_width_mm \"nan\""},
        {"gap_mm=3mm", "gap_mm \"3mm\""},
        {"darkness=dark", "darkness \"dark\""},
        {"speed=4.5", "speed \"4.5\""},
        {"sensing=hole", "sensing \"hole\""},
        {"target=usb", "target \"usb\""},
        {"rotated=maybe", "rotated \"maybe\""},
        {"confirm=yes", "confirm \"yes\""},
        {"confirm_timeout=soon", "confirm_timeout \"soon\""},
        {"confirm_timeout=2.5", "confirm_timeout \"2.5\""},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString path = dir.filePath("p.conf");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("[profiles]\n1\\name=a\n1\\address=h:1\n1\\") + c.line + "\nsize=1\n");
        f.close();
        QString error;
        const auto loaded = loadProfiles(path, &error);
        ASSERT_EQ(loaded.size(), 1u) << c.line;
        EXPECT_EQ(loaded[0].unreadable, QStringList{QString::fromUtf8(c.named)}) << c.line;
        EXPECT_TRUE(error.contains(QStringLiteral("profile \"a\": ") + c.named))
            << error.toStdString();
        EXPECT_EQ(loaded[0].problems(),
                  QStringList{QString::fromUtf8(c.named) + " in the profiles file does not read"})
            << c.line;
    }
    // What the file writes reads back with nothing unread.
    QTemporaryDir dir;
    const QString path = dir.filePath("p.conf");
    PrinterProfile p = zebra();
    p.offsetXMm = 1.5;
    p.media.rotated = true;
    p.darkness = 12;
    QString error;
    ASSERT_TRUE(saveProfiles({p}, path, &error));
    const auto again = loadProfiles(path, &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0], p);
}

// The command line refuses such a profile naming it and the key (the service asks the same
// profileNamed()).
TEST(PrinterProfiles, ToolRefusesAProfileWithAValueThatDoesNotRead) {
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("config/Brevant"));
    QFile f(dir.filePath("config/Brevant/Tessmark-printers.conf"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[profiles]\n1\\name=三号线\n1\\address=127.0.0.1:9\n1\\dpi=300dpi\n"
            "1\\offset_x_mm=\"1,5\"\nsize=1\n");
    f.close();
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    tool.setProcessEnvironment(env);
    tool.start(QStringLiteral(TESSMARK_BINARY_DIR "/bin/tessmark-print"),
               {test_support::packLabelPath(), "--profile", "三号线", "-o", dir.filePath("l.zpl"),
                "箱号=K-1"});
    ASSERT_TRUE(tool.waitForFinished(60000));
    const QString err = QString::fromUtf8(tool.readAllStandardError());
    EXPECT_EQ(tool.exitCode(), 2) << err.toStdString();
    EXPECT_TRUE(err.contains("profile \"三号线\"")) << err.toStdString();
    EXPECT_TRUE(err.contains("dpi \"300dpi\" in the profiles file does not read; offset_x_mm "
                             "\"1,5\" in the profiles file does not read"))
        << err.toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath("l.zpl")));
}

TEST(PrinterProfiles, ProblemsNameWhatIsWrong) {
    struct Case {
        const char* what;
        std::function<void(PrinterProfile&)> change;
        const char* reason; // empty: usable
    };
    const Case cases[] = {
        {"good", [](PrinterProfile&) {}, ""},
        {"no name", [](PrinterProfile& p) { p.name = " "; }, "no name"},
        {"no address", [](PrinterProfile& p) { p.address.clear(); }, "no address"},
        {"bad port", [](PrinterProfile& p) { p.address = "h:70000"; }, "is not host:port"},
        {"dpi", [](PrinterProfile& p) { p.dpi = 250; }, "250 dpi"},
        {"offset", [](PrinterProfile& p) { p.offsetXMm = -25; }, "offset"},
        {"zpl darkness", [](PrinterProfile& p) { p.darkness = 31; }, "darkness 31 is not 0 to 30"},
        {"tspl darkness",
         [](PrinterProfile& p) {
             p.language = Language::Tspl;
             p.darkness = 16;
         },
         "darkness 16 is not 0 to 15"},
        {"speed", [](PrinterProfile& p) { p.speed = 1; }, "speed 1"},
        {"media", [](PrinterProfile& p) { p.media.widthMm = 1500; }, "media size"},
        {"no confirmation timeout", [](PrinterProfile& p) { p.confirmTimeoutS = 0; },
         "confirmation timeout 0 s is not 1 to 600 s"},
        {"endless confirmation timeout", [](PrinterProfile& p) { p.confirmTimeoutS = 601; },
         "confirmation timeout 601 s"},
        {"system printer takes any dpi",
         [](PrinterProfile& p) {
             p.language = Language::System;
             p.dpi = 250;
         },
         ""},
    };
    for (const auto& c : cases) {
        PrinterProfile p = zebra();
        c.change(p);
        const QString problems = p.problems().join(u"; ");
        if (*c.reason)
            EXPECT_TRUE(problems.contains(QLatin1String(c.reason)))
                << c.what << ": " << problems.toStdString();
        else
            EXPECT_TRUE(problems.isEmpty()) << c.what << ": " << problems.toStdString();
    }
}

TEST(PrinterProfiles, AddressesAndOffsetsInDots) {
    const struct {
        const char* address;
        bool ok;
        const char* host;
        quint16 port;
    } addresses[] = {
        {"192.0.2.10:9100", true, "192.0.2.10", 9100},
        {"zebra-3", true, "zebra-3", 9100},
        {"[2001:db8::1]:6101", true, "2001:db8::1", 6101},
        {"2001:db8::1", true, "2001:db8::1", 9100},
        {"host:", false, "", 0},
        {"host:0", false, "", 0},
        {"ho st:9100", false, "", 0},
        {"", false, "", 0},
    };
    for (const auto& a : addresses) {
        QString host;
        quint16 port = 0;
        EXPECT_EQ(splitAddress(QLatin1String(a.address), &host, &port), a.ok) << a.address;
        if (a.ok) {
            EXPECT_EQ(host, QLatin1String(a.host)) << a.address;
            EXPECT_EQ(port, a.port) << a.address;
        }
    }
    const struct {
        double mm;
        int dpi, dots;
    } offsets[] = {{1.0, 203, 8},    {-1.0, 203, -8},  {1.0, 300, 12},
                   {-0.5, 600, -12}, {25.4, 203, 203}, {0.06, 203, 0}};
    for (const auto& o : offsets)
        EXPECT_EQ(mmToDots(o.mm, o.dpi), o.dots) << o.mm << " mm at " << o.dpi;
}

// The label's dots as the printer gets them: moved, turned, and never cut where they are black.
TEST(PrinterDots, PlacedOnTheMediaByWholeDots) {
    // A 13 × 5 label (odd width: the last byte has padding) with a white margin of 2 dots.
    Dots label = Dots::blank(13, 5);
    for (int x = 2; x < 11; ++x)
        label.setBlack(x, 2);
    label.setBlack(2, 1);
    label.bits[1] |= 0x07; // padding bits past the width must not print
    PrinterProfile p = zebra();
    p.dpi = 254; // 10 dots a millimetre
    const struct {
        double dxMm, dyMm;
        bool rotated;
        const char* error; // empty: placed
    } cases[] = {
        {0, 0, false, ""},         {0.2, 0.1, false, ""},   {-0.2, -0.1, false, ""},
        {-0.3, 0, false, "left"},  {0, -0.2, false, "top"}, {0.3, 0, false, "right"},
        {0, 0.3, false, "bottom"}, {0.1, 0.1, true, ""},
    };
    for (const auto& c : cases) {
        p.offsetXMm = c.dxMm;
        p.offsetYMm = c.dyMm;
        p.media.rotated = c.rotated;
        QString error;
        const auto placed = placeOnMedia(label, p, &error);
        SCOPED_TRACE(QStringLiteral("offset %1, %2 rotated %3")
                         .arg(c.dxMm)
                         .arg(c.dyMm)
                         .arg(c.rotated)
                         .toStdString());
        if (*c.error) {
            EXPECT_FALSE(placed);
            EXPECT_TRUE(error.contains(QLatin1String(c.error))) << error.toStdString();
            EXPECT_TRUE(error.contains("line-3")) << error.toStdString();
            continue;
        }
        ASSERT_TRUE(placed) << error.toStdString();
        const int dx = p.offsetXDots(), dy = p.offsetYDots();
        EXPECT_EQ(placed->width, c.rotated ? 5 : 13);
        EXPECT_EQ(placed->height, c.rotated ? 13 : 5);
        for (int y = 0; y < placed->height; ++y)
            for (int x = 0; x < placed->width; ++x) {
                // Where the dot came from: turned clockwise, the label's row y is column
                // height-1-y.
                const int sx = c.rotated ? y - dy : x - dx;
                const int sy = c.rotated ? label.height - 1 - (x - dx) : y - dy;
                const bool want = sx >= 0 && sy >= 0 && sx < label.width && sy < label.height &&
                                  label.black(sx, sy);
                EXPECT_EQ(placed->black(x, y), want) << x << "," << y;
            }
    }
}

TEST(PrinterLanguages, ZplAndTsplReadBackDotForDot) {
    EXPECT_EQ(label_decoder::crc16Xmodem("123456789"), 0x31C3); // the check value of XMODEM
    EXPECT_EQ(zplCrc("123456789"), "31c3");
    for (const int width : {8, 13, 203}) {
        const Dots dots = randomDots(width, 37, quint32(width));
        PrinterProfile p = zebra();
        p.darkness = 12;
        p.speed = 4;
        const auto zpl = label_decoder::decodeZpl(zplLabel(dots, p, 3));
        ASSERT_TRUE(zpl.error.isEmpty()) << zpl.error.toStdString();
        ASSERT_EQ(zpl.labels.size(), 1u);
        EXPECT_EQ(label_decoder::differingDots(zpl.labels[0], toImage(dots)), 0) << width;
        EXPECT_EQ(zpl.printWidth, width);
        EXPECT_EQ(zpl.labelLength, 37);
        EXPECT_EQ(zpl.darkness, 12);
        EXPECT_EQ(zpl.speed, 4);
        EXPECT_EQ(zpl.copies, 3);
        EXPECT_EQ(zpl.sensing, "Y");

        p.language = Language::Tspl;
        p.media.sensing = Sensing::BlackMark;
        const QByteArray job = tsplLabel(dots, p, 2);
        const auto tspl = label_decoder::decodeTspl(job, p.dpi);
        ASSERT_TRUE(tspl.error.isEmpty()) << tspl.error.toStdString();
        ASSERT_EQ(tspl.labels.size(), 1u);
        // SIZE is in mm, so the decoder's label may be a dot larger; the dots must agree.
        const QImage got = tspl.labels[0].copy(0, 0, width, 37);
        EXPECT_EQ(label_decoder::differingDots(got, toImage(dots)), 0) << width;
        EXPECT_EQ(tspl.darkness, 12);
        EXPECT_EQ(tspl.speed, 4);
        EXPECT_EQ(tspl.copies, 2);
        EXPECT_EQ(tspl.sensing, "BLINE");
    }
}

// A corrupted graphic is refused by the decoder (so the CRC the encoder writes is checked).
TEST(PrinterLanguages, DecoderRefusesAWrongCrc) {
    QByteArray zpl = zplLabel(randomDots(16, 4, 7), zebra());
    const qsizetype crcAt = zpl.indexOf("^FS") - 4;
    zpl[crcAt] = zpl[crcAt] == '0' ? '1' : '0';
    EXPECT_TRUE(label_decoder::decodeZpl(zpl).error.contains("CRC"));
}

class Link : public ::testing::Test {
protected:
    static std::vector<qsizetype> ends(int labels, qsizetype size) {
        std::vector<qsizetype> e;
        for (int i = 1; i <= labels; ++i)
            e.push_back(i * size);
        return e;
    }
    static QByteArray labels(int n, qsizetype size) {
        QByteArray b;
        for (int i = 0; i < n; ++i)
            b += QByteArray(size, char('a' + i % 26));
        return b;
    }
};

// Each job on a connection of its own, which the printer closes when it has read it all.
TEST_F(Link, TcpJobsArriveWholeEachOnItsOwnConnection) {
    FakePrinter printer;
    PrinterLink link(zebra(printer.address()));
    const QByteArray first = labels(3, 1000), second = labels(2, 70000);
    const SendResult a = link.send(first, ends(3, 1000));
    ASSERT_TRUE(a.ok) << a.error.toStdString();
    EXPECT_EQ(a.sent, 3);
    const SendResult b = link.send(second, ends(2, 70000));
    ASSERT_TRUE(b.ok) << b.error.toStdString();
    EXPECT_EQ(printer.waitFor(first.size() + second.size()), first + second);
    EXPECT_EQ(printer.connections(), 2);
}

// A connection opened ahead of its job carries nothing until the send: dropped unused, the
// printer got nothing; ended by the printer meanwhile, the job goes on a new one, once.
TEST_F(Link, APreparedConnectionCarriesOnlyTheNextJob) {
    {
        FakePrinter printer;
        PrinterLink link(zebra(printer.address()));
        link.prepare();
        link.close();
        EXPECT_EQ(printer.drain(), QByteArray());
        EXPECT_EQ(printer.openConnections(), 0);
    }
    FakePrinter printer(FakePrinter::Behaviour::CloseFirst);
    PrinterLink link(zebra(printer.address()));
    link.prepare();
    printer.drain(); // until the printer has closed it
    ASSERT_EQ(printer.connections(), 1);
    const QByteArray job = labels(3, 1000);
    const SendResult r = link.send(job, ends(3, 1000));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.sent, 3);
    EXPECT_EQ(printer.drain(), job);
    EXPECT_EQ(printer.connections(), 2);
}

TEST_F(Link, NobodyListeningIsAnErrorNamingTheProfileAndTheAddress) {
    // A port the system gave out and took back.
    quint16 port;
    {
        FakePrinter gone;
        port = gone.port();
    }
    PrinterLink link(zebra(QStringLiteral("127.0.0.1:%1").arg(port)));
    const SendResult r = link.send(labels(4, 100), ends(4, 100));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.sent, 0);
    EXPECT_TRUE(r.error.contains(QStringLiteral("\"line-3\" (tcp 127.0.0.1:%1)").arg(port)))
        << r.error.toStdString();
    EXPECT_TRUE(r.error.contains("cannot connect")) << r.error.toStdString();
    EXPECT_TRUE(r.error.endsWith("0 of 4 labels confirmed by the printer"))
        << r.error.toStdString();
}

// Labels wholly among the bytes a printer read, checking they are the job's own first bytes.
int wholeLabelsRead(const QByteArray& got, const QByteArray& job, const std::vector<qsizetype>& e) {
    EXPECT_EQ(got, job.left(got.size()));
    return int(std::upper_bound(e.begin(), e.end(), got.size()) - e.begin());
}

// A printer that misbehaves: the count is never more than the labels its program read whole
// (after the sender gave up it reads what its system still held for it), and exactly that
// where the printer's side can be known.
struct Misbehaviour {
    const char* name;
    FakePrinter::Behaviour behaviour;
    qsizetype closeAfter;
    int labels; // of 1000 bytes each
    bool ok;
    const char* says;
    bool exact;            // else the count may be fewer (a reset hides what the printer read)
    bool prepared = false; // the connection opened ahead of the send (PrinterLink::prepare)
};

class LinkMisbehaviour : public Link, public ::testing::WithParamInterface<Misbehaviour> {};

TEST_P(LinkMisbehaviour, CountsOnlyWhatThePrinterGot) {
    const Misbehaviour& c = GetParam();
    FakePrinter printer(c.behaviour, c.closeAfter);
    LinkTimeouts quick;
    quick.connectMs = 1000;
    quick.writeMs = 300;
    const QByteArray job = labels(c.labels, 1000);
    const std::vector<qsizetype> e = ends(c.labels, 1000);
    SendResult r;
    {
        PrinterLink link(zebra(printer.address()), quick);
        // The service opens the connection while the label is made: the same count.
        if (c.prepared)
            link.prepare();
        r = link.send(job, e);
    }
    EXPECT_EQ(r.ok, c.ok) << r.error.toStdString();
    EXPECT_TRUE(r.error.contains(c.says)) << r.error.toStdString();
    const int read = wholeLabelsRead(printer.drain(), job, e);
    if (c.exact) {
        EXPECT_EQ(r.sent, read);
    } else {
        EXPECT_LE(r.sent, read);
    }
    if (!r.ok) {
        EXPECT_TRUE(r.error.endsWith(
            QStringLiteral("%1 of %2 labels confirmed by the printer").arg(r.sent).arg(c.labels)))
            << r.error.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, LinkMisbehaviour,
    ::testing::Values(
        Misbehaviour{"Reads", FakePrinter::Behaviour::Record, 0, 400, true, "", true},
        Misbehaviour{"ReadsSlowly", FakePrinter::Behaviour::Slow, 0, 400, true, "", true},
        Misbehaviour{"NeverAccepts", FakePrinter::Behaviour::NeverAccept, 0, 400, false,
                     "cannot connect: no answer within 1 s", true},
        // Paused: what it acknowledged waits in its buffer; nothing else reaches it.
        Misbehaviour{"ReadsNothing", FakePrinter::Behaviour::TakeNothing, 0, 400, false,
                     "took no data for 0.3 s", true},
        // A small job fits its buffer whole: it is the printer's, but not yet read.
        Misbehaviour{"ReadsNothingOfASmallJob", FakePrinter::Behaviour::TakeNothing, 0, 2, false,
                     "did not finish reading the job within 0.3 s", true},
        Misbehaviour{"ClosesAfter2500Bytes", FakePrinter::Behaviour::CloseAfter, 2500, 400, false,
                     "reset the connection", false},
        // Read to the end, then closed in order: everything printed.
        Misbehaviour{"ClosesAfterTheLastLabel", FakePrinter::Behaviour::CloseAfter, 400000, 400,
                     true, "", true},
        Misbehaviour{"PreparedReads", FakePrinter::Behaviour::Record, 0, 400, true, "", true, true},
        Misbehaviour{"PreparedNeverAccepts", FakePrinter::Behaviour::NeverAccept, 0, 400, false,
                     "cannot connect: no answer within 1 s", true, true},
        Misbehaviour{"PreparedReadsNothing", FakePrinter::Behaviour::TakeNothing, 0, 400, false,
                     "took no data for 0.3 s", true, true},
        Misbehaviour{"PreparedReadsNothingOfASmallJob", FakePrinter::Behaviour::TakeNothing, 0, 2,
                     false, "did not finish reading the job within 0.3 s", true, true},
        Misbehaviour{"PreparedClosesAfter2500Bytes", FakePrinter::Behaviour::CloseAfter, 2500, 400,
                     false, "reset the connection", false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Link, AFileTargetIsReplacedWholeOrNotAtAll) {
    QTemporaryDir dir;
    PrinterProfile p = zebra(dir.filePath("out.zpl"));
    p.target = Target::File;
    const QByteArray job = labels(2, 10);
    EXPECT_TRUE(PrinterLink(p).send(job, ends(2, 10)).ok);
    QFile f(p.address);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), job);
    p.address = dir.filePath("missing/out.zpl");
    const SendResult r = PrinterLink(p).send(job, ends(2, 10));
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains("0 of 2 labels sent")) << r.error.toStdString();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList{"out.zpl"});
}

// lp is started with an argument list: a queue name with shell characters stays one argument.
TEST_F(Link, CupsQueueGetsTheJobRawThroughLp) {
    QTemporaryDir dir;
    QFile lp(dir.filePath("lp"));
    ASSERT_TRUE(lp.open(QIODevice::WriteOnly));
    lp.write(
        "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/args\"\n"
        "cat > \"$(dirname \"$0\")/job\"\n"
        "[ \"$2\" = refuse ] && { echo 'lp: The printer or class does not exist.' >&2; exit 1; }\n"
        "exit 0\n");
    lp.close();
    lp.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", dir.path().toUtf8() + ':' + oldPath);
    PrinterProfile p = zebra(QStringLiteral("line 3; touch pwned"));
    p.target = Target::CupsQueue;
    const QByteArray job = labels(3, 5000);
    const SendResult r = PrinterLink(p).send(job, ends(3, 5000));
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.sent, 3);
    QFile args(dir.filePath("args")), got(dir.filePath("job"));
    ASSERT_TRUE(args.open(QIODevice::ReadOnly) && got.open(QIODevice::ReadOnly));
    EXPECT_EQ(args.readAll(), "-d\nline 3; touch pwned\n-o\nraw\n--\n");
    EXPECT_EQ(got.readAll(), job);
    EXPECT_FALSE(QFile::exists(dir.filePath("pwned")));

    p.address = QStringLiteral("refuse");
    const SendResult refused = PrinterLink(p).send(job, ends(3, 5000));
    EXPECT_FALSE(refused.ok);
    EXPECT_TRUE(refused.error.contains("does not exist")) << refused.error.toStdString();
    EXPECT_TRUE(refused.error.contains("0 of 3 labels sent")) << refused.error.toStdString();
    qputenv("PATH", oldPath);
}

// A label printer's job is made only from dots whose barcodes read back, unless the profile
// says otherwise.
TEST(ProfilePrinting, BarcodesReadBackFromTheDotsUnlessTheProfileSaysNot) {
    Template templ;
    QString error;
    ASSERT_TRUE(format::readUtf8(print_test::withObject({{"kind", "rectangle"},
                                                         {"name", "色块"},
                                                         {"fill", "#000000"},
                                                         {"x", 40},
                                                         {"y", 44},
                                                         {"width", 12},
                                                         {"height", 25}}),
                                 templ, &error))
        << error.toStdString();
    Values values;
    for (const auto& pair : QStringList{"箱号=K2309A1-000123"} + print_test::baseValues())
        values.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
    for (const Language language : {Language::Zpl, Language::Tspl}) {
        PrinterProfile p = zebra();
        p.language = language;
        try {
            ProfilePrinter(templ, p).rawLabel(values);
            ADD_FAILURE() << "a covered barcode was printed";
        } catch (const LabelError& e) {
            EXPECT_STREQ(e.what(), "barcode \"箱号条码\": wanted \"K2309A1-000123\", read nothing");
        }
        p.readBack = false;
        EXPECT_FALSE(ProfilePrinter(templ, p).rawLabel(values).isEmpty());
    }
}

// The base template through a profile: what the printer draws is the label, its barcode reads
// as the carton number, and an offset moves all of it by whole dots.
TEST(ProfilePrinting, BaseTemplateReadsBackAndMovesByTheOffset) {
    Template templ;
    QString error;
    ASSERT_TRUE(format::readUtf8(test_support::packLabelBytes(), templ, &error));
    Values values{{"箱号", "K2309A1-000123"},
                  {"净重", "23.525"},
                  {"毛重", "25"},
                  {"筒数", "24"},
                  {"生产日期", "2023-09-04"},
                  {"批号主体", "K2309"},
                  {"批号扩展码", "A1"},
                  {"完整批号", "K2309-A1"},
                  {"捻向", "Z"}};
    PrinterProfile p = zebra();
    p.media.widthMm = 104; // 4 inch stock, the label at its left
    const ProfilePrinter plain(templ, p);
    const auto base = label_decoder::decodeZpl(plain.rawLabel(values));
    ASSERT_TRUE(base.error.isEmpty()) << base.error.toStdString();
    ASSERT_EQ(base.labels.size(), 1u);
    const auto dots = pageDots(plain.layout().page(values), 203);
    ASSERT_TRUE(dots);
    const QImage expected = toImage(*dots);
    EXPECT_EQ(base.printWidth, mmToDots(104, 203));
    EXPECT_EQ(label_decoder::differingDots(
                  base.labels[0].copy(0, 0, expected.width(), expected.height()), expected),
              0);

    // +1.0 mm at 203 dpi is 8 dots right; -0.5 mm is 4 dots up (the base label's top rows are
    // white, so nothing black is lost).
    p.offsetXMm = 1.0;
    p.offsetYMm = -0.5;
    const int w = expected.width(), h = expected.height();
    ASSERT_EQ(test_support::darkBox(expected.copy(0, 0, w, 4)), QRect());
    const auto moved = label_decoder::decodeZpl(ProfilePrinter(templ, p).rawLabel(values));
    ASSERT_TRUE(moved.error.isEmpty()) << moved.error.toStdString();
    EXPECT_EQ(label_decoder::differingDots(moved.labels[0].copy(8, 0, w, h - 4),
                                           expected.copy(0, 4, w, h - 4)),
              0);
    // Nothing else is drawn: the 8 columns the label moved away from are white.
    EXPECT_EQ(test_support::darkBox(moved.labels[0].copy(0, 0, 8, h)), QRect());

    p.language = Language::Tspl;
    const auto tspl = label_decoder::decodeTspl(ProfilePrinter(templ, p).rawLabel(values), 203);
    ASSERT_TRUE(tspl.error.isEmpty()) << tspl.error.toStdString();
    EXPECT_EQ(label_decoder::differingDots(tspl.labels[0].copy(8, 0, w, h - 4),
                                           expected.copy(0, 4, w, h - 4)),
              0);
    if (!test_support::haveTool(QStringLiteral("zbarimg")))
        GTEST_SKIP() << "zbarimg not installed";
    QTemporaryDir dir;
    const QString png = dir.filePath("zpl.png");
    ASSERT_TRUE(moved.labels[0].save(png));
    EXPECT_EQ(test_support::decodeBarcode(png, false), "K2309A1-000123");
}

TEST(ProfilePrinting, CalibrationLabelPrintsAtEveryResolution) {
    for (const int dpi : kResolutions)
        for (const bool rotated : {false, true}) {
            PrinterProfile p = zebra();
            p.dpi = dpi;
            p.media = {100, 60, Sensing::Gap, 3, rotated};
            p.offsetXMm = -1.5; // the frame lies 2 mm in: still on the media
            const ProfilePrinter printer(calibrationTemplate(p), p);
            const auto job = label_decoder::decodeZpl(printer.rawLabel({}));
            ASSERT_TRUE(job.error.isEmpty()) << job.error.toStdString();
            EXPECT_EQ(job.printWidth, mmToDots(100, dpi));
            EXPECT_EQ(job.labelLength, mmToDots(60, dpi));
        }
    EXPECT_DOUBLE_EQ(correctedOffset(0.5, 3.0), -0.5);
}

// An independent check: zpl-renderer-js (npm, under node) draws our ZPL, and its picture's
// barcode reads as the carton number. Optional: scripts/install-zpl-check installs the package
// into <build>/zpl-check.
TEST(ProfilePrinting, AnotherZplRendererReadsTheLabel) {
    const QString modules = QStringLiteral(TESSMARK_BINARY_DIR "/zpl-check/node_modules");
    if (!test_support::haveTool(QStringLiteral("node")) ||
        !QFile::exists(modules + "/zpl-renderer-js/package.json"))
        GTEST_SKIP() << "node or zpl-renderer-js missing (scripts/install-zpl-check)";
    if (!test_support::haveTool(QStringLiteral("zbarimg")))
        GTEST_SKIP() << "zbarimg not installed";
    Template templ;
    QString error;
    ASSERT_TRUE(format::readUtf8(test_support::packLabelBytes(), templ, &error));
    PrinterProfile p = zebra();
    QTemporaryDir dir;
    QFile zpl(dir.filePath("label.zpl"));
    ASSERT_TRUE(zpl.open(QIODevice::WriteOnly));
    zpl.write(ProfilePrinter(templ, p).rawLabel({{"箱号", "K2309A1-000456"}}));
    zpl.close();
    QProcess node;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("NODE_PATH", modules);
    node.setProcessEnvironment(env);
    node.start("node", {QStringLiteral(TESSMARK_SOURCE_DIR "/tests/printers/zpl_render.cjs"),
                        zpl.fileName(), dir.filePath("label.png"), "100", "70", "8"});
    ASSERT_TRUE(node.waitForFinished(120000));
    ASSERT_EQ(node.exitCode(), 0) << node.readAllStandardError().toStdString();
    EXPECT_EQ(test_support::decodeBarcode(dir.filePath("label.png"), false), "K2309A1-000456");
}

// What tessmark-print writes as ZPL and TSPL draws, dot for dot, its PNG at the same resolution;
// and the carton number reads back from the decoded picture.
TEST(ProfilePrinting, ToolZplAndTsplMatchItsPngDotForDot) {
    const QString tool = QStringLiteral(TESSMARK_BINARY_DIR "/bin/tessmark-print");
    QTemporaryDir dir;
    const QStringList values{"箱号=K2309A1-000789",
                             "净重=23.525",
                             "毛重=25",
                             "筒数=24",
                             "生产日期=2023-09-04",
                             "批号主体=K2309",
                             "批号扩展码=A1",
                             "完整批号=K2309-A1",
                             "捻向=Z"};
    QByteArray err;
    for (const char* out : {"l.png", "l.zpl", "l.tspl"})
        ASSERT_EQ(test_support::run(tool,
                                    QStringList{test_support::packLabelPath(), "--dpi", "203", "-o",
                                                dir.filePath(out)} +
                                        values,
                                    nullptr, &err),
                  0)
            << out << ": " << err.toStdString();
    const QImage png(dir.filePath("l.png"));
    ASSERT_FALSE(png.isNull());
    const auto read = [&](const char* name) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    };
    const auto zpl = label_decoder::decodeZpl(read("l.zpl"));
    const auto tspl = label_decoder::decodeTspl(read("l.tspl"), 203);
    ASSERT_TRUE(zpl.error.isEmpty() && tspl.error.isEmpty())
        << zpl.error.toStdString() << tspl.error.toStdString();
    ASSERT_EQ(zpl.labels.size(), 1u);
    ASSERT_EQ(tspl.labels.size(), 1u);
    EXPECT_EQ(
        label_decoder::differingDots(zpl.labels[0], png.convertToFormat(QImage::Format_RGB32)), 0);
    EXPECT_EQ(label_decoder::differingDots(tspl.labels[0].copy(0, 0, png.width(), png.height()),
                                           png.convertToFormat(QImage::Format_RGB32)),
              0);
    if (!test_support::haveTool(QStringLiteral("zbarimg")))
        GTEST_SKIP() << "zbarimg not installed";
    for (const auto* job : {&zpl, &tspl}) {
        ASSERT_TRUE(job->labels[0].save(dir.filePath("decoded.png")));
        EXPECT_EQ(test_support::decodeBarcode(dir.filePath("decoded.png"), false),
                  "K2309A1-000789");
    }
}

// tessmark-print --rows --profile against a printer as it misbehaves, in a temporary folder of
// its own: the count in its message is never more than the labels the printer read whole.
class ToolToPrinter : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(config.isValid() && temp.isValid() && work.isValid());
        rows = work.filePath("rows.csv");
        QFile f(rows);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(print_test::kHeader);
        for (int i = 1; i <= kRows; ++i)
            f.write(print_test::csvRow(i));
    }
    void start(QProcess& p, const QString& address) {
        QString error;
        ASSERT_TRUE(saveProfiles({zebra(address)},
                                 config.path() + "/Brevant/Tessmark-printers.conf", &error))
            << error.toStdString();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", config.path());
        env.insert("TMPDIR", temp.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        p.setProcessEnvironment(env);
        p.start(print_test::kTool,
                {test_support::packLabelPath(), "--rows", rows, "--profile", "line-3"});
        ASSERT_TRUE(p.waitForStarted(10000));
    }
    // Whole labels among what the printer read.
    static int wholeLabels(const QByteArray& got) { return int(got.count("^XZ")); }
    // The count in the message, -1 when it has none.
    static int confirmed(const QByteArray& err) {
        const auto m =
            QRegularExpression(
                QStringLiteral("(\\d+) of %1 labels confirmed by the printer").arg(kRows))
                .match(QString::fromUtf8(err));
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    }
    QStringList leftInTemp() const {
        return QDir(temp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    static constexpr int kRows = 40;
    QTemporaryDir config, temp, work;
    QString rows;
};

struct ToolCase {
    const char* name;
    FakePrinter::Behaviour behaviour;
    qsizetype closeAfter;
    int exitCode;
    bool exact;            // else the count may be fewer (a reset hides what the printer read)
    bool prepared = false; // the connection opened ahead of the send (PrinterLink::prepare)
};

class ToolMisbehaviour : public ToolToPrinter, public ::testing::WithParamInterface<ToolCase> {};

TEST_P(ToolMisbehaviour, SaysHowManyLabelsThePrinterGot) {
    const ToolCase& c = GetParam();
    FakePrinter printer(c.behaviour, c.closeAfter);
    QProcess p;
    start(p, printer.address());
    ASSERT_TRUE(p.waitForFinished(120000));
    const QByteArray err = p.readAllStandardError();
    EXPECT_EQ(p.exitCode(), c.exitCode) << err.toStdString();
    const int read = wholeLabels(printer.drain());
    if (c.exitCode == 0) {
        EXPECT_EQ(read, kRows);
    } else {
        const int said = confirmed(err);
        ASSERT_GE(said, 0) << err.toStdString();
        if (c.exact) {
            EXPECT_EQ(said, read) << err.toStdString();
        } else {
            EXPECT_LE(said, read) << err.toStdString();
        }
        EXPECT_LT(read, kRows);
    }
    EXPECT_EQ(leftInTemp(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(
    Table, ToolMisbehaviour,
    ::testing::Values(ToolCase{"Reads", FakePrinter::Behaviour::Record, 0, 0, true},
                      ToolCase{"ReadsSlowly", FakePrinter::Behaviour::Slow, 0, 0, true},
                      ToolCase{"NeverAccepts", FakePrinter::Behaviour::NeverAccept, 0, 3, true},
                      ToolCase{"ReadsNothing", FakePrinter::Behaviour::TakeNothing, 0, 3, true},
                      ToolCase{"ClosesAfter20000Bytes", FakePrinter::Behaviour::CloseAfter, 20000,
                               3, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Stopped while the printer takes the labels: the message gives what the printer confirmed,
// the printer gets nothing more after it, and the spooled labels leave nothing behind.
TEST_F(ToolToPrinter, ASignalWhileSendingSaysWhatThePrinterConfirmed) {
    FakePrinter printer(FakePrinter::Behaviour::TakeNothing);
    QProcess p;
    start(p, printer.address());
    const qsizetype allowed = 20000;
    printer.allow(allowed);
    const QByteArray before = printer.waitFor(allowed, 60000);
    ASSERT_EQ(before.size(), allowed) << p.readAllStandardError().toStdString();
    ::kill(pid_t(p.processId()), SIGTERM);
    ASSERT_TRUE(p.waitForFinished(60000));
    const QByteArray err = p.readAllStandardError();
    EXPECT_EQ(p.exitCode(), 143) << err.toStdString();
    EXPECT_TRUE(err.contains("stopped by SIGTERM; ")) << err.toStdString();
    const int said = confirmed(err);
    const int read = wholeLabels(printer.drain());
    EXPECT_GE(said, wholeLabels(before)) << err.toStdString();
    EXPECT_LE(said, read) << err.toStdString();
    EXPECT_LT(read, kRows);
    EXPECT_EQ(leftInTemp(), QStringList());
}
