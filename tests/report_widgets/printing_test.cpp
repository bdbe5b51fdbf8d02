// Printer profiles as a user meets them: the dialog makes a profile and writes it where only its
// owner reads it, refuses one it could not print with, and prints the calibration label to the
// profile's printer; the viewer prints its label through a profile to a (fake) ZPL printer,
// moved by the profile's offset.
#include "core/template_format.h"
#include "core/values.h"
#include "engine/report_engine_impl.h"
#include "fake_printer.h"
#include "label_decoder.h"
#include "printers/calibration.h"
#include "printers/profile_printer.h"
#include "printers/profile_store.h"
#include "viewer/print_viewer.h"
#include "viewer/printer_profiles_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>

using namespace tessreport;
using namespace tessreport::printers;

namespace {

Template packLabel() {
    QFile f(QStringLiteral(TESSMARK_SOURCE_DIR "/resources/pack_label.json"));
    Template t;
    QString error;
    if (!f.open(QIODevice::ReadOnly) || !format::readUtf8(f.readAll(), t, &error))
        qFatal("cannot read the base template: %s", qPrintable(error));
    return t;
}

PrinterProfile zplTo(const FakePrinter& printer) {
    PrinterProfile p;
    p.name = QStringLiteral("line-3");
    p.address = printer.address();
    p.confirm = false; // the fake printer is not asked whether it printed
    return p;
}

// A port on 127.0.0.1 where nothing listens (the system gave it, then it was closed).
QString closedAddress() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost);
    return QStringLiteral("127.0.0.1:%1").arg(s.serverPort());
}

template <typename W> W* child(QWidget& parent, const char* name) {
    W* w = parent.findChild<W*>(QLatin1String(name));
    if (!w)
        qFatal("no %s in the dialog", name);
    return w;
}

} // namespace

class PrintingTest : public QObject {
    Q_OBJECT
    QTemporaryDir config;

private slots:
    void initTestCase() {
        // The profiles file of this test alone, whatever the environment's settings.
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        QVERIFY(profilesFilePath().startsWith(config.path()));
    }
    void init() { QFile::remove(profilesFilePath()); }

