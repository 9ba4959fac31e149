#pragma once

// Key names in Press Keys calls. A dry run does not look at keyword
// arguments, and RPA.Desktop fails only when the script really runs
// ("Invalid key: pagedown"), so the names are checked here.

#include <string>
#include <string_view>
#include <vector>

namespace ombrix {

struct UnknownKey {
    int line = 0;            // 1-based, of the row that calls Press Keys
    std::string key;         // as written
    std::string suggestion;  // the key name meant, when it is clear; else empty
};

// Each argument of RPA.Desktop.Press Keys (or Press Keys) that is neither
// one character, nor a variable, nor a key name RPA.Desktop knows, in
// script order. Press Keys run through another keyword (Wait Until Keyword
// Succeeds, Run Keyword...) counts too.
std::vector<UnknownKey> unknown_key_names(std::string_view script);

// "unknown key name 'pagedown' in Press Keys (line 42); use page_down"
std::string describe_unknown_key(const UnknownKey& key);

// The same after "Warning: ".
std::string key_name_warning(const UnknownKey& key);

}  // namespace ombrix
