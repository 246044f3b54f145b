// What the window writes, and what it says of it: a print or a save that
// fails leaves the chosen file as it was and names the system's reason,
// every name the folder takes can be saved and printed, the temporaries a
// killed save or print left are cleared at the next one (and nothing
// else), a refused Save As moves nothing, and no status text widens the
// window.
#include "tests/app/shell/gui/window_fixture.hpp"

#include "app/results/printdialog.hpp"
#include "app/results/printprogress.hpp"
#include "app/results/reportwidget.hpp"
#include "app/shell/filesafety.hpp"
#include "app/shell/projectfile.hpp"
#include "tests/app/plantedfiles.hpp"
#include "tests/app/results/report_row.hpp"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QTimer>

#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

namespace testwindow {
namespace {

void plant(const QString& path, const QByteArray& text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(text);
}

// The files of the folder, hidden ones too.
QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

using planted::FileSizeLimit;

// What a project the window writes begins with, and a PDF.
const QByteArray kProjectStart = "{\n    \"created\": \"";
const QByteArray kPdfStart = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";

using KeptFiles = WindowTest;

// The print area chosen, the printer writing a PDF file.
class KeptPrints : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // The area chooser takes `area`; the printer writes a PDF to `pdf`.
        ::prompts::setDialogHandler([this](QDialog& d) {
            return int(answerPrint(d, area, pdf) ? QDialog::Accepted : QDialog::Rejected);
        });
        setPrintProgressDelay(1000000);  // no progress dialog in these tests
    }
    void TearDown() override {
        setPrintProgressDelay(500);
        WindowTest::TearDown();
    }
    // Work of many pages: a pattern and 600 peaks.
    void manyPeaks() {
        window->importPatterns({kTiO2ZnO});
        QByteArray many;
        for (int i = 0; i < 600; ++i) many += QByteArray::number(11 + 0.1 * i, 'f', 3) + "\n";
        loadPeaksFile("many.dat", many);
        ASSERT_GT(peak_count(), 500);
    }

    int area = PrintDialog::Report;
    QString pdf = tmp.filePath("old.pdf");
};

// A print to a file on a disk that refuses its writes: the file chosen
// keeps what it held, nothing is left beside it, and the status line says
// why as the system says it, for the report and for a table printed as a
// document.
TEST_F(KeptPrints, APrintThatCannotBeWrittenKeepsTheOldFileAndSaysWhy) {
    manyPeaks();
    for (const int printed : {int(PrintDialog::Report), int(PrintDialog::PeakList)}) {
        SCOPED_TRACE(printed);
        area = printed;
        plant(pdf, "older");
        window->setStatusText(QString());
        {
            FileSizeLimit limit(12 * 1024);
            ui->actionPrint->trigger();
        }
        EXPECT_EQ(planted::fileBytes(pdf), "older");
        EXPECT_EQ(filesIn(tmp.path()), (QStringList{"many.dat", "old.pdf"}));
        const QString line = window->statusText();
        EXPECT_TRUE(line.startsWith("Nothing was printed to " + pdf + ": ")) << line.toStdString();
        EXPECT_TRUE(line.endsWith(QString::fromLocal8Bit(std::strerror(EFBIG)))) << line.toStdString();

        // With room the same print takes the name, whole.
        ui->actionPrint->trigger();
        const QByteArray written = planted::fileBytes(pdf);
        EXPECT_TRUE(written.startsWith("%PDF-")) << written.left(20).toStdString();
        EXPECT_TRUE(written.trimmed().endsWith("%%EOF"));
        EXPECT_GT(written.size(), 12 * 1024);
        EXPECT_EQ(filesIn(tmp.path()), (QStringList{"many.dat", "old.pdf"}));
    }
}

