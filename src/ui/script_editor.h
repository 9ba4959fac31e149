#pragma once

// The lower area of the main window: the generated script, read-only and
// coloured, with copy, export and upload buttons above it. Copy, export and
// upload act on the script last given to set_script, not on what the text
// box shows.

#include <QString>
#include <QWidget>
#include <functional>

class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace ombrix {
class PlatformClient;
}

namespace ombrix::ui {

class ScriptEditor : public QWidget {
    Q_OBJECT

public:
    // `platform` decides whether the upload button may be enabled; it must
    // outlive the editor. `on_upload` runs when the upload button is pressed
    // with a script shown.
    explicit ScriptEditor(PlatformClient& platform, std::function<void()> on_upload = {}, QWidget* parent = nullptr);

    // Shows `content` as the new script, coloured, and re-evaluates the
    // upload button. An empty text leaves the box empty.
    void set_script(const QString& content);
    // Enables the upload button exactly when a script is shown and the
    // platform client is configured; its colours follow.
    void update_upload_state();
    QString get_script() const;
    // Forgets the script and shows the placeholder again.
    void clear();
    // While an upload runs the button is disabled and reads "Enviando...";
    // after it, its label and state come back.
    void set_uploading(bool uploading);
    QPushButton* upload_button() const;  // for tests and pictures

private:
    QWidget* build_header();
    void show_text(const QString& text);
    void copy_script();
    void export_script();
    void write_export(const QString& path, const QString& content);
    void press_upload();

    PlatformClient& _platform;
    std::function<void()> _on_upload;
    QString _script;

    QPushButton* _copy_button;
    QPushButton* _export_button;
    QPushButton* _upload_button;
    QPlainTextEdit* _text;
    // Each puts its button's own label back when the confirmation's time is
    // up; a new confirmation restarts it.
    QTimer* _copy_feedback;
    QTimer* _export_feedback;
};

}  // namespace ombrix::ui
