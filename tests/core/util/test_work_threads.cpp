#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <mutex>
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

// The first job of a process is published as soon as its threads have been
// started, often before they run: they still take part in it (a card
// worker's first card, a large structure, was computed on one thread).
// Each test runs in a process of its own, so this job is the first here.
TEST(WorkThreads, TheFirstJobIsSharedOutByThreadsJustStarted) {
    if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one processor";
    workthreads::limit_width(2);
    std::atomic<int> helped{0};
    const auto caller = std::this_thread::get_id();
    workthreads::run(200, [&](std::size_t) {
        if (std::this_thread::get_id() != caller) helped.fetch_add(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    });
    if (workthreads::width() < 2) GTEST_SKIP() << "no thread could be started";
    EXPECT_GT(helped.load(), 0);
}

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
// not bring threads back.  (Each test runs in its own process, so the
// threads have not started here yet.)
TEST(WorkThreads, ALimitBeforeTheFirstUseKeepsTheWorkOnTheCaller) {
    workthreads::limit_width(0);  // taken as one
    const auto caller = std::this_thread::get_id();
    std::atomic<int> elsewhere{0};
    workthreads::run(64, [&](std::size_t) {
        if (std::this_thread::get_id() != caller) elsewhere.fetch_add(1);
        std::this_thread::sleep_for(std::chrono::microseconds(20));
    });
    EXPECT_EQ(elsewhere.load(), 0);
    EXPECT_EQ(workthreads::width(), 1u);
    workthreads::limit_width(8);
    EXPECT_EQ(workthreads::width(), 1u);
    EXPECT_EQ(workthreads::piece_length(100, 1), 25u);  // four pieces for the one thread
}
