#include "ui/script_editor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <memory>
#include <string>
#include <vector>

#include "scripted_modal.h"
#include "services/platform_client.h"
#include "ui/robot_highlighter.h"
#include "ui/theme.h"
#include "utils/diagnostics.h"

namespace ombrix::ui {
namespace {

const QString PLACEHOLDER = QStringLiteral("# O script gerado aparecera aqui apos clicar em \"Gerar Script\".");
const QString COPIED = QStringLiteral("\u2714  Copiado!");
const QString EXPORTED = QStringLiteral("\u2714  Exportado!");
constexpr int FEEDBACK_WAIT_MS = 5000;  // well past the 1500 ms of a confirmation

QByteArray read_bytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

// The colour a button is painted with, above its text and away from its
// rounded corners.
QColor painted_background(QPushButton* button) {
    return button->grab().toImage().pixelColor(button->width() / 2, 2);
}

class ScriptEditorTest : public ::testing::Test {
protected:
    void SetUp() override { platform.configure("https://plataforma.example", "token"); }

    void make(std::function<void()> on_upload = {}) {
        editor = std::make_unique<ScriptEditor>(platform, std::move(on_upload));
    }
    QPushButton* button(const char* name) const { return editor->findChild<QPushButton*>(name); }
    QPlainTextEdit* text_box() const { return editor->findChild<QPlainTextEdit*>("scriptText"); }

    PlatformClient platform;
    testing::ScriptedModal scripted;
    std::unique_ptr<ScriptEditor> editor;
};

TEST_F(ScriptEditorTest, StartsWithThePlaceholderAsACommentAndUploadDisabled) {
    make();  // the platform is configured, yet the button waits for a script

    const auto* title = editor->findChild<QLabel*>("scriptTitle");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), "Script Gerado (.robot)");
    EXPECT_TRUE(title->font().bold());
    EXPECT_EQ(title->font().pointSize(), 13);
    EXPECT_EQ(text_color(title), QColor("#c0c0c0"));

    const struct {
        const char* name;
        const char* label;
        const char* look;
    } buttons[] = {{"copyButton", "Copiar", "secondary"},
                   {"exportButton", "Exportar .robot", "accent"},
                   {"uploadButton", "Enviar para Plataforma", "muted"}};
    for (const auto& expected : buttons) {
        SCOPED_TRACE(expected.name);
        QPushButton* b = button(expected.name);
        ASSERT_TRUE(b);
        EXPECT_EQ(b->text(), expected.label);
        EXPECT_EQ(b->accessibleName(), expected.label);
        EXPECT_EQ(look_of(b), expected.look);
        EXPECT_EQ(b->font().pointSize(), 11);
    }
    EXPECT_EQ(editor->upload_button(), button("uploadButton"));
    EXPECT_FALSE(editor->upload_button()->isEnabled());

    QPlainTextEdit* box = text_box();
    ASSERT_TRUE(box);
    EXPECT_FALSE(box->accessibleName().isEmpty());
    EXPECT_TRUE(box->isReadOnly());
    EXPECT_EQ(box->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(look_of(box), "script");
    EXPECT_EQ(box->font().family(), font_family(FontRole::Mono));
    EXPECT_EQ(box->font().pointSize(), 12);

    EXPECT_EQ(box->toPlainText(), PLACEHOLDER);
    const auto formats = box->document()->firstBlock().layout()->formats();
    ASSERT_EQ(formats.size(), 1);
    EXPECT_EQ(formats[0].start, 0);
    EXPECT_EQ(formats[0].length, PLACEHOLDER.size());
    EXPECT_EQ(formats[0].format.foreground().color(), QColor(COLOR_COMMENT));
    EXPECT_TRUE(editor->get_script().isEmpty());
}

TEST_F(ScriptEditorTest, HeaderRowAndTextBoxAreLaidOutWithTheirGaps) {
    make();
    editor->resize(900, 300);
    editor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));

    const QRect copy = button("copyButton")->geometry();
    const QRect exp = button("exportButton")->geometry();
    const QRect upload = button("uploadButton")->geometry();
    EXPECT_EQ(copy.size(), QSize(100, 28));
    EXPECT_EQ(exp.size(), QSize(140, 28));
    EXPECT_EQ(upload.size(), QSize(170, 28));
    EXPECT_EQ(upload.right(), 899);             // at the right edge
    EXPECT_EQ(upload.left() - exp.right(), 5);  // 4 pixels between them
    EXPECT_EQ(exp.left() - copy.right(), 9);    // 4 + 4
    EXPECT_EQ(copy.top(), 4);                   // centred in the 36-pixel row

    const QRect box = text_box()->geometry();
    EXPECT_EQ(box.top(), 36 + 4);
    EXPECT_EQ(box.bottom(), 299);
    EXPECT_EQ(box.width(), 900);
}

