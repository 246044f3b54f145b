#include "app/dbbuild/cardworkers.hpp"

#include "app/dbbuild/buildlog.hpp"
#include "app/dbbuild/worker/cardworker_protocol.hpp"
#include "core/cif/cif_lexer.hpp"
#include "core/util/progress_line.hpp"
#include "core/util/textedit.hpp"
#include "core/util/textutil.hpp"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <sys/socket.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

struct WorkerSettings {
    QString program;
    QString dataFolder;
    int count = 0;
};

WorkerSettings& settings() {
    static WorkerSettings s;
    return s;
}

// Files in flight per worker: the next ones wait in its socket while it
// computes the present one, enough to last while this process writes a
// run of cards that arrived ahead of their turn.
constexpr int kInFlight = 4;
// Results held beyond the next file to hand over (a slow file holds them up).
constexpr int kAheadLimit = 1024;
// A worker that cannot start three times in a row: the rest is computed here.
constexpr int kStartFailures = 3;
constexpr int kSlowSeconds = 2;
// Cards handed over in one go at most this long: the answers of the
// workers (and their next files) are looked at in between.
constexpr qint64 kHandOverNanoseconds = 2000000;
// While cards are handed over, the workers' answers are looked at this
// often (a card's rows take a tenth of a millisecond or more to write).
constexpr qint64 kAnswersLookNanoseconds = 250000;

// A large structure: a file this far above the folder's middle size (and
// at least kLargeFileBytes) is looked into, and one of this many atom sites
// or more takes a card that lasts seconds, not milliseconds.
constexpr qint64 kLargeFileBytes = 256 * 1024;
constexpr qint64 kLargeFileFactor = 32;
constexpr int kLargeAtomSites = 1000;

// Files per worker started when the count is left to the build: a worker
// pays its start (the program and its tables) once, a few cards' worth, so
// each one started must have files enough to earn it back.
constexpr int kFilesPerWorker = 8;

}  // namespace

int cardWorkerCount(int files) {
    const int asked = settings().count;
    const int n = asked > 0 ? asked
                            : std::min(std::max(QThread::idealThreadCount(), 1),
                                       (files + kFilesPerWorker - 1) / kFilesPerWorker);
    return std::min(n, files);
}

int cifAtomSiteRows(const QString& path) {
    std::string text, message;
    if (!cif_lex::cif_read_file_text(QFile::encodeName(path).toStdString(), text, message)) return 0;
    cif_lex::CifLexer lexer(std::move(text), std::string());
    int most = 0;
    std::string_view word;
    for (cif_lex::CifTokenKind k = lexer.skip(&word); k != cif_lex::CifTokenKind::End;) {
        if (k != cif_lex::CifTokenKind::Loop) {
            k = lexer.skip(&word);
            continue;
        }
        // _atom_site_label (core CIF) or _atom_site.id (mmCIF) first, not the
        // anisotropic displacements.
        long long tags = 0;
        bool atoms = false;
        for (k = lexer.skip(&word); k == cif_lex::CifTokenKind::Tag; k = lexer.skip(&word))
            if (tags++ == 0) {
                const std::string name = textutil::lower_case(word.substr(0, 16));
                atoms = (name.starts_with("_atom_site_") || name.starts_with("_atom_site.")) &&
                        !name.starts_with("_atom_site_aniso");
            }
        long long values = 0;
        for (; k == cif_lex::CifTokenKind::Value; k = lexer.skip()) ++values;
        if (atoms) most = int(std::min<long long>(INT_MAX, std::max<long long>(most, values / tags)));
    }
    return most;
}

