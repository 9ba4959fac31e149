#include "ui/settings_dialog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "../lib/fake_platform.h"
#include "app/config.h"
#include "app/settings_form.h"
#include "platform/memory_credential_store.h"
#include "scripted_modal.h"
#include "services/oauth_client.h"
#include "ui/theme.h"
#include "ui_fixtures.h"
#include "utils/text.h"

namespace ombrix::ui {
namespace {

namespace fs = std::filesystem;

// Each test gets a settings store loaded from a directory of its own (base
// and home), with the secrets in memory, and a shown master window.
class SettingsDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        clear_environment();
        root = fs::temp_directory_path() / ("ombrix-settings-dialog-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Parameterised names hold a "/".
        std::string name = root.filename().string();
        std::replace(name.begin(), name.end(), '/', '-');
        root = root.parent_path() / name;
        fs::remove_all(root);
        fs::create_directories(root);
        config.load({root, root, &store});
        master.setGeometry(100, 100, 901, 701);
        master.show();
    }
    void TearDown() override {
        fs::remove_all(root);
        clear_environment();
    }
    static void clear_environment() {
        for (const auto& info : setting_infos()) ::unsetenv(std::string(info.name).c_str());
    }

    std::string env_file() const { return read_file(root / ".env").value_or(""); }
    std::optional<std::string> stored_secret(const char* setting) { return store.read(credential_entry_name(setting)); }
    std::map<std::string, std::optional<std::string>> settings() const {
        std::map<std::string, std::optional<std::string>> values;
        for (const auto& info : setting_infos()) values[std::string(info.name)] = config.value_text(info.name);
        return values;
    }

    fs::path root;
    MemoryCredentialStore store;
    Config config;
    OAuthClient oauth;
    QWidget master;
};

template <class T>
T* child(const QWidget& dialog, const char* name) {
    return testing::child<T>(&dialog, name);
}

void click(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton);
}

void retype(QLineEdit* edit, const QString& text) {
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

QString color_name(const QWidget* widget) {
    return text_color(widget).name();
}

TEST_F(SettingsDialogTest, OpensApplicationModalFixedAndCentredOverItsMaster) {
    // The master reaches past the screen's right edge; the dialog centred
    // over it does not, so nothing moves it back inside.
    master.move(-150, 100);
    ASSERT_TRUE(QTest::qWaitFor([&] { return master.frameGeometry().x() < 0; }, 2000));
    SettingsDialog dialog(config, oauth, &master);
    dialog.open();
    EXPECT_EQ(dialog.windowTitle(), "Configurações");
    EXPECT_EQ(dialog.size(), QSize(500, 800));
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    EXPECT_EQ(dialog.windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(QApplication::activeModalWidget(), &dialog);
    EXPECT_EQ(dialog.parentWidget(), &master);
    EXPECT_FALSE(dialog.saved());

    // (901 - 500) / 2 and (701 - 800) / 2, both rounded down; the frames
    // add the same margins to both.
    const auto centred = [&] { return master.frameGeometry().topLeft() + QPoint(200, -50); };
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.frameGeometry().topLeft() == centred(); }, 2000))
        << dialog.x() << "," << dialog.y();

    EXPECT_EQ(dialog.grab().toImage().pixelColor(4, 4), QColor("#1a1a2e"));
    for (const char* name : {"apiKeyEdit", "toggleKeyButton", "modelCombo", "dirEdit", "browseButton", "clipboardCheck",
                             "validateCheck", "formatCombo", "urlEdit", "signInButton", "cancelButton", "saveButton"})
        EXPECT_FALSE(child<QWidget>(dialog, name)->accessibleName().isEmpty()) << name;
    EXPECT_EQ(child<QWidget>(dialog, "apiKeyEdit")->accessibleName(), "Chave da API Anthropic");
    EXPECT_EQ(child<QWidget>(dialog, "dirEdit")->accessibleName(), "Diretório de saída");
    // A screen reader hears the combo boxes by their labels, their choice as
    // the value.
    for (const auto& [name, label] :
         {std::pair("modelCombo", "Modelo Claude"), std::pair("formatCombo", "Formato de screenshot")}) {
        auto* combo = child<QComboBox>(dialog, name);
        QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(combo);
        ASSERT_NE(spoken, nullptr);
        EXPECT_EQ(spoken->role(), QAccessible::ComboBox);
        EXPECT_EQ(spoken->text(QAccessible::Name), label);
        EXPECT_EQ(spoken->text(QAccessible::Value), combo->currentText());
        ASSERT_NE(spoken->actionInterface(), nullptr);
        EXPECT_TRUE(spoken->actionInterface()->actionNames().contains(QAccessibleActionInterface::showMenuAction()));
    }
    // The keyboard's focus frame around a field of the scrolling part is
    // whole: it lies inside the part, not cut by its edges.
    auto* key_field = child<QLineEdit>(dialog, "apiKeyEdit");
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    key_field->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.findChild<QWidget*>("focusRing") != nullptr; }, 2000));
    QWidget* ring = dialog.findChild<QWidget*>("focusRing");
    ASSERT_TRUE(QTest::qWaitFor([&] { return ring->isVisible(); }, 2000));
    EXPECT_TRUE(ring->geometry().contains(key_field->geometry()));
    EXPECT_TRUE(ring->parentWidget()->rect().contains(ring->geometry()))
        << ring->geometry().x() << "," << ring->geometry().width() << " in " << ring->parentWidget()->width();
    // Choices that last until the program closes say so, to the eye and to
    // a screen reader.
    EXPECT_EQ(child<QWidget>(dialog, "formatCombo")->accessibleDescription(), "vale até fechar o programa");
    for (const char* name : {"clipboardCheck", "validateCheck", "reviewCheck"})
        EXPECT_EQ(child<QWidget>(dialog, name)->accessibleDescription(), "valem até fechar o programa") << name;
}

