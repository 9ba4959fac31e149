#pragma once

// The JSON value type of the program's documents and the one number format
// they share.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace ombrix {

// Objects keep their members in insertion order, as the documents lay them out.
using Json = nlohmann::ordered_json;

// A member of a document's object that this program does not know (written
// by another tool or a later version), kept so that writing the document
// again gives it back unchanged and in its place: right after the known
// member `after` (empty: before the first known member).
struct KeptMember {
    std::string after;
    std::string key;
    Json value;
    bool operator==(const KeptMember&) const = default;
};
using KeptMembers = std::vector<KeptMember>;

// Shortest decimal that reads back as the same double, with ".0" for whole
// numbers, positional for decimal exponents -4 to 15 and e-notation beyond
// (2.0, 0.85, 1000000000000000.0, 1e+16, 1e-05): the form the document and
// the UI share. Not-a-number and infinities, which JSON lacks, give "null".
std::string format_float(double value);

}  // namespace ombrix
