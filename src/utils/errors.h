#pragma once

#include <stdexcept>
#include <string>
#include <system_error>

namespace ombrix {

// A failure whose what() is the exact text to show the user. Every error
// that reaches the user derives from it; front ends catch this one type.
class UserError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An operating system's error in Portuguese, for a message to the user
// (the system's own words are often English); the less common ones by
// number.
std::string system_error_text(const std::error_code& error);

}  // namespace ombrix