// A master partly off the screen does not take its dialogs with it: a
// dialog that fits stays inside the screen's available area.
TEST_F(SettingsDialogTest, DialogsStayOnTheScreenTheirMasterIsOn) {
    const QRect area = master.screen()->availableGeometry();
    master.setGeometry(area.right() - 200, area.bottom() - 150, 901, 701);
    ASSERT_TRUE(QTest::qWaitFor([&] { return master.x() > area.right() - 300; }, 2000));
    QDialog dialog(&master);
    dialog.resize(300, 200);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    center_over(&dialog, &master);
    EXPECT_TRUE(area.contains(dialog.frameGeometry())) << dialog.x() << "," << dialog.y();
}

// Every element from top to bottom: its text (fields by their object name),
// the space above it, and its size where fixed.
TEST_F(SettingsDialogTest, ElementsTextsAndSpacesFromTopToBottom) {
    SettingsDialog dialog(config, oauth, &master);
    dialog.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

    struct Item {
        QString text;
        int space_above;
        QSize size;  // empty: not checked
    };
    const int full = 500 - 2 * 24;
    const std::vector<Item> expected = {
        {"Configurações", 20, {}},
        {"Chave da API Anthropic:", 16, {}},
        {"#apiKeyEdit", 2, {full, 36}},
        {"Mostrar chave", 12, {120, 22}},
        {"Modelo Claude:", 8, {}},
        {"#modelCombo", 2, {full, 36}},
        {"Diretório de saída:", 12, {}},
        {"#dirEdit", 2, {full - 6 - 40, 36}},
        {"...", -1, {40, 36}},  // same row
        {"separator", 12, {full, 1}},
        {"Captura avançada:", 10, {}},
        {"valem até fechar o programa", -1, {}},  // same row, at the right
        {"Capturar clipboard (Ctrl+C/V) — pode conter dados sensíveis", 4, {}},
        {"Validar campos após digitação (desativar p/ auto-complete)", 4, {}},
        {"Revisar o envio antes de gerar", 4, {}},
        {"Formato de screenshot:", 12, {}},
        {"vale até fechar o programa", -1, {}},
        {"#formatCombo", 2, {full, 36}},
        {"separator", 12, {full, 1}},
        {"Integração com Plataforma:", 10, {}},
        {"URL da Plataforma:", 4, {}},
        {"#urlEdit", 2, {full, 36}},
        {"Autenticar com Office 365", 8, {full, 36}},
        {"Nao autenticado", 4, {full, -1}},
        {"separator", 12 + 8, {full, 1}},
        {"Cancelar", 12, {(full - 12) / 2, 36}},
        {"Salvar", -1, {(full - 12) / 2, 36}},
    };

    std::vector<QWidget*> shown;
    for (QWidget* w : dialog.findChildren<QWidget*>()) {
        const bool element = qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) ||
                             qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) || look_of(w) == "separator";
        const QWidget* parent = w->parentWidget();
        const bool own = parent == &dialog || parent->objectName() == "settingsContent";
        if (element && w->isVisible() && own) shown.push_back(w);
    }
    // In the dialog's coordinates, the scrolling fields included.
    const auto place = [&](QWidget* w) { return QRect(w->mapTo(&dialog, QPoint(0, 0)), w->size()); };
    std::sort(shown.begin(), shown.end(), [&](QWidget* a, QWidget* b) {
        return std::pair(place(a).y(), place(a).x()) < std::pair(place(b).y(), place(b).x());
    });
    ASSERT_EQ(shown.size(), expected.size());
    int previous_bottom = 0;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        QWidget* w = shown[i];
        const Item& item = expected[i];
        QString text = look_of(w) == "separator" ? QString("separator") : "#" + w->objectName();
        if (auto* label = qobject_cast<QLabel*>(w)) text = label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(w)) text = button->text();
        EXPECT_EQ(text, item.text) << i;
        const QRect at = place(w);
        if (item.space_above >= 0) {
            EXPECT_EQ(at.y() - previous_bottom, item.space_above) << text.toStdString();
        }
        if (item.size.width() > 0) {
            EXPECT_EQ(w->width(), item.size.width()) << text.toStdString();
        }
        if (item.size.height() > 0) {
            EXPECT_EQ(w->height(), item.size.height()) << text.toStdString();
        }
        EXPECT_GE(at.x(), 24) << text.toStdString();
        EXPECT_LE(at.right() + 1, 500 - 24) << text.toStdString();
        previous_bottom = std::max(previous_bottom, at.bottom() + 1);
    }
    EXPECT_LE(previous_bottom, 800 - 20) << "the content does not fit";
    EXPECT_EQ(child<QPushButton>(dialog, "saveButton")->x() - child<QPushButton>(dialog, "cancelButton")->x(),
              (full - 12) / 2 + 12);

    // Sizes and weights of the fonts.
    const std::pair<const char*, std::pair<int, bool>> fonts[] = {
        {"apiKeyEdit", {13, false}},    {"toggleKeyButton", {10, false}}, {"modelCombo", {12, false}},
        {"dirEdit", {12, false}},       {"browseButton", {14, false}},    {"clipboardCheck", {11, false}},
        {"validateCheck", {11, false}}, {"formatCombo", {12, false}},     {"urlEdit", {13, false}},
        {"signInButton", {12, true}},   {"signInStatus", {11, false}},    {"cancelButton", {12, false}},
        {"saveButton", {12, true}},
    };
    for (const auto& [name, font] : fonts) {
        const QWidget* w = child<QWidget>(dialog, name);
        EXPECT_EQ(w->font().pointSize(), font.first) << name;
        EXPECT_EQ(w->font().bold(), font.second) << name;
    }
}