namespace {

// The files that hold large structures, largest first: among the files far
// above the middle size of the build, those of many atom sites.
std::vector<int> largeStructures(const QStringList& paths) {
    std::vector<qint64> sizes(std::size_t(paths.size()));
    for (qsizetype i = 0; i < paths.size(); ++i) sizes[std::size_t(i)] = QFileInfo(paths[i]).size();
    std::vector<qint64> sorted = sizes;
    std::nth_element(sorted.begin(), sorted.begin() + std::ptrdiff_t(sorted.size() / 2), sorted.end());
    const qint64 bar = std::max(kLargeFileBytes, kLargeFileFactor * sorted[sorted.size() / 2]);
    std::vector<std::pair<int, int>> large;  // atom sites, index
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        if (sizes[i] < bar) continue;
        if (const int rows = cifAtomSiteRows(paths[qsizetype(i)]); rows >= kLargeAtomSites)
            large.push_back({rows, int(i)});
    }
    std::stable_sort(large.begin(), large.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<int> order;
    for (const auto& l : large) order.push_back(l.second);
    return order;
}

// Every file of a serial build: the card function of this process.
int computeHere(const QStringList& paths, int from, bool inorganicOnly, const CardDelivery& deliver,
                CardWarnings pass) {
    int delivered = 0;
    for (int i = from; i < paths.size(); ++i) {
        CardOutcome outcome;
        outcome.info = std::make_unique<CifCrystalInfo>();
        int status = -1;
        QString reason, notice;
        if (readCifCrystalInfo(paths[i], *outcome.info, inorganicOnly, &status, &reason, &notice, &outcome.warnings,
                               pass)) {
            outcome.status = 0;
            outcome.reason = notice;
        } else {
            outcome.status = status;
            outcome.reason = reason;
            outcome.info.reset();
        }
        ++delivered;
        if (!deliver(i, paths[i], outcome)) break;
    }
    return delivered;
}

// A connected pair of sockets for a worker's requests and answers, both
// ends closed on exec and above the standard channels (a process started
// without them could be given 0, 1 or 2 here); ends[0], this process's,
// never blocks.
bool workerSocket(int ends[2]) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
    for (int i = 0; i < 2; ++i) {
        if (ends[i] > STDERR_FILENO) continue;
        const int moved = ::fcntl(ends[i], F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        ::close(ends[i]);
        ends[i] = moved;
    }
    if (ends[0] < 0 || ends[1] < 0 || ::fcntl(ends[0], F_SETFL, ::fcntl(ends[0], F_GETFL) | O_NONBLOCK) != 0) {
        for (int i = 0; i < 2; ++i)
            if (ends[i] >= 0) ::close(ends[i]);
        return false;
    }
    return true;
}

class WorkerPool {
public:
    WorkerPool(const QString& program, const QStringList& paths, bool inorganicOnly, const CardDelivery& deliver,
               const SlowCardNotice& slow, CardWarnings pass)
        : program_(program), paths_(paths), inorganic_(inorganicOnly), deliver_(deliver), slow_(slow), pass_(pass) {}

    ~WorkerPool() {
        retireAll(true);
    }

