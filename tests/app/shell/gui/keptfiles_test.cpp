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
#include "tests/app/results/report_row.hpp"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QPrintDialog>
#include <QPrinter>

#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

namespace testwindow {
namespace {

QByteArray contentOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void plant(const QString& path, const QByteArray& text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(text);
}

// The files of the folder, hidden ones too.
QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// Writes beyond `bytes` fail for as long as this lives, as on a disk that
// is full there: the file-size limit, its signal ignored, makes write()
// give EFBIG.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &before_);
        handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = before_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &before_);
        std::signal(SIGXFSZ, handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit before_{};
    void (*handler_)(int) = nullptr;
};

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
            if (auto* chooser = qobject_cast<PrintDialog*>(&d)) {
                chooser->listWidget()->setCurrentRow(area);
                return int(QDialog::Accepted);
            }
            if (auto* dialog = qobject_cast<QPrintDialog*>(&d)) {
                dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
                dialog->printer()->setOutputFileName(pdf);
                return int(QDialog::Accepted);
            }
            return int(QDialog::Rejected);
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
        EXPECT_EQ(contentOf(pdf), "older");
        EXPECT_EQ(filesIn(tmp.path()), (QStringList{"many.dat", "old.pdf"}));
        const QString line = window->statusText();
        EXPECT_TRUE(line.startsWith("Nothing was printed to " + pdf + ": ")) << line.toStdString();
        EXPECT_TRUE(line.endsWith(QString::fromLocal8Bit(std::strerror(EFBIG)))) << line.toStdString();

        // With room the same print takes the name, whole.
        ui->actionPrint->trigger();
        const QByteArray written = contentOf(pdf);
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
        EXPECT_TRUE(contentOf(path).startsWith(kProjectStart));
        ProjectContents back;
        QString error;
        EXPECT_TRUE(projectFromJson(contentOf(path), back, error)) << error.toStdString();
        const QByteArray stem = filesafety::temporaryStem(path);
        const QByteArray stemName = stem.mid(stem.lastIndexOf('/') + 1);
        EXPECT_LE(stemName.size() + 6, 255);
        EXPECT_EQ(QString::fromUtf8(stemName).toUtf8(), stemName);  // whole characters

        pdf = tmp.filePath(name.chopped(4) + ".pdf");
        ui->actionPrint->trigger();
        EXPECT_TRUE(window->statusText().startsWith("Report printed: ")) << window->statusText().toStdString();
        EXPECT_TRUE(contentOf(pdf).startsWith("%PDF-"));
    }
    EXPECT_EQ(filesIn(tmp.path()).size(), 2 * names.size());
}

// A save or a print killed midway left its temporary beside the file: the
// next save or print of that file removes those the program can show it
// made (its name form beside that file, the user's, not being written, and
// beginning as what it writes there) and says so in one line; every other
// file stays.
TEST_F(KeptPrints, TheTemporariesAKillLeftAreClearedAtTheNextWriteAndNothingElse) {
    window->importPatterns({kTiO2ZnO});
    const QString k = tmp.filePath("k.vlp");
    const QString longName = tmp.filePath(QString(250, 'k') + ".vlp");
    const QByteArray longStem = filesafety::temporaryStem(longName);
    const QString longLeftover = QFile::decodeName(longStem.mid(longStem.lastIndexOf('/') + 1)) + "a1B2c3";
    struct Planted {
        QString name;
        QByteArray text;
        bool cleared;
    };
    const QList<Planted> planted = {
        {".k.vlp.p5vMLM", kProjectStart + "\"2025-01-01T10:00:00\",\n    \"diffraction_data\": {\n  \"x\": [1,", true},
        {".k.vlp.Ab3dE9", "", true},                             // killed before its first write
        {".k.vlp.q1w2e3", "{\n", true},                          // a start of what a save writes
        {".k.vlp.notes1", "my notes\n", false},                  // the user's text
        {".k.vlp.PDFPDF", kPdfStart, false},                     // a print's, not a save's
        {".k.vlp.p5vML", kProjectStart, false},                  // not the name form
        {".k.vlp.p5vMLM.bak", kProjectStart, false},
        {".other.vlp.p5vMLM", kProjectStart, false},             // another file's
        {".k.vlp.Locked", kProjectStart, false},                 // being written now
        {longLeftover, kProjectStart + "\"2025", true},          // of the long name, for its save
    };
    for (const Planted& p : planted) plant(tmp.filePath(p.name), p.text);
    ASSERT_EQ(::symlink(QFile::encodeName(tmp.filePath(".other.vlp.p5vMLM")).constData(),
                        QFile::encodeName(tmp.filePath(".k.vlp.Linked")).constData()),
              0);
    const int writer = ::open(QFile::encodeName(tmp.filePath(".k.vlp.Locked")).constData(), O_RDONLY);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::flock(writer, LOCK_EX), 0);
    bool other = false;  // as root, a file of another user's beside it
    if (::geteuid() == 0) {
        plant(tmp.filePath(".k.vlp.nobody"), kProjectStart);
        other = ::chown(QFile::encodeName(tmp.filePath(".k.vlp.nobody")).constData(), 65534, 65534) == 0;
    }

    ASSERT_TRUE(window->saveProject(k));
    const QStringList lines = window->statusText().split('\n');
    ASSERT_EQ(lines.size(), 2) << window->statusText().toStdString();
    EXPECT_EQ(lines[0], "Project saved: k.vlp");
    EXPECT_EQ(lines[1], "Removed 3 files left by writes of the file that never ended: .k.vlp.Ab3dE9, "
                        ".k.vlp.p5vMLM, .k.vlp.q1w2e3");
    ASSERT_TRUE(window->saveProject(longName));
    EXPECT_EQ(window->statusText().split('\n').value(1),
              "Removed " + longLeftover + ", left by a write of the file that never ended");
    for (const Planted& p : planted) {
        EXPECT_EQ(QFileInfo::exists(tmp.filePath(p.name)), !p.cleared) << p.name.toStdString();
        if (!p.cleared) {
            EXPECT_EQ(contentOf(tmp.filePath(p.name)), p.text) << p.name.toStdString();
        }
    }
    EXPECT_TRUE(QFileInfo(tmp.filePath(".k.vlp.Linked")).isSymLink());
    if (other) {
        EXPECT_TRUE(QFileInfo::exists(tmp.filePath(".k.vlp.nobody")));
    }

    // A print's leftover goes at the next print of its file; a save's stays.
    pdf = tmp.filePath("big.pdf");
    plant(tmp.filePath(".big.pdf.5LSkkg"), kPdfStart + "1 0 obj\n<<");
    plant(tmp.filePath(".big.pdf.Proj01"), kProjectStart);
    ui->actionPrint->trigger();
    EXPECT_EQ(window->statusText().split('\n').value(1),
              "Removed .big.pdf.5LSkkg, left by a write of the file that never ended");
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath(".big.pdf.5LSkkg")));
    EXPECT_TRUE(QFileInfo::exists(tmp.filePath(".big.pdf.Proj01")));
    // Nothing left: nothing said.
    ASSERT_TRUE(window->saveProject(k));
    EXPECT_EQ(window->statusText(), "Project saved: k.vlp");
    // A writer that ended without finishing: its file goes the next time.
    ::close(writer);
    ASSERT_TRUE(window->saveProject(k));
    EXPECT_EQ(window->statusText().split('\n').value(1),
              "Removed .k.vlp.Locked, left by a write of the file that never ended");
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
    EXPECT_EQ(line->toolTip(), window->statusText());
    // Changed since: the line says so of the same name.
    emit ui->peakListWidget->peaksEdited();
    EXPECT_EQ(window->statusText(), "Project changed since it was saved: " + name);
}

