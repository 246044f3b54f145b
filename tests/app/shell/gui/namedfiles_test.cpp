// Every file a user names in the window (the exports of the pattern and of
// its background, the peak file, the project, the images, a print to a
// file) is written to exactly the name confirmed, whole, or not at all:
// a trailing blank stays part of the name, a long path is never cut, a
// FIFO is refused without a hang, a link is written through, and a disk
// that refuses the writes leaves the file there as it was.
#include "tests/app/shell/gui/window_fixture.hpp"

#include "app/plot/imgsettingsdialog.hpp"
#include "app/shell/filesafety.hpp"
#include "app/results/printprogress.hpp"
#include "tests/app/plantedfiles.hpp"

#include <QDirIterator>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace testwindow {
namespace {

// A writer the user names a file for: its action, the save dialog's
// filter, the ending of its files and what they begin with.
struct Writer {
    const char* what;
    QAction* Ui_MainWindow::* action;
    QString filter;
    QString ending;
    QByteArray start;
};

const Writer kWriters[] = {
    {"Export Diffraction Pattern, XY", &Ui_MainWindow::actionExport_Diffraction_Pattern, "XY files (*.xy)", ".xy",
     "#      2theta    yoss\n"},
    {"Export Diffraction Pattern, pdCIF", &Ui_MainWindow::actionExport_Diffraction_Pattern, "CIF files (*.cif)",
     ".cif", "data_"},
    {"Export Background", &Ui_MainWindow::actionExport_Background, "XY files (*.xy)", ".xy",
     "#      2theta    yback\n"},
    {"Save Peaks", &Ui_MainWindow::actionSave_Peaks, "2 theta values (*.dat *.txt *.pea)", ".txt",
     "#2theta values\n"},
    {"Save Project As", &Ui_MainWindow::actionSave_Project_As, "Velmo Project (*.vlp)", ".vlp",
     "{\n    \"created\": \""},
    {"Export Image, PNG", &Ui_MainWindow::actionImage_Powder_Pattern, "PNG (*.png)", ".png", "\x89PNG\r\n\x1a\n"},
    {"Export Image, PDF", &Ui_MainWindow::actionImage_Powder_Pattern, "PDF (*.pdf)", ".pdf", "%PDF-"},
    {"Print to a file", &Ui_MainWindow::actionPrint, {}, ".pdf", "%PDF-"},
};

// What stands at a name before the write, and how the write must end.
enum class Target { TrailingBlank, LongPath, LongName, FifoBeside, Fifo, Link, ReadOnlyFolder, FullDisk };
struct TargetCase {
    const char* what;
    Target target;
};
const TargetCase kTargets[] = {
    {"a trailing blank", Target::TrailingBlank},
    {"a path past 256 bytes", Target::LongPath},
    {"a name past 255 bytes", Target::LongName},
    {"a FIFO at the name typed less its trailing blank", Target::FifoBeside},
    {"a FIFO at the name typed with a trailing blank", Target::Fifo},
    {"a link to a user's file", Target::Link},
    {"a read-only folder", Target::ReadOnlyFolder},
    {"a full disk over an existing file", Target::FullDisk},
};

const QByteArray kUsers = "a file of the user's\n";

class NamedFiles : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // The save dialogs take their answer from the file queue, the image
        // settings are accepted, and a print of the report goes to `printed`.
        ::prompts::setDialogHandler([this](QDialog& d) {
            if (const std::optional<int> answer = answerFileDialog(d)) return *answer;
            const bool accepted = qobject_cast<ImgSettingsDialog*>(&d) || answerPrint(d, PrintDialog::Report, printed);
            return int(accepted ? QDialog::Accepted : QDialog::Rejected);
        });
        setPrintProgressDelay(1000000);
        window->importPatterns({kTiO2ZnO});
        ui->actionPeak_Search->trigger();
        ASSERT_GT(peak_count(), 0);
    }
    void TearDown() override {
        setPrintProgressDelay(500);
        WindowTest::TearDown();
    }

    // Writes with the writer to `path` as the user confirmed it; what the
    // window said of it (a box's text, else the status line).
    QString write(const Writer& w, const QString& path) {
        prompts.asked.clear();
        window->setStatusText(QString());
        if (w.filter.isEmpty()) printed = path;
        else prompts.files.push_back({{path}, w.filter});
        (ui->*(w.action))->trigger();
        return prompts.asked.empty() ? window->statusText() : prompts.asked.back().text;
    }

    QString printed;
};

bool isFifo(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// Every entry under the folder, hidden ones too, sorted: a FIFO as
// "NAME |" (never opened), a link with its target, a folder as "NAME/", a
// file with its first 32 bytes and its size.
QStringList entries(const QString& folder) {
    QStringList list;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = QDir(folder).relativeFilePath(path);
        const QFileInfo info(path);
        if (isFifo(path)) list << name + " |";
        else if (info.isSymLink()) list << name + " -> " + info.symLinkTarget();
        else if (info.isDir()) list << name + "/";
        else list << name + " " + planted::fileBytes(path).toHex().left(64) + " " + QString::number(info.size());
    }
    list.sort();
    return list;
}

