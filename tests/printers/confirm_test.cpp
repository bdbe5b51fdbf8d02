// Confirmed printing at the link: the printer's status answers (ZPL ~HS, TSPL <ESC>!?) read
// strictly, a printer that cannot print refused before the job, and the labels it printed,
// stopped at or never confirmed, against a fake printer that prints.
#include "fake_printer.h"
#include "printers/printer_link.h"
#include "printers/printer_status.h"

#include <gtest/gtest.h>

using namespace tessreport::printers;

namespace {

// ~HS as a printer answers it: string 1 with paper out, pause, formats waiting and buffer full;
// string 2 with head up, ribbon out and labels remaining; string 3.
QByteArray hostStatus(int paperOut, int paused, const char* formats, int bufferFull, int headUp,
                      int ribbonOut, const char* remaining) {
    return QStringLiteral("\x02"
                          "030,%1,%2,1245,%3,%4,0,0,000,0,0,0\x03\r\n\x02"
                          "001,0,%5,%6,0,2,6,0,%7,1,000\x03\r\n\x02"
                          "1234,0\x03\r\n")
        .arg(paperOut)
        .arg(paused)
        .arg(QLatin1String(formats))
        .arg(bufferFull)
        .arg(headUp)
        .arg(ribbonOut)
        .arg(QLatin1String(remaining))
        .toLatin1();
}

const QByteArray kIdle = hostStatus(0, 0, "000", 0, 0, 0, "00000000");

FakePrinter::Speaks speaksOf(Language l) {
    return l == Language::Tspl ? FakePrinter::Speaks::Tspl : FakePrinter::Speaks::Zpl;
}

PrinterProfile confirming(const FakePrinter& printer, Language language) {
    PrinterProfile p;
    p.name = QStringLiteral("line-3");
    p.language = language;
    p.address = printer.address();
    p.confirmTimeoutS = 1;
    return p;
}

// `n` small labels as the language ends them; label i ends at ends[i].
QByteArray job(Language language, int n, std::vector<qsizetype>* ends) {
    QByteArray out;
    for (int i = 1; i <= n; ++i) {
        out += language == Language::Tspl
                   ? QByteArray("SIZE 50 mm,30 mm\r\nCLS\r\nTEXT 10,10,\"1\",0,1,1,\"") +
                         QByteArray::number(i) + "\"\r\nPRINT 1,1\r\n"
                   : QByteArray("^XA^FO10,10^FD") + QByteArray::number(i) + "^FS^PQ1\n^XZ\n";
        ends->push_back(out.size());
    }
    return out;
}

} // namespace

TEST(PrinterStatusAnswer, ReadStrictly) {
    struct Case {
        const char* what;
        Language language;
        QByteArray bytes;
        StatusParse parse;
        const char* reason; // Done: the stop reason; Malformed: what the error names
        int formats = -1;
        int remaining = -1;
        bool idle = false;
    };
    const QByteArray paperOutPaused = hostStatus(1, 1, "003", 0, 0, 0, "00000001");
    QByteArray noCrLf = kIdle;
    noCrLf.replace("\x03\r\n\x02", "\x03\n\x02");
    const Case cases[] = {
        {"zpl idle", Language::Zpl, kIdle, StatusParse::Done, "", 0, 0, true},
        {"zpl paper out, paused, labels waiting", Language::Zpl, paperOutPaused, StatusParse::Done,
         "paper out, paused", 3, 1},
        {"zpl head up, ribbon out", Language::Zpl, hostStatus(0, 0, "000", 0, 1, 1, "00000000"),
         StatusParse::Done, "ribbon out, head open", 0, 0, true},
        {"zpl buffer full", Language::Zpl, hostStatus(0, 0, "012", 1, 0, 0, "00000000"),
         StatusParse::Done, "receive buffer full", 12, 0},
        {"zpl half an answer", Language::Zpl, kIdle.left(40), StatusParse::NeedMore, ""},
        {"zpl nothing yet", Language::Zpl, "", StatusParse::NeedMore, ""},
        {"zpl no STX", Language::Zpl, kIdle.mid(1), StatusParse::Malformed,
         "string 1 does not begin with STX"},
        {"zpl a field short", Language::Zpl, QByteArray(kIdle).replace("1245,000,", "1245,"),
         StatusParse::Malformed, "string 1 has 11 fields, not 12"},
        {"zpl a letter", Language::Zpl, QByteArray(kIdle).replace("1245", "12x5"),
         StatusParse::Malformed, "field 4 of string 1 is \"12x5\", not a number"},
        {"zpl a flag 2", Language::Zpl, hostStatus(2, 0, "000", 0, 0, 0, "00000000"),
         StatusParse::Malformed, "field 2 of string 1 is \"2\", not a flag"},
        {"zpl a count too long", Language::Zpl, hostStatus(0, 0, "000", 0, 0, 0, "123456789"),
         StatusParse::Malformed, "more than 8 digits"},
        {"zpl no CR LF", Language::Zpl, noCrLf, StatusParse::Malformed,
         "string 1 does not end with CR LF"},
        {"zpl no end", Language::Zpl, "\x02" + QByteArray(200, '0'), StatusParse::Malformed,
         "string 1 has no ETX"},
        {"tspl ready", Language::Tspl, QByteArray(1, '\0'), StatusParse::Done, "", -1, -1, true},
        {"tspl printing", Language::Tspl, "\x20", StatusParse::Done, ""},
        {"tspl head open, paused", Language::Tspl, "\x11", StatusParse::Done, "head open, paused"},
        {"tspl out of paper and ribbon, jammed", Language::Tspl, "\x0e", StatusParse::Done,
         "paper out, ribbon out, paper jam"},
        {"tspl cover, temperature", Language::Tspl, "\xc0", StatusParse::Done,
         "cover open, temperature out of range"},
        {"tspl nothing yet", Language::Tspl, "", StatusParse::NeedMore, ""},
    };
    for (const Case& c : cases) {
        PrinterStatus st;
        qsizetype used = -1;
        QString error;
        ASSERT_EQ(parseStatus(c.language, c.bytes, &st, &used, &error), c.parse) << c.what;
        if (c.parse == StatusParse::Malformed) {
            EXPECT_TRUE(error.contains(QLatin1String(c.reason)))
                << c.what << ": " << error.toStdString();
            continue;
        }
        if (c.parse != StatusParse::Done)
            continue;
        EXPECT_EQ(used, c.bytes.size()) << c.what;
        EXPECT_EQ(st.stopReason(), QLatin1String(c.reason)) << c.what;
        EXPECT_EQ(st.formatsWaiting, c.formats) << c.what;
        EXPECT_EQ(st.labelsRemaining, c.remaining) << c.what;
        EXPECT_EQ(st.idle(), c.idle) << c.what;
    }
}

