/*
 * Pins down the rules of the growable arrays, integer lists, containers and point lists with small
 * inputs whose results can be worked out by hand. Most tests call one operation after another on
 * the same object, so later expectations depend on the size, contents and spare storage left by
 * earlier lines. The nearest-value search is checked twice: against a short table of known
 * answers, then by requiring NearestLookup and nearest_index to agree over the same generated
 * queries.
 */
#include "core/util/arrayutil.hpp"
#include "core/util/container.hpp"
#include "core/util/pointmod.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <limits>
#include <algorithm>
#include <random>
#include <vector>

using namespace arrayutil;

// A request for the present size is a no-op, a different one refills every element, a negative one
// is ignored and zero empties the array. The calls build on each other: the size of 6 seen after
// the -1 request is the one left by the call before it.
TEST(GrowableArrays, AllocFillRules) {
    std::vector<float> a = {1, 2, 3, 4, 5};
    alloc_fill_r4(a, 5, 9.0f);  // same size: contents stay, no fill
    EXPECT_EQ(a, (std::vector<float>{1, 2, 3, 4, 5}));
    alloc_fill_r4(a, 6, 9.0f);
    EXPECT_EQ(a, std::vector<float>(6, 9.0f));
    alloc_fill_r4(a, -1, 1.0f);
    EXPECT_EQ(a.size(), 6u);
    alloc_fill_r4(a, 0);
    EXPECT_TRUE(a.empty());
    std::vector<int> i;
    alloc_fill_i4(i, 0, 7);
    EXPECT_TRUE(i.empty());
    std::vector<std::string> t;
    alloc_fill_c(t, 2, 4);
    EXPECT_EQ(t, (std::vector<std::string>{"    ", "    "}));
    alloc_fill_c(t, 2, 8);  // same size: the element length stays
    EXPECT_EQ(t[0].size(), 4u);

    numutil::Matrix<std::string> m;
    alloc_fill_2d(m, 3, 4, 2);
    m(0, 0) = "ab";
    alloc_fill_2d(m, 3, 4, 2);
    EXPECT_EQ(m(0, 0), "ab");
    // Changing one dimension is enough to refill the whole matrix: going from 4 to 5 columns
    // replaces the "ab" at (0, 0) by two blanks, the element length asked for.
    alloc_fill_2d(m, 3, 5, 2);
    EXPECT_EQ(m.cols, 5);
    EXPECT_EQ(m(0, 0), "  ");
}

TEST(GrowableArrays, ResizeKeep) {
    std::vector<int> a = {1, 2, 3};
    resize_keep_i4(a, 5);
    ASSERT_EQ(a.size(), 5u);
    EXPECT_EQ(a[2], 3);
    resize_keep_i4(a, 2);
    EXPECT_EQ(a, (std::vector<int>{1, 2}));
    a = {1, 2, 3};
    // The size is already 3, so the contents stay although the last argument is false;
    // container_array_resize, by contrast, resets its containers at an equal size.
    resize_keep_i4(a, 3, false);
    EXPECT_EQ(a, (std::vector<int>{1, 2, 3}));
    resize_keep_i4(a, -4);
    EXPECT_TRUE(a.empty());
    std::vector<std::string> t = {"ab", "cd"};
    resize_keep_str(t, 3, 2);
    EXPECT_EQ(t, (std::vector<std::string>{"ab", "cd", "  "}));
}