// Every name the folder takes can be saved and printed: 248 to 255 bytes,
// and a name of two-byte characters, whose temporary keeps whole ones.
TEST_F(KeptPrints, EveryNameTheFolderTakesCanBeSavedAndPrinted) {
    window->importPatterns({kTiO2ZnO});
    ui->actionPeak_Search->trigger();
    const QStringList names = {QString(244, 'p') + ".vlp", QString(247, 'p') + ".vlp", QString(251, 'p') + ".vlp",
                               QString(125, QChar(0x00E9)) + ".vlp"};
    for (const QString& name : names) {
        SCOPED_TRACE(QFile::encodeName(name).size());
        const QString path = tmp.filePath(name);
        ASSERT_LE(QFile::encodeName(name).size(), 255);
        EXPECT_TRUE(window->saveProject(path)) << askedWithTitle("Save Project");
        EXPECT_TRUE(planted::fileBytes(path).startsWith(kProjectStart));
        ProjectContents back;
        QString error;
        EXPECT_TRUE(projectFromJson(planted::fileBytes(path), back, error)) << error.toStdString();
        const QByteArray stem = filesafety::temporaryStem(path);
        const QByteArray stemName = stem.mid(stem.lastIndexOf('/') + 1);
        EXPECT_LE(stemName.size() + 6, 255);
        EXPECT_EQ(QString::fromUtf8(stemName).toUtf8(), stemName);  // whole characters

        pdf = tmp.filePath(name.chopped(4) + ".pdf");
        ui->actionPrint->trigger();
        EXPECT_TRUE(window->statusText().startsWith("Report printed: ")) << window->statusText().toStdString();
        EXPECT_TRUE(planted::fileBytes(pdf).startsWith("%PDF-"));
    }
    EXPECT_EQ(filesIn(tmp.path()).size(), 2 * names.size());
}