    // Returns the number of files delivered.
    int run(const CardPreparation& prepare) {
        const int n = cardWorkerCount(int(paths_.size()));
        const int cores = std::max(QThread::idealThreadCount(), 1);
        // Large structures are given out first, each to a worker of its
        // own whose card shares the cores with the other large ones only, so
        // that more workers never give a large card fewer threads or a later
        // start; the other files go out in file order to workers of an
        // equal share of the cores each.
        const std::vector<int> large = largeStructures(paths_);
        large_.assign(std::size_t(paths_.size()), 0);
        triedAgain_.assign(std::size_t(paths_.size()), 0);
        for (int i : large) {
            large_[std::size_t(i)] = 1;
            largeQueue_.push_back(i);
        }
        for (int i = 0; i < int(paths_.size()); ++i)
            if (!large_[std::size_t(i)]) small_.push_back(i);
        const int wide = std::min(int(large.size()), n);
        narrowThreads_ = std::max(1, cores / std::max(n, 1));
        wideThreads_ = wide > 0 ? std::max(narrowThreads_, (cores + wide - 1) / wide) : narrowThreads_;
        // While large cards are computed, the other workers take only the
        // cores they leave (at least one worker of them); each large card
        // done lets more of them start.  With the cores all taken, more
        // workers at once only slow the cards that bound the build.
        const int narrow = n - wide;
        const int first = wide == 0 ? narrow
                                    : std::clamp((cores - wide * wideThreads_) / narrowThreads_, std::min(1, narrow),
                                                 narrow);
        narrowToStart_ = narrow - first;
        for (int i = 0; i < wide + first; ++i) workers_.push_back(start(i < wide));
        // The workers load their tables meanwhile.
        if (prepare && !prepare()) {
            retireAll(true);
            return 0;
        }
        QTimer clock;
        QObject::connect(&clock, &QTimer::timeout, [this] { checkSlow(); });
        clock.start(1000);
        dispatch();
        if (!finished()) loop_.exec();
        clock.stop();
        retireAll(stopped_);
        // Workers that never started: the remaining files are computed here.
        if (!stopped_ && fallback_ && next_ < int(paths_.size()))
            delivered_ += computeHere(paths_, next_, inorganic_, deliver_, pass_);
        return delivered_;
    }

private:
    struct Worker {
        std::unique_ptr<QProcess> process;
        QByteArray buffer;
        QByteArray errors;  // the part of a message line not yet passed on
        bool greeted = false;
        std::deque<int> pending;  // files sent, in order
        bool dead = false;
        bool wide = false;  // started for large structures
        // Requests and answers go through a socket of their own, the
        // worker's standard input and output: a request is written at once
        // (QProcess writes a child's input only when the event loop next
        // turns, and one turn that reads the answers of all workers lasts
        // longer than a worker's files in flight), and answers are read
        // also between the cards handed over (a worker whose answers wait
        // unread gets no next file).
        int channel = -1;
        bool channelEnded = false;  // the worker closed its end
        QByteArray unsent;          // requests the socket did not take yet
        std::unique_ptr<QSocketNotifier> readable, writable;
        ~Worker() { closeChannel(); }
        void closeChannel() {
            readable.reset();
            writable.reset();
            if (channel >= 0) ::close(channel);
            channel = -1;
        }
    };

    bool finished() const { return stopped_ || fallback_ || next_ >= int(paths_.size()); }

    std::unique_ptr<Worker> start(bool wide) {
        auto w = std::make_unique<Worker>();
        w->wide = wide;
        Worker* raw = w.get();
        w->process = std::make_unique<QProcess>();
        QStringList arguments;
        if (!settings().dataFolder.isEmpty()) arguments << "--data" << settings().dataFolder;
        if (inorganic_) arguments << "--inorganic";
        if (pass_ == CardWarnings::Keep) arguments << "--quiet";
        // The worker ends with this process (a killed build leaves no card
        // being computed for nobody).
        arguments << "--parent" << QString::number(QCoreApplication::applicationPid());
        // The workers are the build's parallelism: each card's own threads
        // take only the worker's share of the cores (with a thread per core
        // in each, 8 workers ran 64 threads on 8 cores and spent twice the
        // processor time on the same cards); a worker for large
        // structures shares the cores with the other large ones.
        arguments << "--threads" << QString::number(wide ? wideThreads_ : narrowThreads_);
        // The workers' messages (reader warnings of the files they compute)
        // are passed on line by line, so that each starts on a line of its
        // own beside the build's progress line.
        w->process->setProcessChannelMode(QProcess::SeparateChannels);
        w->process->setProcessEnvironment(environment_);
        QObject::connect(w->process.get(), &QProcess::readyReadStandardError, [raw] { passOnErrors(*raw, false); });
        QObject::connect(w->process.get(), &QProcess::finished, [this, raw](int, QProcess::ExitStatus) {
            onDeath(*raw);
        });
        QObject::connect(w->process.get(), &QProcess::errorOccurred, [this, raw](QProcess::ProcessError e) {
            if (e == QProcess::FailedToStart) onDeath(*raw);
        });
        // Without a socket (none to be had) the worker is one that did not
        // start, told once the present call is over.
        int ends[2];
        if (!workerSocket(ends)) {
            QTimer::singleShot(0, &loop_, [this, raw] { onDeath(*raw); });
            return w;
        }
        const int childEnd = ends[1];
        w->channel = ends[0];
        w->readable = std::make_unique<QSocketNotifier>(qintptr(w->channel), QSocketNotifier::Read);
        QObject::connect(w->readable.get(), &QSocketNotifier::activated, [this, raw] { onOutput(*raw); });
        w->process->setStandardInputFile(QProcess::nullDevice());
        w->process->setStandardOutputFile(QProcess::nullDevice());
        // In the child, once its standard channels are set up: the socket
        // becomes its standard input and output (the copies dup2 makes stay
        // open across exec, every other end of a socket is closed by it).
        // A child that cannot take it ends before its greeting: a worker
        // that did not start.
        w->process->setChildProcessModifier([childEnd] {
            if (::dup2(childEnd, STDIN_FILENO) < 0 || ::dup2(childEnd, STDOUT_FILENO) < 0) ::_exit(127);
        });
        w->process->start(program_, arguments);
        ::close(childEnd);
        return w;
    }

