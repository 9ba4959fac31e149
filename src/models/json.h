#pragma once

// The JSON value type of the program's documents and the one number format
// they share.

#include <string>

#include <nlohmann/json.hpp>

namespace ombrix {

// Objects keep their members in insertion order, as the documents lay them out.
using Json = nlohmann::ordered_json;

// Shortest decimal that reads back as the same double, with ".0" for whole
// numbers, positional for decimal exponents -4 to 15 and e-notation beyond
// (2.0, 0.85, 1000000000000000.0, 1e+16, 1e-05): the form the document and
// the UI share. Not-a-number and infinities, which JSON lacks, give "null".
std::string format_float(double value);

}  // namespace ombrix