// The files a user keeps beside a project and a print, hidden and named
// like a temporary, of a project's or a PDF's content, empty, a start of
// one, a hard link, a link: a save, a Save As of a 255-byte name and a
// print leave every one of them byte for byte.  Only the program's marked
// temporaries a killed write left go (not empty, unlocked, of one link,
// beginning as what is written there), and the status line names them.
TEST_F(KeptPrints, AUsersFilesStayWhateverTheyAreNamedOrHoldAndOnlyMarkedLeftoversGo) {
    window->importPatterns({kTiO2ZnO});
    ASSERT_TRUE(QDir(tmp.path()).mkpath("work"));
    ASSERT_TRUE(QDir(tmp.path()).mkpath("pr"));
    const QString p = tmp.filePath("work/p.vlp");
    ASSERT_TRUE(window->saveProject(p));
    const QByteArray project = planted::fileBytes(p);
    pdf = tmp.filePath("pr/out.pdf");
    ui->actionPrint->trigger();
    const QByteArray printed = planted::fileBytes(pdf);
    ASSERT_TRUE(printed.startsWith("%PDF-"));
    const QString longName = QString(251, 'b') + ".vlp";
    const QByteArray longStem = filesafety::temporaryStem(tmp.filePath("work/" + longName));
    const QString longMarked = QFile::decodeName(longStem.mid(longStem.lastIndexOf('/') + 1));
    const QString longDigest = longMarked.section('~', 0, 0) + "~" + longMarked.section('~', 1).left(8);
    const QString marked = ".p.vlp.velmo-partial-", markedPdf = ".out.pdf.velmo-partial-";
    struct Planted {
        QString name;
        QByteArray text;
        bool cleared = false;
    };
    const QList<Planted> planted = {
        {"work/.p.vlp.backup", project},
        {"work/.p.vlp.AbC123", kProjectStart + "my notes\"\n}\n"},
        {"work/.p.vlp.notes1", ""},
        {"work/.p.vlp.Xyz789", "{"},
        {"work/.p.vlp.p5vMLM", kProjectStart + "\"2025-01-01T10:00:00\",\n    \"diffraction_data\": {\n"},
        {"work/" + longDigest + ".backup", project},
        {"work/" + longDigest + ".Ab12Cd", project},
        {"work/.p.vlp.velmo-partial", project},           // no random part
        {"work/" + marked + "Ab12Cd.bak", project},       // more after it
        {"work/" + marked + "empty1", ""},                // a temporary not yet locked is empty
        {"work/" + marked + "notes2", "my own notes\n"},  // not what a save writes
        {"work/" + marked + "PDFPDF", kPdfStart},         // a print's start beside a project
        {"work/" + marked + "Locked", kProjectStart},     // being written now
        {"work/" + marked + "Twice1", kProjectStart},     // with a second link (below)
        {"work/notes.txt", "notes\n"},
        {"pr/.out.pdf.backup", printed},
        {"pr/.out.pdf.5LSkkg", kPdfStart + "1 0 obj\n<<"},
        {"pr/" + markedPdf + "Proj01", kProjectStart},  // a save's start beside a print
        {"work/" + marked + "q1w2e3", "{\n", true},     // a killed save's, a start of one
        {"work/" + marked + "p5vMLM", kProjectStart + "\"2025-01-01T10:00:00\",\n", true},
        {"work/" + longMarked + "a1B2c3", kProjectStart + "\"2025", true},
        {"pr/" + markedPdf + "5LSkkg", kPdfStart + "1 0 obj\n<<", true},
    };
    for (const Planted& f : planted) plant(tmp.filePath(f.name), f.text);
    auto linkTo = [&](const QString& from, const QString& name, bool hard) {
        const QByteArray a = QFile::encodeName(tmp.filePath(from)), b = QFile::encodeName(tmp.filePath(name));
        ASSERT_EQ(hard ? ::link(a.constData(), b.constData()) : ::symlink(a.constData(), b.constData()), 0);
    };
    linkTo("work/p.vlp", "work/.p.vlp.hlink1", true);
    linkTo("work/" + marked + "Twice1", "work/twice.keep", true);
    linkTo("work/.p.vlp.backup", "work/" + marked + "Linked", false);
    const int writer = ::open(QFile::encodeName(tmp.filePath("work/" + marked + "Locked")).constData(), O_RDONLY);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::flock(writer, LOCK_EX), 0);

    auto usersFilesStay = [&](const char* after) {
        SCOPED_TRACE(after);
        for (const Planted& f : planted) {
            EXPECT_EQ(QFileInfo::exists(tmp.filePath(f.name)), !f.cleared) << f.name.toStdString();
            if (!f.cleared) {
                EXPECT_EQ(planted::fileBytes(tmp.filePath(f.name)), f.text) << f.name.toStdString();
            }
        }
        EXPECT_EQ(planted::fileBytes(tmp.filePath("work/.p.vlp.hlink1")), project);
        EXPECT_EQ(planted::fileBytes(tmp.filePath("work/twice.keep")), kProjectStart);
        EXPECT_TRUE(QFileInfo(tmp.filePath("work/" + marked + "Linked")).isSymLink());
    };
    ASSERT_TRUE(window->saveProject(p));
    EXPECT_EQ(window->statusText(),
              "Project saved: p.vlp\nRemoved 2 files left by writes of the file that "
              "never ended: " +
                  marked + "p5vMLM, " + marked + "q1w2e3");
    ASSERT_TRUE(window->saveProject(tmp.filePath("work/" + longName)));  // what Save As writes
    EXPECT_EQ(window->statusText().section('\n', 1),
              "Removed " + longMarked + "a1B2c3, left by a write of the file that never ended")
        << window->statusText().toStdString();
    ui->actionPrint->trigger();
    EXPECT_EQ(window->statusText().section('\n', 1),
              "Removed " + markedPdf + "5LSkkg, left by a write of the file that never ended");
    usersFilesStay("a save, a Save As and a print");
    // Again: nothing left, nothing said, nothing else touched.
    ASSERT_TRUE(window->saveProject(p));
    EXPECT_EQ(window->statusText(), "Project saved: p.vlp");
    ui->actionPrint->trigger();
    EXPECT_FALSE(window->statusText().contains("Removed"));
    usersFilesStay("a second save and print");
    // A writer that ended without finishing: its file goes the next time.
    ::close(writer);
    ASSERT_TRUE(window->saveProject(p));
    EXPECT_EQ(window->statusText().section('\n', 1),
              "Removed " + marked + "Locked, left by a write of the file that never ended");
}

