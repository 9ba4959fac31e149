#include "ui/recorder_app.h"

#include <QApplication>

#include <QMouseEvent>

#include <QCloseEvent>
#include <QDateTime>
#include <QFile>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QShortcut>
#include <QShowEvent>
#include <QSplitter>
#include <QStringList>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <exception>
#include <initializer_list>

#include "app/config.h"
#include "app/startup.h"
#include "app/upload_request.h"
#include "models/clock.h"
#include "platform/native_window.h"
#include "services/platform_client.h"
#include "ui/action_list_widget.h"
#include "ui/background_task.h"
#include "ui/eliding_label.h"
#include "ui/modal.h"
#include "ui/progress_dialog.h"
#include "ui/qt_text.h"
#include "ui/recording_overlay.h"
#include "ui/script_controller.h"
#include "ui/script_editor.h"
#include "ui/settings_dialog.h"
#include "ui/theme.h"
#include "ui/ui_thread.h"
#include "utils/background_work.h"
#include "utils/diagnostics.h"
#include "utils/private_files.h"
#include "utils/utf8.h"

namespace ombrix::ui {
namespace {

QPushButton* icon_button(const QString& symbol, int point_size, const QString& accessible_name) {
    auto* button = new QPushButton(symbol);
    button->setFont(ui_font(FontRole::Symbol, point_size));
    button->setFixedSize(40, 36);
    button->setAccessibleName(accessible_name);
    button->setToolTip(accessible_name);
    set_look(button, "icon");
    return button;
}

QLineEdit* card_entry(const QString& placeholder, const QString& accessible_name) {
    auto* entry = new QLineEdit;
    entry->setPlaceholderText(placeholder);
    entry->setAccessibleName(accessible_name);
    entry->setFont(ui_font(FontRole::Ui, 13));
    entry->setFixedHeight(34);
    set_look(entry, "entry");
    return entry;
}

}  // namespace

QString stop_message(std::size_t count, double duration_seconds) {
    const long long whole = duration_seconds > 0 ? static_cast<long long>(duration_seconds) : 0;
    return QStringLiteral("%1 ações gravadas em %2:%3")
        .arg(count)
        .arg(whole / 60, 2, 10, QLatin1Char('0'))
        .arg(whole % 60, 2, 10, QLatin1Char('0'));
}

namespace {

QLabel* field_label(const QString& text) {
    auto* label = new QLabel(text);
    label->setFont(ui_font(FontRole::Ui, 12, true));
    set_text_color(label, QColor(TEXT_SECONDARY));
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

// Labels of one column: 80 px, or as wide as the widest text needs.
void same_width(std::initializer_list<QLabel*> labels) {
    int width = 80;
    for (QLabel* label : labels) width = std::max(width, label->sizeHint().width());
    for (QLabel* label : labels) label->setFixedWidth(width);
}

}  // namespace

RecorderApp::RecorderApp(AppServices services, QWidget* parent)
    : QWidget(parent),
      _services(std::move(services)),
      _run(_services.make_capture_backend, _services.recording_options,
           {[this](const ActionPtr& action) { add_recorded_action(action); },
            [this](const ActionPtr& action) { on_action_updated(action); }, [this] { _on_stop_chord(); },
            [this](std::string_view notice) { _on_recording_notice(std::string(notice)); }}),
      _current([config = &_services.config] { return utf8_path(config->RECORDINGS_DIR.get()); }) {
    setObjectName("mainWindow");
    setWindowTitle(QStringLiteral("Ombrix RPA Desktop Recorder v") + APP_VERSION);
    setAttribute(Qt::WA_StyledBackground);
    const QString icon = QString::fromStdString(path_utf8(application_base_dir() / "assets" / "icon.ico"));
    if (QFile::exists(icon)) setWindowIcon(QIcon(icon));
    build_layout();
    _fit_to_screen();
    // Text fields keep their own Ctrl+Z while they have the focus.
    const auto shortcut = [this](const QKeySequence& keys, void (RecorderApp::*command)()) {
        connect(new QShortcut(keys, this), &QShortcut::activated, this, command);
    };
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Z), &RecorderApp::undo_edit);
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Y), &RecorderApp::redo_edit);
    shortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), &RecorderApp::redo_edit);
    _sync_platform_client();
    show_folder_warnings();
    // The native handle exists once the window has been shown and mapped;
    // 200 ms after start it is, and a recording started later excludes it.
    QTimer::singleShot(200, this, &RecorderApp::_cache_hwnd);
    // Asked once the window is up, so the question has a parent to centre on.
    QTimer::singleShot(0, this, &RecorderApp::offer_recovery);
}

