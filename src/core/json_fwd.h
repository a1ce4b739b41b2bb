// The record type by name only: headers that pass records by reference include this, so that a file
// which never touches a record's contents does not compile the whole JSON library.
#pragma once

#include <nlohmann/json_fwd.hpp>

namespace kasro {

// Insertion-ordered maps: variant options, placeholder order and file layouts rely on it.
using Json = nlohmann::ordered_json;

}  // namespace kasro