// Two writers of one file: one is held at its rename (its temporary made,
// written, locked) while the other saves or prints the same file whole;
// the held one's temporary is not cleared, it then takes the name, and
// both say they wrote.  A writer held before its lock is taken has an
// empty temporary, which the other leaves as well.
TEST_F(KeptPrints, AWriterHeldAtItsRenameKeepsItsTemporary) {
    window->importPatterns({kTiO2ZnO});
    const QString p = tmp.filePath("two.vlp");
    pdf = tmp.filePath("two.pdf");
    for (const filesafety::WriteStage stage : {filesafety::WriteStage::Renaming, filesafety::WriteStage::Created}) {
        for (const bool print : {false, true}) {
            SCOPED_TRACE(std::to_string(int(stage)) + (print ? " print" : " save"));
            bool held = false, otherWrote = false;
            QByteArray heldTemporary;
            filesafety::setWriteHook([&](filesafety::WriteStage at, const QByteArray& temporary) {
                if (at != stage || held) return;
                held = true;
                heldTemporary = temporary;
                // The second window's save or print of the same file.
                if (print) {
                    ui->actionPrint->trigger();
                    otherWrote = window->statusText().startsWith("Report printed: ");
                } else {
                    otherWrote = window->saveProject(p);
                }
                EXPECT_TRUE(QFileInfo::exists(QFile::decodeName(heldTemporary)));
            });
            if (print) {
                ui->actionPrint->trigger();
            } else {
                ASSERT_TRUE(window->saveProject(p)) << askedWithTitle("Save Project");
            }
            filesafety::setWriteHook({});
            EXPECT_TRUE(held);
            EXPECT_TRUE(otherWrote);
            EXPECT_FALSE(QFileInfo::exists(QFile::decodeName(heldTemporary)));
            if (print) {
                EXPECT_TRUE(window->statusText().startsWith("Report printed: ")) << window->statusText().toStdString();
                EXPECT_TRUE(planted::fileBytes(pdf).trimmed().endsWith("%%EOF"));
            } else {
                EXPECT_EQ(window->statusText(), "Project saved: two.vlp");
                EXPECT_TRUE(planted::fileBytes(p).startsWith(kProjectStart));
            }
        }
    }
    EXPECT_EQ(askedWithTitle("Save Project"), 0);
    EXPECT_EQ(filesIn(tmp.path()), (QStringList{"two.pdf", "two.vlp"}));
}

// A refused Save Project As moves nothing: Save writes where it wrote
// before (the opened project), and without a file of its own it asks again.
TEST_F(KeptFiles, ARefusedSaveAsLeavesTheProjectsFileAsItWas) {
    window->importPatterns({kTiO2ZnO});
    const QString a = tmp.filePath("a.vlp"), refused = tmp.filePath("no/such/folder/b.vlp");
    ASSERT_TRUE(window->saveProject(a));
    window->loadProject(a);
    prompts.files.push_back({{refused}, {}});
    ui->actionSave_Project_As->trigger();
    EXPECT_EQ(askedWithTitle("Save Project"), 1);
    EXPECT_EQ(window->projectFilePath(), QDir::toNativeSeparators(a));
    EXPECT_EQ(window->windowTitle(), QDir::toNativeSeparators(a) + "[*]");
    ASSERT_TRUE(QFile::remove(a));
    prompts.fileAsked.clear();
    ui->actionSave_Project->trigger();
    EXPECT_TRUE(QFileInfo::exists(a));
    EXPECT_TRUE(prompts.fileAsked.empty());
    EXPECT_EQ(askedWithTitle("Save Project"), 1);

    // A new pattern has no file: after a refused Save As, Save asks.
    window->importPatterns({kTiO2ZnO});
    prompts.files.push_back({{refused}, {}});
    ui->actionSave_Project_As->trigger();
    EXPECT_EQ(askedWithTitle("Save Project"), 2);
    EXPECT_TRUE(window->projectFilePath().isEmpty());
    prompts.fileAsked.clear();
    ui->actionSave_Project->trigger();
    EXPECT_EQ(prompts.fileAsked.size(), 1u);
}

// "Project saved: " and a name of 247 bytes, or several lines: the window
// keeps its width, the status line shows one line cut to its room, and the
// whole is in its tip.
TEST_F(KeptFiles, NoStatusTextWidensTheWindow) {
    window->resize(1024, 768);
    QCoreApplication::processEvents();
    const int width = window->width();
    const QString name = QString(243, 'p') + ".vlp";
    ASSERT_TRUE(window->saveProject(tmp.filePath(name)));
    QCoreApplication::processEvents();
    EXPECT_EQ(window->width(), width);
    EXPECT_LT(window->minimumSizeHint().width(), width);
    auto* line = window->findChild<QLabel*>("statusLabel");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(window->statusText(), "Project saved: " + name);
    EXPECT_TRUE(line->text().startsWith("Project saved: ppp"));
    EXPECT_TRUE(line->text().contains(QChar(0x2026)));
    EXPECT_TRUE(line->text().endsWith("ppp.vlp")) << line->text().toStdString();
    EXPECT_EQ(line->toolTip().remove('\n'), window->statusText());  // wrapped to the screen
    // Changed since: the line says so of the same name.
    emit ui->peakListWidget->peaksEdited();
    EXPECT_EQ(window->statusText(), "Project changed since it was saved: " + name);
}