TEST_F(SettingsDialogTest, FieldsShowTheSettingsAsTheyAre) {
    struct Case {
        const char* name;
        std::string email, token, model, format;
        bool clipboard, validate;
        int model_count;
        const char* format_choice;
        const char* status;
        const char* status_color;
    };
    const Case cases[] = {
        {"signed in, offered model, PNG", "ana@ex.com", "jwt", "claude-sonnet-4-6", "PNG", true, false, 4,
         "PNG (auditoria)", "Autenticado como ana@ex.com", "#4caf50"},
        {"token only, model not offered", "", "jwt", "claude-3-custom", "jpeg", false, true, 5, "JPEG (rápido)",
         "Autenticado (email desconhecido)", "#ff9800"},
        {"signed out, unknown format", "", "", "claude-opus-4-6", "webp", false, false, 4, "JPEG (rápido)",
         "Nao autenticado", "#e57373"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config.PLATFORM_AUTH_EMAIL.set(c.email);
        config.PLATFORM_JWT_TOKEN.set(c.token);
        config.CLAUDE_MODEL.set(c.model);
        config.SCREENSHOT_FORMAT.set(c.format);
        config.CAPTURE_CLIPBOARD.set(c.clipboard);
        config.VALIDATE_FIELD_VALUES.set(c.validate);
        config.ANTHROPIC_API_KEY.set("sk-ant-key");
        config.RECORDINGS_DIR.set("/recordings");
        config.PLATFORM_API_URL.set("https://platform.example");

        SettingsDialog dialog(config, oauth, &master);
        auto* model = child<QComboBox>(dialog, "modelCombo");
        EXPECT_FALSE(model->isEditable());
        ASSERT_EQ(model->count(), c.model_count);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(model->itemText(i).toStdString(), MODELS[static_cast<std::size_t>(i)]);
        EXPECT_EQ(model->currentText().toStdString(), c.model);
        auto* format = child<QComboBox>(dialog, "formatCombo");
        EXPECT_EQ(format->count(), 2);
        EXPECT_EQ(format->currentText(), c.format_choice);
        EXPECT_EQ(child<QCheckBox>(dialog, "clipboardCheck")->isChecked(), c.clipboard);
        EXPECT_EQ(child<QCheckBox>(dialog, "validateCheck")->isChecked(), c.validate);
        auto* key = child<QLineEdit>(dialog, "apiKeyEdit");
        EXPECT_EQ(key->text(), "sk-ant-key");
        EXPECT_EQ(key->placeholderText(), "sk-ant-...");
        EXPECT_EQ(child<QLineEdit>(dialog, "dirEdit")->text(), "/recordings");
        auto* url = child<QLineEdit>(dialog, "urlEdit");
        EXPECT_EQ(url->text(), "https://platform.example");
        EXPECT_EQ(url->placeholderText(), "http://localhost:5000");
        auto* status = child<QLabel>(dialog, "signInStatus");
        EXPECT_EQ(status->text(), c.status);
        EXPECT_EQ(color_name(status), c.status_color);
    }
}

TEST_F(SettingsDialogTest, KeyIsMaskedWithBulletsUntilShown) {
    config.ANTHROPIC_API_KEY.set("sk-ant-abc");
    SettingsDialog dialog(config, oauth, &master);
    dialog.open();
    auto* key = child<QLineEdit>(dialog, "apiKeyEdit");
    auto* toggle = child<QPushButton>(dialog, "toggleKeyButton");
    const QString bullets(10, QChar(0x2022));
    EXPECT_EQ(key->displayText(), bullets);
    click(toggle);
    EXPECT_EQ(key->displayText(), "sk-ant-abc");
    EXPECT_EQ(toggle->text(), "Ocultar chave");
    click(toggle);
    EXPECT_EQ(key->displayText(), bullets);
    EXPECT_EQ(toggle->text(), "Mostrar chave");
    // Typed characters are masked too.
    QTest::keyClicks(key, "xy");
    EXPECT_EQ(key->displayText(), QString(12, QChar(0x2022)));
}

TEST_F(SettingsDialogTest, SaveStoresTrimmedFieldsAndPersistsThem) {
    config.CLAUDE_MODEL.set("claude-3-custom");
    config.PLATFORM_JWT_TOKEN.set("jwt-1");
    config.PLATFORM_AUTH_EMAIL.set("ana@ex.com");
    const std::string dir = config.RECORDINGS_DIR.get();
    {
        SettingsDialog dialog(config, oauth, &master);
        dialog.open();
        QSignalSpy finished(&dialog, &QDialog::finished);
        retype(child<QLineEdit>(dialog, "apiKeyEdit"), "  sk-ant-new \t");
        retype(child<QLineEdit>(dialog, "dirEdit"), "   ");
        retype(child<QLineEdit>(dialog, "urlEdit"), " http://127.0.0.1:5000 ");
        child<QComboBox>(dialog, "formatCombo")->setCurrentIndex(1);
        click(child<QCheckBox>(dialog, "clipboardCheck"));
        click(child<QCheckBox>(dialog, "validateCheck"));
        click(child<QPushButton>(dialog, "saveButton"));
        EXPECT_TRUE(dialog.saved());
        ASSERT_EQ(finished.count(), 1);
        EXPECT_EQ(finished[0][0].toInt(), QDialog::Accepted);
        EXPECT_FALSE(dialog.isVisible());
    }
    EXPECT_EQ(config.ANTHROPIC_API_KEY.get(), "sk-ant-new");
    EXPECT_EQ(config.CLAUDE_MODEL.get(), "claude-3-custom");  // the menu was not touched
    EXPECT_EQ(config.RECORDINGS_DIR.get(), dir);              // an empty entry keeps it
    EXPECT_EQ(config.PLATFORM_API_URL.get(), "http://127.0.0.1:5000");
    EXPECT_EQ(config.SCREENSHOT_FORMAT.get(), "png");
    EXPECT_TRUE(config.CAPTURE_CLIPBOARD.get());
    EXPECT_FALSE(config.VALIDATE_FIELD_VALUES.get());
    EXPECT_EQ(config.PLATFORM_JWT_TOKEN.get(), "jwt-1");
    EXPECT_EQ(config.PLATFORM_AUTH_EMAIL.get(), "ana@ex.com");
    // Persisted: the key in the credential store, the rest in .env.
    EXPECT_EQ(stored_secret("ANTHROPIC_API_KEY"), "sk-ant-new");
    const std::string env = env_file();
    EXPECT_NE(env.find("CLAUDE_MODEL=claude-3-custom\n"), std::string::npos) << env;
    EXPECT_NE(env.find("PLATFORM_API_URL=http://127.0.0.1:5000\n"), std::string::npos) << env;
    EXPECT_NE(env.find("RECORDINGS_DIR=" + dir + "\n"), std::string::npos) << env;
    EXPECT_EQ(env.find("sk-ant-new"), std::string::npos) << env;

    // Opened again it shows PNG; JPEG chosen and saved stores "jpeg".
    SettingsDialog again(config, oauth, &master);
    again.open();
    auto* format = child<QComboBox>(again, "formatCombo");
    EXPECT_EQ(format->currentText(), "PNG (auditoria)");
    format->setCurrentIndex(0);
    click(child<QPushButton>(again, "saveButton"));
    EXPECT_EQ(config.SCREENSHOT_FORMAT.get(), "jpeg");
    EXPECT_EQ(config.CLAUDE_MODEL.get(), "claude-3-custom");
}

TEST_F(SettingsDialogTest, BrowseReplacesTheDirectoryUnlessCancelled) {
    testing::ScriptedModal scripted;
    scripted.answers = {"", "/chosen/folder"};
    config.RECORDINGS_DIR.set("/start");
    SettingsDialog dialog(config, oauth, &master);
    dialog.open();
    auto* browse = child<QPushButton>(dialog, "browseButton");
    auto* dir = child<QLineEdit>(dialog, "dirEdit");
    click(browse);
    EXPECT_EQ(dir->text(), "/start");
    retype(dir, "/typed");
    click(browse);
    EXPECT_EQ(dir->text(), "/chosen/folder");
    ASSERT_EQ(scripted.choosers.size(), 2u);
    EXPECT_EQ(scripted.choosers[0].kind, "folder");
    EXPECT_EQ(scripted.choosers[0].title, "Selecionar Diretório de Saída");
    EXPECT_EQ(scripted.choosers[0].directory, "/start");
    EXPECT_EQ(scripted.choosers[1].directory, "/typed");
    click(child<QPushButton>(dialog, "saveButton"));
    EXPECT_EQ(config.RECORDINGS_DIR.get(), "/chosen/folder");
}

// A key the credential store refuses: the dialog says why and how to mend
// it, and stays open with the key typed; nothing of the save takes effect.
TEST_F(SettingsDialogTest, SaveThatCannotPersistShowsWhyAndKeepsTheDialog) {
    testing::ScriptedModal scripted;
    bool open_while_shown = false;
    SettingsDialog dialog(config, oauth, &master);
    scripted.on_message = [&](const testing::ShownMessage&) { open_while_shown = dialog.isVisible(); };
    dialog.open();
    store.set_failing(true);
    retype(child<QLineEdit>(dialog, "apiKeyEdit"), "sk-ant-new");
    click(child<QPushButton>(dialog, "saveButton"));
    ASSERT_EQ(scripted.messages.size(), 1u);
    EXPECT_EQ(scripted.messages[0].kind, MessageKind::Error);
    EXPECT_EQ(scripted.messages[0].title, "Erro");
    EXPECT_TRUE(scripted.messages[0].text.startsWith("Não foi possível salvar todas as configurações:\n"))
        << scripted.messages[0].text.toStdString();
    EXPECT_TRUE(scripted.messages[0].text.contains("desbloqueie o chaveiro do sistema"))
        << scripted.messages[0].text.toStdString();
    EXPECT_TRUE(open_while_shown);
    EXPECT_FALSE(dialog.saved());
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(child<QLineEdit>(dialog, "apiKeyEdit")->text(), "sk-ant-new");
    EXPECT_EQ(config.ANTHROPIC_API_KEY.get(), "");
    // Once the store takes it, the same button saves.
    store.set_failing(false);
    click(child<QPushButton>(dialog, "saveButton"));
    EXPECT_TRUE(dialog.saved());
    EXPECT_EQ(config.ANTHROPIC_API_KEY.get(), "sk-ant-new");
}

TEST_F(SettingsDialogTest, EscapeCancelAndTheFrameCloseWithoutSaving) {
    const auto before = settings();
    const std::pair<const char*, std::function<void(SettingsDialog&)>> ways[] = {
        {"Escape", [](SettingsDialog& d) { QTest::keyClick(child<QLineEdit>(d, "urlEdit"), Qt::Key_Escape); }},
        {"Cancelar", [](SettingsDialog& d) { click(child<QPushButton>(d, "cancelButton")); }},
        {"frame", [](SettingsDialog& d) { d.close(); }},
    };
    for (const auto& [name, close] : ways) {
        SCOPED_TRACE(name);
        SettingsDialog dialog(config, oauth, &master);
        dialog.open();
        QSignalSpy finished(&dialog, &QDialog::finished);
        for (const char* edit : {"apiKeyEdit", "dirEdit", "urlEdit"}) retype(child<QLineEdit>(dialog, edit), " x ");
        child<QComboBox>(dialog, "modelCombo")->setCurrentIndex(3);
        child<QComboBox>(dialog, "formatCombo")->setCurrentIndex(1);
        click(child<QCheckBox>(dialog, "clipboardCheck"));
        click(child<QCheckBox>(dialog, "validateCheck"));
        close(dialog);
        EXPECT_FALSE(dialog.isVisible());
        ASSERT_EQ(finished.count(), 1);
        EXPECT_EQ(finished[0][0].toInt(), QDialog::Rejected);
        EXPECT_FALSE(dialog.saved());
        EXPECT_EQ(settings(), before);
    }
    EXPECT_FALSE(fs::exists(root / ".env"));
}

// The wheel over a menu scrolls the fields unless the user has chosen the
// menu (it has the focus): a setting does not change as it passes under
// the pointer.
TEST_F(SettingsDialogTest, TheWheelScrollsPastMenusItDoesNotChange) {
    SettingsDialog dialog(config, oauth, &master);
    dialog.open();
    auto* fields = child<QScrollArea>(dialog, "settingsFields");
    fields->setFixedHeight(150);  // as on a low screen: the fields scroll
    QApplication::processEvents();
    ASSERT_GT(fields->verticalScrollBar()->maximum(), 0);
    const auto wheel_down = [](QWidget* target) {
        QWheelEvent event(QPointF(5, 5), target->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
    };
    for (const char* name : {"modelCombo", "formatCombo"}) {
        SCOPED_TRACE(name);
        auto* menu = child<QComboBox>(dialog, name);
        const int choice = menu->currentIndex();
        const int scrolled = fields->verticalScrollBar()->value();
        wheel_down(menu);
        EXPECT_EQ(menu->currentIndex(), choice);
        EXPECT_GT(fields->verticalScrollBar()->value(), scrolled);
        EXPECT_FALSE(menu->hasFocus());
    }
    // Chosen, it takes the wheel as menus do.
    auto* format = child<QComboBox>(dialog, "formatCombo");
    format->setCurrentIndex(0);
    dialog.activateWindow();
    format->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return format->hasFocus(); }, 2000));
    wheel_down(format);
    EXPECT_EQ(format->currentIndex(), 1);
}

