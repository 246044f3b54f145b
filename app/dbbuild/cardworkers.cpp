#include "app/dbbuild/cardworkers.hpp"

#include "app/dbbuild/buildlog.hpp"
#include "app/dbbuild/worker/cardworker_protocol.hpp"
#include "core/util/progress_line.hpp"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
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

// Files in flight per worker: the next one waits in the pipe while the
// worker computes the present one.
constexpr int kInFlight = 2;
// Results held beyond the next file to hand over (a slow file holds them up).
constexpr int kAheadLimit = 1024;
// A worker that cannot start three times in a row: the rest is computed here.
constexpr int kStartFailures = 3;
constexpr int kSlowSeconds = 2;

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

namespace {

// Every file of a serial build: the card function of this process.
int computeHere(const QStringList& paths, int from, bool inorganicOnly, const CardDelivery& deliver) {
    int delivered = 0;
    for (int i = from; i < paths.size(); ++i) {
        CardOutcome outcome;
        outcome.info = std::make_unique<CifCrystalInfo>();
        int status = -1;
        QString reason, notice;
        if (readCifCrystalInfo(paths[i], *outcome.info, inorganicOnly, &status, &reason, &notice, &outcome.warnings)) {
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

class WorkerPool {
public:
    WorkerPool(const QString& program, const QStringList& paths, bool inorganicOnly, const CardDelivery& deliver,
               const SlowCardNotice& slow)
        : program_(program), paths_(paths), inorganic_(inorganicOnly), deliver_(deliver), slow_(slow) {}

    ~WorkerPool() {
        for (auto& w : workers_) retire(*w, true);
    }

    // Returns the number of files delivered.
    int run() {
        const int n = cardWorkerCount(int(paths_.size()));
        threadsPerWorker_ = std::max(1, std::max(QThread::idealThreadCount(), 1) / std::max(n, 1));
        for (int i = 0; i < n; ++i) workers_.push_back(start());
        QTimer clock;
        QObject::connect(&clock, &QTimer::timeout, [this] { checkSlow(); });
        clock.start(1000);
        dispatch();
        if (!finished()) loop_.exec();
        clock.stop();
        for (auto& w : workers_) retire(*w, stopped_);
        // Workers that never started: the remaining files are computed here.
        if (!stopped_ && fallback_ && next_ < int(paths_.size()))
            delivered_ += computeHere(paths_, next_, inorganic_, deliver_);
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
    };

    bool finished() const { return stopped_ || fallback_ || next_ >= int(paths_.size()); }

    std::unique_ptr<Worker> start() {
        auto w = std::make_unique<Worker>();
        Worker* raw = w.get();
        w->process = std::make_unique<QProcess>();
        QStringList arguments;
        if (!settings().dataFolder.isEmpty()) arguments << "--data" << settings().dataFolder;
        if (inorganic_) arguments << "--inorganic";
        // The workers are the build's parallelism: each card's own threads
        // take only the worker's share of the cores (with a thread per core
        // in each, 8 workers ran 64 threads on 8 cores and spent twice the
        // processor time on the same cards).
        arguments << "--threads" << QString::number(threadsPerWorker_);
        // The workers' messages (reader warnings of the files they compute)
        // are passed on line by line, so that each starts on a line of its
        // own beside the build's progress line.
        w->process->setProcessChannelMode(QProcess::SeparateChannels);
        QObject::connect(w->process.get(), &QProcess::readyReadStandardOutput, [this, raw] { onOutput(*raw); });
        QObject::connect(w->process.get(), &QProcess::readyReadStandardError, [raw] { passOnErrors(*raw, false); });
        QObject::connect(w->process.get(), &QProcess::finished, [this, raw](int, QProcess::ExitStatus) {
            onDeath(*raw);
        });
        QObject::connect(w->process.get(), &QProcess::errorOccurred, [this, raw](QProcess::ProcessError e) {
            if (e == QProcess::FailedToStart) onDeath(*raw);
        });
        w->process->start(program_, arguments);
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

    void retire(Worker& w, bool kill) {
        if (!w.process) return;
        if (w.process->state() == QProcess::NotRunning) {
            passOnErrors(w, true);
            return;
        }
        w.dead = true;
        QObject::disconnect(w.process.get(), nullptr, nullptr, nullptr);
        if (kill) {
            w.process->kill();
        } else {
            w.process->closeWriteChannel();
            if (!w.process->waitForFinished(3000)) w.process->kill();
        }
        w.process->waitForFinished(3000);
        passOnErrors(w, true);
    }

    // The next files to the workers that have room.
    void dispatch() {
        for (auto& w : workers_) {
            if (w->dead) continue;
            while (int(w->pending.size()) < kInFlight) {
                int index = -1;
                if (!retry_.empty()) {
                    index = retry_.front();
                    retry_.pop_front();
                } else if (sent_ < int(paths_.size()) && sent_ < next_ + kAheadLimit) {
                    index = sent_++;
                } else {
                    break;
                }
                send(*w, index);
            }
        }
    }

    void send(Worker& w, int index) {
        const QByteArray path = QFile::encodeName(paths_[index]);
        const cardworker::RequestHeader header{std::uint32_t(index), std::uint32_t(path.size())};
        w.process->write(reinterpret_cast<const char*>(&header), sizeof header);
        w.process->write(path);
        w.pending.push_back(index);
        if (w.pending.size() == 1) started_[index].start();
    }

    void onOutput(Worker& w) {
        if (w.dead) return;
        w.buffer += w.process->readAllStandardOutput();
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
        while (true) {
            cardworker::ResultHeader header{};
            if (w.buffer.size() < qsizetype(sizeof header)) break;
            std::memcpy(&header, w.buffer.constData(), sizeof header);
            const qsizetype need = qsizetype(sizeof header) + header.reason_bytes + header.warning_bytes +
                                   (header.status == 0 ? qsizetype(sizeof(CifCrystalInfo)) : 0);
            if (w.pending.empty() || int(header.index) != w.pending.front() ||
                header.reason_bytes > cardworker::kMaxReasonBytes ||
                header.warning_bytes > cardworker::kMaxWarningBytes) {
                qCWarning(lcBuild) << "A card worker answered out of turn; it is replaced";
                w.process->kill();
                return;
            }
            if (w.buffer.size() < need) break;
            CardOutcome outcome;
            outcome.status = header.status;
            const char* text = w.buffer.constData() + sizeof header;
            outcome.reason = QString::fromUtf8(text, header.reason_bytes);
            outcome.warnings = cardWarningLines(paths_[int(header.index)],
                                                QByteArray(text + header.reason_bytes, header.warning_bytes));
            if (header.status == 0) {
                outcome.info = std::make_unique<CifCrystalInfo>();
                std::memcpy(static_cast<void*>(outcome.info.get()), text + header.reason_bytes + header.warning_bytes,
                            sizeof(CifCrystalInfo));
            }
            w.buffer.remove(0, need);
            w.pending.pop_front();
            started_.erase(int(header.index));
            if (!w.pending.empty()) started_[w.pending.front()].start();
            done_[int(header.index)] = std::move(outcome);
        }
        handOver();
        dispatch();
    }

    // A worker ended while files were in flight: the one it was computing
    // is lost with a reason, the others go to the next worker.
    void onDeath(Worker& w) {
        if (w.dead) return;
        passOnErrors(w, true);
        onOutput(w);  // the answers it gave before it ended
        if (w.dead) return;
        w.dead = true;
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
            CardOutcome outcome;
            outcome.status = -1;
            outcome.reason = QStringLiteral("the card computation stopped on this file (its worker process ended)");
            started_.erase(lost);
            done_[lost] = std::move(outcome);
        }
        for (int i : w.pending) retry_.push_back(i);
        w.pending.clear();
        std::sort(retry_.begin(), retry_.end());
        if (stopped_) return;
        for (auto& slot : workers_)
            if (slot.get() == &w) {
                // Kept alive until the pool ends: this is called from its signal.
                graveyard_.push_back(std::move(slot));
                slot = start();
                break;
            }
        handOver();
        dispatch();
    }

    void handOver() {
        if (delivering_) return;  // a delivery that turned the event loop
        delivering_ = true;
        while (!stopped_) {
            auto it = done_.find(next_);
            if (it == done_.end()) break;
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
    const QStringList& paths_;
    bool inorganic_;
    const CardDelivery& deliver_;
    const SlowCardNotice& slow_;
    std::vector<std::unique_ptr<Worker>> workers_, graveyard_;
    std::map<int, CardOutcome> done_;
    std::map<int, QElapsedTimer> started_;
    std::deque<int> retry_;
    QEventLoop loop_;
    int next_ = 0;  // the next file to hand over
    int sent_ = 0;  // files sent so far (retries aside)
    int delivered_ = 0;
    int startFailures_ = 0;
    int threadsPerWorker_ = 1;
    bool stopped_ = false;
    bool fallback_ = false;
    bool delivering_ = false;
};

}  // namespace

void setCardWorkerProgram(const QString& program) { settings().program = program; }
void setCardWorkerDataFolder(const QString& folder) { settings().dataFolder = folder; }
void setCardWorkerCount(int count) { settings().count = count; }

QString cardWorkerProgram() {
    if (!cardFunctionIsCore()) return {};
    QString program = settings().program;
    if (program.isEmpty() && QCoreApplication::instance())
        program = QCoreApplication::applicationDirPath() + "/velmo-cardworker";
    const QFileInfo file(program);
    return file.isFile() && file.isExecutable() ? file.absoluteFilePath() : QString();
}

int computeCards(const QStringList& paths, bool inorganicOnly, const CardDelivery& deliver,
                 const SlowCardNotice& slow) {
    const QString program = cardWorkerProgram();
    if (program.isEmpty() || cardWorkerCount(int(paths.size())) <= 1 || !QCoreApplication::instance())
        return computeHere(paths, 0, inorganicOnly, deliver);
    WorkerPool pool(program, paths, inorganicOnly, deliver, slow);
    return pool.run();
}
