#pragma once

// The settings dialog: the API key, the model, the output directory, the
// capture options, the screenshot format and the platform URL, and the
// platform sign-in with its outcome. Application modal; the opener shows it
// with open() and reads saved() once `finished` has been emitted.

#include <QDialog>

#include "services/oauth_client.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace ombrix {

class Config;
struct SettingsForm;
struct StatusLine;

namespace ui {

class SettingsDialog : public QDialog {
    Q_OBJECT

public:
    // `config` must outlive any sign-in started here: a late success still
    // stores its token there after the dialog is gone.
    SettingsDialog(Config& config, OAuthClient& oauth, QWidget* master);

    // True once "Salvar" stored the settings.
    bool saved() const { return _saved; }

    // Shows the dialog application modal (QDialog's own open() would make it
    // window modal) and returns at once.
    void open() override;
    // Every way of closing ends here; a sign-in result that arrives later
    // leaves the dialog alone.
    void done(int result) override;

private:
    class FieldsArea;

    void _build();
    void _fit_to_screen();
    void _load();
    SettingsForm _form() const;
    void _toggle_key_visibility();
    void _browse();
    void _save();
    void _start_sign_in();
    void _sign_in_finished();
    void _show_address(const std::string& url, OAuthClient::Browser browser);
    void _show_status(const StatusLine& line);

    Config& _config;
    OAuthClient& _oauth;
    bool _saved = false;
    bool _closed = false;
    bool _key_visible = false;

    FieldsArea* _fields = nullptr;
    QLineEdit* _api_key = nullptr;
    QPushButton* _toggle_key = nullptr;
    QComboBox* _model = nullptr;
    QLineEdit* _dir = nullptr;
    QPushButton* _browse_button = nullptr;
    QCheckBox* _clipboard = nullptr;
    QCheckBox* _validate = nullptr;
    QCheckBox* _review = nullptr;
    QComboBox* _format = nullptr;
    QLineEdit* _url = nullptr;
    QPushButton* _sign_in = nullptr;
    QLabel* _status = nullptr;
    // The sign-in address while an attempt waits, to open by hand.
    QWidget* _address_row = nullptr;
    QLineEdit* _address = nullptr;
    QPushButton* _copy_address = nullptr;
    QTimer* _copy_feedback = nullptr;
    QLabel* _address_hint = nullptr;
    QPushButton* _cancel = nullptr;
    QPushButton* _save_button = nullptr;
};

}  // namespace ui
}  // namespace ombrix