RecorderApp::~RecorderApp() {
    // The run (declared after the window's widgets' owner) stops its hooks
    // with it; the journal of a recording that was not stopped stays.
    delete _overlay.data();  // a top-level window of its own
}

void RecorderApp::build_layout() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* header = new QFrame;
    _header = header;
    header->setObjectName("header");
    set_look(header, "header");
    header->setFixedHeight(50);
    auto* header_row = new QHBoxLayout(header);
    header_row->setContentsMargins(16, 0, 12, 0);
    header_row->setSpacing(0);
    auto* title = new QLabel(QStringLiteral("Ombrix RPA Desktop Recorder"));
    title->setObjectName("headerTitle");
    title->setFont(ui_font(FontRole::Ui, 16, true));
    set_text_color(title, QColor(TEXT_PRIMARY));
    header_row->addWidget(title);
    header_row->addStretch(1);
    auto* open_button = icon_button(QStringLiteral("\U0001F4C2"), 18, QStringLiteral("Abrir gravação"));
    open_button->setObjectName("openButton");
    auto* settings_button = icon_button(QStringLiteral("\u2699"), 20, QStringLiteral("Configurações"));
    settings_button->setObjectName("settingsButton");
    header_row->addWidget(open_button);
    header_row->addSpacing(4);
    header_row->addWidget(settings_button);
    root->addWidget(header);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    _column = column;
    column->setContentsMargins(16, 8, 16, 8);
    column->setSpacing(0);

    auto* card = new QFrame;
    card->setObjectName("card");
    set_look(card, "card");
    auto* card_column = new QVBoxLayout(card);
    card_column->setContentsMargins(14, 10, 14, 10);
    card_column->setSpacing(0);

    _name = card_entry(QStringLiteral("Nome da automação"), QStringLiteral("Nome"));
    _name->setObjectName("nameEdit");
    _name->setText(QStringLiteral("Nova Automação"));
    auto* name_row = new QHBoxLayout;
    name_row->setSpacing(0);
    QLabel* name_label = field_label(QStringLiteral("Nome:"));
    name_row->addWidget(name_label);
    name_row->addWidget(_name, 1);
    // One above the other; side by side in a low window (a small or scaled
    // screen), where the height goes to the list and the script.
    _name_fields = new QBoxLayout(QBoxLayout::TopToBottom);
    _name_fields->setSpacing(4);
    _name_fields->addLayout(name_row);

    _description = card_entry(QStringLiteral("Descrição breve da automação"), QStringLiteral("Descrição"));
    _description->setObjectName("descriptionEdit");
    auto* description_row = new QHBoxLayout;
    description_row->setSpacing(0);
    QLabel* description_label = field_label(QStringLiteral("Descrição:"));
    description_row->addWidget(description_label);
    description_row->addWidget(_description, 1);
    same_width({name_label, description_label});
    _name_fields->addLayout(description_row);
    card_column->addLayout(_name_fields);
    card_column->addSpacing(6);

    _record_button = new QPushButton(QStringLiteral("Gravar"));
    _record_button->setObjectName("recordButton");
    set_look(_record_button, "danger");
    _generate_button = new QPushButton(QStringLiteral("Gerar Script"));
    _generate_button->setObjectName("generateButton");
    // What goes to the model, shown before it goes.
    _review_button = new QPushButton(QStringLiteral("Revisar envio"));
    _review_button->setObjectName("reviewButton");
    _review_button->setToolTip(QStringLiteral("Mostra o que será enviado ao modelo antes de gerar"));
    set_look(_review_button, "secondary");
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    for (QPushButton* b : {_record_button, _generate_button, _review_button}) {
        b->setFont(ui_font(FontRole::Ui, b == _review_button ? 11 : 13, b != _review_button));
        b->setFixedHeight(38);
        b->setAccessibleName(b->text());
        buttons->addWidget(b, b == _review_button ? 0 : 1);
    }
    // Room around its text, as the wide buttons have.
    _review_button->setMinimumWidth(_review_button->fontMetrics().horizontalAdvance(_review_button->text()) + 24);
    card_column->addLayout(buttons);

    _status = new QLabel;
    _status->setObjectName("statusLine");
    _status->setFont(ui_font(FontRole::Ui, 11));
    _status->setContentsMargins(0, 6, 0, 0);
    set_text_color(_status, QColor(TEXT_MUTED));
    _status->setVisible(false);
    card_column->addWidget(_status);
    // Which file the current recording is saved in.
    _document_line = new ElidingLabel;
    _document_line->setObjectName("documentLine");
    _document_line->setFont(ui_font(FontRole::Ui, 9));
    _document_line->setContentsMargins(0, 2, 0, 0);
    _document_line->setTextInteractionFlags(Qt::TextSelectableByMouse);
    set_text_color(_document_line, QColor(TEXT_MUTED));
    _document_line->setVisible(false);
    card_column->addWidget(_document_line);
    column->addWidget(card);
    column->addSpacing(4);

    _action_list = new ActionListWidget(
        [this](int index) { _handle_delete_action(index); },
        [this](int index, const std::string& name, bool join) { _handle_variable_change(index, name, join); });
    _action_list->set_secret_callback([this](int index) { _handle_mark_secret(index); });
    _action_list->set_join_callback([this](int index) { _handle_join_text(index); });
    _action_list->set_screenshot_callbacks([this](int index) { _handle_toggle_screenshot(index); },
                                           [this](int index) { _handle_view_screenshot(index); });
    // The list and the script share what the screen leaves; the user moves
    // the line between them.
    _split = new QSplitter(Qt::Vertical);
    _split->setObjectName("listScriptSplit");
    _split->setChildrenCollapsible(false);
    _split->setHandleWidth(10);
    set_look(_split, "split");
    _split->addWidget(_action_list);
    _script_editor = new ScriptEditor(_services.platform_client, [this] { _upload_to_platform(); });
    _scripts = new ScriptController(
        _services, _current,
        {this, _generate_button, _script_editor,
         [this](const QString& text, const QColor& color) { _set_status(text, color); }, [this] { _open_settings(); },
         [this] { return std::pair(_name->text().toStdString(), _description->text().toStdString()); }},
        this);
    _split->addWidget(_script_editor);
    _split->setStretchFactor(0, 1);
    _split->setStretchFactor(1, 1);
    column->addWidget(_split, 1);
    root->addWidget(content, 1);

    _update_generate_button();
    connect(open_button, &QPushButton::clicked, this, &RecorderApp::_open_recording);
    connect(settings_button, &QPushButton::clicked, this, &RecorderApp::_open_settings);
    connect(_record_button, &QPushButton::clicked, this, &RecorderApp::_start_recording);
    connect(_generate_button, &QPushButton::clicked, this, &RecorderApp::_generate_script);
    connect(_review_button, &QPushButton::clicked, this, &RecorderApp::_review_sending);
}

