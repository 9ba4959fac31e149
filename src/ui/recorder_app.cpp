#include "ui/recorder_app.h"

#include <QApplication>

#include <QMouseEvent>

#include <QCloseEvent>
#include <QDateTime>
#include <QFile>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "app/config.h"
#include "app/startup.h"
#include "app/upload_request.h"
#include "models/clock.h"
#include "platform/native_window.h"
#include "services/platform_client.h"
#include "ui/action_list_widget.h"
#include "ui/background_task.h"
#include "ui/modal.h"
#include "ui/progress_dialog.h"
#include "ui/qt_text.h"
#include "ui/recording_overlay.h"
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
    label->setFixedWidth(80);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

}  // namespace

RecorderApp::RecorderApp(AppServices services, QWidget* parent)
    : QWidget(parent),
      _services(std::move(services)),
      _run(_services.make_capture_backend, _services.recording_options,
           {[this](const ActionPtr& action) { add_recorded_action(action); },
            [this](const ActionPtr& action) { _on_action_updated(action); }, [this] { _on_stop_chord(); }}),
      _current([config = &_services.config] { return utf8_path(config->RECORDINGS_DIR.get()); }) {
    setObjectName("mainWindow");
    setWindowTitle(QStringLiteral("Ombrix RPA Desktop Recorder v") + APP_VERSION);
    resize(820, 720);
    setMinimumSize(700, 600);
    setAttribute(Qt::WA_StyledBackground);
    const QString icon = QString::fromStdString(path_utf8(application_base_dir() / "assets" / "icon.ico"));
    if (QFile::exists(icon)) setWindowIcon(QIcon(icon));
    build_layout();
    _sync_platform_client();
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
    name_row->addWidget(field_label(QStringLiteral("Nome:")));
    name_row->addWidget(_name, 1);
    card_column->addLayout(name_row);
    card_column->addSpacing(4);

    _description = card_entry(QStringLiteral("Descrição breve da automação"), QStringLiteral("Descrição"));
    _description->setObjectName("descriptionEdit");
    auto* description_row = new QHBoxLayout;
    description_row->setSpacing(0);
    description_row->addWidget(field_label(QStringLiteral("Descrição:")));
    description_row->addWidget(_description, 1);
    card_column->addLayout(description_row);
    card_column->addSpacing(6);

    _record_button = new QPushButton(QStringLiteral("Gravar"));
    _record_button->setObjectName("recordButton");
    set_look(_record_button, "danger");
    _generate_button = new QPushButton(QStringLiteral("Gerar Script"));
    _generate_button->setObjectName("generateButton");
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    for (QPushButton* b : {_record_button, _generate_button}) {
        b->setFont(ui_font(FontRole::Ui, 13, true));
        b->setFixedHeight(38);
        b->setAccessibleName(b->text());
        buttons->addWidget(b, 1);
    }
    card_column->addLayout(buttons);

    _status = new QLabel;
    _status->setObjectName("statusLine");
    _status->setFont(ui_font(FontRole::Ui, 11));
    _status->setContentsMargins(0, 6, 0, 0);
    set_text_color(_status, QColor(TEXT_MUTED));
    _status->setVisible(false);
    card_column->addWidget(_status);
    // Which file the current recording is saved in.
    _document_line = new QLabel;
    _document_line->setObjectName("documentLine");
    _document_line->setFont(ui_font(FontRole::Ui, 9));
    _document_line->setContentsMargins(0, 2, 0, 0);
    _document_line->setTextInteractionFlags(Qt::TextSelectableByMouse);
    set_text_color(_document_line, QColor(TEXT_MUTED));
    _document_line->setVisible(false);
    card_column->addWidget(_document_line);
    column->addWidget(card);
    column->addSpacing(4);

    _action_list =
        new ActionListWidget([this](int index) { _handle_delete_action(index); },
                             [this](int index, const std::string& name) { _handle_variable_change(index, name); });
    column->addWidget(_action_list, 1);
    column->addSpacing(10);
    _script_editor = new ScriptEditor(_services.platform_client, [this] { _upload_to_platform(); });
    column->addWidget(_script_editor, 1);
    root->addWidget(content, 1);

    _update_generate_button();
    connect(open_button, &QPushButton::clicked, this, &RecorderApp::_open_recording);
    connect(settings_button, &QPushButton::clicked, this, &RecorderApp::_open_settings);
    connect(_record_button, &QPushButton::clicked, this, &RecorderApp::_start_recording);
    connect(_generate_button, &QPushButton::clicked, this, &RecorderApp::_generate_script);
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

void RecorderApp::_update_generate_button() {
    const bool ready = _current.action_count() > 0;
    _generate_button->setEnabled(ready);
    set_look(_generate_button, ready ? "primary" : "muted");
}

void RecorderApp::_sync_platform_client() {
    _services.platform_client.configure(_services.config.PLATFORM_API_URL.get(),
                                        _services.config.PLATFORM_JWT_TOKEN.get());
}

void RecorderApp::show_recording_actions() {
    _action_list->set_actions(_current.get());
}

void RecorderApp::_open_recording() {
    QPointer<RecorderApp> self(this);
    modal().choose_open_file(this, QStringLiteral("Abrir Gravação"), qs(_services.config.RECORDINGS_DIR.get()),
                             {{QStringLiteral("Gravações JSON"), QStringLiteral("*.json")},
                              {QStringLiteral("Todos os Arquivos"), QStringLiteral("*.*")}},
                             [self](const QString& path) {
                                 if (!self || path.isEmpty()) return;
                                 try {
                                     self->_current.open(utf8_path(path.toStdString()));
                                     self->show_document_line();
                                 } catch (const std::exception& e) {
                                     modal().show_message(
                                         self, MessageKind::Error, QStringLiteral("Erro"),
                                         QStringLiteral("Erro ao abrir gravação:\n") + QString::fromUtf8(e.what()), {});
                                     return;
                                 }
                                 self->show_loaded_recording();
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

void RecorderApp::_generate_script() {
    if (_current.action_count() == 0) {
        modal().show_message(this, MessageKind::Warning, QStringLiteral("Sem Ações"),
                             QStringLiteral("Nenhuma ação gravada. Grave ações antes de gerar o script."), {});
        return;
    }
    if (_services.config.ANTHROPIC_API_KEY.get().empty()) {
        QPointer<RecorderApp> self(this);
        modal().show_message(
            this, MessageKind::Warning, QStringLiteral("Chave API Necessária"),
            QStringLiteral("Configure a chave da API Anthropic nas configurações antes de gerar o script."), [self] {
                if (self) self->_open_settings();
            });
        return;
    }
    _generate_button->setEnabled(false);
    _generate_button->setText(QStringLiteral("Gerando..."));
    auto* dialog = new ProgressDialog(this);
    dialog->show();  // application modal: the window takes no input meanwhile

    QPointer<ProgressDialog> progress(dialog);
    run_in_background<std::string>(
        this,
        [progress, recording = *_current.get(), options = _services.generator_options()] {
            ClaudeGenerator generator(options);
            return generator.generate_script(recording, [progress](const std::string& message) {
                post_to_ui([progress, message] {
                    if (progress) progress->set_message(qs(message));
                });
            });
        },
        [this, progress](std::string script) { _on_generation_complete(progress, script); },
        [this, progress](const std::string& error) { _on_generation_error(progress, error); });
}

namespace {
void close_progress(ProgressDialog* dialog) {
    if (!dialog) return;
    dialog->close();
    dialog->deleteLater();
}
}  // namespace

void RecorderApp::_on_generation_complete(ProgressDialog* dialog, const std::string& script) {
    close_progress(dialog);
    _generate_button->setEnabled(true);
    _generate_button->setText(QStringLiteral("Gerar Script"));
    _script_editor->set_script(qs(script));
    _set_status(QStringLiteral("Script gerado com sucesso!"), QColor(SUCCESS_COLOR));
}

void RecorderApp::_on_generation_error(ProgressDialog* dialog, const std::string& error) {
    close_progress(dialog);
    _generate_button->setEnabled(true);
    _generate_button->setText(QStringLiteral("Gerar Script"));
    QPointer<RecorderApp> self(this);
    modal().show_message(this, MessageKind::Error, QStringLiteral("Erro na Geração"),
                         QStringLiteral("Erro ao gerar script:\n\n") + qs(error), [self] {
                             if (self)
                                 self->_set_status(QStringLiteral("Erro na geração do script"), QColor(DANGER_COLOR));
                         });
}

void RecorderApp::_upload_to_platform() {
    if (_script_editor->get_script().isEmpty()) {
        modal().show_message(this, MessageKind::Warning, QStringLiteral("Sem Script"),
                             QStringLiteral("Gere um script antes de enviar para a plataforma."), {});
        return;
    }
    if (!_services.platform_client.is_configured()) {
        QPointer<RecorderApp> self(this);
        modal().show_message(this, MessageKind::Warning, QStringLiteral("Plataforma Nao Configurada"),
                             QStringLiteral("Configure a URL da plataforma e o token JWT nas configuracoes."), [self] {
                                 if (self) self->_open_settings();
                             });
        return;
    }
    UploadRequest request = make_upload_request(_name->text().toStdString(), _description->text().toStdString(),
                                                _script_editor->get_script().toStdString(), recording());
    _script_editor->set_uploading(true);

    run_in_background<std::string>(
        this,
        [&client = _services.platform_client, request = std::move(request)] {
            return upload_automation(client, request);
        },
        [this](std::string id) { _on_upload_complete(id); },
        [this](const std::string& error) { _on_upload_error(error); });
}

void RecorderApp::_on_upload_complete(const std::string& automation_id) {
    _script_editor->set_uploading(false);
    QPointer<RecorderApp> self(this);
    const QString id = qs(automation_id);
    modal().show_message(this, MessageKind::Information, QStringLiteral("Enviado com Sucesso"),
                         QStringLiteral("Automacao criada na plataforma!\n\nID: ") + id, [self, id] {
                             if (self)
                                 self->_set_status(QStringLiteral("Enviado para plataforma (ID: %1)").arg(id),
                                                   QColor(SUCCESS_COLOR));
                         });
}

void RecorderApp::_on_upload_error(const std::string& error) {
    _script_editor->set_uploading(false);
    QPointer<RecorderApp> self(this);
    modal().show_message(this, MessageKind::Error, QStringLiteral("Erro no Envio"),
                         QStringLiteral("Erro ao enviar para a plataforma:\n\n") + qs(error), [self] {
                             if (self)
                                 self->_set_status(QStringLiteral("Erro ao enviar para plataforma"),
                                                   QColor(DANGER_COLOR));
                         });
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

void RecorderApp::_start_recording() {
    if (_is_recording || _finishing) return;
    _start_name = std::string(utf8_trim(_name->text().toStdString()));
    if (_start_name.empty()) _start_name = "Nova Automação";
    _start_description = std::string(utf8_trim(_description->text().toStdString()));
    Recording provisional;
    provisional.name = _start_name;
    provisional.description = _start_description;
    provisional.started_at = now_seconds();
    _current.set(provisional);
    _is_recording = true;
    _record_button->setEnabled(false);
    _record_button->setText(QStringLiteral("Gravando..."));
    _set_status(QStringLiteral("Gravação em andamento..."), QColor(DANGER_COLOR));
    showMinimized();

    _overlay = new RecordingOverlay(
        this, [this] { _stop_recording(); }, [this] { _pause_recording(); }, [this] { _resume_recording(); },
        [this] { _insert_wait(); });
    _overlay->show();

    try {
        _run.begin(provisional);
        qApp->installEventFilter(this);
    } catch (const std::exception& e) {
        fail_recording(QString::fromUtf8(e.what()));
        return;
    }
    // The overlay's handle is cached 100 ms after it opens and the main
    // window's 200 ms after start: both are known when capture begins, so
    // that neither is recorded.
    QTimer::singleShot(300, this, &RecorderApp::_attach_session);
}

void RecorderApp::_attach_session() {
    if (!_run.active() || _run.capturing()) return;
    try {
        _run.attach(get_excluded_hwnds());
        diagnostic_line("[REC] Captura iniciada");
    } catch (const std::exception& e) {
        fail_recording(QString::fromUtf8(e.what()));
    }
}

// Capture could not start: back to idle with what is known, and why.
void RecorderApp::fail_recording(const QString& reason) {
    _stop_recording();
    modal().show_message(this, MessageKind::Error, QStringLiteral("Erro"),
                         QStringLiteral("Erro ao iniciar a gravação:\n") + reason, {});
}

void RecorderApp::_pause_recording() {
    _run.pause();
}

void RecorderApp::_resume_recording() {
    _run.resume();
}

void RecorderApp::_insert_wait() {
    if (_run.insert_wait(2.0)) return;
    if (Recording* recording = _current.get()) {
        auto wait = std::make_shared<RecordedAction>(ActionType::WAIT, now_seconds());
        wait->wait_seconds = 2.0;
        recording->add_action(wait);
        if (_overlay) _overlay->add_action(*wait);
    }
}

void RecorderApp::add_recorded_action(const ActionPtr& action) {
    // Any thread: a task for the UI loop. The run's recording and journal
    // already hold the action.
    QPointer<RecorderApp> self(this);
    post_to_ui([self, action] {
        if (self && self->_overlay) self->_overlay->add_action(*action);
    });
}

void RecorderApp::_on_action_updated(const ActionPtr& action) {
    QPointer<RecorderApp> self(this);
    post_to_ui([self, action] {
        if (self) self->_late_update(action);
    });
}

void RecorderApp::_late_update(const ActionPtr& action) {
    // While recording or waiting at the stop, the list and the document are
    // made later and have it.
    if (_is_recording || _finishing || _resave_scheduled || !_current.holds(action)) return;
    // One refresh for the elements that arrive together.
    _resave_scheduled = true;
    QTimer::singleShot(100, this, [this] {
        _resave_scheduled = false;
        if (_is_recording || _finishing) return;
        show_recording_actions();
        save_after_edit();
    });
}

void RecorderApp::_on_stop_chord() {
    QPointer<RecorderApp> self(this);
    post_to_ui([self] {
        if (self) self->_stop_recording();
    });
}

void RecorderApp::_stop_recording() {
    if (!_is_recording) return;
    _is_recording = false;
    qApp->removeEventFilter(this);
    // A run stopped before it started capturing holds nothing of this
    // recording; the provisional one keeps the name and times. The
    // inspections of the last clicks go on off the UI thread.
    if (std::optional<Recording> captured = _run.stop())
        _current.set(std::move(*captured));
    else if (Recording* provisional = _current.get())
        provisional->stopped_at = now_seconds();
    if (_overlay) _overlay->destroy();
    _overlay = nullptr;
    showNormal();
    raise();
    activateWindow();
    // The elements of the last clicks are worth a short wait: the list and
    // the saved document then have them.
    _finishing = true;
    _finish_deadline = std::chrono::steady_clock::now() + _services.stop_grace;
    _poll_finishing();
    if (_finishing) {
        _record_button->setText(QStringLiteral("Finalizando..."));
        _set_status(QStringLiteral("Finalizando..."), QColor(TEXT_MUTED));
    }
}

void RecorderApp::_poll_finishing() {
    _finishing_poll_scheduled = false;
    const bool inspecting = _run.still_inspecting();
    if (_finishing && (!inspecting || std::chrono::steady_clock::now() >= _finish_deadline)) _finish_stop();
    if (inspecting && !_finishing_poll_scheduled) {
        _finishing_poll_scheduled = true;
        // Often while the stop waits (the user sees "Finalizando..."),
        // rarely once it only frees the stopped sessions.
        QTimer::singleShot(_finishing ? 20 : 200, this, &RecorderApp::_poll_finishing);
    }
}

void RecorderApp::_finish_stop() {
    _finishing = false;
    _record_button->setEnabled(true);
    _record_button->setText(QStringLiteral("Gravar"));
    show_recording_actions();
    _update_generate_button();
    const std::size_t count = _current.action_count();
    if (count > 0) {
        _set_status(stop_message(count, _current.get()->duration()), QColor(SUCCESS_COLOR));
    } else {
        _set_status(QStringLiteral("Nenhuma ação gravada"), QColor(TEXT_MUTED));
    }
    save_stopped_recording();
    diagnostic_line("[REC] " + _status->text().toStdString());
}

void RecorderApp::show_document_line() {
    const QString shown = QString::fromStdString(path_utf8(_current.document()));
    _document_line->setText(QStringLiteral("Arquivo: ") + shown);
    _document_line->setToolTip(shown);
    _document_line->setVisible(!_current.document().empty());
}

void RecorderApp::show_save_error(const std::exception& error, const std::optional<std::filesystem::path>& journal) {
    QString text = QStringLiteral("Erro ao salvar a gravação:\n") + QString::fromUtf8(error.what());
    if (journal)
        text += QStringLiteral("\n\nAs ações continuam no diário da gravação:\n") +
                QString::fromStdString(path_utf8(*journal));
    modal().show_message(this, MessageKind::Error, QStringLiteral("Erro"), text, {});
}

// The stopped recording is written into RECORDINGS_DIR under a name of its
// own; then its journal goes. When the document cannot be written the
// journal stays, and is offered back at the next start.
void RecorderApp::save_stopped_recording() {
    if (_current.action_count() == 0) {
        _run.end_journal(true);
        _current.forget_document();
        show_document_line();
        return;
    }
    try {
        _current.save_as_new_document();
        _run.end_journal(true);
    } catch (const std::exception& e) {
        _current.forget_document();
        show_save_error(e, _run.end_journal(false));
    }
    show_document_line();
}

void RecorderApp::show_loaded_recording() {
    _name->setText(qs(_current.get()->name));
    _description->setText(qs(_current.get()->description));
    show_recording_actions();
    _update_generate_button();
    _set_status(QStringLiteral("Gravação carregada: %1 ações").arg(_current.action_count()), QColor(SUCCESS_COLOR));
}

void RecorderApp::save_after_edit() {
    try {
        _current.save();
    } catch (const std::exception& e) {
        show_save_error(e, std::nullopt);
    }
}

// A recording whose program ended before its stop left its journal behind:
// the newest is offered back once the window is up.
void RecorderApp::offer_recovery() {
    if (!_services.recording_options || _is_recording) return;
    auto found = find_unfinished_recordings(_services.recording_options().screenshot_dir);
    if (found.empty()) return;
    UnfinishedRecording newest = std::move(found.back());
    const QString started = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(newest.recording.started_at * 1000.0))
                                .toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    const QString text = QStringLiteral("Recuperar gravação interrompida?\n\n\"%1\": %2 ações, iniciada em %3.")
                             .arg(qs(newest.recording.name))
                             .arg(newest.recording.action_count())
                             .arg(started);
    QPointer<RecorderApp> self(this);
    auto shared = std::make_shared<UnfinishedRecording>(std::move(newest));
    modal().ask_question(this, QStringLiteral("Gravação interrompida"), text, [self, shared](bool accepted) {
        if (!self || !accepted || self->_is_recording || self->_finishing) return;
        try {
            self->_current.recover(std::move(*shared));
        } catch (const std::exception& e) {
            self->show_save_error(e, std::nullopt);
        }
        self->show_loaded_recording();
        self->show_document_line();
    });
}

void RecorderApp::_handle_delete_action(int index) {
    if (!_current.delete_action(index)) return;
    show_recording_actions();
    _update_generate_button();
    // The text changes; the line keeps its colour and visibility.
    _status->setText(QStringLiteral("%1 ações gravadas").arg(_current.action_count()));
    save_after_edit();
}

void RecorderApp::_handle_variable_change(int index, const std::string& name) {
    if (!_current.mark_variable(index, name)) return;
    show_recording_actions();
    _update_generate_button();
    save_after_edit();
}

}  // namespace ombrix::ui
