#include "recorder/typing_bursts.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "utils/diagnostics.h"
#include "utils/utf8.h"

namespace ombrix {
namespace {

// Latin letters with accents, as the letter without.
char unaccented(char32_t c) {
    static constexpr std::pair<std::u32string_view, char> FOLDS[] = {
        {U"àáâãäåÀÁÂÃÄÅ", 'A'}, {U"çÇ", 'C'},         {U"èéêëÈÉÊË", 'E'}, {U"ìíîïÌÍÎÏ", 'I'},
        {U"ñÑ", 'N'},           {U"òóôõöÒÓÔÕÖ", 'O'}, {U"ùúûüÙÚÛÜ", 'U'}, {U"ýÿÝ", 'Y'},
    };
    for (const auto& [letters, plain] : FOLDS)
        if (letters.find(c) != std::u32string_view::npos) return plain;
    return 0;
}

// The verdicts that keep a burst as a password: a password field, or one
// that could not be checked.
bool kept_secret(FieldVerdict verdict) {
    return verdict == FieldVerdict::password || verdict == FieldVerdict::failed;
}

// What a secret piece put into its field: the characters with Backspace
// applied, and, where other keys (arrows, Home) moved the cursor, each run
// of characters between them too.
std::vector<std::string> typed_runs(const std::vector<TypedKey>& keys) {
    std::vector<std::string> runs;
    std::string whole, run;
    const auto drop_last = [](std::string& text) {
        while (!text.empty()) {
            const bool continuation = (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80;
            text.pop_back();
            if (!continuation) break;
        }
    };
    for (const auto& key : keys) {
        if (!key.character.empty()) {  // a character, Shift or AltGr ones included
            whole += key.character;
            run += key.character;
        } else if (key.keys.size() == 1 && key.keys[0] == "backspace") {
            drop_last(whole);
            drop_last(run);
        } else if (!run.empty()) {
            runs.push_back(std::exchange(run, std::string()));
        }
    }
    if (!run.empty() && run != whole) runs.push_back(std::move(run));
    if (!whole.empty()) runs.insert(runs.begin(), std::move(whole));
    return runs;
}

void wipe_keys(std::vector<TypedKey>& keys) {
    for (auto& key : keys) {
        wipe(key.character);
        for (auto& name : key.keys) wipe(name);
    }
    keys.clear();
}

}  // namespace

std::string field_variable_name(std::string_view field_name) {
    std::string name;
    bool gap = false;
    for (const char32_t c : utf8_code_points(field_name)) {
        char out = 0;
        if (c < 0x80 && std::isalnum(static_cast<unsigned char>(c)))
            out = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        else
            out = unaccented(c);
        if (!out) {
            gap = !name.empty();
            continue;
        }
        if (gap) name += '_';
        gap = false;
        name += out;
    }
    bool letters = false;
    for (const char c : name) letters = letters || std::isalpha(static_cast<unsigned char>(c));
    return letters ? name : "SENHA";
}

FieldCheck::FieldCheck(std::chrono::milliseconds limit)
    : _deadline(std::chrono::steady_clock::now() + limit), _limit(limit) {}

std::shared_ptr<FieldCheck> FieldCheck::answered(TypingField field) {
    auto check = std::make_shared<FieldCheck>(std::chrono::milliseconds(0));
    check->answer_from_focus(std::move(field));
    return check;
}

void FieldCheck::answer_from_focus(TypingField field) {
    {
        std::lock_guard guard(_lock);
        _from_focus_event = true;
    }
    answer(std::move(field), {});
}

void FieldCheck::answer(std::optional<TypingField> field, std::string failure) {
    std::lock_guard guard(_lock);
    _field = std::move(field);
    _failure = std::move(failure);
    _done = true;
    _answered_at = std::chrono::steady_clock::now();
    _answered.notify_all();
}

bool FieldCheck::answered_before(std::chrono::steady_clock::time_point when) {
    std::lock_guard guard(_lock);
    return _done && _answered_at < when;
}

FieldCheck::Decision FieldCheck::decide() {
    std::unique_lock guard(_lock);
    Decision decision;
    if (!_verdict) {
        _answered.wait_until(guard, _deadline, [&] { return _done; });
        decision.first = true;
        if (!_done)
            decision.failure = "não respondeu em " + std::to_string(_limit.count()) + " ms";
        else if (!_failure.empty())
            decision.failure = "falhou (" + _failure + ")";
        _verdict = !decision.failure.empty() ? FieldVerdict::failed
                   : !_field                 ? FieldVerdict::unknown
                   : _field->is_password     ? FieldVerdict::password
                                             : FieldVerdict::ordinary;
    }
    decision.verdict = *_verdict;
    if (decision.verdict == FieldVerdict::password) decision.field = _field;
    if (_field && decision.verdict != FieldVerdict::failed) decision.identity = _field->identity;
    return decision;
}

TypingBursts::TypingBursts(Seams seams) : _seams(std::move(seams)) {}

void TypingBursts::reset() {
    {
        std::lock_guard guard(_lock);
        for (auto& piece : _pieces) wipe_keys(piece.keys);
        _pieces.clear();
    }
    std::lock_guard guard(_secret_lock);
    _secret_variables.clear();
    _unverified_fields = 0;
}

bool TypingBursts::open() {
    std::lock_guard guard(_lock);
    return !_pieces.empty();
}

void TypingBursts::add(TypedKey key) {
    const FocusStamp focus = _seams.focus ? _seams.focus->current() : FocusStamp{};
    std::lock_guard guard(_lock);
    // A new field: the focus is not the one the last piece went to.
    if (_pieces.empty() || _pieces.back().generation != focus.generation) {
        // The title is read now: by the end of the burst another window (a
        // dialog the typing opened) may be in front.
        _pieces.push_back(
            _piece_for(focus, _seams.check(focus), _seams.window_title ? _seams.window_title() : std::string()));
    }
    _pieces.back().keys.push_back(std::move(key));
    if (_seams.arm_timer) _seams.arm_timer();
}

void TypingBursts::_decide(Piece& piece, std::optional<std::chrono::steady_clock::time_point> focus_moved,
                           const std::vector<std::string>& later) {
    // A worker reads the focus when its turn comes; when the focus moved on
    // before it had read it, it may have read one of the fields focused
    // later. Only a reading that is none of them stands.
    const auto could_be_later = [&] {
        if (piece.decision.identity.empty()) return true;
        for (const auto& identity : later)
            if (identity.empty() || identity == piece.decision.identity) return true;
        return false;
    };
    if (focus_moved && !piece.check->from_focus_event() && !piece.check->answered_before(*focus_moved) &&
        piece.decision.verdict != FieldVerdict::failed && could_be_later()) {
        piece.decision.verdict = FieldVerdict::failed;
        piece.decision.field.reset();
        const int count = ++_failures;
        diagnostic_line("[FIELD] O foco mudou antes de o campo ser lido; texto tratado como senha (" +
                        std::to_string(count) + " até agora)");
    }
    piece.secret = kept_secret(piece.decision.verdict);
}

TypingBursts::Piece TypingBursts::_piece_for(const FocusStamp& focus, std::shared_ptr<FieldCheck> check,
                                             std::string window_title) {
    Piece piece;
    piece.check = std::move(check);
    piece.generation = focus.generation;
    piece.noticed = focus.noticed;
    piece.noticed_at = focus.noticed_at;
    piece.window_title = std::move(window_title);
    return piece;
}

void TypingBursts::_move_uncertain_keys(Piece& from, Piece& to) {
    // Where the old field's application reported what it took, the keys
    // past that went to the new field; otherwise every key close enough
    // to the change may have.
    std::size_t keep = from.keys.size();
    const std::optional<int> taken =
        _seams.focus && from.generation != 0 ? _seams.focus->characters_taken(from.generation) : std::nullopt;
    if (taken) {
        int characters = 0;
        keep = 0;
        while (keep < from.keys.size()) {
            if (!from.keys[keep].character.empty()) {
                if (characters == *taken) break;
                ++characters;
            }
            ++keep;
        }
    } else {
        const double since = to.noticed - std::chrono::duration<double>(FOCUS_SETTLE).count();
        while (keep > 0 && from.keys[keep - 1].at >= since) --keep;
    }
    if (keep == from.keys.size()) return;
    to.keys.insert(to.keys.begin(), std::make_move_iterator(from.keys.begin() + static_cast<std::ptrdiff_t>(keep)),
                   std::make_move_iterator(from.keys.end()));
    from.keys.resize(keep);
}

std::vector<BurstOutput> TypingBursts::flush() {
    std::vector<Piece> pieces;
    {
        std::lock_guard guard(_lock);
        pieces = std::exchange(_pieces, {});
    }
    if (pieces.empty()) return {};

    // The change of focus the last keys may have caused arrives late: the
    // applications get a moment to tell it. Where the focus then is not the
    // last piece's, the keys close to that change may belong to it.
    std::optional<Piece> after;
    if (_seams.focus) {
        const bool settled = _seams.focus->settle(_seams.settle_limit);
        const FocusStamp now = _seams.focus->current();
        if (!settled) {
            auto failed = std::make_shared<FieldCheck>(std::chrono::milliseconds(0));
            failed->answer(std::nullopt, "o foco não se confirmou a tempo");
            // Taken as a change right after the last key.
            FocusStamp unsure = now;
            unsure.noticed = pieces.back().keys.back().at;
            unsure.noticed_at = std::chrono::steady_clock::now();
            after = _piece_for(unsure, std::move(failed), pieces.back().window_title);
        } else if (now.generation != pieces.back().generation) {
            after = _piece_for(now, _seams.check(now), pieces.back().window_title);
        }
    }
    // Every check answers first (each until its deadline); then the
    // readings taken after a move are judged against the fields that came
    // after them.
    const auto answer = [&](Piece& piece) {
        piece.decision = piece.check->decide();
        if (!piece.decision.failure.empty() && piece.decision.first) {
            const int count = ++_failures;
            diagnostic_line("[FIELD] A verificação do campo de senha " + piece.decision.failure +
                            "; texto tratado como senha (" + std::to_string(count) + " até agora)");
        }
    };
    for (auto& piece : pieces) answer(piece);
    if (after) answer(*after);
    std::vector<std::string> later;  // the identities of the fields after piece i
    if (after) {
        later.push_back(after->decision.identity);
        _decide(*after, std::nullopt, {});
    }
    for (std::size_t i = pieces.size(); i-- > 0;) {
        std::optional<std::chrono::steady_clock::time_point> moved;
        if (i + 1 < pieces.size())
            moved = pieces[i + 1].noticed_at;
        else if (after)
            moved = after->noticed_at;
        _decide(pieces[i], moved, later);
        later.push_back(pieces[i].decision.identity);
    }

    for (std::size_t i = 0; i < pieces.size(); ++i) {
        Piece* next = i + 1 < pieces.size() ? &pieces[i + 1] : (after ? &*after : nullptr);
        if (next && next->secret && !pieces[i].secret) _move_uncertain_keys(pieces[i], *next);
    }
    if (after && after->secret && !after->keys.empty()) pieces.push_back(std::move(*after));

    std::vector<BurstOutput> out;
    for (auto& piece : pieces) {
        if (piece.keys.empty()) continue;
        if (piece.secret) {
            BurstOutput secret;
            secret.kind = BurstOutput::Kind::secret;
            secret.started = piece.keys.front().at;
            TypingField field;
            if (piece.decision.verdict == FieldVerdict::password && piece.decision.field) {
                field = *piece.decision.field;
            } else {
                std::lock_guard guard(_secret_lock);
                field.identity = "\n unverified " + std::to_string(++_unverified_fields);
                secret.field_note = FIELD_NOTE_SECRET;
            }
            secret.variable = _variable_for(field);
            secret.window_title = piece.window_title;
            secret.typed = typed_runs(piece.keys);
            wipe_keys(piece.keys);
            out.push_back(std::move(secret));
            continue;
        }
        const std::string note = piece.decision.verdict == FieldVerdict::unknown ? std::string(FIELD_NOTE_UNKNOWN) : "";
        std::optional<BurstOutput> text;
        for (auto& key : piece.keys) {
            if (key.keys.empty()) {
                if (!text) {
                    text.emplace();
                    text->started = key.at;
                    text->field_note = note;
                    text->window_title = piece.window_title;
                }
                text->text += key.character;
                continue;
            }
            if (text) out.push_back(std::move(*std::exchange(text, std::nullopt)));
            BurstOutput keys;
            keys.kind = BurstOutput::Kind::keys;
            keys.started = key.at;
            keys.keys = std::move(key.keys);
            keys.window_title = piece.window_title;
            out.push_back(std::move(keys));
        }
        if (text) out.push_back(std::move(*text));
    }
    return out;
}

std::string TypingBursts::_variable_for(const TypingField& field) {
    std::lock_guard guard(_secret_lock);
    if (const auto known = _secret_variables.find(field.identity); known != _secret_variables.end())
        return known->second;
    const std::string base = field_variable_name(field.name);
    std::string name = base;
    const auto taken = [&](const std::string& candidate) {
        for (const auto& [identity, variable] : _secret_variables)
            if (variable == candidate) return true;
        return false;
    };
    for (int n = 2; taken(name); ++n) name = base + "_" + std::to_string(n);
    _secret_variables.emplace(field.identity, name);
    return name;
}

}  // namespace ombrix