// Texts that say what holds: a refused Load Peaks changes nothing of the
// work; the report's peak-search conditions are those of the peaks shown,
// none for peaks read from a file, for another pattern's or without any.
TEST_F(KeptFiles, TheReportShowsTheConditionsOfThePeaksShownAndARefusedLoadChangesNothing) {
    ReportWidget* report = ui->reportWidget;
    const QString none = "<h3>Peak Search Conditions</h3><p><i>No peaks were searched.</i></p>";
    const QString notSearched = "<h3>Peak Search Conditions</h3><p><i>The peaks shown were not found by a peak "
                                "search.</i></p>";
    EXPECT_TRUE(report->html().contains(none));

    window->importPatterns({kTiO2ZnO});
    ui->actionPeak_Search->trigger();
    EXPECT_FALSE(reporttest::reportRow(report->html(), "Search range").isEmpty());
    ASSERT_TRUE(window->saveProject(tmp.filePath("searched.vlp")));

    // A file the core refuses: the work, saved, stays saved.
    loadPeaksFile("empty.dat", "");
    EXPECT_TRUE(window->isProjectSaved());
    EXPECT_FALSE(window->isWindowModified());
    EXPECT_EQ(window->statusText().section('\n', 0, 0), "Project saved: searched.vlp");
    EXPECT_FALSE(reporttest::reportRow(report->html(), "Search range").isEmpty());

    // Peaks read from a file, and the project saved with them.
    loadPeaksFile("ten.dat", "25.30\n27.45\n31.77\n34.42\n36.25\n47.54\n54.32\n56.60\n62.86\n67.96\n");
    EXPECT_TRUE(report->html().contains(notSearched));
    const QString read = tmp.filePath("read.vlp");
    ASSERT_TRUE(window->saveProject(read));
    prompts.answers = {QMessageBox::Discard};
    ui->actionNew->trigger();
    EXPECT_TRUE(report->html().contains(none));
    window->loadProject(read);
    EXPECT_EQ(peak_count(), 10);
    EXPECT_TRUE(report->html().contains(notSearched));

    // Another pattern after a searched one: its peaks are none yet.
    window->loadProject(tmp.filePath("searched.vlp"));
    EXPECT_FALSE(reporttest::reportRow(report->html(), "Search range").isEmpty());
    prompts.answers = {QMessageBox::Discard};
    window->importPatterns({kNiOBi2O3Li2CO3});
    EXPECT_EQ(peak_count(), 0);
    EXPECT_TRUE(report->html().contains(none));
    ui->actionPeak_Search->trigger();
    EXPECT_FALSE(reporttest::reportRow(report->html(), "Search range").isEmpty());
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

}  // namespace
}  // namespace testwindow
