// Quicksort of float or double arrays in place, alone or with a companion
// integer array permuted in step, and a sortedness check.
//
// The pivot is the middle element (the left one of two); values equal to it
// go to the left part, so the sort is not stable and the order of equal
// values is the one these partitions produce.  The recursion goes into the
// smaller part and loops on the larger, so its depth stays below log2(n).
// Positions are 0-based; ranges are inclusive.
#pragma once

#include <span>

namespace numarray {

void quicksort(std::span<float> a);
void quicksort(std::span<double> a);
void quicksort_range(std::span<float> a, int left, int right);
void quicksort_range(std::span<double> a, int left, int right);
void quicksort_index(std::span<float> a, std::span<int> idx);
void quicksort_index(std::span<double> a, std::span<int> idx);
void quicksort_index_range(std::span<float> a, std::span<int> idx, int left, int right);
void quicksort_index_range(std::span<double> a, std::span<int> idx, int left, int right);

/// Partitions a[left..right] about a[pivot]; store receives the pivot's final position.
void sort_partition(std::span<float> a, int left, int right, int pivot, int& store);
void sort_partition(std::span<double> a, int left, int right, int pivot, int& store);
void sort_partition_index(std::span<float> a, std::span<int> idx, int left, int right, int pivot,
                          int& store);
void sort_partition_index(std::span<double> a, std::span<int> idx, int left, int right, int pivot,
                          int& store);
void sort_swap(std::span<float> a, int i, int j);
void sort_swap(std::span<double> a, int i, int j);
void sort_swap_index(std::span<float> a, std::span<int> idx, int i, int j);
void sort_swap_index(std::span<double> a, std::span<int> idx, int i, int j);

/// Fatal stop "Incorrectly sorted array" when some a[i] > a[i+1].
void check_sorted(std::span<const float> a);
void check_sorted(std::span<const double> a);

/// Self-test: sorts random arrays of 2 to 2^20 values with both sorts and
/// checks them, writing its progress to standard output; a failure is a
/// fatal stop.  test_quicksort works in double, test_quicksort_sp in float.
void test_quicksort();
void test_quicksort_sp();

}  // namespace numarray
