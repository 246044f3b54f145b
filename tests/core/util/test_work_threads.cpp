#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/util/work_threads.hpp"

namespace {

// How often each item of [0, count) was run.
std::vector<int> tally(std::size_t count) {
    std::vector<std::atomic<int>> hits(count);
    workthreads::run(count, [&](std::size_t i) { hits[i].fetch_add(1); });
    std::vector<int> out;
    for (auto& h : hits) out.push_back(h.load());
    return out;
}

}  // namespace

TEST(WorkThreads, EveryItemRunsOnce) {
    for (std::size_t count : {0u, 1u, 2u, 7u, 1000u}) EXPECT_EQ(tally(count), std::vector<int>(count, 1)) << count;
    EXPECT_GE(workthreads::width(), 1u);
    EXPECT_LE(workthreads::width(), 8u);
    // Many short jobs in a row, with wake-ups between some of them: a thread
    // that comes late to one job must never run an item of the next.
    for (int round = 0; round < 3000; ++round) {
        if (round % 7 == 0) workthreads::wake();
        const std::size_t count = 2 + static_cast<std::size_t>(round % 13);
        ASSERT_EQ(tally(count), std::vector<int>(count, 1)) << "round " << round;
    }
    // Jobs after the threads have gone to sleep (pauses longer than they
    // stay awake), small ones that wake only some of them and large ones
    // that wake all: every item still runs once, and items taking a while
    // are still shared out.
    std::atomic<int> helped{0};
    const auto caller = std::this_thread::get_id();
    for (int round = 0; round < 200; ++round) {
        if (round % 3 == 0) std::this_thread::sleep_for(std::chrono::microseconds(300));
        const std::size_t count = round % 2 == 0 ? 3 : 64;
        std::vector<std::atomic<int>> hits(count);
        workthreads::run(count, [&](std::size_t i) {
            hits[i].fetch_add(1);
            if (std::this_thread::get_id() != caller) helped.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        });
        for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(hits[i].load(), 1) << "round " << round << " item " << i;
    }
    if (workthreads::width() > 1) {
        EXPECT_GT(helped.load(), 0);
    }
}

TEST(WorkThreads, RangesCoverTheItemsInPieces) {
    for (std::size_t count : {1u, 5u, 511u, 512u, 513u, 100000u}) {
        std::vector<std::pair<std::size_t, std::size_t>> pieces;
        std::mutex lock;
        workthreads::run_ranges(count, 512, [&](std::size_t begin, std::size_t end) {
            std::lock_guard<std::mutex> hold(lock);
            pieces.emplace_back(begin, end);
        });
        std::sort(pieces.begin(), pieces.end());
        ASSERT_FALSE(pieces.empty());
        EXPECT_EQ(pieces.front().first, 0u);
        EXPECT_EQ(pieces.back().second, count);
        for (std::size_t k = 0; k < pieces.size(); ++k) {
            EXPECT_LT(pieces[k].first, pieces[k].second) << count;
            if (k > 0) {
                EXPECT_EQ(pieces[k].first, pieces[k - 1].second) << count;
            }
        }
        if (count < 1024) {
            EXPECT_EQ(pieces.size(), 1u) << count;
        }
    }
    bool called = false;
    workthreads::run_ranges(0, 512, [&](std::size_t, std::size_t) { called = true; });
    EXPECT_FALSE(called);
}

// The first job of a fresh pool is shared by every thread, also by one
// that starts only after the job was handed out: each piece waits until
// every thread has come, so a thread that skipped the job leaves the others
// waiting.  A generous time-out ends the wait and fails the test instead of
// hanging it.  (Each test runs in its own process, so the pool is new here.)
TEST(WorkThreads, EveryThreadTakesPartInTheFirstJob) {
    std::mutex lock;
    std::condition_variable came;
    std::set<std::thread::id> threads;
    bool waited = false, gaveUp = false;
    std::chrono::steady_clock::time_point deadline;
    // At least as many pieces as threads (four per thread), so no thread
    // finds the job used up while another waits.
    workthreads::run_ranges(32, 1, [&](std::size_t, std::size_t) {
        std::unique_lock<std::mutex> hold(lock);
        if (!waited) {
            waited = true;
            deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        }
        threads.insert(std::this_thread::get_id());
        came.notify_all();
        const std::size_t all = workthreads::width();
        if (!came.wait_until(hold, deadline, [&] { return gaveUp || threads.size() >= all; })) gaveUp = true;
        came.notify_all();
    });
    EXPECT_FALSE(gaveUp) << threads.size() << " of " << workthreads::width() << " threads took part";
    EXPECT_EQ(threads.size(), std::size_t(workthreads::width()));
}

// Two callers at once: one has the threads, the other does its items alone;
// both get every item exactly once, and a job may start another inside it.
TEST(WorkThreads, CallersAtOnceAndInside) {
    std::vector<int> a, b;
    std::thread other([&] {
        for (int k = 0; k < 200; ++k) b = tally(300);
    });
    for (int k = 0; k < 200; ++k) a = tally(300);
    other.join();
    EXPECT_EQ(a, std::vector<int>(300, 1));
    EXPECT_EQ(b, std::vector<int>(300, 1));

    std::vector<std::atomic<int>> hits(40 * 40);
    workthreads::run(40, [&](std::size_t i) {
        workthreads::run(40, [&](std::size_t j) { hits[i * 40 + j].fetch_add(1); });
    });
    for (auto& h : hits) EXPECT_EQ(h.load(), 1);
}

// An item that throws stops neither the others nor the threads: the first
// exception reaches the caller once every item has run, alone or shared.
TEST(WorkThreads, AThrowingItemReachesTheCaller) {
    for (std::size_t count : {1u, 3u, 500u}) {
        std::vector<std::atomic<int>> hits(count);
        EXPECT_THROW(workthreads::run(count,
                                      [&](std::size_t i) {
                                          hits[i].fetch_add(1);
                                          if (i % 2 == 0) throw std::runtime_error("item " + std::to_string(i));
                                      }),
                     std::runtime_error)
            << count;
        for (auto& h : hits) EXPECT_EQ(h.load(), 1) << count;
    }
    EXPECT_EQ(tally(100), std::vector<int>(100, 1));
}

// A card worker keeps to its share of the cores: with the limit set before
// the threads start, every item runs on the caller, and a later limit does
// not bring threads back.
TEST(WorkThreads, ALimitBeforeTheFirstUseKeepsTheWorkOnTheCaller) {
    // A process of its own, where no earlier test has started the threads:
    // the "threadsafe" style runs the test program again for this test alone.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            workthreads::limit_width(0);  // taken as one
            const auto caller = std::this_thread::get_id();
            std::atomic<int> elsewhere{0};
            workthreads::run(64, [&](std::size_t) {
                if (std::this_thread::get_id() != caller) elsewhere.fetch_add(1);
                std::this_thread::sleep_for(std::chrono::microseconds(20));
            });
            const unsigned first = workthreads::width();
            workthreads::limit_width(8);
            const unsigned later = workthreads::width();
            const std::size_t piece = workthreads::piece_length(100, 1);  // four pieces for the one thread
            std::fprintf(stderr, "elsewhere %d, width %u then %u, piece %zu\n", elsewhere.load(), first, later,
                         piece);
            std::exit(elsewhere.load() == 0 && first == 1 && later == 1 && piece == 25 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "elsewhere 0, width 1 then 1, piece 25");
}
