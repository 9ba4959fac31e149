#include "ui/script_controller.h"

#include <QPushButton>

#include "app/config.h"
#include "app/upload_request.h"
#include "generator/claude_generator.h"
#include "generator/robot_formatter.h"
#include "services/platform_client.h"
#include "ui/background_task.h"
#include "ui/modal.h"
#include "ui/progress_dialog.h"
#include "ui/qt_text.h"
#include "ui/recorder_app.h"
#include "ui/script_editor.h"
#include "ui/send_review_dialog.h"
#include "ui/theme.h"
#include "ui/ui_thread.h"

namespace ombrix::ui {
namespace {

void close_progress(ProgressDialog* dialog) {
    if (!dialog) return;
    dialog->close();
    dialog->deleteLater();
}

}  // namespace

ScriptController::ScriptController(AppServices& services, CurrentRecording& current, Window window, QObject* parent)
    : QObject(parent), _services(services), _current(current), _window(std::move(window)) {}

bool ScriptController::_ready_to_generate() {
    if (_current.action_count() == 0) {
        modal().show_message(_window.master, MessageKind::Warning, QStringLiteral("Sem Ações"),
                             QStringLiteral("Nenhuma ação gravada. Grave ações antes de gerar o script."), {});
        return false;
    }
    if (_services.config.ANTHROPIC_API_KEY.get().empty()) {
        modal().show_message(
            _window.master, MessageKind::Warning, QStringLiteral("Chave API Necessária"),
            QStringLiteral("Configure a chave da API Anthropic nas configurações antes de gerar o script."),
            [open = _window.open_settings] { open(); });
        return false;
    }
    return true;
}

void ScriptController::_busy(bool busy) {
    _window.generate_button->setEnabled(!busy);
    _window.generate_button->setText(busy ? QStringLiteral("Gerando...") : QStringLiteral("Gerar Script"));
}

void ScriptController::generate() {
    if (!_ready_to_generate()) return;
    if (_services.config.REVIEW_BEFORE_GENERATE.get()) {
        review();
        return;
    }
    _prepare([this](SendReview prepared) { _send(std::move(prepared)); });
}

void ScriptController::review() {
    if (!_ready_to_generate()) return;
    _prepare([this](SendReview prepared) { _show_review(std::move(prepared)); });
}

void ScriptController::_prepare(std::function<void(SendReview)> then) {
    _busy(true);
    auto* dialog = new ProgressDialog(_window.master, QStringLiteral("Construindo mensagem..."));
    dialog->show();  // application modal: the window takes no input meanwhile
    QPointer<ProgressDialog> progress(dialog);
    run_in_background<SendReview>(
        this,
        [recording = *_current.get(), model = _services.generator_options().model] {
            return review_sending(recording, model);
        },
        [this, progress, then = std::move(then)](SendReview prepared) {
            close_progress(progress);
            then(std::move(prepared));
        },
        [this, progress](const std::string& error) { _failed(progress, error); });
}

void ScriptController::_show_review(SendReview review) {
    _busy(false);
    _last_review = review;
    auto* dialog = new SendReviewDialog(_window.master, std::move(review));
    connect(dialog, &QDialog::accepted, this, [this, dialog] { _send(dialog->review()); });
    dialog->show();  // application modal, set by the dialog
}

void ScriptController::_send(SendReview review) {
    _busy(true);
    _last_review = review;
    auto* dialog = new ProgressDialog(_window.master);
    dialog->show();
    QPointer<ProgressDialog> progress(dialog);
    // The request is built from the prepared message itself: what the
    // review showed is what goes.
    run_in_background<Generated>(
        this,
        [progress, review = std::move(review), options = _services.generator_options()] {
            ClaudeGenerator generator(options);
            Generated generated;
            generated.script = generator.generate_prepared(review.message, [progress](const std::string& message) {
                post_to_ui([progress, message] {
                    if (progress) progress->set_message(qs(message));
                });
            });
            generated.check_warnings = generator.check_warnings();
            return generated;
        },
        [this, progress](Generated generated) { _generated(progress, generated); },
        [this, progress](const std::string& error) { _failed(progress, error); });
}

void ScriptController::_generated(ProgressDialog* dialog, const Generated& generated) {
    const std::string& script = generated.script;
    close_progress(dialog);
    _busy(false);
    ScriptEditor& editor = *_window.editor;
    editor.set_script(qs(script));
    // The script belongs to this recording: its name for an export, its
    // variables for an upload, whatever becomes current later.
    _script_serial = _current.serial();
    _script_variables.clear();
    if (const Recording* recording = _current.get()) {
        editor.set_export_name(qs(recording->name));
        _script_variables = recording->variables;
    }
    // The same checks as the check command, and what the script check said
    // of it (a refusal, errors, or that it could not be checked): green only
    // when they find nothing; otherwise amber, and the warnings under the
    // script.
    const ScriptCheck check = validate_script(script);
    QStringList warnings;
    for (const auto& issue : check.issues) warnings << qs(issue);
    for (const auto& warning : generated.check_warnings) warnings << qs(warning);
    editor.set_warnings(warnings);
    if (warnings.isEmpty())
        _window.set_status(QStringLiteral("Script gerado com sucesso!"), QColor(SUCCESS_COLOR));
    else
        _window.set_status(warnings.size() == 1 ? QStringLiteral("Script gerado com 1 aviso")
                                                : QStringLiteral("Script gerado com %1 avisos").arg(warnings.size()),
                           QColor(STATUS_WARNING_COLOR));
}

void ScriptController::_failed(ProgressDialog* dialog, const std::string& error) {
    close_progress(dialog);
    _busy(false);
    modal().show_message(_window.master, MessageKind::Error, QStringLiteral("Erro na Geração"),
                         QStringLiteral("Erro ao gerar script:\n\n") + qs(error), [status = _window.set_status] {
                             status(QStringLiteral("Erro na geração do script"), QColor(DANGER_COLOR));
                         });
}

void ScriptController::upload() {
    ScriptEditor& editor = *_window.editor;
    if (editor.get_script().isEmpty()) {
        modal().show_message(_window.master, MessageKind::Warning, QStringLiteral("Sem Script"),
                             QStringLiteral("Gere um script antes de enviar para a plataforma."), {});
        return;
    }
    if (!_services.platform_client.is_configured()) {
        modal().show_message(_window.master, MessageKind::Warning, QStringLiteral("Plataforma Nao Configurada"),
                             QStringLiteral("Configure a URL da plataforma e o token JWT nas configuracoes."),
                             [open = _window.open_settings] { open(); });
        return;
    }
    if (editor.stale()) return;  // the button is off; a keyboard shortcut must not get past it
    Recording source;            // the variables of the recording the script was generated from
    source.variables = _script_variables;
    const auto [name, description] = _window.name_and_description();
    UploadRequest request = make_upload_request(name, description, editor.get_script().toStdString(), &source);
    editor.set_uploading(true);

    run_in_background<std::string>(
        this,
        [&client = _services.platform_client, request = std::move(request)] {
            return upload_automation(client, request);
        },
        [this](std::string automation_id) {
            _window.editor->set_uploading(false);
            const QString id = qs(automation_id);
            modal().show_message(
                _window.master, MessageKind::Information, QStringLiteral("Enviado com Sucesso"),
                QStringLiteral("Automacao criada na plataforma!\n\nID: ") + id, [status = _window.set_status, id] {
                    status(QStringLiteral("Enviado para plataforma (ID: %1)").arg(id), QColor(SUCCESS_COLOR));
                });
        },
        [this](const std::string& error) {
            _window.editor->set_uploading(false);
            modal().show_message(_window.master, MessageKind::Error, QStringLiteral("Erro no Envio"),
                                 QStringLiteral("Erro ao enviar para a plataforma:\n\n") + qs(error),
                                 [status = _window.set_status] {
                                     status(QStringLiteral("Erro ao enviar para plataforma"), QColor(DANGER_COLOR));
                                 });
        });
}

}  // namespace ombrix::ui
