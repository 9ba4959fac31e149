// The main window's recording commands: start, attach, pause, waits, the
// stop and its wait for the last elements, saving, recovery and edits. The
// recording's life itself is RecordingRun's and CurrentRecording's (app/).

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
#include <QStringList>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/config.h"
#include "app/recording_documents.h"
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
#include "ui/screenshot_dialog.h"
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

// Collects the warnings ("Aviso: ...") said while it lives, and passes
// every line on to the sink that was in force.
class WarningsSaid {
public:
    WarningsSaid() : _state(std::make_shared<State>()) {
        DiagnosticSink in_force = set_diagnostic_sink([state = _state](std::string_view line) {
            DiagnosticSink previous;
            {
                std::lock_guard guard(state->lock);
                if (line.starts_with("Aviso:")) state->lines.emplace_back(line);
                previous = state->previous;
            }
            if (previous)
                previous(line);
            else
                write_stderr_line(line);
        });
        std::lock_guard guard(_state->lock);
        _state->previous = std::move(in_force);
    }
    ~WarningsSaid() {
        DiagnosticSink previous;
        {
            std::lock_guard guard(_state->lock);
            previous = _state->previous;
        }
        set_diagnostic_sink(std::move(previous));
    }
    WarningsSaid(const WarningsSaid&) = delete;
    WarningsSaid& operator=(const WarningsSaid&) = delete;

    std::vector<std::string> lines() const {
        std::lock_guard guard(_state->lock);
        return _state->lines;
    }

private:
    struct State {
        std::mutex lock;
        DiagnosticSink previous;
        std::vector<std::string> lines;
    };
    std::shared_ptr<State> _state;
};

}  // namespace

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
    _script_editor->set_stale(true);  // the script shown is another recording's
    _is_recording = true;
    _record_button->setEnabled(false);
    _record_button->setText(QStringLiteral("Gravando..."));
    _set_status(QStringLiteral("Gravação em andamento..."), QColor(DANGER_COLOR));
    showMinimized();

    _overlay = new RecordingOverlay(
        this, [this] { _stop_recording(); }, [this] { _pause_recording(); }, [this] { _resume_recording(); },
        [this] { _insert_wait(); });
    _overlay->show();

    std::vector<std::string> warnings;
    try {
        const WarningsSaid said;
        _run.begin(provisional);
        warnings = said.lines();
        qApp->installEventFilter(this);
    } catch (const std::exception& e) {
        fail_recording(QString::fromUtf8(e.what()));
        return;
    }
    const auto options = _services.recording_options ? _services.recording_options() : RecordingOptions{};
    for (const auto& folder : {options.screenshot_dir, utf8_path(_services.config.RECORDINGS_DIR.get())})
        if (const auto warning = others_can_alter_warning(folder)) warnings.insert(warnings.begin(), *warning);
    // The overlay's handle is cached 100 ms after it opens and the main
    // window's 200 ms after start: both are known when capture begins, so
    // that neither is recorded. With a warning box, capture begins once it
    // is dismissed: the key or click that closes it is not a step.
    const auto attach_later = [this] { QTimer::singleShot(300, this, &RecorderApp::_attach_session); };
    if (!warn_once(std::move(warnings), attach_later)) attach_later();
}

bool RecorderApp::warn_once(std::vector<std::string> warnings, std::function<void()> dismissed) {
    QStringList fresh;
    for (auto& warning : warnings) {
        if (std::find(_warned.begin(), _warned.end(), warning) != _warned.end()) continue;
        fresh << qs(warning);
        _warned.push_back(std::move(warning));
    }
    if (fresh.isEmpty()) return false;
    fresh.removeDuplicates();
    _set_status(fresh.front(), QColor(WARNING_COLOR));
    modal().show_message(this, MessageKind::Warning, QStringLiteral("Aviso"), fresh.join('\n'),
                         [self = QPointer<RecorderApp>(this), dismissed = std::move(dismissed)] {
                             if (self) dismissed();
                         });
    return true;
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
    post_to_ui(this, [this, action] {
        if (_overlay) _overlay->add_action(*action);
    });
}

