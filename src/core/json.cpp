/*
 * Implements the depth check of json.h: flat records are answered after one scan, and anything
 * else is walked with an explicit stack of (node, depth) pairs, so very deep input cannot overflow
 * the call stack.
 */
#include "core/json.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace kasro {

bool nestsDeeper(const Json& value, int levels) {
    // A scalar has no nesting, so it is deeper only than a negative level.
    if (!value.is_structured()) return levels < 0;
    // The common record: a map or list of plain values.
    if (levels >= 1 && std::none_of(value.begin(), value.end(), [](const Json& v) { return v.is_structured(); }))
        return false;
    std::vector<std::pair<const Json*, int>> todo{{&value, 1}};
    while (!todo.empty()) {
        const auto [node, depth] = todo.back();
        todo.pop_back();
        if (depth > levels) return true;
        for (const Json& child : *node)
            if (child.is_structured()) todo.emplace_back(&child, depth + 1);
    }
    return false;
}

}  // namespace kasro
