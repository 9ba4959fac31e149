#pragma once

#include <stdexcept>
#include <string>

namespace ombrix {

// A failure whose what() is the exact text to show the user.
class UserError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A document that is not a recording; what() names the cause.
class RecordingFormatError : public UserError {
public:
    using UserError::UserError;
};

// A setting that could not be stored (the .env file or the credential store).
class SettingsError : public UserError {
public:
    using UserError::UserError;
};

}  // namespace ombrix