class Confirm : public ::testing::TestWithParam<Language> {};

// A printer that cannot print gets nothing, and says why through the link.
TEST_P(Confirm, APrinterThatCannotPrintIsRefusedBeforeTheJob) {
    const Language language = GetParam();
    struct Case {
        const char* what;
        FakePrinter::Trouble trouble;
        const char* reason;
    };
    std::vector<Case> cases = {
        {"paper out", {.paperOut = true}, "paper out"},
        {"head open", {.headOpen = true}, "head open"},
        {"ribbon out", {.ribbonOut = true}, "ribbon out"},
        {"paused", {.paused = true}, "paused"},
    };
    if (language == Language::Zpl) // TSPL's byte has no such bit
        cases.push_back({"buffer full", {.bufferFull = true}, "receive buffer full"});
    for (const Case& c : cases) {
        FakePrinter printer;
        printer.speak(speaksOf(language));
        printer.setTrouble(c.trouble);
        PrinterLink link(confirming(printer, language));
        std::vector<qsizetype> ends;
        const QByteArray labels = job(language, 3, &ends);
        const SendResult r = link.send(labels, ends);
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_TRUE(r.notReady) << c.what;
        EXPECT_EQ(r.sent, 0) << c.what;
        EXPECT_EQ(r.reached, 0) << c.what;
        EXPECT_TRUE(r.error.contains(QStringLiteral("the printer cannot print: %1; nothing sent")
                                         .arg(QLatin1String(c.reason))))
            << c.what << ": " << r.error.toStdString();
        // Every connection ended, and no byte of a label arrived.
        EXPECT_EQ(printer.drain(), QByteArray()) << c.what;
        EXPECT_EQ(printer.answered(), 1) << c.what;
    }
}

TEST_P(Confirm, EveryLabelPrintedIsConfirmed) {
    const Language language = GetParam();
    FakePrinter printer;
    printer.speak(speaksOf(language));
    PrinterLink link(confirming(printer, language));
    std::vector<qsizetype> ends;
    const QByteArray labels = job(language, 5, &ends);
    const SendResult r = link.send(labels, ends);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.sent, 5);
    EXPECT_EQ(r.confirmed, 5);
    EXPECT_EQ(r.failedFrom, -1);
    EXPECT_EQ(printer.printed(), 5);
    EXPECT_EQ(printer.drain(), labels); // the questions are not labels
}