// Texts that say what holds: a refused Load Peaks changes nothing of the
// work; the report's peak-search conditions are those of the peaks shown,
// its table of zeros for peaks read from a file, for another pattern's or
// without any.
TEST_F(KeptFiles, TheReportShowsTheConditionsOfThePeaksShownAndARefusedLoadChangesNothing) {
    ReportWidget* report = ui->reportWidget;
    const QString zeroRange = "0.00&deg; to 0.00&deg;";
    auto unset = [report] {
        const QString html = report->html();
        return html.contains("<h3>Peak Search Conditions</h3><table border='0'>") &&
               reporttest::reportRow(html, "Search range") == "0.00&deg; to 0.00&deg;" &&
               reporttest::reportRow(html, "Intensity threshold") == "0.00 %" &&
               reporttest::reportRow(html, "Sensitivity") == "0";
    };
    EXPECT_TRUE(unset());

    window->importPatterns({kTiO2ZnO});
    ui->actionPeak_Search->trigger();
    EXPECT_NE(reporttest::reportRow(report->html(), "Search range"), zeroRange);
    ASSERT_TRUE(window->saveProject(tmp.filePath("searched.vlp")));

    // A file the core refuses: the work, saved, stays saved.
    loadPeaksFile("empty.dat", "");
    EXPECT_TRUE(window->isProjectSaved());
    EXPECT_FALSE(window->isWindowModified());
    EXPECT_EQ(window->statusText().section('\n', 0, 0), "Project saved: searched.vlp");
    EXPECT_NE(reporttest::reportRow(report->html(), "Search range"), zeroRange);

    // Peaks read from a file, and the project saved with them.
    loadPeaksFile("ten.dat", "25.30\n27.45\n31.77\n34.42\n36.25\n47.54\n54.32\n56.60\n62.86\n67.96\n");
    EXPECT_TRUE(unset());
    const QString read = tmp.filePath("read.vlp");
    ASSERT_TRUE(window->saveProject(read));
    prompts.answers = {QMessageBox::Discard};
    ui->actionNew->trigger();
    EXPECT_TRUE(unset());
    window->loadProject(read);
    EXPECT_EQ(peak_count(), 10);
    EXPECT_TRUE(unset());

    // Another pattern after a searched one: its peaks are none yet.
    window->loadProject(tmp.filePath("searched.vlp"));
    EXPECT_NE(reporttest::reportRow(report->html(), "Search range"), zeroRange);
    prompts.answers = {QMessageBox::Discard};
    window->importPatterns({kNiOBi2O3Li2CO3});
    EXPECT_EQ(peak_count(), 0);
    EXPECT_TRUE(unset());
    ui->actionPeak_Search->trigger();
    EXPECT_NE(reporttest::reportRow(report->html(), "Search range"), zeroRange);
}

// A hand-edited project whose card values overflow when multiplied (a
// scale of 1e308) opens with finite weight fractions and a pie of them.
TEST_F(KeptFiles, AProjectWhoseValuesOverflowGivesFiniteFractions) {
    CardType big;
    big.setId("1");
    big.setRir("1.0");
    big.setDValues({2.5, 1.5}, 1.54056);
    big.setIntensities({100, 30});
    big.setFom(0.5);
    big.setScale(1e308);
    CardType small = big;
    small.setId("2");
    small.setRir("3.0");
    ProjectContents contents;
    contents.phases = QList<CardType>{big, small};
    const QString path = tmp.filePath("big.vlp");
    plant(path, QJsonDocument(projectToJson(contents, QDateTime::currentDateTime())).toJson());
    window->loadProject(path);
    ASSERT_EQ(askedWithTitle("Open Project"), 0);
    const QList<double> percents = ui->quantWidget->weightPercents();
    ASSERT_EQ(percents.size(), 2);
    EXPECT_NEAR(percents[0], 75, 1e-9);
    EXPECT_NEAR(percents[1], 25, 1e-9);
    EXPECT_TRUE(ui->reportWidget->html().contains("<td align='right'>75.00%</td>"));
}

