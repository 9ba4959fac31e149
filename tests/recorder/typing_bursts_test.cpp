#include "recorder/typing_bursts.h"

#include <gmock/gmock.h>

#include <map>
#include <string>
#include <vector>

#include "platform/fake/fake_accessibility.h"
#include "platform/polling_focus_watch.h"

namespace ombrix {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// The focus as the test says it was announced.
class ScriptedFocus : public FocusWatch {
public:
    FocusStamp current() override { return stamp; }
    bool settle(std::chrono::milliseconds) override {
        ++settles;
        if (on_settle) on_settle();
        return settles_in_time;
    }
    std::optional<FocusStamp> reading_of(std::uint64_t generation, std::chrono::milliseconds) override {
        if (generation != stamp.generation) return std::nullopt;
        return stamp;
    }
    std::optional<int> characters_taken(std::uint64_t generation) override {
        const auto found = taken.find(generation);
        if (found == taken.end()) return std::nullopt;
        return found->second;
    }
    // The focus moves to `field` (nothing: it could not be read), noticed at `at`.
    void move_to(std::optional<TypingField> field, double at) {
        stamp = FocusStamp{stamp.generation + 1, std::move(field), 7, at, std::chrono::steady_clock::now()};
    }

    FocusStamp stamp;
    bool settles_in_time = true;
    int settles = 0;
    std::function<void()> on_settle;
    std::map<std::uint64_t, int> taken;
};

TypingField field(const char* name, bool password) {
    return TypingField{password, name, std::string(name) + "\x1f" + (password ? "p" : "t")};
}
const TypingField BRANCH = field("Agência", false);
const TypingField PASSWORD = field("Senha", true);

class TypingBurstsTest : public ::testing::Test {
protected:
    TypingBursts& bursts() {
        if (!_bursts) {
            TypingBursts::Seams seams;
            seams.check = [this](const FocusStamp& stamp) {
                if (stamp.field) return FieldCheck::answered(*stamp.field);
                // A worker reads the focus when the test says.
                ++worker_checks;
                auto check = std::make_shared<FieldCheck>(std::chrono::seconds(10));
                pending.push_back(check);
                return check;
            };
            seams.arm_timer = [this] { ++timer_armed; };
            seams.focus = follow_focus ? &focus : nullptr;
            _bursts = std::make_unique<TypingBursts>(std::move(seams));
        }
        return *_bursts;
    }
    // Plain characters, one every 0.1 s from `at`.
    double type(const std::string& text, double at) {
        for (const char c : text) {
            bursts().add(TypedKey{std::string(1, c), {}, at});
            at += 0.1;
        }
        return at;
    }
    double shifted(const char* character, double at) {
        bursts().add(TypedKey{character, {"shift", character}, at});
        return at + 0.1;
    }
    // The outputs as "text:…", "keys:a+b", "secret:NAME" ("!" when the
    // field was not verified), "~" on text whose field is unknown.
    // The workers read the focus now, and find `worker_finds`.
    void answer_workers() {
        for (auto& check : pending) check->answer(worker_finds, worker_failure);
        pending.clear();
    }
    std::vector<std::string> flush() {
        answer_workers();
        std::vector<std::string> lines;
        for (const auto& out : bursts().flush()) {
            const std::string note = out.field_note.empty() ? "" : out.kind == BurstOutput::Kind::text ? "~" : "!";
            switch (out.kind) {
                case BurstOutput::Kind::text: lines.push_back("text:" + out.text + note); break;
                case BurstOutput::Kind::secret:
                    EXPECT_TRUE(out.text.empty());
                    lines.push_back("secret:" + out.variable + note);
                    break;
                case BurstOutput::Kind::keys: {
                    std::string joined;
                    for (const auto& k : out.keys) joined += (joined.empty() ? "" : "+") + k;
                    lines.push_back("keys:" + joined);
                }
            }
        }
        return lines;
    }

