// Integer containers: growable lists of integers with a count of used items
// (the atoms of each fragment, the entries filed in each grid box, ...), and
// arrays of them.  Copies are deep.  Positions are 0-based.
#pragma once

#include <span>
#include <vector>

namespace arrayutil {

/// Marks a container for deletion (container_mark_deleted, container_array_purge).
inline constexpr int kContainerDeleted = -999;

struct CONTAINER_TYPE {
    std::vector<int> items;  // storage; its size is the capacity
    int count = 0;           // items[0 .. count-1] are the list
};

/// Appends one item; the storage grows by 10 places when it is full.
void container_push(CONTAINER_TYPE& c, int value);
/// Appends the first n list elements; the storage becomes exactly count + n.
void container_append_list(CONTAINER_TYPE& c, int n, std::span<const int> list);
/// Removes every occurrence of the value, closing the gaps; capacity unchanged.
void container_remove_value(CONTAINER_TYPE& c, int value);
void container_mark_deleted(CONTAINER_TYPE& c);

inline int array_size_c(const std::vector<CONTAINER_TYPE>& a) { return static_cast<int>(a.size()); }
/// n containers, all emptied (an array already of size n keeps their storage).
void container_array_init(std::vector<CONTAINER_TYPE>& a, int n);
/// Resizes keeping containers 0..min(old, n)-1; keep false empties them all.
void container_array_resize(std::vector<CONTAINER_TYPE>& a, int n, bool keep = true);
void container_array_copy(std::vector<CONTAINER_TYPE>& target, const std::vector<CONTAINER_TYPE>& source);
/// Removes from every container each item that occurs in the list.
void container_array_remove_values(std::vector<CONTAINER_TYPE>& a, std::span<const int> list);
/// Positions (ascending) of the containers whose used items include the value.
void containers_holding(int value, const std::vector<CONTAINER_TYPE>& a, std::vector<int>& out, int& found);
/// Marks the containers at the given positions, then removes every marked one.
void container_array_purge(std::vector<CONTAINER_TYPE>& a, std::span<const int> positions = {});

}  // namespace arrayutil