TEST(GrowableArrays, BoundedAllocation) {
    BoundedArray<float, 2> a;
    alloc_bounds_2d_a(a, {0, 1}, {10, 3});
    ASSERT_TRUE(a.allocated);
    EXPECT_EQ(a.extent(0), 11);
    EXPECT_EQ(a.extent(1), 3);
    a(10, 3) = 5.0f;
    a(0, 1) = 1.0f;
    alloc_bounds_2d_a(a, {0, 1}, {10, 3});
    EXPECT_EQ(a(10, 3), 5.0f);  // same bounds keep the contents
    // Bounds of 1 to 0 mean an empty dimension. With one dimension empty an allocated array stays
    // allocated with extent 0, with both empty it is released, and once released a request with
    // one empty dimension does not allocate it again.
    alloc_bounds_2d_a(a, {1, 1}, {0, 5});
    EXPECT_TRUE(a.allocated);
    EXPECT_EQ(a.extent(0), 0);
    EXPECT_EQ(a.extent(1), 5);
    alloc_bounds_2d_a(a, {1, 1}, {0, 0});
    EXPECT_FALSE(a.allocated);
    alloc_bounds_2d_a(a, {1, 1}, {0, 5});
    EXPECT_FALSE(a.allocated);

    BoundedArray<int, 2> b;
    alloc_bounds_2d_b(b, {1, 1}, {3, 3});
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) b(i, j) = 10 * i + j;
    // Elements keep their index pair, not their place in storage. The old range 1..3 by 1..3 and
    // the new 2..4 by 0..2 share first indices 2..3 and second indices 1..2, so b(2, 1) is still
    // 10 * 2 + 1 = 21.
    resize_keep_bounds_2d(b, {2, 0}, {4, 2});
    EXPECT_EQ(b(2, 1), 21);
    EXPECT_EQ(b(3, 2), 32);
    BoundedArray<int, 4> d;
    alloc_bounds_4d(d, {0, 0, 0, -1}, {1, 1, 1, 1});
    EXPECT_EQ(d.data.size(), 24u);
}

TEST(IntegerLists, AppendMergeUniqueAndMembership) {
    std::vector<int> a;
    append_i4(a, 4);
    append_list_i4(a, std::vector<int>{5, 6});
    EXPECT_EQ(a, (std::vector<int>{4, 5, 6}));
    a = {1, 2, 3};
    store_list_at_i4(a, std::vector<int>{7, 8}, 2);
    EXPECT_EQ(a, (std::vector<int>{1, 2, 7, 8}));
    a = {1, 2};
    // Both 3s are added: new values are tested against the list as it was before the merge, not as
    // it grows.
    merge_i4(a, std::vector<int>{2, 3, 3});
    EXPECT_EQ(a, (std::vector<int>{1, 2, 3, 3}));
    std::vector<int> u;
    unique_i4(std::vector<int>{4, 1, 4, 2, 1}, u);
    EXPECT_EQ(u, (std::vector<int>{4, 1, 2}));
    EXPECT_EQ(find_i4(std::vector<int>{3, 5, 5}, 5), 1);
    EXPECT_EQ(find_i4(std::vector<int>{}, 5), -1);
    // The second list is the one tested for lying in the first. Its repeated 1 makes the answer
    // false although both values occur there; an empty list is a subset.
    EXPECT_FALSE(is_subset_i4(std::vector<int>{1, 2}, std::vector<int>{1, 1, 2}));
    EXPECT_TRUE(is_subset_i4(std::vector<int>{1, 2}, std::vector<int>{}));
    int found = -1;
    // Each entry of the second list found in the first is counted, repeats included: 2, 5, 2 gives
    // 2. The result is false as the 5 is missing, and the empty list gives true with a count of 0.
    EXPECT_FALSE(count_common_i4(std::vector<int>{1, 2}, std::vector<int>{2, 5, 2}, found));
    EXPECT_EQ(found, 2);
    EXPECT_TRUE(count_common_i4(std::vector<int>{1, 2}, std::vector<int>{}, found));
    EXPECT_EQ(found, 0);
}