void RecorderApp::on_action_updated(const ActionPtr& action) {
    post_to_ui(this, [this, action] { refresh_after_late_element(action); });
}

void RecorderApp::refresh_after_late_element(const ActionPtr& action) {
    // While recording or waiting at the stop, the list and the document are
    // made later and have it.
    if (_is_recording || _finishing || _resave_scheduled || !_current.holds(action)) return;
    // One refresh for the elements that arrive together.
    _resave_scheduled = true;
    QTimer::singleShot(100, this, [this] {
        _resave_scheduled = false;
        if (_is_recording || _finishing) return;
        refresh_recording_actions();
        save_after_edit();
    });
}

void RecorderApp::_on_recording_notice(std::string notice) {
    post_to_ui(this, [this, notice = std::move(notice)] {
        if (!_is_recording) return;
        _set_status(qs(notice), QColor(WARNING_COLOR));
        if (_overlay) _overlay->add_notice(qs(notice));
    });
}

void RecorderApp::_on_stop_chord() {
    post_to_ui(this, [this] { _stop_recording(); });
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
    poll_finishing();
    if (_finishing) {
        _record_button->setText(QStringLiteral("Finalizando..."));
        _set_status(QStringLiteral("Finalizando..."), QColor(TEXT_MUTED));
    }
}

void RecorderApp::poll_finishing() {
    _finishing_poll_scheduled = false;
    const bool inspecting = _run.still_inspecting();
    if (_finishing && (!inspecting || std::chrono::steady_clock::now() >= _finish_deadline)) finish_stop();
    if (inspecting && !_finishing_poll_scheduled) {
        _finishing_poll_scheduled = true;
        // Often while the stop waits (the user sees "Finalizando..."),
        // rarely once it only frees the stopped sessions.
        QTimer::singleShot(_finishing ? 20 : 200, this, &RecorderApp::poll_finishing);
    }
}

void RecorderApp::finish_stop() {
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
    _document_line->set_full_text(QStringLiteral("Arquivo: ") + shown);
    _document_line->setToolTip(shown);
    _document_line->setAccessibleDescription(shown);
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
    _left_journal.reset();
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
        _left_journal = _run.end_journal(false);
        show_save_error(e, _left_journal);
    }
    show_document_line();
}

void RecorderApp::show_loaded_recording() {
    _left_journal.reset();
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
    QString text = QStringLiteral("Recuperar gravação interrompida?\n\n\"%1\": %2 ações, iniciada em %3.")
                       .arg(qs(newest.recording.name))
                       .arg(newest.recording.action_count())
                       .arg(started);
    if (!newest.earlier_failure.empty())
        text += QStringLiteral("\n\nDa última vez ela não pôde ser salva: %1").arg(qs(newest.earlier_failure));
    auto shared = std::make_shared<UnfinishedRecording>(std::move(newest));
    modal().ask_question(this, QStringLiteral("Gravação interrompida"), text, [this, shared](bool accepted) {
        if (!accepted || _is_recording || _finishing) return;
        try {
            _current.recover(std::move(*shared));
        } catch (const std::exception& e) {
            show_save_error(e, std::nullopt);
        }
        show_loaded_recording();
        show_document_line();
    });
}

void RecorderApp::_handle_delete_action(int index) {
    const ActionPtr action = _current.get() ? _current.get()->action_at(static_cast<std::size_t>(index)) : nullptr;
    if (!action || !_current.delete_action(index)) return;
    refresh_recording_actions(index);  // the next row, or the last
    _update_generate_button();
    // The line names the action, without its kind's tag.
    QString line = qs(action_line(*action));
    if (line.startsWith(QLatin1Char('[')) && line.indexOf(QStringLiteral("] ")) > 0)
        line = line.mid(line.indexOf(QStringLiteral("] ")) + 2);
    _set_status(QStringLiteral("Ação %1 removida: %2").arg(index + 1).arg(line));
    save_after_edit();
}

void RecorderApp::undo_edit() {
    step_through_history(true);
}

void RecorderApp::redo_edit() {
    step_through_history(false);
}