    static void passOnErrors(Worker& w, bool all) {
        if (!w.process) return;
        w.errors += w.process->readAllStandardError();
        qsizetype end = w.errors.lastIndexOf('\n');
        if (all && !w.errors.isEmpty() && end != w.errors.size() - 1) {
            w.errors += '\n';
            end = w.errors.size() - 1;
        }
        if (end < 0) return;
        fileutil::progress_line_break();
        std::fwrite(w.errors.constData(), 1, std::size_t(end + 1), stderr);
        std::fflush(stderr);
        w.errors.remove(0, end + 1);
    }

    // Ends every worker: told to stop first, all of them, so that they end
    // side by side, then waited for one by one.
    void retireAll(bool kill) {
        for (auto& w : workers_) {
            if (!w->process || w->process->state() == QProcess::NotRunning) continue;
            w->dead = true;
            QObject::disconnect(w->process.get(), nullptr, nullptr, nullptr);
            if (kill)
                w->process->kill();
            else
                w->closeChannel();
        }
        for (auto& w : workers_) {
            if (!w->process) continue;
            if (w->process->state() != QProcess::NotRunning && !w->process->waitForFinished(3000)) {
                w->process->kill();
                w->process->waitForFinished(3000);
            }
            passOnErrors(*w, true);
        }
    }

    // The next files to the workers that have room.
    void dispatch() {
        for (auto& w : workers_) {
            if (w->dead) continue;
            while (hasRoom(*w)) {
                const int index = take(*w);
                if (index < 0) break;
                send(*w, index);
            }
        }
    }

    // A worker computing a large structure gets nothing behind it: the
    // file would wait for seconds, and the build with it.  Towards the end
    // a worker holds one file behind its present one, so that none is left
    // with a queue while the others have run out.
    bool hasRoom(const Worker& w) const {
        if (w.pending.empty()) return true;
        for (int i : w.pending)
            if (large_[std::size_t(i)]) return false;
        const std::size_t unsent = small_.size() - smallNext_ + retry_.size();
        const int room = unsent < workers_.size() * std::size_t(kInFlight) ? 2 : kInFlight;
        return int(w.pending.size()) < room;
    }

    // The file for a worker with room, or -1.
    int take(const Worker& w) {
        const bool idle = w.pending.empty();
        // The files of a worker that ended first (a large one to an idle worker).
        for (auto it = retry_.begin(); it != retry_.end(); ++it)
            if (idle || !large_[std::size_t(*it)]) {
                const int index = *it;
                retry_.erase(it);
                return index;
            }
        if (idle && w.wide && !largeQueue_.empty()) {
            const int index = largeQueue_.front();
            largeQueue_.pop_front();
            return index;
        }
        if (small_.size() > smallNext_ && small_[smallNext_] < next_ + kAheadLimit) return small_[smallNext_++];
        // Nothing else left for an idle worker: a large structure still
        // waiting, the one the build waits for if it is among them, else the
        // smallest.
        if (idle && !largeQueue_.empty()) {
            auto it = std::find(largeQueue_.begin(), largeQueue_.end(), next_);
            if (it == largeQueue_.end()) it = largeQueue_.end() - 1;
            const int index = *it;
            largeQueue_.erase(it);
            return index;
        }
        return -1;
    }