// No answer to the question after the job within the timeout: the labels stay sent,
// unconfirmed, and the message says so. No answer before it: nothing is sent.
TEST_P(Confirm, APrinterThatDoesNotAnswerLeavesTheLabelsUnconfirmed) {
    const Language language = GetParam();
    for (const int answers : {0, 1}) {
        FakePrinter printer;
        printer.speak(speaksOf(language));
        printer.answerOnly(answers);
        PrinterLink link(confirming(printer, language));
        std::vector<qsizetype> ends;
        const QByteArray labels = job(language, 4, &ends);
        const SendResult r = link.send(labels, ends);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.error.contains("the printer did not answer its status question within 1 s"))
            << r.error.toStdString();
        if (answers == 0) {
            EXPECT_TRUE(r.notReady);
            EXPECT_EQ(r.sent, 0);
            EXPECT_EQ(printer.drain(), QByteArray());
        } else {
            EXPECT_FALSE(r.notReady);
            EXPECT_EQ(r.sent, 4);
            EXPECT_EQ(r.confirmed, 0);
            EXPECT_EQ(r.failedFrom, -1);
            EXPECT_TRUE(r.error.contains("sent, unconfirmed")) << r.error.toStdString();
            EXPECT_EQ(printer.drain(), labels);
        }
    }
}

// A printer that stops at label k of n (paper out, head opened, ribbon out, paused by its
// operator): ZPL says how many it printed, so 1..k-1 are confirmed and k..n, dropped from its
// queue, failed. TSPL's byte has no counts: nothing is confirmed and nothing failed (the labels
// stay sent), and the message says why.
TEST_P(Confirm, APrinterThatStopsAtLabelK) {
    const Language language = GetParam();
    constexpr int n = 6;
    struct Case {
        int k;
        FakePrinter::Trouble trouble;
        const char* reason;
    };
    const Case cases[] = {
        {1, {.paperOut = true}, "paper out"}, {3, {.headOpen = true}, "head open"},
        {n, {.paperOut = true}, "paper out"}, {4, {.ribbonOut = true}, "ribbon out"},
        {2, {.paused = true}, "paused"},
    };
    for (const Case& c : cases) {
        const int k = c.k;
        SCOPED_TRACE(std::string(c.reason) + " at label " + std::to_string(k));
        FakePrinter printer;
        printer.speak(speaksOf(language));
        printer.troubleAt(k, c.trouble);
        PrinterLink link(confirming(printer, language));
        std::vector<qsizetype> ends;
        const QByteArray labels = job(language, n, &ends);
        const SendResult r = link.send(labels, ends);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.sent, n);
        EXPECT_EQ(printer.printed(), k - 1);
        if (language == Language::Zpl) {
            EXPECT_EQ(r.confirmed, k - 1);
            EXPECT_EQ(r.failedFrom, k - 1);
            EXPECT_TRUE(r.error.contains(QStringLiteral("the printer stopped: %1; %2 of %3 labels "
                                                        "confirmed by the printer")
                                             .arg(QLatin1String(c.reason))
                                             .arg(k - 1)
                                             .arg(n)))
                << r.error.toStdString();
            EXPECT_EQ(printer.notPrinted(), 0); // dropped: nothing prints once it can again
        } else {
            EXPECT_EQ(r.confirmed, 0);
            EXPECT_EQ(r.failedFrom, -1);
            EXPECT_TRUE(r.error.contains(QStringLiteral("sent, unconfirmed: the printer stopped "
                                                        "(%1) and does not say how many labels "
                                                        "it printed")
                                             .arg(QLatin1String(c.reason))))
                << r.error.toStdString();
            EXPECT_EQ(printer.notPrinted(), n - k + 1); // it prints them once it can
        }
    }
}

// An answer that is not a status answer is never taken for one: before the job nothing is
// sent, and the error names what was wrong.
// (ZPL: every TSPL byte is a status.)
TEST(ConfirmZpl, AMalformedAnswerIsAnError) {
    const Language language = Language::Zpl;
    for (const QByteArray& garbage : {QByteArray("\x02OK\x03\r\n"), kIdle + "\x02"}) {
        FakePrinter printer;
        printer.speak(speaksOf(language));
        printer.answerWith(garbage);
        PrinterLink link(confirming(printer, language));
        std::vector<qsizetype> ends;
        const QByteArray labels = job(language, 2, &ends);
        const SendResult r = link.send(labels, ends);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.notReady);
        EXPECT_TRUE(r.error.contains("the printer's status answer is malformed: "))
            << r.error.toStdString();
        EXPECT_EQ(printer.drain(), QByteArray());
    }
}

// Confirmation off: no question, as for a printer that cannot answer.
TEST_P(Confirm, OffAsksNothing) {
    const Language language = GetParam();
    FakePrinter printer;
    printer.speak(speaksOf(language));
    PrinterProfile p = confirming(printer, language);
    p.confirm = false;
    PrinterLink link(p);
    std::vector<qsizetype> ends;
    const QByteArray labels = job(language, 2, &ends);
    const SendResult r = link.send(labels, ends);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.confirmed, -1);
    EXPECT_EQ(printer.drain(), labels);
    EXPECT_EQ(printer.answered(), 0);
}

INSTANTIATE_TEST_SUITE_P(Languages, Confirm, ::testing::Values(Language::Zpl, Language::Tspl),
                         [](const auto& info) {
                             return info.param == Language::Tspl ? std::string("Tspl")
                                                                 : std::string("Zpl");
                         });
