#pragma once

// For the platform files of the host look-ups: values found with the index
// of their interface or adapter, put in index order.

#include <algorithm>
#include <utility>
#include <vector>

namespace rimbota {

// The values in index order; equal indexes keep the order they were found in.
template <typename Index, typename T>
std::vector<T> InIndexOrder(std::vector<std::pair<Index, T>> found) {
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    std::vector<T> out;
    out.reserve(found.size());
    for (auto& f : found)
        out.push_back(std::move(f.second));
    return out;
}

} // namespace rimbota