    // As much of the requests as the worker's socket takes now; the rest
    // when it has room again.
    void writeRequests(Worker& w) {
        while (!w.unsent.isEmpty()) {
            const ssize_t n = ::send(w.channel, w.unsent.constData(), std::size_t(w.unsent.size()),
                                     MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                w.unsent.remove(0, n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                if (!w.writable) {
                    w.writable = std::make_unique<QSocketNotifier>(qintptr(w.channel), QSocketNotifier::Write);
                    Worker* raw = &w;
                    QObject::connect(w.writable.get(), &QSocketNotifier::activated, [this, raw] {
                        writeRequests(*raw);
                    });
                }
                w.writable->setEnabled(true);
                return;
            }
            // The worker is gone: its end is left to the death notice.
            w.unsent.clear();
            break;
        }
        if (w.writable) w.writable->setEnabled(false);
    }

    void send(Worker& w, int index) {
        const QByteArray path = QFile::encodeName(paths_[index]);
        const cardworker::RequestHeader header{std::uint32_t(index), std::uint32_t(path.size())};
        w.unsent.append(reinterpret_cast<const char*>(&header), sizeof header);
        w.unsent.append(path);
        writeRequests(w);
        w.pending.push_back(index);
        if (w.pending.size() == 1) started_[index].start();
    }

    // What the worker has answered since, added to its buffer; false when
    // nothing came.
    bool readAnswers(Worker& w) {
        if (w.dead || w.channel < 0) return false;
        bool any = false;
        constexpr qsizetype kPiece = 1 << 16;
        while (!w.channelEnded) {
            const qsizetype held = w.buffer.size();
            w.buffer.resize(held + kPiece);
            const ssize_t n = ::recv(w.channel, w.buffer.data() + held, std::size_t(kPiece), MSG_DONTWAIT);
            w.buffer.resize(held + std::max<qsizetype>(n, 0));
            if (n > 0) {
                any = true;
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            // The worker closed its end (its death notice follows): no
            // more to wait for here.
            w.channelEnded = true;
            if (w.readable) w.readable->setEnabled(false);
        }
        return any;
    }

    // The greeting and every whole answer in the worker's buffer.
    void takeAnswers(Worker& w) {
        if (!w.greeted) {
            constexpr int kHelloBytes = sizeof cardworker::kHello + sizeof(std::uint32_t);
            if (w.buffer.size() < kHelloBytes) return;
            std::uint32_t recordBytes = 0;
            std::memcpy(&recordBytes, w.buffer.constData() + sizeof cardworker::kHello, sizeof recordBytes);
            if (std::memcmp(w.buffer.constData(), cardworker::kHello, sizeof cardworker::kHello) != 0 ||
                recordBytes != sizeof(CifCrystalInfo)) {
                qCWarning(lcBuild).noquote() << "The card worker" << program_ << "does not fit this program";
                fallback_ = true;
                loop_.quit();
                return;
            }
            w.greeted = true;
            startFailures_ = 0;
            w.buffer.remove(0, kHelloBytes);
        }
        qsizetype at = 0;  // the answers taken, removed from the buffer at once
        while (true) {
            cardworker::ResultHeader header{};
            if (w.buffer.size() - at < qsizetype(sizeof header)) break;
            std::memcpy(&header, w.buffer.constData() + at, sizeof header);
            const qsizetype need = qsizetype(sizeof header) + header.reason_bytes + header.warning_bytes +
                                   (header.status == 0 ? qsizetype(sizeof(CifCrystalInfo)) : 0);
            if (w.pending.empty() || int(header.index) != w.pending.front() ||
                header.reason_bytes > cardworker::kMaxReasonBytes ||
                header.warning_bytes > cardworker::kMaxWarningBytes) {
                qCWarning(lcBuild) << "A card worker answered out of turn; it is replaced";
                w.buffer.clear();
                w.process->kill();
                return;
            }
            if (w.buffer.size() - at < need) break;
            CardOutcome outcome;
            outcome.status = header.status;
            const char* text = w.buffer.constData() + at + sizeof header;
            outcome.reason = QString::fromUtf8(text, header.reason_bytes);
            outcome.warnings = cardWarningLines(paths_[int(header.index)],
                                                QByteArray(text + header.reason_bytes, header.warning_bytes));
            if (header.status == 0) {
                outcome.info = std::make_unique<CifCrystalInfo>();
                std::memcpy(static_cast<void*>(outcome.info.get()), text + header.reason_bytes + header.warning_bytes,
                            sizeof(CifCrystalInfo));
            }
            at += need;
            w.pending.pop_front();
            started_.erase(int(header.index));
            if (!w.pending.empty()) started_[w.pending.front()].start();
            done_[int(header.index)] = std::move(outcome);
            if (large_[std::size_t(header.index)]) startNarrow(std::max(1, wideThreads_ / narrowThreads_));
        }
        w.buffer.remove(0, at);
    }

    void onOutput(Worker& w) {
        if (w.dead) return;
        readAnswers(w);
        takeAnswers(w);
        dispatch();
        handOver();
        dispatch();
    }

    // Between cards handed over: the answers that have come meanwhile, and
    // the next files for the workers they leave with room.
    void takeAnswersMeanwhile() {
        // By position: a large card's answer starts workers (the list grows).
        for (std::size_t i = 0; i < workers_.size(); ++i)
            if (Worker& w = *workers_[i]; readAnswers(w)) takeAnswers(w);
        dispatch();
    }

    // Starts up to `count` of the workers held back while large cards ran.
    void startNarrow(int count) {
        for (; count > 0 && narrowToStart_ > 0 && !stopped_ && !fallback_; --count, --narrowToStart_)
            workers_.push_back(start(false));
    }

    // A worker ended while files were in flight: the one it was computing
    // is lost with a reason, the others go to the next worker.
    void onDeath(Worker& w) {
        if (w.dead) return;
        passOnErrors(w, true);
        onOutput(w);  // the answers it gave before it ended
        if (w.dead) return;
        w.dead = true;
        w.closeChannel();
        if (!w.greeted && ++startFailures_ >= kStartFailures) {
            qCWarning(lcBuild).noquote() << "The card worker" << program_
                                         << "does not start; the cards are computed in the program";
            for (int i : w.pending) retry_.push_back(i);
            w.pending.clear();
            fallback_ = true;
            loop_.quit();
            return;
        }
        if (!w.pending.empty() && w.greeted) {
            const int lost = w.pending.front();
            w.pending.pop_front();
            started_.erase(lost);
            if (!triedAgain_[std::size_t(lost)]) {
                // A worker can end for a cause of its own (a signal, the
                // memory of the moment): the file is tried once more in a
                // fresh worker before it is counted as lost.
                triedAgain_[std::size_t(lost)] = 1;
                retry_.push_back(lost);
            } else {
                CardOutcome outcome;
                outcome.status = -1;
                outcome.reason = QStringLiteral("the card computation stopped on this file (its worker process "
                                                "ended, in a fresh worker too)");
                done_[lost] = std::move(outcome);
                if (large_[std::size_t(lost)]) startNarrow(std::max(1, wideThreads_ / narrowThreads_));
            }
        }
        for (int i : w.pending) retry_.push_back(i);
        w.pending.clear();
        std::sort(retry_.begin(), retry_.end());
        if (stopped_) return;
        for (auto& slot : workers_)
            if (slot.get() == &w) {
                // Kept alive until the pool ends: this is called from its signal.
                const bool wide = slot->wide;
                graveyard_.push_back(std::move(slot));
                slot = start(wide);
                break;
            }
        handOver();
        dispatch();
    }

    void handOver() {
        if (delivering_) return;  // a delivery that turned the event loop
        QElapsedTimer ht;
        ht.start();
        qint64 looked = 0;  // when the answers were last looked at
        delivering_ = true;
        while (!stopped_) {
            if (const qint64 now = ht.nsecsElapsed(); now - looked > kAnswersLookNanoseconds) {
                takeAnswersMeanwhile();
                looked = now;
            }
            auto it = done_.find(next_);
            if (it == done_.end()) break;
            if (ht.nsecsElapsed() > kHandOverNanoseconds) {
                if (!handOverQueued_) {
                    handOverQueued_ = true;
                    QTimer::singleShot(0, &loop_, [this] { handOverQueued_ = false; handOver(); });
                }
                break;
            }
            CardOutcome outcome = std::move(it->second);
            done_.erase(it);
            const int index = next_++;
            ++delivered_;
            if (!deliver_(index, paths_[index], outcome)) stopped_ = true;
        }
        delivering_ = false;
        if (finished()) loop_.quit();
    }

    void checkSlow() {
        if (!slow_ || delivering_ || finished()) return;
        const auto it = started_.find(next_);
        if (it == started_.end() || !it->second.isValid()) return;
        const int seconds = int(it->second.elapsed() / 1000);
        if (seconds < kSlowSeconds) return;
        delivering_ = true;
        if (!slow_(paths_[next_], seconds)) stopped_ = true;
        delivering_ = false;
        if (finished()) loop_.quit();
    }

    QString program_;
    const QProcessEnvironment environment_ = cardWorkerEnvironment(QProcessEnvironment::systemEnvironment());
    const QStringList& paths_;
    bool inorganic_;
    const CardDelivery& deliver_;
    const SlowCardNotice& slow_;
    CardWarnings pass_;
    std::vector<std::unique_ptr<Worker>> workers_, graveyard_;
    std::map<int, CardOutcome> done_;
    std::map<int, QElapsedTimer> started_;
    std::deque<int> retry_;
    std::vector<char> large_;     // per file: a large structure
    std::vector<char> triedAgain_;  // per file: its worker ended on it once already
    std::deque<int> largeQueue_;  // large structures not yet sent, largest first
    std::vector<int> small_;      // the other files, in file order
    std::size_t smallNext_ = 0;   // the next of them to send
    QEventLoop loop_;
    int next_ = 0;  // the next file to hand over
    int delivered_ = 0;
    int startFailures_ = 0;
    int narrowThreads_ = 1;
    int wideThreads_ = 1;
    int narrowToStart_ = 0;  // workers held back while large cards run
    bool stopped_ = false;
    bool fallback_ = false;
    bool delivering_ = false;
    bool handOverQueued_ = false;
};

}  // namespace

void setCardWorkerProgram(const QString& program) { settings().program = program; }
void setCardWorkerDataFolder(const QString& folder) { settings().dataFolder = folder; }
void setCardWorkerCount(int count) { settings().count = count; }

// A worker's cards touch fresh memory at their first large cells, and each
// page costs a fault of the order of the work done in it; a 2 MB page costs
// one fault for 512 of them.  Other C libraries pass the tunable by.
QProcessEnvironment cardWorkerEnvironment(const QProcessEnvironment& base) {
    QProcessEnvironment environment = base;
    QString tunables = environment.value("GLIBC_TUNABLES");
    if (!tunables.contains("glibc.malloc.hugetlb=")) {
        if (!tunables.isEmpty()) tunables += ':';
        tunables += "glibc.malloc.hugetlb=1";
        environment.insert("GLIBC_TUNABLES", tunables);
    }
    return environment;
}

QString cardWorkerProgram() {
    if (!cardFunctionIsCore()) return {};
    QString program = settings().program;
    if (program.isEmpty() && QCoreApplication::instance())
        program = QCoreApplication::applicationDirPath() + "/velmo-cardworker";
    const QFileInfo file(program);
    return file.isFile() && file.isExecutable() ? file.absoluteFilePath() : QString();
}

int computeCards(const QStringList& paths, bool inorganicOnly, const CardDelivery& deliver,
                 const SlowCardNotice& slow, CardWarnings pass, const CardPreparation& prepare) {
    const QString program = cardWorkerProgram();
    if (program.isEmpty() || cardWorkerCount(int(paths.size())) <= 1 || !QCoreApplication::instance()) {
        if (prepare && !prepare()) return 0;
        return computeHere(paths, 0, inorganicOnly, deliver, pass);
    }
    WorkerPool pool(program, paths, inorganicOnly, deliver, slow, pass);
    return pool.run(prepare);
}