TEST_F(ScriptEditorTest, SetScriptReplacesTextAndColouringAndClearBringsBackThePlaceholder) {
    make();
    const QString script = "*** Test Cases ***\nCaso\n    Log    ${nome}\n";
    editor->set_script(script);
    EXPECT_EQ(editor->get_script(), script);
    EXPECT_EQ(text_box()->toPlainText(), script);
    EXPECT_EQ(text_box()->document()->firstBlock().layout()->formats().value(0).format.foreground().color(),
              QColor(COLOR_SECTION));
    EXPECT_TRUE(editor->upload_button()->isEnabled());

    editor->set_script("Caso");
    EXPECT_TRUE(text_box()->document()->firstBlock().layout()->formats().isEmpty());

    // An empty script is shown as an empty box, not as the placeholder.
    editor->set_script("");
    EXPECT_TRUE(text_box()->toPlainText().isEmpty());
    EXPECT_TRUE(editor->get_script().isEmpty());
    EXPECT_FALSE(editor->upload_button()->isEnabled());
    EXPECT_EQ(look_of(editor->upload_button()), "muted");

    editor->set_script(script);
    editor->clear();
    EXPECT_TRUE(editor->get_script().isEmpty());
    EXPECT_EQ(text_box()->toPlainText(), PLACEHOLDER);
}

TEST_F(ScriptEditorTest, UploadIsEnabledOnlyWithAScriptAndAConfiguredPlatform) {
    const struct {
        const char* script;
        const char* token;
        bool enabled;
    } cases[] = {{"", "", false},
                 {"", "token", false},
                 {"*** Test Cases ***", "", false},
                 {"*** Test Cases ***", "token", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("script '") + c.script + "', token '" + c.token + "'");
        platform.configure("https://plataforma.example", c.token);
        make();
        editor->set_script(c.script);
        EXPECT_EQ(editor->upload_button()->isEnabled(), c.enabled);
        EXPECT_EQ(look_of(editor->upload_button()), c.enabled ? "accent" : "muted");
    }
}

// The owner disables the button during an upload; its colours still say
// whether an upload is possible, and only update_upload_state changes them.
TEST_F(ScriptEditorTest, UploadColoursFollowTheUploadStateNotTheOwnersDisabling) {
    make();
    editor->set_script("*** Test Cases ***");
    QPushButton* upload = editor->upload_button();
    EXPECT_EQ(painted_background(upload), QColor("#0f3460"));

    upload->setEnabled(false);
    upload->setText("Enviando...");
    EXPECT_EQ(painted_background(upload), QColor("#0f3460"));

    upload->setText("Enviar para Plataforma");
    platform.configure("https://plataforma.example", "");
    editor->update_upload_state();
    EXPECT_FALSE(upload->isEnabled());
    EXPECT_EQ(painted_background(upload), QColor("#1a3a5a"));
}

TEST_F(ScriptEditorTest, UploadPressCallsTheOwnerWithAScript) {
    int calls = 0;
    make([&calls] { ++calls; });
    editor->set_script("*** Test Cases ***");
    QTest::mouseClick(editor->upload_button(), Qt::LeftButton);
    EXPECT_EQ(calls, 1);

    make();  // no callback: the press does nothing
    editor->set_script("*** Test Cases ***");
    QTest::mouseClick(editor->upload_button(), Qt::LeftButton);
}

