// The main window's script commands: generating the script from the
// recording and sending it to the platform, both on background threads.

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
#include "generator/robot_formatter.h"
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

void RecorderApp::_generate_script() {
    if (_current.action_count() == 0) {
        modal().show_message(this, MessageKind::Warning, QStringLiteral("Sem Ações"),
                             QStringLiteral("Nenhuma ação gravada. Grave ações antes de gerar o script."), {});
        return;
    }
    if (_services.config.ANTHROPIC_API_KEY.get().empty()) {
        modal().show_message(
            this, MessageKind::Warning, QStringLiteral("Chave API Necessária"),
            QStringLiteral("Configure a chave da API Anthropic nas configurações antes de gerar o script."),
            [this] { _open_settings(); });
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
    // The script belongs to this recording: its name for an export, its
    // variables for an upload, whatever becomes current later.
    _script_serial = _current.serial();
    _script_variables.clear();
    if (const Recording* recording = _current.get()) {
        _script_editor->set_export_name(qs(recording->name));
        _script_variables = recording->variables;
    }
    // The same checks as the check command: green only when they find
    // nothing; otherwise amber, and the warnings under the script.
    const ScriptCheck check = validate_script(script);
    QStringList warnings;
    for (const auto& issue : check.issues) warnings << qs(issue);
    _script_editor->set_warnings(warnings);
    if (warnings.isEmpty())
        _set_status(QStringLiteral("Script gerado com sucesso!"), QColor(SUCCESS_COLOR));
    else
        _set_status(warnings.size() == 1 ? QStringLiteral("Script gerado com 1 aviso")
                                         : QStringLiteral("Script gerado com %1 avisos").arg(warnings.size()),
                    QColor(STATUS_WARNING_COLOR));
}

void RecorderApp::_on_generation_error(ProgressDialog* dialog, const std::string& error) {
    close_progress(dialog);
    _generate_button->setEnabled(true);
    _generate_button->setText(QStringLiteral("Gerar Script"));
    modal().show_message(this, MessageKind::Error, QStringLiteral("Erro na Geração"),
                         QStringLiteral("Erro ao gerar script:\n\n") + qs(error),
                         [this] { _set_status(QStringLiteral("Erro na geração do script"), QColor(DANGER_COLOR)); });
}

void RecorderApp::_upload_to_platform() {
    if (_script_editor->get_script().isEmpty()) {
        modal().show_message(this, MessageKind::Warning, QStringLiteral("Sem Script"),
                             QStringLiteral("Gere um script antes de enviar para a plataforma."), {});
        return;
    }
    if (!_services.platform_client.is_configured()) {
        modal().show_message(this, MessageKind::Warning, QStringLiteral("Plataforma Nao Configurada"),
                             QStringLiteral("Configure a URL da plataforma e o token JWT nas configuracoes."),
                             [this] { _open_settings(); });
        return;
    }
    if (_script_editor->stale()) return;  // the button is off; a keyboard shortcut must not get past it
    Recording source;                     // the variables of the recording the script was generated from
    source.variables = _script_variables;
    UploadRequest request = make_upload_request(_name->text().toStdString(), _description->text().toStdString(),
                                                _script_editor->get_script().toStdString(), &source);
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
    const QString id = qs(automation_id);
    modal().show_message(
        this, MessageKind::Information, QStringLiteral("Enviado com Sucesso"),
        QStringLiteral("Automacao criada na plataforma!\n\nID: ") + id,
        [this, id] { _set_status(QStringLiteral("Enviado para plataforma (ID: %1)").arg(id), QColor(SUCCESS_COLOR)); });
}

void RecorderApp::_on_upload_error(const std::string& error) {
    _script_editor->set_uploading(false);
    modal().show_message(this, MessageKind::Error, QStringLiteral("Erro no Envio"),
                         QStringLiteral("Erro ao enviar para a plataforma:\n\n") + qs(error), [this] {
                             _set_status(QStringLiteral("Erro ao enviar para plataforma"), QColor(DANGER_COLOR));
                         });
}

}  // namespace ombrix::ui