void RecorderApp::_fit_to_screen() {
    // 820 x 720 to start and 700 x 600 at least, where the screen has the
    // room; on a smaller (or more scaled) screen, what it has.
    const QSize room = fit_on_screen(this, {820, 720});
    setMinimumSize(QSize(700, 600).boundedTo(room));
    if (!isVisible()) {
        resize(room);
    } else if (width() > room.width() || height() > room.height()) {
        resize(size().boundedTo(room));
    }
}

void RecorderApp::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A low window keeps its height for the list and the script: the
    // header and the margins are narrower, the name and the description
    // share a line.
    const bool low = event->size().height() < 600;
    _header->setFixedHeight(low ? 40 : 50);
    _column->setContentsMargins(16, low ? 4 : 8, 16, low ? 4 : 8);
    _name_fields->setDirection(low ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    _name_fields->setSpacing(low ? 12 : 4);
}

void RecorderApp::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Moved to another screen: the sizes follow it.
    if (QWindow* window = windowHandle(); window && !_follows_screen) {
        _follows_screen = true;
        connect(window, &QWindow::screenChanged, this, [this] { _fit_to_screen(); });
    }
}

void RecorderApp::_generate_script() {
    _scripts->generate();
}

void RecorderApp::_review_sending() {
    _scripts->review();
}

void RecorderApp::_upload_to_platform() {
    _scripts->upload();
}

std::vector<std::uint64_t> RecorderApp::get_excluded_hwnds() const {
    std::vector<std::uint64_t> handles;
    if (_hwnd && *_hwnd != 0) handles.push_back(*_hwnd);
    if (const auto overlay = get_overlay_hwnd(); overlay && *overlay != 0) handles.push_back(*overlay);
    return handles;
}

