#pragma once

// Keyword names as Robot Framework would look them up, for the program's
// own quick reading of a script's lines (see unsafe_uses). The check that
// decides on a script reads it with Robot Framework's own parser
// (validate_with_dryrun).

#include <string>
#include <string_view>

namespace ombrix {

// Whether a keyword name, as Robot Framework would look it up, is Import
// Library, Import Resource or Import Variables: folded as below, without a
// library qualifier ("BuiltIn.") and without the BDD prefixes Robot
// Framework strips first ("Given", "When", "Then", "And", "But", any case).
bool names_import_keyword(std::string_view name);

// A keyword name folded for comparison: Unicode NFKC, case folded, without
// blanks, "_" and invisible format characters.
std::string folded_name(std::string_view name);

}  // namespace ombrix