QString systemWords(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

// Each writer on each target: the name typed is written whole, or the
// write is refused in the system's or the program's words and every entry
// of the folder stays as it was; nothing is ever left beside.
TEST_F(NamedFiles, EveryWriterWritesExactlyTheNameOrNothing) {
    int round = 0;
    for (const Writer& w : kWriters) {
        for (const TargetCase& t : kTargets) {
            SCOPED_TRACE(std::string(w.what) + " over " + t.what);
            const QString folder = tmp.filePath(QString::number(++round));
            ASSERT_TRUE(QDir().mkpath(folder));
            QString typed;            // the name the user confirms
            QString written;          // the file that must then hold the whole text, or empty
            QString reason;           // the words of a refusal
            QString fifo;             // a FIFO planted, which must stay one
            switch (t.target) {
                case Target::TrailingBlank:
                    planted::writeFile(folder + "/a" + w.ending, kUsers);
                    typed = written = folder + "/a" + w.ending + " ";
                    break;
                case Target::LongPath: {
                    const QString sub = folder + "/" + QString(200, 'd');
                    typed = written = sub + "/" + QString(120, 'n') + w.ending;
                    planted::writeFile(typed.left(256), kUsers);  // what a cut name would have replaced
                    break;
                }
                case Target::LongName:
                    typed = folder + "/" + QString(300, 'n') + w.ending;
                    planted::writeFile(typed.left(256), kUsers);
                    reason = systemWords(ENAMETOOLONG);
                    break;
                case Target::FifoBeside:
                    fifo = folder + "/f" + w.ending;
                    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
                    typed = written = fifo + " ";
                    break;
                case Target::Fifo:
                    planted::writeFile(folder + "/f" + w.ending, kUsers);
                    typed = fifo = folder + "/f" + w.ending + " ";
                    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
                    reason = typed + " is not a regular file";
                    break;
                case Target::Link:
                    planted::writeFile(folder + "/user" + w.ending, kUsers);
                    ASSERT_TRUE(QFile::link(folder + "/user" + w.ending, folder + "/l" + w.ending));
                    typed = folder + "/l" + w.ending;
                    written = folder + "/user" + w.ending;  // through the link, which stays
                    break;
                case Target::ReadOnlyFolder:
                    planted::writeFile(folder + "/old" + w.ending, kUsers);
                    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
                    typed = folder + "/old" + w.ending;
                    // Root writes there all the same.
                    if (::access(QFile::encodeName(folder).constData(), W_OK) == 0) written = typed;
                    else reason = systemWords(EACCES);
                    break;
                case Target::FullDisk:
                    planted::writeFile(folder + "/old" + w.ending, kUsers);
                    typed = folder + "/old" + w.ending;
                    reason = systemWords(EFBIG);
                    break;
            }
            QStringList before = entries(folder);
            QString said;
            {
                std::optional<planted::FileSizeLimit> full;
                if (t.target == Target::FullDisk) full.emplace(kUsers.size() + 4);
                said = write(w, typed);
            }
            ::chmod(QFile::encodeName(folder).constData(), 0755);
            if (!written.isEmpty()) {
                const QByteArray bytes = planted::fileBytes(written);
                EXPECT_TRUE(bytes.startsWith(w.start)) << said.toStdString() << "\n" << bytes.left(40).toStdString();
                // Whole: the end of what each kind writes.
                const QByteArray end = w.start == "%PDF-"   ? QByteArray("%%EOF\n")
                                       : w.ending == ".png" ? QByteArray("IEND\xae\x42\x60\x82", 8)
                                       : w.ending == ".vlp" ? QByteArray("}\n")
                                                            : QByteArray("\n");
                EXPECT_TRUE(bytes.endsWith(end)) << bytes.right(20).toHex().toStdString();
                // Only the file written differs from what was there.
                const QString name = QDir(folder).relativeFilePath(written);
                before.erase(std::remove_if(before.begin(), before.end(),
                                            [&](const QString& e) { return e.startsWith(name + " "); }),
                             before.end());
                QStringList after = entries(folder);
                after.erase(std::remove_if(after.begin(), after.end(),
                                           [&](const QString& e) { return e.startsWith(name + " "); }),
                            after.end());
                EXPECT_EQ(after, before);
                EXPECT_TRUE(QFileInfo::exists(written));
            } else {
                EXPECT_TRUE(said.contains(reason)) << said.toStdString() << "\nwanted: " << reason.toStdString();
                EXPECT_EQ(entries(folder), before);
            }
            if (!fifo.isEmpty()) {
                EXPECT_TRUE(isFifo(fifo));
            }
            if (t.target == Target::Link) {
                EXPECT_TRUE(QFileInfo(typed).isSymLink());
            }
        }
    }
}

// A write of each kind killed midway left its marked temporary beside the
// file: the next write of the file removes it and says so, and leaves a
// file of the same name form that does not begin as that kind of file does.
TEST_F(NamedFiles, TheNextWriteClearsTheTemporaryAKilledOneLeft) {
    int round = 0;
    for (const Writer& w : kWriters) {
        SCOPED_TRACE(w.what);
        const QString folder = tmp.filePath("left" + QString::number(++round));
        const QString path = folder + "/old" + w.ending;
        planted::writeFile(path, kUsers);
        const QString stem = QFile::decodeName(filesafety::temporaryStem(path));
        // A pdCIF file begins with its block, named after the file.
        const QByteArray begins = w.ending == ".cif" ? QByteArray("data_old\n") : w.start;
        planted::writeFile(stem + "AbC123", begins + "cut short");
        planted::writeFile(stem + "XyZ789", "the user's notes\n");
        const QString said = write(w, path);
        EXPECT_TRUE(planted::fileBytes(path).startsWith(w.start));
        EXPECT_FALSE(QFile::exists(stem + "AbC123"));
        EXPECT_EQ(planted::fileBytes(stem + "XyZ789"), "the user's notes\n");
        EXPECT_TRUE(said.contains("Removed " + QFileInfo(stem).fileName() + "AbC123, left by a write of the file"))
            << said.toStdString();
    }
}

}  // namespace
}  // namespace testwindow
