#pragma once

// Typing gathered into bursts: the keys typed into one field without a
// pause become one text action, or one secret variable when the field is a
// password field or cannot be checked. A burst follows the focus: when the
// focused element changes in the middle of it (a form that passes to the
// next field when one is full), the burst is cut there and each piece is
// judged on its own field.
//
// Nothing a piece holds is shown, journalled or handed on before its field
// is decided, and the characters of a secret are wiped, never handed on.
//
// Where the focus moved can be late to arrive: an application announces a
// change only after it handled the key that caused it, and the keys typed
// meanwhile may be counted to the old field. At the end of a burst the
// applications are given time to settle, and the keys that may belong to
// either side of a change go to the side that is a secret:
//  - exactly, where the old field's application reports the characters it
//    took (AT-SPI text events);
//  - otherwise, every key that came within FOCUS_SETTLE before the change
//    was noticed.
// A field read by a worker after the focus moved on could be the wrong
// field: such a reading is not trusted, and its piece is a secret.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/focus_watch.h"
#include "utils/text.h"

namespace ombrix {

// The notes on a typed-text action whose field could not be checked: a
// burst kept as a secret because the check failed or was late, and text
// typed where the application tells nothing of its fields.
inline constexpr std::string_view FIELD_NOTE_SECRET = "campo não verificado: tratado como senha";
inline constexpr std::string_view FIELD_NOTE_UNKNOWN = "campo não verificado";

// How long before a change of focus was noticed a key may still have gone
// to the new field, where the application does not report its typing.
inline constexpr std::chrono::milliseconds FOCUS_SETTLE{500};

// The variable a password field's text becomes, from the field's name: upper
// case, accents dropped, anything but letters and digits as "_" ("Senha do
// banco" -> "SENHA_DO_BANCO"); "SENHA" for a field without a usable name.
std::string field_variable_name(std::string_view field_name);

enum class FieldVerdict { password, ordinary, unknown, failed };

// The check of the field one piece of typing goes to. Answered by a worker
// that reads the focus, or at once from the field the focus watch read.
class FieldCheck {
public:
    // `limit` is how long the answer is awaited from the check's start.
    explicit FieldCheck(std::chrono::milliseconds limit);
    // A check answered already, from the focus watch: its reading was taken
    // when the focus arrived, so a later move of the focus cannot spoil it.
    static std::shared_ptr<FieldCheck> answered(TypingField field);

    // The worker's answer; `failure` is why it could not read the field.
    void answer(std::optional<TypingField> field, std::string failure);
    // The answer from the focus watch's reading of the field, taken when
    // its focus arrived.
    void answer_from_focus(TypingField field);

    struct Decision {
        FieldVerdict verdict = FieldVerdict::failed;
        std::optional<TypingField> field;  // for a password field
        std::string identity;              // of the field read, whatever it is (empty: none)
        std::string failure;               // why it failed, in Portuguese
        bool first = false;                // this call decided it
    };
    // Waits for the answer until the deadline at most; the first call
    // decides and later ones get the same verdict.
    Decision decide();
    // Read when the focus arrived rather than by a worker afterwards.
    bool from_focus_event() {
        std::lock_guard guard(_lock);
        return _from_focus_event;
    }
    // Whether the worker had answered before `when`.
    bool answered_before(std::chrono::steady_clock::time_point when);

private:
    std::mutex _lock;
    std::condition_variable _answered;
    bool _done = false;
    std::chrono::steady_clock::time_point _answered_at{};
    std::optional<TypingField> _field;
    std::string _failure;
    std::chrono::steady_clock::time_point _deadline;
    std::chrono::milliseconds _limit;
    std::optional<FieldVerdict> _verdict;
    bool _from_focus_event = false;
};

// One key of a burst.
struct TypedKey {
    std::string character;          // what it types; empty for a dead or editing key
    std::vector<std::string> keys;  // the keys it is outside a password; empty for a plain character
    double at = 0.0;                // when it was typed, on the recording's clock
};

// What a burst comes to, in the order it was typed.
struct BurstOutput {
    enum class Kind { text, secret, keys };
    Kind kind = Kind::text;
    double started = 0.0;
    std::string text;               // text
    std::vector<std::string> keys;  // keys
    std::string variable;           // secret
    // secret: what was typed (corrections applied, and each run between
    // other keys), kept only so that copies of it elsewhere in the
    // recording can be taken out; the receiver wipes it.
    std::vector<std::string> typed;
    std::string field_note;    // text and secret: why the field is not known
    std::string window_title;  // the window in front at the piece's first key
};

class TypingBursts {
public:
    struct Seams {
        // Starts checking the field typed into now; `focus` is what the
        // focus watch knows (nothing where there is none).
        std::function<std::shared_ptr<FieldCheck>(const FocusStamp& focus)> check;
        // (Re)starts the pause that ends a burst.
        std::function<void()> arm_timer;
        // Nothing: the focus is not followed, a burst is one field.
        FocusWatch* focus = nullptr;
        // How long the end of a burst waits for the applications to settle.
        std::chrono::milliseconds settle_limit{300};
        // The title of the window in front now (nothing: not told).
        std::function<std::string()> window_title{};
    };
    explicit TypingBursts(Seams seams);

    // Forgets everything: a new recording.
    void reset();
    // Adds a key to the open burst, or opens one; never waits.
    void add(TypedKey key);
    bool open();
    // Ends the open burst: what it comes to, in order. Waits for the
    // fields' checks (each until its deadline) and for the focus to settle.
    std::vector<BurstOutput> flush();
    // Checks of the field that failed or ran out of time so far.
    int failures() const { return _failures; }

private:
    struct Piece {
        std::shared_ptr<FieldCheck> check;
        std::uint64_t generation = 0;
        double noticed = 0.0;  // when its focus arrived
        std::chrono::steady_clock::time_point noticed_at{};
        std::string window_title;  // in front at its first key
        std::vector<TypedKey> keys;
        // Filled at the end.
        FieldCheck::Decision decision;
        bool secret = false;
    };
    // The piece's verdict. A worker's reading taken after the focus moved
    // on (at `focus_moved`) counts only when it is none of the fields
    // focused later (`later`, their identities; empty: not known).
    void _decide(Piece& piece, std::optional<std::chrono::steady_clock::time_point> focus_moved,
                 const std::vector<std::string>& later);
    void _move_uncertain_keys(Piece& from, Piece& to);
    static Piece _piece_for(const FocusStamp& focus, std::shared_ptr<FieldCheck> check, std::string window_title);
    std::string _variable_for(const TypingField& field);

    Seams _seams;
    std::mutex _lock;  // the open burst
    std::vector<Piece> _pieces;
    std::mutex _secret_lock;
    std::map<std::string, std::string> _secret_variables;  // field identity -> variable
    int _unverified_fields = 0;
    std::atomic<int> _failures{0};
};

}  // namespace ombrix