    void dialogSavesATypedProfileForItsOwnerOnly() {
        FakePrinter printer;
        {
            PrinterProfilesDialog dlg;
            dlg.show();
            QVERIFY(QTest::qWaitForWindowActive(&dlg));
            QCOMPARE(dlg.profileList()->count(), 0);
            QVERIFY(!child<QPushButton>(dlg, "calibrate")->isEnabled());
            QTest::mouseClick(child<QPushButton>(dlg, "add"), Qt::LeftButton);
            // The new profile's name is selected for typing over.
            QCOMPARE(QApplication::focusWidget(), child<QLineEdit>(dlg, "name"));
            // Typed as an input method hands over Chinese: one key event with the text.
            QKeyEvent typed(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier,
                            QStringLiteral("三号线"));
            QApplication::sendEvent(QApplication::focusWidget(), &typed);
            QCOMPARE(dlg.profileList()->item(0)->text(), QStringLiteral("三号线"));
            QTest::keyClicks(child<QLineEdit>(dlg, "address"), printer.address());
            child<QDoubleSpinBox>(dlg, "offsetX")->setValue(-1.5);
            // Barcodes are read back unless unticked.
            QVERIFY(child<QCheckBox>(dlg, "readBack")->isChecked());
            child<QCheckBox>(dlg, "readBack")->setChecked(false);
            // Printing is confirmed with the printer unless unticked; its timeout is kept.
            QVERIFY(child<QCheckBox>(dlg, "confirm")->isChecked());
            child<QSpinBox>(dlg, "confirmTimeout")->setValue(25);
            child<QCheckBox>(dlg, "confirm")->setChecked(false);
            QVERIFY(!child<QSpinBox>(dlg, "confirmTimeout")->isEnabled());
            QVERIFY(child<QPushButton>(dlg, "calibrate")->isEnabled());
            QTest::keyClick(&dlg, Qt::Key_Return);
            QCOMPARE(dlg.result(), int(QDialog::Accepted));
        }
        namespace fs = std::filesystem;
        QCOMPARE(fs::status(profilesFilePath().toStdString()).permissions(),
                 fs::perms::owner_read | fs::perms::owner_write);
        QString error;
        const auto saved = loadProfiles(profilesFilePath(), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(saved.size(), std::size_t(1));
        PrinterProfile want = zplTo(printer);
        want.name = QStringLiteral("三号线");
        want.offsetXMm = -1.5;
        want.readBack = false;
        want.confirmTimeoutS = 25;
        QVERIFY(saved[0] == want);
        // Opened again, the dialog shows what was saved.
        PrinterProfilesDialog again;
        QCOMPARE(again.profileList()->count(), 1);
        QCOMPARE(child<QLineEdit>(again, "address")->text(), printer.address());
    }

    void dialogRefusesAProfileItCannotPrintWith_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("twice");
        QTest::addColumn<QString>("says");
        QTest::newRow("no name") << QString() << "127.0.0.1:9100" << false
                                 << "the profile has no name";
        QTest::newRow("no address")
            << "line-3" << QString() << false << "no address, queue or file given";
        QTest::newRow("port out of range")
            << "line-3"
            << "127.0.0.1:70000" << false << "127.0.0.1:70000 is not host:port";
        QTest::newRow("name twice")
            << "line-3"
            << "127.0.0.1:9100" << true << "two profiles are named \"line-3\"";
    }
    void dialogRefusesAProfileItCannotPrintWith() {
        QFETCH(QString, name);
        QFETCH(QString, address);
        QFETCH(bool, twice);
        QFETCH(QString, says);
        // An earlier file stays as it was.
        PrinterProfile earlier;
        earlier.name = QStringLiteral("office");
        earlier.address = QStringLiteral("127.0.0.1:9100");
        QVERIFY(saveProfiles({earlier}));
        const QByteArray before = [] {
            QFile f(profilesFilePath());
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        PrinterProfilesDialog dlg;
        for (int i = 0; i < (twice ? 2 : 1); ++i) {
            QTest::mouseClick(child<QPushButton>(dlg, "add"), Qt::LeftButton);
            child<QLineEdit>(dlg, "name")->setText(name);
            child<QLineEdit>(dlg, "address")->setText(address);
        }
        QString error;
        QVERIFY(!dlg.save(&error));
        QVERIFY2(error.contains(says), qPrintable(error));
        QFile f(profilesFilePath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
    }

    // A value of the file that did not read is shown, never saved over with a default unseen:
    // the profile is chosen and marked, the values are named, and it is saved only once the
    // user has set the fields.
    void dialogNamesValuesTheFileDoesNotHold() {
        QDir().mkpath(QFileInfo(profilesFilePath()).absolutePath());
        QFile file(profilesFilePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[profiles]\n1\\name=good\n1\\address=127.0.0.1:9100\n"
                   "2\\name=bad\n2\\address=127.0.0.1:9100\n2\\dpi=300dpi\n"
                   "2\\offset_x_mm=\"1,5\"\nsize=2\n");
        file.close();
        PrinterProfilesDialog dlg;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        QCOMPARE(dlg.profileList()->currentRow(), 1);
        QCOMPARE(dlg.profileList()->item(1)->foreground().color(), QColor(0xc0, 0, 0));
        auto* shown = child<QLabel>(dlg, "unreadable");
        QVERIFY(shown->isVisible());
        QVERIFY2(shown->text().contains(QStringLiteral("“bad”")) &&
                     shown->text().contains(QStringLiteral("dpi \"300dpi\"")) &&
                     shown->text().contains(QStringLiteral("offset_x_mm \"1,5\"")),
                 qPrintable(shown->text()));
        QString error;
        QVERIFY(!dlg.save(&error));
        QVERIFY2(error.contains(QStringLiteral("profile \"bad\"")) &&
                     error.contains(QStringLiteral("dpi \"300dpi\" in the profiles file")),
                 qPrintable(error));
        // The other profile shows no such note.
        dlg.profileList()->setCurrentRow(0);
        QVERIFY(!shown->isVisible());
        dlg.profileList()->setCurrentRow(1);
        QVERIFY(shown->isVisible());
        // The user sets the offset: what the fields show is now chosen, and saves.
        child<QDoubleSpinBox>(dlg, "offsetX")->setValue(1.5);
        QVERIFY(!shown->isVisible());
        QVERIFY2(dlg.save(&error), qPrintable(error));
        const auto saved = loadProfiles(profilesFilePath(), &error);
        QCOMPARE(saved.size(), std::size_t(2));
        QVERIFY(saved[1].unreadable.isEmpty());
        QCOMPARE(saved[1].offsetXMm, 1.5);
    }

    void calibrationLabelGoesToTheProfilesPrinter() {
        FakePrinter printer;
        PrinterProfile p = zplTo(printer);
        p.offsetYMm = 1.0;
        QVERIFY(saveProfiles({p}));
        PrinterProfilesDialog dlg;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        QTest::mouseClick(child<QPushButton>(dlg, "calibrate"), Qt::LeftButton);
        const QByteArray want = ProfilePrinter(calibrationTemplate(p), p).rawLabel({});
        QCOMPARE(printer.waitFor(want.size()), want);
        const auto job = label_decoder::decodeZpl(want);
        QVERIFY2(job.error.isEmpty(), qPrintable(job.error));
        QCOMPARE(job.labels.size(), std::size_t(1));
        // The printer says nothing back: the dialog says where the label went.
        QTRY_VERIFY(
            child<QLabel>(dlg, "calibrationStatus")
                ->text()
                .startsWith(QStringLiteral("校准标签已发送到 %1（%2）").arg(p.name, p.address)));
    }

    void viewerPrintsThroughAProfile() {
        FakePrinter printer;
        // The base template's frame runs to its edges: the stock is 2 mm wider.
        PrinterProfile moved = zplTo(printer);
        moved.media.widthMm = 102;
        moved.offsetXMm = 1.0;
        PrinterProfile gone = moved;
        gone.name = QStringLiteral("gone");
        gone.address = closedAddress();
        QVERIFY(saveProfiles({moved, gone}));
        const Template t = packLabel();
        ReportEngine engine;
        engine.setTemplate(t);
        PrintViewer viewer;
        viewer.AttachEngine(&engine);
        QString error;
        int labels = -1;
        QVERIFY2(viewer.printToProfile(QStringLiteral("line-3"), &error, &labels),
                 qPrintable(error));
        QCOMPARE(labels, 1);
        // The viewer's label (its sample values) exactly as the profile prints it, offset and all.
        const QByteArray want = ProfilePrinter(t, moved).rawLabel(sampleValues(t));
        QCOMPARE(printer.waitFor(want.size()), want);
        const auto job = label_decoder::decodeZpl(want);
        QVERIFY2(job.error.isEmpty(), qPrintable(job.error));
        PrinterProfile still = moved;
        still.offsetXMm = 0;
        const auto unmoved =
            label_decoder::decodeZpl(ProfilePrinter(t, still).rawLabel(sampleValues(t)));
        QCOMPARE(job.labels.size(), std::size_t(1));
        QCOMPARE(unmoved.labels.size(), std::size_t(1));
        // Every dot 8 to the right (+1.0 mm at 203 dpi), nothing in the columns it left.
        const QImage& a = job.labels[0];
        const QImage& b = unmoved.labels[0];
        QCOMPARE(a.size(), b.size());
        const auto black = [](const QImage& img, int x, int y) {
            return qGray(img.pixel(x, y)) < 128;
        };
        int differing = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                differing += black(a, x, y) != (x >= 8 && black(b, x - 8, y));
        QCOMPARE(differing, 0);

        // A profile that is not there, and a printer that does not listen: said, not sent.
        QVERIFY(!viewer.printToProfile(QStringLiteral("nope"), &error));
        QCOMPARE(error, QStringLiteral("no printer profile named \"nope\""));
        QVERIFY(!viewer.printToProfile(QStringLiteral("gone"), &error, &labels));
        QCOMPARE(labels, 0);
        QVERIFY2(error.contains(gone.address) && error.contains(QStringLiteral("0 of 1 labels")),
                 qPrintable(error));
        QCOMPARE(printer.received(), want);
    }
};

QTEST_MAIN(PrintingTest)
#include "printing_test.moc"
