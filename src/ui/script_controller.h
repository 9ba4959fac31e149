#pragma once

// The main window's script commands: "Revisar envio" and "Gerar Script"
// (what goes to the model, the progress dialog, the result and its checks)
// and "Enviar para Plataforma". The work runs on background threads; the
// window keeps the layout and hands over its controls.

#include <QColor>
#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/current_recording.h"
#include "app/send_review.h"

class QPushButton;
class QWidget;

namespace ombrix::ui {

struct AppServices;
class ProgressDialog;
class ScriptEditor;

class ScriptController : public QObject {
    Q_OBJECT

public:
    // What the controller uses of the window.
    struct Window {
        QWidget* master = nullptr;  // the dialogs' owner
        QPushButton* generate_button = nullptr;
        ScriptEditor* editor = nullptr;
        std::function<void(const QString&, const QColor&)> set_status;
        std::function<void()> open_settings;
        // The automation's name and description as the window holds them.
        std::function<std::pair<std::string, std::string>()> name_and_description;
    };

    ScriptController(AppServices& services, CurrentRecording& current, Window window, QObject* parent = nullptr);

    // "Gerar Script": the review first when the settings ask for it.
    void generate();
    // "Revisar envio": what will go, then "Gerar Script" sends exactly that.
    void review();
    // "Enviar para Plataforma".
    void upload();

    // Whether the script shown was generated (or opened) for the current
    // recording.
    bool script_is_current() const { return _script_serial == _current.serial(); }
    // The review last shown, for tests; null before the first.
    const SendReview* last_review() const { return _last_review ? &*_last_review : nullptr; }

private:
    bool _ready_to_generate();
    // Prepares the request on a worker, then `then` on the UI thread.
    void _prepare(std::function<void(SendReview)> then);
    void _show_review(SendReview review);
    void _send(SendReview review);
    // A generation's script and what the script check said of it.
    struct Generated {
        std::string script;
        std::vector<std::string> check_warnings;
    };
    void _generated(ProgressDialog* dialog, const Generated& generated);
    void _failed(ProgressDialog* dialog, const std::string& error);
    void _busy(bool busy);

    AppServices& _services;
    CurrentRecording& _current;
    Window _window;
    std::uint64_t _script_serial = 0;
    std::vector<VariableBinding> _script_variables;
    std::optional<SendReview> _last_review;
};

}  // namespace ombrix::ui