void RecorderApp::step_through_history(bool back) {
    if (_is_recording || _finishing) return;
    const auto step = back ? _current.undo() : _current.redo();
    if (!step) return;
    refresh_recording_actions();
    _update_generate_button();
    _set_status((back ? QStringLiteral("Desfeito: ") : QStringLiteral("Refeito: ")) + qs(*step));
    save_after_edit();
}

void RecorderApp::_handle_join_text(int index) {
    if (_is_recording || _finishing || !_current.get()) return;
    const auto run = typing_run(*_current.get(), static_cast<std::size_t>(std::max(index, 0)));
    const auto text = _current.join_text(index);
    if (!run || !text) return;
    refresh_recording_actions(static_cast<int>(run->first));
    _update_generate_button();
    _set_status(QStringLiteral("Texto juntado na ação %1: \"%2\"").arg(run->first + 1).arg(qs(*text)),
                QColor(SUCCESS_COLOR));
    save_after_edit();
}

void RecorderApp::_handle_toggle_screenshot(int index) {
    if (_is_recording || _finishing || !_current.get()) return;
    const ActionPtr action = _current.get()->action_at(static_cast<std::size_t>(std::max(index, 0)));
    if (action) _apply_screenshot_choices(index, !action->send_screenshot, action->cover);
}

void RecorderApp::_handle_view_screenshot(int index) {
    if (_is_recording || _finishing || !_current.get()) return;
    const ActionPtr action = _current.get()->action_at(static_cast<std::size_t>(std::max(index, 0)));
    if (!action || action->screenshot_path.empty()) return;
    auto* dialog = new ScreenshotDialog(this, qs(action->screenshot_path), {action->send_screenshot, action->cover},
                                        QStringLiteral("Ação %1: %2").arg(index + 1).arg(qs(action_line(*action))));
    connect(dialog, &QDialog::finished, this, [this, dialog, action] {
        // The list may have changed under the dialog: the action decides.
        const auto& choices = dialog->result();
        if (!choices || !_current.holds(action)) return;
        const auto actions = _current.get()->actions();
        const auto at = std::find(actions.begin(), actions.end(), action) - actions.begin();
        _apply_screenshot_choices(static_cast<int>(at), choices->send, choices->cover);
    });
    dialog->show();  // application modal, set by the dialog
}

void RecorderApp::_apply_screenshot_choices(int index, bool send, std::vector<PixelRect> cover) {
    const std::size_t covered = cover.size();
    if (!_current.set_screenshot_choices(index, send, std::move(cover))) return;
    refresh_recording_actions(index);
    QString said = send ? QStringLiteral("Captura da ação %1 será enviada").arg(index + 1)
                        : QStringLiteral("Captura da ação %1 não será enviada").arg(index + 1);
    if (send && covered > 0)
        said += covered == 1 ? QStringLiteral(", com 1 área coberta")
                             : QStringLiteral(", com %1 áreas cobertas").arg(covered);
    _set_status(said, QColor(SUCCESS_COLOR));
    save_after_edit();
}

void RecorderApp::_handle_mark_secret(int index) {
    if (_is_recording || _finishing) return;
    const auto name = _current.mark_secret(index);
    if (!name) return;
    refresh_recording_actions(index);
    _update_generate_button();
    _set_status(QStringLiteral("Ação %1 marcada como senha: ${%2}").arg(index + 1).arg(qs(*name)),
                QColor(SUCCESS_COLOR));
    save_after_edit();
    // A recording whose document could not be written lives on in its
    // journal, text and all: once the document is written, the journal goes.
    if (_left_journal) {
        try {
            _current.save_as_new_document();
            std::error_code ignored;
            std::filesystem::remove(*_left_journal, ignored);
            _left_journal.reset();
            show_document_line();
        } catch (const std::exception& e) {
            show_save_error(e, _left_journal);
        }
    }
}

void RecorderApp::_handle_variable_change(int index, const std::string& name, bool join) {
    if (join) {
        const auto at = _current.mark_joined_variable(index, name);
        if (!at) return;
        index = static_cast<int>(*at);
    } else if (!_current.mark_variable(index, name)) {
        return;
    }
    refresh_recording_actions(index);
    _update_generate_button();
    save_after_edit();
}

}  // namespace ombrix::ui