void RecorderApp::_cache_hwnd() {
    const std::uint64_t handle = top_level_window_handle(static_cast<std::uint64_t>(winId()));
    if (handle != 0) _hwnd = handle;
}

bool RecorderApp::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress && _run.active()) {
        const auto* press = static_cast<QMouseEvent*>(event);
        const auto* widget = qobject_cast<QWidget*>(watched);
        // In the screen's own pixels, as the capture sees them.
        const qreal ratio = widget ? widget->devicePixelRatioF() : 1.0;
        const QPointF point = press->globalPosition() * ratio;
        _run.note_own_press(qRound(point.x()), qRound(point.y()));
    }
    return QWidget::eventFilter(watched, event);
}

void RecorderApp::closeEvent(QCloseEvent* event) {
    // The overlay is a window of its own; it must not keep the program
    // running once the main window is closed.
    if (_overlay) _overlay->destroy();
    QWidget::closeEvent(event);
}

void RecorderApp::_set_status(const QString& text, const QColor& color) {
    _status->setText(text);
    set_text_color(_status, color);
    _status->setVisible(!text.isEmpty());
}

void RecorderApp::show_folder_warnings() {
    QStringList warnings;
    // A key in .env that differs from the stored one: the user decides.
    for (const auto& warning : _services.config.load_warnings()) warnings << qs(warning);
    for (const auto& folder : {_services.config.SCREENSHOT_DIR.get(), _services.config.RECORDINGS_DIR.get()})
        if (const auto warning = others_can_alter_warning(utf8_path(folder))) warnings << qs(*warning);
    if (warnings.isEmpty()) return;
    _set_status(warnings.front(), QColor(WARNING_COLOR));
    _status->setToolTip(warnings.join('\n'));
}

void RecorderApp::_update_generate_button() {
    const bool ready = _current.action_count() > 0;
    _generate_button->setEnabled(ready);
    set_look(_generate_button, ready ? "primary" : "muted");
    _review_button->setEnabled(ready);
    set_look(_review_button, ready ? "secondary" : "muted");
}

void RecorderApp::_sync_platform_client() {
    _services.platform_client.configure(_services.config.PLATFORM_API_URL.get(),
                                        _services.config.PLATFORM_JWT_TOKEN.get());
}

void RecorderApp::show_recording_actions() {
    _action_list->set_actions(_current.get());
    _action_list->select_row(-1);  // another recording: no current row
    _script_editor->set_stale(!_scripts->script_is_current());
}

void RecorderApp::refresh_recording_actions(std::optional<int> current_row) {
    _action_list->set_actions(_current.get());
    if (current_row) _action_list->select_row(*current_row);
}

void RecorderApp::_open_recording() {
    modal().choose_open_file(this, QStringLiteral("Abrir Gravação"), qs(_services.config.RECORDINGS_DIR.get()),
                             {{QStringLiteral("Gravações JSON"), QStringLiteral("*.json")},
                              {QStringLiteral("Todos os Arquivos"), QStringLiteral("*.*")}},
                             [this](const QString& path) {
                                 if (path.isEmpty()) return;
                                 try {
                                     _current.open(utf8_path(path.toStdString()));
                                     show_document_line();
                                 } catch (const std::exception& e) {
                                     modal().show_message(
                                         this, MessageKind::Error, QStringLiteral("Erro"),
                                         QStringLiteral("Erro ao abrir gravação:\n") + QString::fromUtf8(e.what()), {});
                                     return;
                                 }
                                 show_loaded_recording();
                             });
}

void RecorderApp::_open_settings() {
    auto* dialog = new SettingsDialog(_services.config, _services.oauth_client, this);
    QPointer<RecorderApp> self(this);
    connect(dialog, &QDialog::finished, this, [self, dialog] {
        const bool saved = dialog->saved();
        dialog->deleteLater();
        if (!self || !saved) return;
        self->_sync_platform_client();
        self->_script_editor->update_upload_state();
    });
    dialog->open();
}

std::string RecorderApp::generated_script() const {
    return _script_editor->get_script().toStdString();
}

RecordingOverlay* RecorderApp::overlay() const {
    return _overlay;
}

std::optional<std::uint64_t> RecorderApp::get_overlay_hwnd() const {
    return _overlay ? _overlay->get_hwnd() : std::nullopt;
}

}  // namespace ombrix::ui
