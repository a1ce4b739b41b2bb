#include "core/json.h"

#include <utility>
#include <vector>

namespace kasro {

bool nestsDeeper(const Json& value, int levels) {
    if (!value.is_structured()) return false;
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