TEST_F(ScriptEditorTest, CopyPutsTheScriptOnTheClipboardAndConfirmsForAWhile) {
    make();
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText("antes");
    QPushButton* copy = button("copyButton");

    QTest::mouseClick(copy, Qt::LeftButton);  // nothing to copy yet
    EXPECT_EQ(clipboard->text(), "antes");
    EXPECT_EQ(copy->text(), "Copiar");

    editor->set_script("*** Test Cases ***\nCaso\n");
    QTest::mouseClick(copy, Qt::LeftButton);
    EXPECT_EQ(clipboard->text(), "*** Test Cases ***\nCaso\n");
    EXPECT_EQ(copy->text(), COPIED);
    EXPECT_TRUE(QTest::qWaitFor([copy] { return copy->text() == "Copiar"; }, FEEDBACK_WAIT_MS));
}

TEST_F(ScriptEditorTest, ASecondCopyRestartsTheConfirmation) {
    make();
    editor->set_script("Caso");
    QPushButton* copy = button("copyButton");
    QTest::mouseClick(copy, Qt::LeftButton);
    QTest::qWait(400);
    // Started before the press, so that a pause of the machine after it
    // cannot make the confirmation look short.
    QElapsedTimer since_second;
    since_second.start();
    QTest::mouseClick(copy, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([copy] { return copy->text() != COPIED; }, FEEDBACK_WAIT_MS));
    EXPECT_EQ(copy->text(), "Copiar");
    // Had the first press's time run on, the label would be back ~1100 ms
    // after the second press.
    EXPECT_GE(since_second.elapsed(), 1400);
}

// However many warnings there are, they take at most four lines under the
// script and scroll (one line on a low screen), every one of them there.
TEST_F(ScriptEditorTest, ManyWarningsKeepTheirPlaceSmall) {
    make();
    editor->resize(800, 600);
    editor->show();
    auto* warnings = editor->findChild<QLabel*>("scriptWarnings");
    auto* area = editor->findChild<QScrollArea*>("scriptWarningsArea");
    ASSERT_NE(warnings, nullptr);
    ASSERT_NE(area, nullptr);
    EXPECT_FALSE(area->isVisibleTo(editor.get()));
    QStringList fifty;
    for (int i = 1; i <= 50; ++i) fifty << QStringLiteral("Line %1: No keyword with name 'X' found.").arg(i);
    editor->set_warnings(fifty);
    EXPECT_TRUE(area->isVisibleTo(editor.get()));
    const QStringList lines = warnings->text().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 50);
    EXPECT_EQ(lines.back(), QStringLiteral("\u26A0 Line 50: No keyword with name 'X' found."));
    const int line = warnings->fontMetrics().lineSpacing();
    QTRY_VERIFY(area->height() > 3 * line);
    EXPECT_LE(area->height(), 4 * line + 4);
    EXPECT_LE(area->minimumHeight(), line + 4);  // what a low screen leaves it
    EXPECT_GT(warnings->height(), 40 * line);    // the rest is scrolled to
    editor->set_warnings({});
    EXPECT_FALSE(area->isVisibleTo(editor.get()));
}

class ScriptEditorExportTest : public ScriptEditorTest {
protected:
    void SetUp() override {
        ScriptEditorTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        make();
        export_button = button("exportButton");
    }
    void press_export() { QTest::mouseClick(export_button, Qt::LeftButton); }

    QTemporaryDir dir;
    QPushButton* export_button = nullptr;
};

