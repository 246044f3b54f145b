// Quicksort family: exact partitions, tie order, bounded depth, self-test.
#include "core/util/quicksort.hpp"

#include <gtest/gtest.h>

#include <pthread.h>

#include <vector>

#include "core/numerics/nrerror.hpp"

using namespace numarray;

TEST(Quicksort, OrdersValuesAndCompanions) {
    std::vector<float> a{3, 1, 2};
    quicksort(a);
    EXPECT_EQ(a, (std::vector<float>{1, 2, 3}));

    std::vector<double> b{30, 10, 20};
    std::vector<int> idx{1, 2, 3};
    quicksort_index(b, idx);
    EXPECT_EQ(b, (std::vector<double>{10, 20, 30}));
    EXPECT_EQ(idx, (std::vector<int>{2, 3, 1}));

    // Ties end in the order the partitions produce.
    std::vector<double> t{2, 1, 2, 1};
    std::vector<int> ti{1, 2, 3, 4};
    quicksort_index(t, ti);
    EXPECT_EQ(t, (std::vector<double>{1, 1, 2, 2}));
    EXPECT_EQ(ti, (std::vector<int>{4, 2, 1, 3}));

    std::vector<float> r{5, 4, 3, 2, 1};
    quicksort_range(r, 1, 3);
    EXPECT_EQ(r, (std::vector<float>{5, 2, 3, 4, 1}));

    std::vector<float> empty, one{4};
    quicksort(empty);
    quicksort(one);
    EXPECT_EQ(one, (std::vector<float>{4}));
    check_sorted(std::span<const float>(empty));
    check_sorted(std::span<const float>(one));
}

TEST(Quicksort, PartitionAndSwapSteps) {
    std::vector<double> a{4, 1, 3, 5, 2};
    int store = -1;
    sort_partition(a, 0, 4, 2, store);  // about the value 3
    EXPECT_EQ(store, 2);
    EXPECT_EQ(a, (std::vector<double>{1, 2, 3, 5, 4}));
    std::vector<int> idx{0, 1, 2};
    std::vector<float> f{7, 8, 9};
    sort_swap_index(f, idx, 0, 2);
    EXPECT_EQ(f, (std::vector<float>{9, 8, 7}));
    EXPECT_EQ(idx, (std::vector<int>{2, 1, 0}));
}

TEST(Quicksort, EqualValuesDoNotExhaustTheStack) {
    // Every partition of equal values leaves all but one on the left: a
    // recursion into both parts would go one frame per value deep.  Sort on
    // a thread whose stack holds far fewer frames than values.
    static std::vector<double> a;
    static std::vector<int> idx;
    a.assign(1 << 15, 0.5);
    idx.assign(a.size(), 0);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 128 * 1024);
    pthread_t thread;
    auto body = [](void*) -> void* {
        quicksort_index(a, idx);
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, body, nullptr), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    check_sorted(std::span<const double>(a));
}

TEST(Quicksort, CheckSortedStops) {
    std::vector<float> bad{1, 3, 2}, ties{1, 1, 2};
    check_sorted(std::span<const float>(ties));
    try {
        check_sorted(std::span<const float>(bad));
        FAIL();
    } catch (const numutil::FatalStop& e) {
        EXPECT_EQ(e.stop_text(), "Incorrectly sorted array");
    }
}

TEST(Quicksort, SelfTestReportsEverySize) {
    testing::internal::CaptureStdout();
    test_quicksort_sp();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind(" Testing quicksort\n  - n=2\n  - n=4\n", 0), 0u);
    EXPECT_NE(out.find(" Testing quicksort_index\n  - n=2\n"), std::string::npos);
    EXPECT_NE(out.find("  - n=1048576\n"), std::string::npos);
}
