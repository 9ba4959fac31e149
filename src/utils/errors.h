#pragma once

#include <stdexcept>
#include <string>

namespace ombrix {

// A failure whose what() is the exact text to show the user. Every error
// that reaches the user derives from it; front ends catch this one type.
class UserError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace ombrix