TEST_F(ScriptEditorExportTest, WritesCrLfUtf8WithoutBomOverAnExistingFile) {
    const QString path = dir.filePath("automacao.robot");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(4096, 'x'));
    }
    editor->set_script("*** Test Cases ***\nAção\n    Log    olá\n");
    scripted.answers.push_back(path);
    press_export();

    ASSERT_EQ(scripted.choosers.size(), 1u);
    const SaveFileRequest& asked = scripted.choosers[0].save;
    EXPECT_EQ(asked.title, "Exportar Script Robot");
    EXPECT_EQ(asked.proposed_name, "automacao.robot");  // no recording named yet
    EXPECT_EQ(asked.directory, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    EXPECT_EQ(asked.default_suffix, "robot");
    EXPECT_EQ(scripted.choosers[0].filters, "Robot Files (*.robot);;Todos os Arquivos (*.*)");

    EXPECT_EQ(read_bytes(path), QByteArray("*** Test Cases ***\r\nA\xC3\xA7\xC3\xA3o\r\n    Log    ol\xC3\xA1\r\n"));
    EXPECT_TRUE(scripted.messages.empty());
    EXPECT_EQ(export_button->text(), EXPORTED);
    EXPECT_TRUE(QTest::qWaitFor([this] { return export_button->text() == "Exportar .robot"; }, FEEDBACK_WAIT_MS));
}

// The export proposes the recording's name, in the folder of the last
// export.
TEST_F(ScriptEditorExportTest, ProposesTheRecordingsNameInTheLastFolder) {
    editor->set_script("Caso\n");
    editor->set_export_name("Cadastro: clientes/SP");
    scripted.answers.push_back(dir.filePath("primeiro.robot"));
    press_export();
    press_export();  // cancelled
    ASSERT_EQ(scripted.choosers.size(), 2u);
    EXPECT_EQ(scripted.choosers[0].save.proposed_name, "Cadastro_ clientes_SP.robot");
    EXPECT_EQ(scripted.choosers[1].save.directory, QFileInfo(dir.path()).absoluteFilePath());
    const std::pair<QString, QString> names[] = {
        {"", "automacao.robot"},
        {"  ..  ", "automacao.robot"},
        {"a<b>c?.", "a_b_c_.robot"},
        {"Nota.", "Nota.robot"},
    };
    for (const auto& [name, file] : names) EXPECT_EQ(export_file_name(name), file) << name.toStdString();
}

TEST_F(ScriptEditorExportTest, NothingHappensWithoutAScriptOrWhenCancelled) {
    press_export();
    EXPECT_TRUE(scripted.choosers.empty());

    editor->set_script("Caso");
    press_export();  // no answer prepared: the chooser is cancelled
    EXPECT_EQ(scripted.choosers.size(), 1u);
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
    EXPECT_TRUE(scripted.messages.empty());
    EXPECT_EQ(export_button->text(), "Exportar .robot");
}

TEST_F(ScriptEditorExportTest, AFailedWriteIsReportedAndTheViewerStaysUsable) {
    std::vector<std::string> lines;
    DiagnosticSink previous = set_diagnostic_sink([&lines](std::string_view line) { lines.emplace_back(line); });
    editor->set_script("Caso\n");
    scripted.answers.push_back(dir.filePath("falta/script.robot"));
    press_export();
    set_diagnostic_sink(previous);

    ASSERT_EQ(scripted.messages.size(), 1u);
    const testing::ShownMessage& box = scripted.messages[0];
    EXPECT_EQ(box.kind, MessageKind::Error);
    EXPECT_EQ(box.title, "Erro");
    EXPECT_TRUE(box.text.startsWith("Erro ao exportar script:\n")) << box.text.toStdString();
    EXPECT_TRUE(box.text.contains("script.robot")) << box.text.toStdString();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("Erro ao exportar script: ")) << lines[0];
    EXPECT_EQ(export_button->text(), "Exportar .robot");

    const QString path = dir.filePath("script.robot");
    scripted.answers.push_back(path);
    press_export();
    EXPECT_EQ(read_bytes(path), "Caso\r\n");
    EXPECT_EQ(export_button->text(), EXPORTED);
}

}  // namespace
}  // namespace ombrix::ui