    ScriptedFocus focus;
    bool follow_focus = true;
    std::optional<TypingField> worker_finds;
    std::string worker_failure;
    int worker_checks = 0;
    std::vector<std::shared_ptr<FieldCheck>> pending;
    int timer_armed = 0;

private:
    std::unique_ptr<TypingBursts> _bursts;
};

// A form whose 4-character branch code passes the focus to the password
// field by itself, typed in one go: how late the move is noticed, and
// whether the application reports what the old field took.
TEST_F(TypingBurstsTest, AFieldThatPassesTheFocusOnSplitsTheBurst) {
    struct Case {
        const char* what;
        int noticed_after;  // keys typed before the move is noticed (4: at once)
        std::optional<int> taken;
        bool capital;  // the password starts with a capital, typed with Shift
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases{
        {"noticed at once, the field reported 4", 4, 4, false, {"text:0042", "secret:SENHA"}},
        {"noticed two keys late, the field reported 4", 6, 4, false, {"text:0042", "secret:SENHA"}},
        {"a capital right after the move, noticed late", 6, 4, true, {"text:0042", "secret:SENHA"}},
        // Without a report every key close to the change may be the
        // password's: they go to the secret.
        {"noticed late, no report", 6, std::nullopt, false, {"text:0", "secret:SENHA"}},
        {"a capital, noticed late, no report", 6, std::nullopt, true, {"text:0", "secret:SENHA"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        focus = ScriptedFocus{};
        focus.move_to(BRANCH, 0.0);
        const std::uint64_t branch_generation = focus.stamp.generation;
        if (c.taken) focus.taken[branch_generation] = *c.taken;
        TypingBursts fresh(
            TypingBursts::Seams{[](const FocusStamp& f) { return FieldCheck::answered(*f.field); }, {}, &focus});
        const std::string typed = std::string("0042") + (c.capital ? "S" : "s") + "enha9";
        double at = 0.1;
        for (int i = 0; i < static_cast<int>(typed.size()); ++i) {
            if (i == c.noticed_after) focus.move_to(PASSWORD, at - 0.05);
            const std::string character(1, typed[i]);
            if (c.capital && i == 4)
                fresh.add(TypedKey{character, {"shift", character}, at});
            else
                fresh.add(TypedKey{character, {}, at});
            at += 0.1;
        }
        std::vector<std::string> lines;
        for (const auto& out : fresh.flush())
            lines.push_back((out.kind == BurstOutput::Kind::secret ? "secret:" + out.variable : "text:" + out.text) +
                            (out.kind == BurstOutput::Kind::keys ? "(keys)" : ""));
        EXPECT_THAT(lines, ElementsAreArray(c.expected));
    }
}

TEST_F(TypingBurstsTest, AMoveTheEndOfTheBurstRevealsLateCountsTheSameWay) {
    focus.move_to(BRANCH, 0.0);
    focus.taken[focus.stamp.generation] = 4;
    type("0042sen", 0.1);
    // The application tells of the move only while the burst ends.
    focus.on_settle = [&] { focus.move_to(PASSWORD, 0.75); };
    EXPECT_THAT(flush(), ElementsAre("text:0042", "secret:SENHA"));
    EXPECT_EQ(focus.settles, 1);
}

TEST_F(TypingBurstsTest, AFocusThatCannotBeConfirmedInTimeKeepsTheLastKeysSecret) {
    focus.move_to(BRANCH, 0.0);
    type("joao", 1.0);
    focus.settles_in_time = false;
    // The keys within the settling time before the last one are kept as a
    // secret, marked unverified; the ones before them stay text.
    EXPECT_THAT(flush(), ElementsAre("secret:SENHA!"));
    type("joao", 10.0);
    focus.settles_in_time = true;
    EXPECT_THAT(flush(), ElementsAre("text:joao"));
    EXPECT_EQ(bursts().failures(), 1);
}

TEST_F(TypingBurstsTest, APasswordThenAnOrdinaryFieldNeverGivesUpKeysOfThePassword) {
    focus.move_to(PASSWORD, 0.0);
    focus.taken[focus.stamp.generation] = 1;  // whatever it reports
    type("s3cr", 0.1);
    focus.move_to(BRANCH, 0.42);
    type("ok", 0.5);
    EXPECT_THAT(flush(), ElementsAre("secret:SENHA", "text:ok"));
}

TEST_F(TypingBurstsTest, AWorkersReadingIsTrustedOnlyWhileTheFocusStaysPut) {
    // The focus was never announced: a worker reads it.
    worker_finds = BRANCH;
    type("abc", 0.1);
    EXPECT_THAT(flush(), ElementsAre("text:abc"));
    // The focus moved on before the worker read it: it may have read the
    // next field.
    type("abc", 5.0);
    focus.move_to(BRANCH, 5.05);
    answer_workers();
    type("d", 5.4);
    EXPECT_THAT(flush(), ElementsAre("secret:SENHA!", "text:d"));
    // Read after the move, but a field that is not the one focused later:
    // the worker cannot have read the wrong one.
    worker_finds = field("Usuário", false);
    focus = ScriptedFocus{};
    type("abc", 7.0);
    focus.move_to(BRANCH, 7.05);
    answer_workers();
    type("d", 7.4);
    EXPECT_THAT(flush(), ElementsAre("text:abc", "text:d"));
    worker_finds = BRANCH;
    // Read before the move: its reading stands.
    focus = ScriptedFocus{};
    type("abc", 9.0);
    answer_workers();
    focus.move_to(BRANCH, 9.35);
    type("d", 9.4);
    EXPECT_THAT(flush(), ElementsAre("text:abc", "text:d"));
    EXPECT_EQ(worker_checks, 4);
}

TEST_F(TypingBurstsTest, KeysInsideABurstAreDecidedWithItsField) {
    for (const bool password : {false, true}) {
        SCOPED_TRACE(password);
        focus.move_to(password ? PASSWORD : BRANCH, 0.0);
        double at = type("ab", 0.1);
        at = shifted("C", at);
        at = type("de", at);
        bursts().add(TypedKey{"", {"backspace"}, at});
        type("f", at + 0.1);
        if (password)
            EXPECT_THAT(flush(), ElementsAre("secret:SENHA"));
        else
            EXPECT_THAT(flush(), ElementsAre("text:ab", "keys:shift+C", "text:de", "keys:backspace", "text:f"));
    }
    EXPECT_EQ(timer_armed, 14);  // every key restarts the pause
    EXPECT_THAT(flush(), ElementsAre());
}

TEST_F(TypingBurstsTest, VerdictsWithoutAFocusWatch) {
    follow_focus = false;
    struct Case {
        std::optional<TypingField> finds;
        std::string failure;
        std::string expected;
    };
    const std::vector<Case> cases{
        {BRANCH, "", "text:abc"},
        {PASSWORD, "", "secret:SENHA"},
        {std::nullopt, "", "text:abc~"},  // nothing tells what the field is
        {std::nullopt, "no application for the window", "secret:SENHA_2!"},
        {field("Senha", true), "", "secret:SENHA"},     // the same field, the same variable
        {field("Senha ", true), "", "secret:SENHA_3"},  // another field with the same name
    };
    for (const auto& c : cases) {
        worker_finds = c.finds;
        worker_failure = c.failure;
        type("abc", 0.1);
        EXPECT_THAT(flush(), ElementsAre(c.expected));
    }
    EXPECT_EQ(bursts().failures(), 1);
    bursts().reset();
    worker_finds = field("Senha ", true);
    worker_failure.clear();
    type("abc", 0.1);
    EXPECT_THAT(flush(), ElementsAre("secret:SENHA"));  // a new recording starts over
}

// What a secret piece put into its field, for taking its copies out of the
// recording: Backspace applied, and the runs between other keys too.
TEST_F(TypingBurstsTest, ASecretSaysWhatWentIntoTheField) {
    follow_focus = false;
    worker_finds = PASSWORD;
    const auto typed = [&](const std::vector<TypedKey>& keys) {
        for (const auto& key : keys) bursts().add(key);
        answer_workers();
        const auto out = bursts().flush();
        EXPECT_EQ(out.size(), 1u);
        return out.empty() ? std::vector<std::string>{} : out[0].typed;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(typed({{"X", {}, 0.1}, {"y", {}, 0.2}, {"ç", {}, 0.3}, {"", {"backspace"}, 0.4}, {"7", {}, 0.5}}),
              (V{"Xy7"}));
    EXPECT_EQ(typed({{"a", {}, 0.1}, {"b", {}, 0.2}, {"", {"left"}, 0.3}, {"c", {}, 0.4}, {"D", {"shift", "d"}, 0.5}}),
              (V{"abcD", "ab", "cD"}));
}

// The watch for platforms that announce no focus change: it notices a
// change at its next reading, and reads nothing while no recording runs.
TEST(PollingFocusWatchTest, NoticesChangesWhileFollowing) {
    FakeAccessibility tree;
    FakeAccessibility::Node node;
    node.control_type = "EditControl";
    node.properties[Property::Name] = std::string("Senha");
    node.properties[Property::IsPassword] = true;
    const int password = tree.add(node);
    node.properties[Property::Name] = std::string("Nome");
    node.properties[Property::IsPassword] = false;
    const int name = tree.add(node);
    tree.set_focused(password);

    PollingFocusWatch watch(tree, std::chrono::milliseconds(5));
    EXPECT_FALSE(watch.settle(std::chrono::milliseconds(50)));  // not following: no reading
    EXPECT_EQ(tree.lookups(), 0);
    watch.follow(true);
    ASSERT_TRUE(watch.settle(std::chrono::seconds(10)));
    const FocusStamp first = watch.current();
    ASSERT_TRUE(first.field);
    EXPECT_TRUE(first.field->is_password);
    EXPECT_EQ(first.field->name, "Senha");
    ASSERT_TRUE(watch.settle(std::chrono::seconds(10)));
    EXPECT_EQ(watch.current().generation, first.generation);  // the same focus is no change
    tree.set_focused(name);
    ASSERT_TRUE(watch.settle(std::chrono::seconds(10)));
    EXPECT_EQ(watch.current().generation, first.generation + 1);
    EXPECT_EQ(watch.reading_of(first.generation + 1, {})->field->name, "Nome");
    // A service that fails: nothing to wait for, and no change is made up.
    tree.set_lookup_failing(true);
    ASSERT_TRUE(watch.settle(std::chrono::seconds(10)));
    EXPECT_TRUE(watch.settle(std::chrono::seconds(10)));
    EXPECT_EQ(watch.current().generation, first.generation + 1);
}

}  // namespace
}  // namespace ombrix
