#pragma once

// The lower area of the main window: the generated script, read-only and
// coloured, with copy, export and upload buttons above it. Copy, export and
// upload act on the script last given to set_script, not on what the text
// box shows.

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

class QLabel;
class QScrollArea;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace ombrix {
class PlatformClient;
}

namespace ombrix::ui {

// "<name>.robot" for an export, with what a file name cannot hold replaced.
QString export_file_name(const QString& recording_name);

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
    // The name an export proposes: "<name>.robot", with what a file name
    // cannot hold replaced ("automacao.robot" without a name).
    void set_export_name(const QString& recording_name) { _export_name = recording_name; }
    // The script shown belongs to another recording than the current one:
    // the viewer says so and it cannot be uploaded.
    void set_stale(bool stale);
    // What the checks found in the script, shown under it, one per line
    // (none: the list is hidden). A new script clears them.
    void set_warnings(const QStringList& warnings);
    bool stale() const { return _stale; }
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
    // False when it could not be written (and the user was told).
    bool write_export(const QString& path, const QString& content);
    void press_upload();

    PlatformClient& _platform;
    std::function<void()> _on_upload;
    QString _script;
    QString _export_name;
    bool _stale = false;
    QLabel* _stale_note = nullptr;
    QLabel* _warnings = nullptr;
    QWidget* _warnings_box = nullptr;
    QScrollArea* _warnings_area = nullptr;
    QString _export_folder;  // of the last export; empty: the user's Documents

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