// A table printed from the window holds every row, as the window's table
// shows it, on as many pages as it takes, and the status line says so; a
// print cancelled midway writes nothing and says where it stopped.
TEST_F(KeptPrints, ATablePrintHoldsEveryRowAndSaysWhatWasPrinted) {
    manyPeaks();
    const int rows = peak_count();
    area = PrintDialog::PeakList;
    pdf = tmp.filePath("peaks.pdf");
    ui->actionPrint->trigger();
    const QRegularExpression said("^Peak List printed: (\\d+) rows on (\\d+) pages written to peaks\\.pdf$");
    const QRegularExpressionMatch m = said.match(window->statusText());
    ASSERT_TRUE(m.hasMatch()) << window->statusText().toStdString();
    EXPECT_EQ(m.captured(1).toInt(), rows);
    const QByteArray written = planted::fileBytes(pdf);
    EXPECT_EQ(written.count("/Type /Page\n"), m.captured(2).toInt());
    EXPECT_GT(m.captured(2).toInt(), 1);

    // Cancel after the first page: the file stays as it was.
    plant(pdf, "older");
    setPrintProgressDelay(0);
    int cancels = 0;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* progress = qobject_cast<QProgressDialog*>(w); progress && progress->isVisible()) {
                EXPECT_TRUE(progress->labelText().startsWith("Printing the Peak List: page "));
                progress->cancel();
                ++cancels;
            }
    });
    watcher.start(0);
    ui->actionPrint->trigger();
    watcher.stop();
    EXPECT_GE(cancels, 1);
    EXPECT_EQ(planted::fileBytes(pdf), "older");
    EXPECT_TRUE(window->statusText().startsWith("Printing of the Peak List cancelled after "))
        << window->statusText().toStdString();
    EXPECT_TRUE(window->statusText().endsWith(": nothing was written to peaks.pdf"));
}

// The card page prints only when a card is shown, the quantitative
// analysis only when a phase is accepted: without one the print says so and
// no file is asked for, made or replaced.
TEST_F(KeptPrints, AnEmptyCardPageOrAnalysisIsNotPrinted) {
    const struct {
        PrintDialog::Area area;
        const char* said;
    } empties[] = {{PrintDialog::Card, "Nothing to print: no card is shown"},
                   {PrintDialog::QuantitativeAnalysis, "Nothing to print: no phase is accepted"}};
    for (const auto& e : empties) {
        area = e.area;
        for (const bool planted : {false, true}) {
            SCOPED_TRACE(std::string(e.said) + (planted ? ", over a file" : ""));
            QFile::remove(pdf);
            if (planted) plant(pdf, "older");
            ui->actionPrint->trigger();
            EXPECT_EQ(window->statusText(), e.said);
            EXPECT_EQ(filesIn(tmp.path()), planted ? QStringList{"old.pdf"} : QStringList{});
            EXPECT_EQ(planted::fileBytes(pdf), planted ? QByteArray("older") : QByteArray());
        }
    }
    area = PrintDialog::Card;
    ui->cardBrowser->setHtml("<h3>9008566</h3><p>Silicon</p>");
    ui->actionPrint->trigger();
    EXPECT_EQ(window->statusText(), "Card printed: 1 page written to old.pdf");
    EXPECT_TRUE(planted::fileBytes(pdf).startsWith("%PDF-"));
}

// After New, whatever the choice, the status line no longer speaks of the
// project that went.
TEST_F(KeptFiles, AfterNewTheStatusLineSpeaksOfNoOldProject) {
    window->importPatterns({kTiO2ZnO});
    ASSERT_TRUE(window->saveProject(tmp.filePath("p.vlp")));
    emit ui->peakListWidget->peaksEdited();
    ASSERT_EQ(window->statusText(), "Project changed since it was saved: p.vlp");
    prompts.answers = {QMessageBox::Discard};
    ui->actionNew->trigger();
    EXPECT_EQ(window->statusText(), "New project");
}

}  // namespace
}  // namespace testwindow
