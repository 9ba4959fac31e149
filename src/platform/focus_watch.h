#pragma once

// Follows the keyboard focus of other applications as they announce it
// (AT-SPI focus events), so that typing is told apart field by field even
// when an application moves the focus by itself (a field that is full
// passes to the next one). Reading it never waits on the bus: the hooks'
// threads ask it at every key.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace ombrix {

// The field that typed text goes to, as far as the platform tells.
struct TypingField {
    bool is_password = false;
    std::string name;      // its Name
    std::string identity;  // tells one field from another within a recording
};

// What tells a field from the others in a recording: the same field gives
// the same identity whoever reads it (a worker through the inspector, the
// focus watch from an event), so that it keeps one variable.
inline std::string field_identity(const std::string& name, const std::string& automation_id,
                                  const std::string& control_type, const std::string& rect) {
    return name + "\x1f" + automation_id + "\x1f" + control_type + "\x1f" + rect;
}

// The focus as last announced.
struct FocusStamp {
    // Counts the changes of the focused element; 0 while none was seen.
    std::uint64_t generation = 0;
    // The focused field as read when its focus was announced; nothing when
    // it could not be read.
    std::optional<TypingField> field;
    std::uint32_t process_id = 0;                        // its application's process (0: unknown)
    double noticed = 0.0;                                // when the change arrived, on the recording's clock
    std::chrono::steady_clock::time_point noticed_at{};  // the same, on the steady clock
};

class FocusWatch {
public:
    virtual ~FocusWatch() = default;
    virtual FocusStamp current() = 0;
    // Waits (at most `limit`) until the applications have told everything
    // they did before now: the application with the focus answers a call
    // only after the events it sent before it. False when it did not
    // answer in time.
    virtual bool settle(std::chrono::milliseconds limit) = 0;
    // How many characters the field focused in `generation` took while it
    // had the focus, as its application reported them; nothing when the
    // application reports no typing.
    virtual std::optional<int> characters_taken(std::uint64_t generation) = 0;
    // The focus of `generation` with its field as read when it arrived
    // (the field empty when it could not be read), waiting for that reading
    // at most `limit`; nothing when it did not come in time.
    virtual std::optional<FocusStamp> reading_of(std::uint64_t generation, std::chrono::milliseconds limit) = 0;
    // Whether anyone needs the focus now (a recording runs); a watch that
    // costs something while it looks may rest meanwhile.
    virtual void follow(bool on) { (void)on; }
};

}  // namespace ombrix
