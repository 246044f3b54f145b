#include "core/util/work_threads.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "core/numerics/vector_state.hpp"

#if defined(__linux__)
#include <sched.h>
#endif

namespace workthreads {

unsigned processors() {
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return static_cast<unsigned>(count);
    }
#endif
    return std::max(1u, std::thread::hardware_concurrency());
}

namespace {

std::atomic<unsigned>& width_limit() {
    static std::atomic<unsigned> limit{8};
    return limit;
}

inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// A job is published by bumping gen_ to an even value after its fields are
// set; an odd gen_ means a job is being set up.  A thread takes part only
// after counting itself in inside_ and finding gen_ unchanged, and the
// caller touches the fields only once no thread is inside, so a thread that
// wakes late never sees a half-written job.  The caller waits for its items
// to be done, not for every thread to wake: a thread that comes after the
// last item finds nothing left and goes back to waiting.
class Pool {
public:
    static Pool& shared() {
        static Pool* const pool = new Pool;  // lives, with its threads, until the process ends
        return *pool;
    }

    unsigned width() const { return static_cast<unsigned>(threads_.size()) + 1; }

    void run(std::size_t count, const std::function<void(std::size_t)>& body) {
        if (threads_.empty() || count < 2 || busy_.exchange(true)) {
            std::exception_ptr failure;
            for (std::size_t i = 0; i < count; ++i) {
                try {
                    body(i);
                } catch (...) {
                    if (!failure) failure = std::current_exception();
                }
            }
            if (failure) std::rethrow_exception(failure);
            return;
        }
        publish(&body, count);
        const std::size_t mine = work();
        if (done_.fetch_add(mine) + mine != count) {
            for (unsigned spins = 0; done_.load() != count; ++spins) {
                if (spins < 4096) cpu_relax();
                else std::this_thread::yield();
            }
        }
        std::exception_ptr failure = std::move(failure_);
        failure_ = nullptr;
        busy_.store(false);
        if (failure) std::rethrow_exception(failure);
    }

    // An empty job: the threads wake and stay awake a while, ready for the
    // jobs that follow.
    void wake() {
        if (threads_.empty() || busy_.exchange(true)) return;
        publish(nullptr, 0);
        busy_.store(false);
    }

private:
    Pool() {
        const unsigned helpers = std::min(processors(), width_limit().load()) - 1;
        try {
            // Each thread starts from the generation before any job: the
            // first job is published right after this, often before a new
            // thread runs at all, and must not be taken as seen already.
            const std::uint32_t before = gen_.load();
            for (unsigned t = 0; t < helpers; ++t) threads_.emplace_back([this, before] { serve(before); });
        } catch (...) {
            // Fewer threads to be had: the ones started take part.
        }
    }

    void publish(const std::function<void(std::size_t)>* body, std::size_t count) {
        const std::uint32_t g = gen_.load();
        gen_.store(g + 1);
        while (inside_.load() != 0) cpu_relax();
        body_ = body;
        count_ = count;
        next_.store(0);
        done_.store(0);
        gen_.store(g + 2);
        gen_.notify_all();
    }

    std::size_t work() {
        std::size_t mine = 0;
        for (;;) {
            const std::size_t i = next_.fetch_add(1);
            if (i >= count_) return mine;
            try {
                (*body_)(i);
            } catch (...) {
                std::lock_guard<std::mutex> hold(failureMutex_);
                if (!failure_) failure_ = std::current_exception();
            }
            ++mine;
        }
    }

    // A thread stays awake a little after each job: the rounds of width
    // fits of one peak search follow each other within microseconds, and
    // waking a sleeping thread can take longer than that.  Longer gaps (the
    // serial parts of a search, the end of a search) are slept through:
    // every helper awake for them burns as much processor time as the
    // caller's whole work there (at 150 µs the seven helpers of a peak
    // search used five times its wall time).  While awake a thread yields
    // the processor to any other work that is ready to run.  `seen` is the
    // last generation taken: the one before the first job for a new thread.
    void serve(std::uint32_t seen) {
        using clock = std::chrono::steady_clock;
        constexpr auto kAwake = std::chrono::microseconds(30);
        for (;;) {
            std::uint32_t g = gen_.load();
            if (g == seen) {
                const auto until = clock::now() + kAwake;
                for (unsigned spins = 0; (g = gen_.load()) == seen; ++spins) {
                    if (spins < 64) cpu_relax();
                    else std::this_thread::yield();
                    if ((spins & 15) == 15 && clock::now() > until) {
                        gen_.wait(seen);
                        g = gen_.load();
                        break;
                    }
                }
                if (g == seen) continue;
            }
            seen = g;
            if (g & 1u) continue;  // being set up: the next change publishes it
            inside_.fetch_add(1);
            if (gen_.load() == g) {
                numutil::clear_upper_vector_state();
                const std::size_t mine = work();
                if (mine) done_.fetch_add(mine);
            }
            inside_.fetch_sub(1);
        }
    }

    std::atomic<bool> busy_{false};  // one caller at a time; a job inside a job runs alone
    std::vector<std::thread> threads_;
    std::atomic<std::uint32_t> gen_{0};
    std::atomic<unsigned> inside_{0};
    const std::function<void(std::size_t)>* body_ = nullptr;
    std::size_t count_ = 0;
    std::atomic<std::size_t> next_{0};
    std::atomic<std::size_t> done_{0};
    std::mutex failureMutex_;
    std::exception_ptr failure_;  // the first item that threw
};

}  // namespace

void run(std::size_t count, const std::function<void(std::size_t)>& body) { Pool::shared().run(count, body); }

std::size_t piece_length(std::size_t count, std::size_t grain) {
    if (count == 0) return 1;
    grain = std::max<std::size_t>(grain, 1);
    const std::size_t most = 4 * static_cast<std::size_t>(width());
    const std::size_t pieces = std::clamp<std::size_t>(count / grain, 1, most);
    return (count + pieces - 1) / pieces;
}

void run_ranges(std::size_t count, std::size_t grain, const std::function<void(std::size_t, std::size_t)>& body) {
    if (count == 0) return;
    const std::size_t step = piece_length(count, grain);
    run((count + step - 1) / step, [&](std::size_t k) { body(k * step, std::min(count, (k + 1) * step)); });
}

void wake() { Pool::shared().wake(); }

unsigned width() { return Pool::shared().width(); }

void limit_width(unsigned threads) { width_limit().store(std::clamp(threads, 1u, 8u)); }

}  // namespace workthreads
