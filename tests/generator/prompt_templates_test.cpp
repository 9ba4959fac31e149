#include "generator/prompt_templates.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <vips/vips8>

#include <filesystem>
#include <fstream>

#include "generator/robot_formatter.h"
#include "generator/steps_manifest.h"
#include "utils/image_utils.h"
#include "utils/text.h"
#include "utils/utf8.h"

namespace ombrix {
namespace {

namespace fs = std::filesystem;

std::vector<std::string_view> prompt_lines() {
    std::vector<std::string_view> lines;
    std::string_view rest = SYSTEM_PROMPT;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        lines.push_back(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    }
    return lines;
}

TEST(SystemPromptTest, SectionsInOrder) {
    const char* headings[] = {
        "## CRITICAL CONTEXT — Production Fiscal Automations",
        "### 1. NEVER assume UI state",
        "### 2. Defensive waits with verification",
        "### 3. Screenshot EVERYTHING",
        "### 4. Validate outcomes, don't just act",
        "### 5. Each task = one atomic operation",
        "### 6. Handle modal dialogs and popups",
        "### 7. Idempotency is mandatory",
        "## Recording Format",
        "### For app_opened actions:",
        "### For window_focus actions:",
        "### For clipboard actions (when enabled):",
        "## Output Requirements",
        "### 1. Settings Section",
        "### 2. Variables Section",
        "### 3. Tasks Section",
        "## Choosing Keywords",
        "### For click actions WITH element info (has \"locator\" field):",
        "### For click actions WITHOUT element info (coordinates only):",
        "### For double-click:",
        "### For right-click:",
        "### For typing text:",
        "### For key presses:",
        "### For scroll:",
        "### For wait actions:",
        "## Task Grouping Guidelines",
        "## Stateful Element Handling (CRITICAL)",
        "### Checkboxes / Toggle buttons (patterns.toggle)",
        "### Expand/Collapse (patterns.expand_collapse)",
        "### Selection (patterns.is_selected)",
        "### General rule: whenever a \"patterns\" field is present in the element data,",
        "## Important Rules",
        "## Complete Example",
        "## Example with Variables and RPA.Windows",
    };
    const auto lines = prompt_lines();
    auto at = lines.begin();
    for (const char* heading : headings) {
        at = std::find(at, lines.end(), std::string_view(heading));
        ASSERT_NE(at, lines.end()) << "missing or out of order: " << heading;
    }
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](auto l) { return l.substr(0, 3) == "## "; }), 9);
    EXPECT_TRUE(SYSTEM_PROMPT.substr(SYSTEM_PROMPT.size() - 4) == "```\n");
    EXPECT_EQ(SYSTEM_PROMPT.find('\t'), std::string_view::npos);
    EXPECT_EQ(SYSTEM_PROMPT.find('\r'), std::string_view::npos);
}

TEST(SystemPromptTest, LiteralLinesUseKeywordsThatExist) {
    const auto lines = prompt_lines();
    const auto has_line = [&](std::string_view text) {
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    };
    for (const char* line : {
             "Library           ../../python/checkpoint_library.py    completed_steps=${COMPLETED_STEPS}",
             "${SCREENSHOT_DIR}     ${TEMPDIR}",
             "    ${skip}=    Should Skip    step_id_here",
             "        Pass Execution    Step step_id_here already completed",
             "    RPA.Windows.Windows Run    calc.exe",
             "    RPA.Windows.Get Element    name:Submit    timeout=15",
             "    ${state}=    Evaluate    $element.item.GetTogglePattern().ToggleState",
             "    ${state}=    Evaluate    $element.item.GetExpandCollapsePattern().ExpandCollapseState",
             "    ${selected}=    Evaluate    $element.item.GetSelectionItemPattern().IsSelected",
             "    RPA.Desktop.Press Keys    page_down",
             "    Wait Until Keyword Succeeds    15s    1s    RPA.Windows.Control Window    name:\"${window_title}\"",
             "        Pass Execution    Step abrir_bloco_de_notas already completed",
             "        Pass Execution    Step submeter_login already completed",
         })
        EXPECT_TRUE(has_line(line)) << line;
    for (const auto line : lines) {
        EXPECT_NE(utf8_trim(line), "RETURN");
        EXPECT_EQ(line.find("RPA.Desktop.Windows Run"), std::string_view::npos) << line;
        EXPECT_EQ(line.find("Wait Until Element Is Visible"), std::string_view::npos) << line;
        EXPECT_EQ(line.find("Get Attribute"), std::string_view::npos) << line;
        EXPECT_EQ(line.find("Press Keys    pagedown"), std::string_view::npos) << line;
    }
}

// The prompt's complete examples are scripts our own checks accept as they
// are, and the first gives the ten-step manifest.
TEST(SystemPromptTest, ExamplesPassTheChecks) {
    std::vector<std::string> examples;
    std::size_t pos = 0;
    while ((pos = SYSTEM_PROMPT.find("```robot\n*** Settings ***", pos)) != std::string_view::npos) {
        const std::size_t start = pos + 9;
        const std::size_t end = SYSTEM_PROMPT.find("```", start);
        examples.emplace_back(SYSTEM_PROMPT.substr(start, end - start));
        pos = end;
    }
    ASSERT_EQ(examples.size(), 3u);  // the Settings skeleton and the two complete examples
    for (std::size_t i = 1; i < examples.size(); ++i) {
        const ScriptCheck check = validate_script(examples[i]);
        EXPECT_TRUE(check.valid) << (check.issues.empty() ? "" : check.issues.front());
        EXPECT_EQ(fix_common_issues(examples[i]), examples[i]);
    }
    const auto steps = generate_steps_manifest(examples[1]);
    ASSERT_EQ(steps.size(), 10u);
    EXPECT_EQ(steps[7].id, "abrir_bloco_de_notas");
    EXPECT_EQ(steps[8].id, "digitar_texto_no_editor");
    EXPECT_EQ(steps[9].name, "Salvar e Fechar");
}

class UserMessageTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("ombrix-prompt-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        try {
            (void)load_image("/nonexistent");
        } catch (const ImageError&) {
        }
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string picture(const std::string& name) {
        const auto path = dir / name;
        vips::VImage::black(40, 30, vips::VImage::option()->set("bands", 3)).write_to_file(path.c_str());
        return path.string();
    }
    fs::path dir;
};

TEST_F(UserMessageTest, WithoutScreenshotsTwoBlocks) {
    Recording r;
    r.name = "Não";
    const Json blocks = build_user_message(r, {std::string(), (dir / "missing.jpg").string()});
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0]["type"], "text");
    EXPECT_EQ(blocks[0]["text"],
              "Generate a Robot Framework .robot script from the following recorded actions.\n\n## Recording JSON\n\n"
              "```json\n{\n  \"name\": \"Não\",\n  \"actions\": [],\n  \"variables\": []\n}\n```\n\n");
    EXPECT_EQ(blocks[1]["text"],
              "\nGenerate the complete .robot file now. Remember:\n- Use the checkpoint/skip pattern for every task\n"
              "- Prefer RPA.Windows locators when element info is available\n- Add Take Screenshot at the end of each "
              "task\n- Use 4-space indentation only\n- Output ONLY the .robot content wrapped in ```robot``` markers");
}

TEST_F(UserMessageTest, UndecodableScreenshotKeepsTheNumbering) {
    const std::string first = picture("a.png");
    const std::string broken = (dir / "b.jpg").string();
    std::ofstream(broken) << "not a picture";
    const std::string third = picture("c.jpg");
    const Json blocks = build_user_message(Recording{}, {first, broken, (dir / "gone.png").string(), third});
    const PreparedMessage prepared = prepare_user_message(Recording{}, {first, broken, third});
    EXPECT_EQ(prepared.announced, 3u);
    ASSERT_EQ(prepared.screenshots.size(), 2u);
    EXPECT_EQ(prepared.screenshots[1].number, 3u);
    EXPECT_EQ(std::pair(prepared.screenshots[1].width, prepared.screenshots[1].height), std::pair(40, 30));
    ASSERT_EQ(blocks.size(), 7u);
    EXPECT_EQ(blocks[1]["text"],
              "## Screenshots (3 captured)\n\nThe following screenshots show the screen state at various steps during "
              "recording. Use them to understand the UI context and verify element positions.");
    EXPECT_EQ(blocks[2]["text"], "Screenshot 1 of 3:");
    EXPECT_EQ(blocks[3]["type"], "image");
    EXPECT_EQ(blocks[3]["source"]["media_type"], "image/jpeg");
    EXPECT_EQ(blocks[3]["source"]["data"], screenshot_to_base64(first));
    EXPECT_EQ(blocks[4]["text"], "Screenshot 3 of 3:");
    EXPECT_EQ(blocks[5]["source"]["data"], screenshot_to_base64(third));
    EXPECT_EQ(blocks[6]["text"].get<std::string>().substr(0, 10), "\nGenerate ");
}

// Covered rectangles are black in the copy that is sent, scaled with it;
// the rest of the picture and the file itself stay as they were. Parts
// outside the picture are ignored.
TEST_F(UserMessageTest, CoveredRectanglesArePaintedOutOfTheCopySent) {
    for (const char* name : {"wide.png", "wide.jpg", "small.png"}) {
        const bool wide = std::string(name).starts_with("wide");
        const int width = wide ? 1600 : 400, height = wide ? 900 : 300;
        const auto path = dir / name;
        vips::VImage::black(width, height, vips::VImage::option()->set("bands", 3))
            .linear(1.0, 255.0)
            .cast(VIPS_FORMAT_UCHAR)
            .write_to_file(path.c_str());
        const auto before = read_file(path);
        const std::vector<PixelRect> cover = {{0, 0, width / 2, height / 2}, {width - 40, height - 40, 500, 500}};
        const PreparedMessage prepared = prepare_user_message(Recording{}, {ScreenshotToSend(path.string(), cover)});
        ASSERT_EQ(prepared.screenshots.size(), 1u) << name;
        const Image sent = decode_image(prepared.screenshots[0].jpeg);
        const double scale = static_cast<double>(sent.width) / width;
        const auto at = [&](double x, double y) {
            const auto i = (static_cast<std::size_t>(y * scale) * static_cast<std::size_t>(sent.width) +
                            static_cast<std::size_t>(x * scale)) *
                           3;
            return static_cast<int>(sent.pixels[i]);
        };
        EXPECT_LT(at(width / 4.0, height / 4.0), 20) << name << ": inside the first rectangle";
        EXPECT_LT(at(width - 12.0, height - 12.0), 40) << name << ": the corner, cut by the picture's edge";
        EXPECT_GT(at(width * 0.75, height * 0.75), 235) << name << ": outside";
        EXPECT_GT(at(width * 0.75, height / 4.0), 235) << name << ": beside the first rectangle";
        EXPECT_EQ(read_file(path), before) << name << ": the file is never changed";
    }
}

}  // namespace
}  // namespace ombrix