TEST(NearestIndex, BisectionTable) {
    const std::vector<float> a = {1, 2, 4, 8};
    // Exact midpoints go to the upper neighbour: 3 lies halfway between 2 and 4 and gives index 2,
    // while 2.9 gives 1. Queries beyond either end give the end index.
    const struct {
        float x;
        int index;
    } cases[] = {{0, 0}, {3, 2}, {2.9f, 1}, {6, 3}, {5.9f, 2}, {100, 3}, {2, 1}, {1, 0}, {8, 3}};
    for (const auto& c : cases) EXPECT_EQ(nearest_index(a, c.x), c.index) << c.x;
    EXPECT_EQ(nearest_index(std::vector<float>{5}, -3.0f), 0);
    EXPECT_EQ(nearest_index(std::vector<float>{5}, 30.0f), 0);
    // A NaN query places nowhere; one element is still the answer, read
    // from that element alone.
    EXPECT_EQ(nearest_index(std::vector<float>{5}, std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(nearest_index(std::vector<float>{1, 3}, 2.0f), 1);
    EXPECT_EQ(nearest_index(std::vector<float>{1, 3}, 1.9f), 0);
    EXPECT_EQ(nearest_index(std::vector<float>{1, 2, 2, 2, 3}, 2.0f), 3);
}

TEST(GrowableArrays, SortingAndFlags) {
    std::vector<int> i = {3, 1, 2};
    sort_i4(i);
    EXPECT_EQ(i, (std::vector<int>{1, 2, 3}));
    sort_i4(i, true);
    EXPECT_EQ(i, (std::vector<int>{3, 2, 1}));
    std::vector<float> r;
    for (int k = 0; k < 40; ++k) r.push_back(static_cast<float>((k * 17) % 23));
    sort_r4(r);
    EXPECT_TRUE(std::is_sorted(r.begin(), r.end()));
    EXPECT_EQ(flag_to_int(true), 1);
    EXPECT_FALSE(int_to_flag(0));
}

// items is the storage and count the part in use, so items.size() can exceed count. Ten pushes
// fill the first block of 10 and the eleventh adds another 10.
TEST(Containers, GrowthAppendAndRemoval) {
    CONTAINER_TYPE c;
    for (int k = 0; k < 10; ++k) container_push(c, k);
    EXPECT_EQ(c.items.size(), 10u);
    container_push(c, 10);
    EXPECT_EQ(c.count, 11);
    EXPECT_EQ(c.items.size(), 20u);

    CONTAINER_TYPE d;
    container_push(d, 1);
    container_push(d, 2);
    // Only the first 3 of the list are taken. The storage is cut from 10 to exactly the 5 in use,
    // which is why the next push must grow it to 15.
    container_append_list(d, 3, std::vector<int>{7, 8, 9, 10});
    EXPECT_EQ(d.count, 5);
    EXPECT_EQ(d.items, (std::vector<int>{1, 2, 7, 8, 9}));
    container_append_list(d, 0, std::vector<int>{1});
    EXPECT_EQ(d.count, 5);
    CONTAINER_TYPE fresh;
    container_append_list(fresh, 2, std::vector<int>{4, 5, 6});
    EXPECT_EQ(fresh.items, (std::vector<int>{4, 5}));

    container_push(d, 7);
    // Both 7s go, the one from the list and the one just pushed, and the values left close up in
    // order; the storage keeps its size.
    container_remove_value(d, 7);
    EXPECT_EQ(d.count, 4);
    EXPECT_EQ(std::vector<int>(d.items.begin(), d.items.begin() + 4), (std::vector<int>{1, 2, 8, 9}));
    EXPECT_EQ(d.items.size(), 15u);  // exactly 5 after the list, then one growth by 10
}

TEST(Containers, ArraysInitResizeCopy) {
    std::vector<CONTAINER_TYPE> a(4);
    for (auto& c : a) container_push(c, 3);
    container_array_init(a, 4);
    for (auto& c : a) {
        EXPECT_EQ(c.count, 0);
        EXPECT_EQ(c.items.size(), 10u);  // storage kept
    }
    container_array_init(a, 3);
    EXPECT_EQ(a.size(), 3u);
    EXPECT_TRUE(a[0].items.empty());

    for (auto& c : a) container_push(c, 1);
    container_array_resize(a, 5);
    ASSERT_EQ(a.size(), 5u);
    EXPECT_EQ(a[2].count, 1);
    EXPECT_EQ(a[4].count, 0);
    container_array_resize(a, 5, false);
    EXPECT_EQ(a[0].count, 0);
    container_push(a[0], 9);
    std::vector<CONTAINER_TYPE> b;
    container_array_copy(b, a);
    container_push(b[0], 10);
    EXPECT_EQ(a[0].count, 1);  // deep copy
    container_array_resize(a, 0);
    EXPECT_TRUE(a.empty());
}

TEST(Containers, RemoveValuesHoldingAndPurge) {
    std::vector<CONTAINER_TYPE> a(3);
    for (int v : {1, 2, 3, 5}) container_push(a[0], v);
    for (int v : {0, 2, 4}) container_push(a[1], v);
    container_array_remove_values(a, std::vector<int>{2, 5});
    EXPECT_EQ(a[0].count, 2);
    EXPECT_EQ(std::vector<int>(a[0].items.begin(), a[0].items.begin() + 2), (std::vector<int>{1, 3}));
    // Item 0 is an ordinary value of the 0-based core and survives.
    EXPECT_EQ(std::vector<int>(a[1].items.begin(), a[1].items.begin() + a[1].count), (std::vector<int>{0, 4}));

    std::vector<CONTAINER_TYPE> h(3);
    container_push(h[0], 1);
    container_push(h[0], 7);
    container_push(h[2], 7);
    container_push(h[2], 7);
    std::vector<int> out;
    int found = 0;
    containers_holding(7, h, out, found);
    EXPECT_EQ(out, (std::vector<int>{0, 2}));
    EXPECT_EQ(found, 2);
    container_remove_value(h[0], 7);  // 7 stays in spare storage
    // out is replaced, not added to, and the search stops at count, so the 7 left behind in h[0]
    // is not found.
    containers_holding(7, h, out, found);
    EXPECT_EQ(out, (std::vector<int>{2}));

    container_push(h[1], 42);
    // The list names containers by index, not by value: h[1] goes with its 42, and the old h[2]
    // moves down to index 1.
    container_array_purge(h, std::vector<int>{1});
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(h[0].items[0], 1);
    EXPECT_EQ(h[1].items[0], 7);
    container_array_purge(h, std::vector<int>{0, 1});
    EXPECT_TRUE(h.empty());
}

TEST(PointLists, InsertDeleteAndCut) {
    using namespace pointmod;
    PointList p = {{1, 1}, {2, 4}, {3, 9}};
    points_insert(p, {2.5f, 9}, 1);
    ASSERT_EQ(points_size(p), 4);
    EXPECT_EQ(p[1].x, 2.5f);  // position, not x order
    EXPECT_EQ(p[2].x, 2.0f);
    points_insert(p, {10, 0}, 4);  // one past the end appends
    EXPECT_EQ(points_size(p), 5);
    EXPECT_EQ(p[4].x, 10.0f);
    points_insert(p, {11, 0}, 6);  // beyond: nothing
    points_insert(p, {11, 0}, -1);
    EXPECT_EQ(points_size(p), 5);
    points_insert(p, {12, 0});
    EXPECT_EQ(p.back().x, 12.0f);

    PointList empty;
    points_insert(empty, {1, 1}, 1);
    EXPECT_TRUE(empty.empty());
    points_insert(empty, {1, 1}, 0);
    EXPECT_EQ(points_size(empty), 1);
    points_delete(empty, 0);
    EXPECT_TRUE(empty.empty());

    PointList q = {{1, 0}, {2, 0}};
    points_insert_list(q, {{5, 0}, {6, 0}}, 1);
    EXPECT_EQ(q[1].x, 5.0f);
    EXPECT_EQ(q[3].x, 2.0f);
    points_delete(q, 3);
    EXPECT_EQ(points_size(q), 3);
    points_resize_keep(q, 2);
    EXPECT_EQ(q[1].x, 5.0f);

    PointList c = {{1, 0}, {2, 0}, {3, 0}, {4, 0}};
    PointList d = c;
    // Points with x inside the limits are the ones kept, and the limits are inclusive: 3.0 stays.
    points_cut_range(d, 1.5f, 3.0f);
    ASSERT_EQ(points_size(d), 2);
    EXPECT_EQ(d[0].x, 2.0f);
    EXPECT_EQ(d[1].x, 3.0f);
    d = c;
    // No point reaches 5, and the list is left whole rather than emptied.
    points_cut_range(d, 5.0f);
    EXPECT_EQ(points_size(d), 4);
    points_cut_range(d);
    EXPECT_EQ(points_size(d), 4);
    points_cut_range(d, std::nullopt, 2.5f);
    EXPECT_EQ(points_size(d), 2);
    PointList none;
    points_cut_range(none, 1.0f, 2.0f);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(points_nearest_index(c, 3.4f), 2);
}

namespace {

// Queries that hit every kind of place in a: the values themselves, the
// exact midpoints between neighbours (ties), just beside them, beyond
// both ends, and random points.
std::vector<float> probesFor(const std::vector<float>& a, std::mt19937& rng) {
    std::vector<float> x;
    // Starting from 0 and 1 gives the random range valid limits even for an empty list or one
    // without finite values.
    float lo = 0, hi = 1;
    for (float v : a)
        if (std::isfinite(v)) {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    for (size_t i = 0; i < a.size(); ++i) {
        if (!std::isfinite(a[i])) continue;
        x.push_back(a[i]);
        x.push_back(std::nextafter(a[i], -1e30f));
        x.push_back(std::nextafter(a[i], 1e30f));
        if (i + 1 < a.size() && std::isfinite(a[i + 1])) x.push_back(a[i] + (a[i + 1] - a[i]) / 2);
    }
    std::uniform_real_distribution<float> any(lo - 1, hi + 1);
    for (int k = 0; k < 200; ++k) x.push_back(any(rng));
    x.push_back(lo - 10);
    x.push_back(hi + 10);
    x.push_back(std::numeric_limits<float>::quiet_NaN());
    return x;
}

}  // namespace

TEST(NearestLookup, ChoosesTheIndexTheHalvingSearchChooses) {
    // The fixed seed makes each run repeat the same numbers. Lists and queries draw from this one
    // generator, so adding or moving a case changes the queries of those after it.
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(5.f, 120.f);
    auto sortedRandom = [&](int n) {
        std::vector<float> a(static_cast<size_t>(n));
        for (float& v : a) v = u(rng);
        std::sort(a.begin(), a.end());
        return a;
    };
    std::vector<float> grid;  // a measured pattern's steps
    for (int i = 0; i <= 3500; ++i) grid.push_back(10.f + 0.02f * float(i));
    std::vector<float> jittered, gap;  // nearly even steps; even steps with a hole
    for (int i = 0; i <= 500; ++i) {
        // Offsets differ by at most 0.007, less than the step of 0.02, so the values still ascend.
        jittered.push_back(10.f + 0.02f * float(i) + (i % 3 == 0 ? 0.004f : -0.003f));
        if (i < 200 || i > 400) gap.push_back(10.f + 0.02f * float(i));
    }
    std::vector<float> repeats{1, 1, 1, 2, 2, 3, 3, 3, 3, 4};  // equal neighbours: ties everywhere
    std::vector<float> clustered{20, 20.001f, 20.002f, 20.5f, 21, 80, 80.0001f, 80.0002f, 119};
    std::vector<float> unsorted{30, 10, 20, 25, 5, 40};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> withNaN{10, 20, nan, 40, 50};

    const struct {
        std::string name;
        std::vector<float> a;
    } cases[] = {
        {"empty", {}},
        {"one", {20}},
        {"two", {20, 20.125f}},
        {"three", {20, 20.125f, 30}},
        {"random 100", sortedRandom(100)},
        {"random 7", sortedRandom(7)},
        {"grid", grid},
        {"jittered grid", jittered},
        {"grid with a gap", gap},
        {"repeats", repeats},
        {"all equal", {7, 7, 7, 7}},
        {"clustered", clustered},
        {"not ascending", unsorted},
        {"with NaN", withNaN},
    };
    for (const auto& c : cases) {
        const arrayutil::NearestLookup lookup(c.a.data(), int(c.a.size()));
        const std::span<const float> span(c.a.data(), c.a.size());
        for (float x : probesFor(c.a, rng))
            ASSERT_EQ(lookup(x), arrayutil::nearest_index(span, x)) << c.name << " at " << x;
    }
}