TEST_F(SettingsDialogTest, BlankUrlStopsTheSignInBeforeItStarts) {
    for (const char* url : {"", "   "}) {
        SettingsDialog dialog(config, oauth, &master);
        dialog.open();
        retype(child<QLineEdit>(dialog, "urlEdit"), url);
        auto* button = child<QPushButton>(dialog, "signInButton");
        click(button);
        auto* status = child<QLabel>(dialog, "signInStatus");
        EXPECT_EQ(status->text(), "Preencha a URL da Plataforma primeiro.") << '"' << url << '"';
        EXPECT_EQ(color_name(status), "#e57373");
        EXPECT_TRUE(button->isEnabled());
        EXPECT_EQ(button->text(), "Autenticar com Office 365");
    }
}

// The browser the sign-in opens: remembers the login URL; the test follows
// it when it chooses to.
struct Browser {
    std::mutex lock;
    std::optional<std::string> url;
    bool started = true;  // whether the browser "could be started"
    bool fails = false;   // started, then its command fails at once

    OAuthClient::UrlOpener opener() {
        return [this](const std::string& opened, const std::function<void()>& on_failed) {
            std::lock_guard guard(lock);
            url = opened;
            // As a command that is gone before the opener returns.
            if (started && fails) std::thread(on_failed).join();
            return started;
        };
    }
    bool opened() {
        std::lock_guard guard(lock);
        return url.has_value();
    }
    void follow_redirects() {
        std::lock_guard guard(lock);
        follow(*url);
    }
};

