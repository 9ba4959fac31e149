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
#include "app/window_operations.h"
#include "models/clock.h"
#include "platform/native_window.h"
#include "services/platform_client.h"
#include "ui/action_list_widget.h"
#include "ui/modal.h"
#include "ui/progress_dialog.h"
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

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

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

RecorderApp::RecorderApp(AppServices services, QWidget* parent) : QWidget(parent), _services(std::move(services)) {
    setObjectName("mainWindow");
    setWindowTitle(QStringLiteral("Ombrix RPA Desktop Recorder v") + APP_VERSION);
    resize(820, 720);
    setMinimumSize(700, 600);
    setAttribute(Qt::WA_StyledBackground);
    const QString icon = QString::fromStdString(path_utf8(application_base_dir() / "assets" / "icon.ico"));
    if (QFile::exists(icon)) setWindowIcon(QIcon(icon));
    build_layout();
    _sync_platform_client();
    QTimer::singleShot(200, this, &RecorderApp::_cache_hwnd);
    QTimer::singleShot(0, this, &RecorderApp::offer_recovery);
}

RecorderApp::~RecorderApp() {
    // Hooks never outlive the window that receives their actions; the
    // journal of a recording that was not stopped stays on disk.
    if (_session) _session->stop();
    // Their last inspections end here, and may still write to the journal.
    _session.reset();
    _finishing_sessions.clear();
    {
        std::lock_guard guard(_journal_lock);
        if (_journal) _journal->close();
    }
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
    if (event->type() == QEvent::MouseButtonPress && _session) {
        const auto* press = static_cast<QMouseEvent*>(event);
        const auto* widget = qobject_cast<QWidget*>(watched);
        // In the screen's own pixels, as the capture sees them.
        const qreal ratio = widget ? widget->devicePixelRatioF() : 1.0;
        const QPointF point = press->globalPosition() * ratio;
        _session->input_listener.note_own_press(qRound(point.x()), qRound(point.y()));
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
    const bool ready = _recording && _recording->action_count() > 0;
    _generate_button->setEnabled(ready);
    set_look(_generate_button, ready ? "primary" : "muted");
}

void RecorderApp::_sync_platform_client() {
    _services.platform_client.configure(_services.config.PLATFORM_API_URL.get(),
                                        _services.config.PLATFORM_JWT_TOKEN.get());
}

void RecorderApp::show_recording_actions() {
    _action_list->set_actions(_recording ? &*_recording : nullptr);
}

void RecorderApp::_open_recording() {
    QPointer<RecorderApp> self(this);
    modal().choose_open_file(this, QStringLiteral("Abrir Gravação"), qs(_services.config.RECORDINGS_DIR.get()),
                             {{QStringLiteral("Gravações JSON"), QStringLiteral("*.json")},
                              {QStringLiteral("Todos os Arquivos"), QStringLiteral("*.*")}},
                             [self](const QString& path) {
                                 if (!self || path.isEmpty()) return;
                                 try {
                                     Recording opened = open_recording_document(utf8_path(path.toStdString()));
                                     self->_recording = std::move(opened);
                                     self->set_document_path(utf8_path(path.toStdString()));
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
    if (!_recording || _recording->action_count() == 0) {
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

    QPointer<RecorderApp> self(this);
    QPointer<ProgressDialog> progress(dialog);
    start_background_work([self, progress, recording = *_recording, options = _services.generator_options()] {
        try {
            ClaudeGenerator generator(options);
            const std::string script = generator.generate_script(recording, [progress](const std::string& message) {
                post_to_ui([progress, message] {
                    if (progress) progress->set_message(qs(message));
                });
            });
            post_to_ui([self, progress, script] {
                if (self) self->_on_generation_complete(progress, script);
            });
        } catch (const std::exception& e) {
            post_to_ui([self, progress, error = std::string(e.what())] {
                if (self) self->_on_generation_error(progress, error);
            });
        }
    });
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
    _generated_script = script;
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
    if (_generated_script.empty()) {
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
                                                _generated_script, recording());
    QPushButton* upload = _script_editor->upload_button();
    upload->setEnabled(false);
    upload->setText(QStringLiteral("Enviando..."));

    QPointer<RecorderApp> self(this);
    start_background_work([self, &client = _services.platform_client, request = std::move(request)] {
        try {
            const std::string id = upload_automation(client, request);
            post_to_ui([self, id] {
                if (self) self->_on_upload_complete(id);
            });
        } catch (const std::exception& e) {
            post_to_ui([self, error = std::string(e.what())] {
                if (self) self->_on_upload_error(error);
            });
        }
    });
}

void RecorderApp::_on_upload_complete(const std::string& automation_id) {
    _script_editor->upload_button()->setText(QStringLiteral("Enviar para Plataforma"));
    _script_editor->update_upload_state();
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
    _script_editor->upload_button()->setText(QStringLiteral("Enviar para Plataforma"));
    _script_editor->update_upload_state();
    QPointer<RecorderApp> self(this);
    modal().show_message(this, MessageKind::Error, QStringLiteral("Erro no Envio"),
                         QStringLiteral("Erro ao enviar para a plataforma:\n\n") + qs(error), [self] {
                             if (self)
                                 self->_set_status(QStringLiteral("Erro ao enviar para plataforma"),
                                                   QColor(DANGER_COLOR));
                         });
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
    _recording = std::move(provisional);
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
        if (!_backend) {
            if (!_services.make_capture_backend) throw BackendError("não há captura de entrada neste sistema");
            _backend = _services.make_capture_backend();
        }
        _session = std::make_unique<RecordingSession>(
            *_backend, _services.recording_options ? _services.recording_options() : RecordingOptions{},
            [this](const ActionPtr& action) { add_recorded_action(action); }, [this] { _on_stop_chord(); },
            [this](const ActionPtr& action) { _on_action_updated(action); });
        _session_started = false;
        qApp->installEventFilter(this);
    } catch (const std::exception& e) {
        fail_recording(QString::fromUtf8(e.what()));
        return;
    }
    try {
        auto journal = std::make_unique<RecordingJournal>(_session->session_dir(), *_recording);
        std::lock_guard guard(_journal_lock);
        _journal = std::move(journal);
    } catch (const std::exception& e) {
        // Recording goes on; only the safety net is missing.
        diagnostic_line(std::string("[JOURNAL] ") + e.what());
    }
    QTimer::singleShot(300, this, &RecorderApp::_attach_session);
}

void RecorderApp::_attach_session() {
    if (!_session || _session_started) return;
    _session->set_excluded_hwnds(get_excluded_hwnds());
    try {
        _session->start(_start_name, _start_description);
        _session_started = true;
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
    if (_session) _session->pause();
}

void RecorderApp::_resume_recording() {
    if (_session) _session->resume();
}

void RecorderApp::_insert_wait() {
    if (_session) {
        _session->add_wait(2.0);
    } else if (_recording) {
        auto wait = std::make_shared<RecordedAction>(ActionType::WAIT, now_seconds());
        wait->wait_seconds = 2.0;
        _recording->add_action(wait);
        if (_overlay) _overlay->add_action(*wait);
    }
}

void RecorderApp::add_recorded_action(const ActionPtr& action) {
    // Any thread: the journal's queue and a task for the UI loop. The
    // session's recording already holds the action.
    {
        std::lock_guard guard(_journal_lock);
        if (_journal) _journal->append(action);
    }
    QPointer<RecorderApp> self(this);
    post_to_ui([self, action] {
        if (self && self->_overlay) self->_overlay->add_action(*action);
    });
}

void RecorderApp::_on_action_updated(const ActionPtr& action) {
    {
        std::lock_guard guard(_journal_lock);
        if (_journal) _journal->append_update(action);
    }
    QPointer<RecorderApp> self(this);
    post_to_ui([self, action] {
        if (self) self->_late_update(action);
    });
}

void RecorderApp::_late_update(const ActionPtr& action) {
    // While recording or waiting at the stop, the list and the document are
    // made later and have it.
    if (_is_recording || _finishing || !_recording || _resave_scheduled) return;
    const auto actions = _recording->actions();
    if (std::find(actions.begin(), actions.end(), action) == actions.end()) return;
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
    if (_session) {
        _session->stop();
        // A session stopped before it started capturing holds nothing of
        // this run; the provisional recording keeps the name and times.
        if (_session_started) {
            _recording = std::move(_session->recording);
            bind_secret_variables(*_recording);
        } else if (_recording)
            _recording->stopped_at = now_seconds();
        // Its inspections of the last clicks go on off the UI thread; the
        // session goes when they have ended.
        _finishing_sessions.push_back(std::move(_session));
    } else if (_recording) {
        _recording->stopped_at = now_seconds();
    }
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
    std::erase_if(_finishing_sessions, [](const std::unique_ptr<RecordingSession>& session) {
        return session->input_listener.wait_for_inspections(std::chrono::milliseconds(0));
    });
    if (_finishing && (_finishing_sessions.empty() || std::chrono::steady_clock::now() >= _finish_deadline))
        _finish_stop();
    if (!_finishing_sessions.empty() && !_finishing_poll_scheduled) {
        _finishing_poll_scheduled = true;
        QTimer::singleShot(_finishing ? 20 : 200, this, &RecorderApp::_poll_finishing);
    }
}

void RecorderApp::_finish_stop() {
    _finishing = false;
    _record_button->setEnabled(true);
    _record_button->setText(QStringLiteral("Gravar"));
    show_recording_actions();
    _update_generate_button();
    const std::size_t count = _recording ? _recording->action_count() : 0;
    if (count > 0) {
        _set_status(stop_message(count, _recording->duration()), QColor(SUCCESS_COLOR));
    } else {
        _set_status(QStringLiteral("Nenhuma ação gravada"), QColor(TEXT_MUTED));
    }
    save_stopped_recording();
    diagnostic_line("[REC] " + _status->text().toStdString());
}

void RecorderApp::set_document_path(const std::filesystem::path& path) {
    _document_path = path;
    const QString shown = QString::fromStdString(path_utf8(path));
    _document_line->setText(QStringLiteral("Arquivo: ") + shown);
    _document_line->setToolTip(shown);
    _document_line->setVisible(!path.empty());
}

// The stopped recording is written into RECORDINGS_DIR under a name of its
// own; then its journal goes. When the document cannot be written the
// journal stays, and is offered back at the next start.
void RecorderApp::save_stopped_recording() {
    std::unique_ptr<RecordingJournal> journal;
    {
        std::lock_guard guard(_journal_lock);
        journal = std::move(_journal);
    }
    if (journal) journal->close();
    if (!_recording || _recording->action_count() == 0) {
        if (journal) journal->finish();
        set_document_path({});
        return;
    }
    try {
        save_as_new_document();
        if (journal) journal->finish();
    } catch (const std::exception& e) {
        set_document_path({});
        QString text = QStringLiteral("Erro ao salvar a gravação:\n") + QString::fromUtf8(e.what());
        if (journal)
            text += QStringLiteral("\n\nAs ações continuam no diário da gravação:\n") +
                    QString::fromStdString(path_utf8(journal->path()));
        modal().show_message(this, MessageKind::Error, QStringLiteral("Erro"), text, {});
    }
}

void RecorderApp::save_as_new_document() {
    const auto dir = utf8_path(_services.config.RECORDINGS_DIR.get());
    create_private_directories(dir);
    const auto path = new_recording_document_path(dir, *_recording);
    save_recording_document(path, *_recording);
    set_document_path(path);
}

void RecorderApp::show_loaded_recording() {
    _name->setText(qs(_recording->name));
    _description->setText(qs(_recording->description));
    show_recording_actions();
    _update_generate_button();
    _set_status(QStringLiteral("Gravação carregada: %1 ações").arg(_recording->action_count()), QColor(SUCCESS_COLOR));
}

void RecorderApp::save_after_edit() {
    if (_document_path.empty() || !_recording) return;
    try {
        save_recording_document(_document_path, *_recording);
    } catch (const std::exception& e) {
        modal().show_message(this, MessageKind::Error, QStringLiteral("Erro"),
                             QStringLiteral("Erro ao salvar a gravação:\n") + QString::fromUtf8(e.what()), {});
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
        if (!self || !accepted || self->_is_recording) return;
        Recording& recovered = shared->recording;
        const auto actions = recovered.actions();
        recovered.stopped_at = actions.empty() ? recovered.started_at : actions.back()->timestamp;
        bind_secret_variables(recovered);
        self->_recording = std::move(recovered);
        self->show_loaded_recording();
        try {
            self->save_as_new_document();
            std::error_code ignored;
            std::filesystem::remove(shared->journal, ignored);
        } catch (const std::exception& e) {
            modal().show_message(self, MessageKind::Error, QStringLiteral("Erro"),
                                 QStringLiteral("Erro ao salvar a gravação:\n") + QString::fromUtf8(e.what()), {});
        }
    });
}

void RecorderApp::_handle_delete_action(int index) {
    if (!_recording || !delete_recorded_action(*_recording, index)) return;
    show_recording_actions();
    _update_generate_button();
    // The text changes; the line keeps its colour and visibility.
    _status->setText(QStringLiteral("%1 ações gravadas").arg(_recording->action_count()));
    save_after_edit();
}

void RecorderApp::_handle_variable_change(int index, const std::string& name) {
    if (!_recording || !mark_action_as_variable(*_recording, index, name)) return;
    show_recording_actions();
    _update_generate_button();
    save_after_edit();
}

}  // namespace ombrix::ui