struct SignInCase {
    const char* name;
    const char* claims;
    bool store_refuses;
    const char* status;  // the status line starts with it
    const char* status_color;
    const char* email;
};

class SignInTest : public SettingsDialogTest, public ::testing::WithParamInterface<SignInCase> {};

// A sign-in through the fake platform, the browser following its
// redirects back to the dialog's loopback listener.
TEST_P(SignInTest, SuccessStoresTheTokenAndShowsWhoSignedIn) {
    const SignInCase& c = GetParam();
    const std::string token = jwt(c.claims);
    FakePlatform platform(token);
    Browser browser;
    oauth.set_url_opener(browser.opener());
    oauth.timing = {20'000, 200};
    store.set_failing(c.store_refuses);

    SettingsDialog dialog(config, oauth, &master);
    dialog.open();
    auto* button = child<QPushButton>(dialog, "signInButton");
    auto* status = child<QLabel>(dialog, "signInStatus");
    retype(child<QLineEdit>(dialog, "urlEdit"), QString::fromStdString("  " + platform.url() + " "));
    child<QComboBox>(dialog, "modelCombo")->setCurrentIndex(2);  // edited, not saved
    click(button);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->text(), "Autenticando...");
    EXPECT_EQ(status->text(), "Abrindo navegador...");
    EXPECT_EQ(color_name(status), "#ff9800");

    ASSERT_TRUE(QTest::qWaitFor([&] { return browser.opened(); }, 10'000));
    EXPECT_EQ(platform.targets.size(), 1u);  // the trimmed URL reached the platform
    // The address, to open by hand, while the attempt waits.
    auto* address = child<QLineEdit>(dialog, "signInAddress");
    ASSERT_TRUE(QTest::qWaitFor([&] { return address->isVisible(); }, 10'000));
    EXPECT_EQ(address->text().toStdString(), *browser.url);
    EXPECT_TRUE(address->isReadOnly());
    EXPECT_EQ(child<QLabel>(dialog, "signInAddressHint")->text(),
              "Se o navegador não abrir, copie o endereço e abra-o manualmente.");
    auto* copy = child<QPushButton>(dialog, "copyAddressButton");
    click(copy);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), *browser.url);
    EXPECT_EQ(copy->text(), "\u2714  Copiado!");
    ASSERT_TRUE(QTest::qWaitFor([&] { return copy->text() == "Copiar endereço"; }, 5000));
    EXPECT_EQ(status->text(), "Abrindo navegador...");
    browser.follow_redirects();
    ASSERT_TRUE(QTest::qWaitFor([&] { return button->isEnabled(); }, 10'000));
    EXPECT_EQ(button->text(), "Autenticar com Office 365");
    EXPECT_FALSE(address->isVisible());
    EXPECT_TRUE(status->text().startsWith(QString::fromUtf8(c.status))) << status->text().toStdString();
    EXPECT_EQ(color_name(status), c.status_color);
    EXPECT_EQ(config.PLATFORM_JWT_TOKEN.get(), token);
    EXPECT_EQ(config.PLATFORM_AUTH_EMAIL.get(), c.email);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.saved());

    // Persisted from the store as it is: the e-mail, and the token where the
    // credential store takes it; not the URL or model edited in the dialog.
    EXPECT_EQ(config.PLATFORM_API_URL.get(), "");
    const std::string env = env_file();
    // A token the store refused: nothing of it is written (no half save).
    if (*c.email) {
        EXPECT_EQ(env.find("PLATFORM_AUTH_EMAIL=" + std::string(c.email) + "\n") != std::string::npos, !c.store_refuses)
            << env;
    }
    EXPECT_EQ(env.find(platform.url()), std::string::npos) << env;
    EXPECT_EQ(env.find(std::string(MODELS[2])), std::string::npos) << env;
    store.set_failing(false);
    EXPECT_EQ(stored_secret("PLATFORM_JWT_TOKEN"), c.store_refuses ? std::nullopt : std::optional(token));
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, SignInTest,
    ::testing::Values(SignInCase{"WithEmail", R"({"email":"ana@ex.com"})", false, "Autenticado como ana@ex.com",
                                 "#4caf50", "ana@ex.com"},
                      SignInCase{"WithoutEmail", R"({"name":"x"})", false, "Autenticado como email desconhecido",
                                 "#4caf50", ""},
                      SignInCase{"StoreRefusesTheToken", R"({"email":"ana@ex.com"})", true,
                                 "Não foi possível salvar todas as configurações:\n", "#e57373", "ana@ex.com"}),
    [](const ::testing::TestParamInfo<SignInCase>& param) { return std::string(param.param.name); });

TEST_F(SettingsDialogTest, FailedSignInShowsThePlatformsMessageAndChangesNothing) {
    FakePlatform platform("unused");
    platform.login_url_body = R"({"other": 1})";
    const auto before = settings();
    SettingsDialog dialog(config, oauth, &master);
    dialog.open();
    retype(child<QLineEdit>(dialog, "urlEdit"), QString::fromStdString(platform.url()));
    auto* button = child<QPushButton>(dialog, "signInButton");
    auto* status = child<QLabel>(dialog, "signInStatus");
    click(button);
    ASSERT_TRUE(QTest::qWaitFor([&] { return button->isEnabled(); }, 10'000));
    EXPECT_EQ(button->text(), "Autenticar com Office 365");
    EXPECT_EQ(status->text(), "API não retornou loginUrl.");
    EXPECT_EQ(color_name(status), "#e57373");
    EXPECT_EQ(settings(), before);
    EXPECT_FALSE(fs::exists(root / ".env"));
}

// No browser could be started: the dialog says so at once and keeps
// waiting for the address to be opened by hand.
struct NoBrowserCase {
    const char* name;
    bool started;
    const char* status;
};

class NoBrowserTest : public SettingsDialogTest, public ::testing::WithParamInterface<NoBrowserCase> {};

TEST_P(NoBrowserTest, TheAddressIsShownAtOnce) {
    const std::string token = jwt(R"({"email":"ana@ex.com"})");
    FakePlatform platform(token);
    Browser browser;
    browser.started = GetParam().started;
    browser.fails = true;
    oauth.set_url_opener(browser.opener());
    oauth.timing = {20'000, 200};
    SettingsDialog dialog(config, oauth, &master);
    dialog.open();
    retype(child<QLineEdit>(dialog, "urlEdit"), QString::fromStdString(platform.url()));
    auto* status = child<QLabel>(dialog, "signInStatus");
    click(child<QPushButton>(dialog, "signInButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return child<QLineEdit>(dialog, "signInAddress")->isVisible(); }, 10'000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return status->text() == QString::fromUtf8(GetParam().status); }, 10'000))
        << status->text().toStdString();
    EXPECT_EQ(color_name(status), "#ff9800");
    browser.follow_redirects();  // the user opened it by hand
    ASSERT_TRUE(QTest::qWaitFor([&] { return config.PLATFORM_JWT_TOKEN.get() == token; }, 10'000));
    EXPECT_TRUE(status->text().startsWith("Autenticado como ana@ex.com"));
}

// No browser could be started; or its command started and failed at once
// (told before the opener returned: still after the address).
INSTANTIATE_TEST_SUITE_P(
    Browser, NoBrowserTest,
    ::testing::Values(NoBrowserCase{"NotStarted", false,
                                    "Não foi possível abrir o navegador: copie o endereço e abra-o manualmente."},
                      NoBrowserCase{"FailedAtOnce", true, "O navegador não abriu: copie o endereço abaixo"}),
    [](const ::testing::TestParamInfo<NoBrowserCase>& param) { return std::string(param.param.name); });

// A success after the dialog was closed (and maybe destroyed) still keeps
// the token, touches no widget and persists nothing.
class LateSignInTest : public SettingsDialogTest, public ::testing::WithParamInterface<bool> {};

TEST_P(LateSignInTest, SuccessAfterTheDialogClosedOnlyKeepsTheToken) {
    const bool destroyed = GetParam();
    const std::string token = jwt(R"({"email":"late@ex.com"})");
    FakePlatform platform(token);
    Browser browser;
    oauth.set_url_opener(browser.opener());
    oauth.timing = {20'000, 200};
    auto* dialog = new SettingsDialog(config, oauth, &master);
    dialog->open();
    retype(child<QLineEdit>(*dialog, "urlEdit"), QString::fromStdString(platform.url()));
    auto* button = child<QPushButton>(*dialog, "signInButton");
    auto* status = child<QLabel>(*dialog, "signInStatus");
    click(button);
    ASSERT_TRUE(QTest::qWaitFor([&] { return browser.opened(); }, 10'000));
    click(child<QPushButton>(*dialog, "cancelButton"));
    if (destroyed) delete dialog;

    browser.follow_redirects();
    ASSERT_TRUE(QTest::qWaitFor([&] { return config.PLATFORM_JWT_TOKEN.get() == token; }, 10'000));
    EXPECT_EQ(config.PLATFORM_AUTH_EMAIL.get(), "late@ex.com");
    EXPECT_FALSE(fs::exists(root / ".env"));
    EXPECT_EQ(stored_secret("PLATFORM_JWT_TOKEN"), std::nullopt);
    if (!destroyed) {
        EXPECT_EQ(status->text(), "Abrindo navegador...");
        EXPECT_FALSE(button->isEnabled());
        EXPECT_FALSE(dialog->saved());
        delete dialog;
    }
}

INSTANTIATE_TEST_SUITE_P(Dialog, LateSignInTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             return std::string(param.param ? "Destroyed" : "ClosedOnly");
                         });

}  // namespace
}  // namespace ombrix::ui
