#include "ui/settings_dialog.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>

#include "app/config.h"
#include "app/settings_form.h"
#include "services/oauth_client.h"
#include "ui/modal.h"
#include "ui/qt_text.h"
#include "ui/theme.h"
#include "ui/ui_thread.h"
#include "utils/utf8.h"

namespace ombrix::ui {

namespace {

constexpr int FIELD_HEIGHT = 36;
constexpr const char* SIGN_IN_TEXT = "Autenticar com Office 365";
constexpr const char* SHOW_KEY_TEXT = "Mostrar chave";
constexpr const char* HIDE_KEY_TEXT = "Ocultar chave";
constexpr const char* COPY_ADDRESS_TEXT = "Copiar endereço";
constexpr const char* COPIED_TEXT = "\u2714  Copiado!";

// A field's label; the field it names takes the label's text, without the
// colon, as its accessible name.
QLabel* field_label(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(ui_font(FontRole::Ui, 12));
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    set_text_color(label, QColor(LABEL_COLOR));
    return label;
}

void name_control(QWidget* control, const char* object_name, const QString& accessible_name) {
    control->setObjectName(QLatin1String(object_name));
    control->setAccessibleName(accessible_name);
}

void label_field(QLabel* label, QWidget* field) {
    label->setBuddy(field);
    QString name = label->text();
    if (name.endsWith(QLatin1Char(':'))) name.chop(1);
    field->setAccessibleName(name);
}

QLineEdit* entry(int point_size, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    set_look(edit, "entry");
    edit->setFont(ui_font(FontRole::Ui, point_size));
    edit->setFixedHeight(FIELD_HEIGHT);
    return edit;
}

QComboBox* menu(QWidget* parent) {
    auto* combo = new QComboBox(parent);
    set_look(combo, "menu");
    combo->setFont(ui_font(FontRole::Ui, 12));
    combo->setFixedHeight(FIELD_HEIGHT);
    return combo;
}

QPushButton* button(const QString& text, const char* look, int point_size, bool bold, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    set_look(b, look);
    b->setFont(ui_font(FontRole::Ui, point_size, bold));
    // Enter in a field must not press whichever button Qt would make the
    // default: nothing here is meant to run from the keyboard's Enter.
    b->setAutoDefault(false);
    return b;
}

QCheckBox* check(const QString& text, QWidget* parent) {
    auto* box = new QCheckBox(text, parent);
    set_look(box, "check");
    box->setFont(ui_font(FontRole::Ui, 11));
    return box;
}

QFrame* separator(QWidget* parent) {
    auto* line = new QFrame(parent);
    set_look(line, "separator");
    line->setFixedHeight(1);
    return line;
}

}  // namespace

// The fields between the heading and the buttons: as tall as they need
// where the dialog has the room, scrolling where the screen is too low.
class SettingsDialog::FieldsArea : public QScrollArea {
public:
    explicit FieldsArea(QWidget* parent) : QScrollArea(parent) {
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
        // The dialog's own colour shows through.
        set_look(this, "transparent");
        set_look(viewport(), "transparent");
    }

    QSize sizeHint() const override {
        // QScrollArea's own hint stops at 24 lines of text. A wrapped text
        // (the sign-in status) takes its height at the width it has.
        if (!widget()) return {};
        QSize hint = widget()->sizeHint();
        if (widget()->hasHeightForWidth() && viewport()->width() > 0)
            hint.setHeight(std::max(hint.height(), widget()->heightForWidth(viewport()->width())));
        return hint;
    }

    QSize minimumSizeHint() const override {
        // As wide as the fields need, so that only the height scrolls.
        if (!widget()) return QScrollArea::minimumSizeHint();
        return {widget()->minimumSizeHint().width(), std::min(widget()->sizeHint().height(), 120)};
    }

    // A menu that the user has not chosen to edit leaves the wheel to the
    // fields: scrolling them must not change a setting that passes under
    // the pointer (a format or model picked by accident).
    void leave_wheel_to_scrolling(QComboBox* menu) {
        menu->setFocusPolicy(Qt::StrongFocus);
        menu->installEventFilter(this);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QScrollArea::resizeEvent(event);
        if (event->size().width() != event->oldSize().width()) updateGeometry();
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // The area filters its own viewport and scroll bars too: only the
        // menus are ours.
        auto* menu = qobject_cast<QComboBox*>(watched);
        if (!menu || event->type() != QEvent::Wheel) return QScrollArea::eventFilter(watched, event);
        if (menu->hasFocus()) return false;
        wheelEvent(static_cast<QWheelEvent*>(event));  // as the area's own wheel: its scroll bar moves
        return true;
    }
};

SettingsDialog::SettingsDialog(Config& config, OAuthClient& oauth, QWidget* master)
    : QDialog(master), _config(config), _oauth(oauth) {
    setWindowTitle(QStringLiteral("Configurações"));
    setWindowModality(Qt::ApplicationModal);
    set_look(this, "dialog");
    _build();
    _fit_to_screen();
    _load();
    center_over_master_later(this, master);
}

void SettingsDialog::open() {
    _closed = false;
    setResult(0);
    show();
}

void SettingsDialog::done(int result) {
    _closed = true;
    QDialog::done(result);
}

void SettingsDialog::_fit_to_screen() {
    // 500 x 800, or larger when a text needs it with the font in use; cut to
    // the screen, where the fields scroll between the heading and the
    // buttons. Once open, only the width follows (the sign-in's address
    // coming and going scrolls).
    _fields->updateGeometry();  // the fields may have grown (the sign-in's address)
    layout()->activate();
    const QSize hint = layout()->sizeHint();
    QSize size = QSize(500, 800).expandedTo(hint);
    if (isVisible()) size = QSize(std::max(size.width(), width()), height());
    size = fit_on_screen(this, size);
    // Fields that scroll have the scroll bar beside them, not over them.
    if (size.height() < hint.height())
        size = fit_on_screen(this, size + QSize(_fields->verticalScrollBar()->sizeHint().width(), 0));
    if (isVisible()) size.setWidth(std::max(size.width(), width()));
    setFixedSize(size);
}

void SettingsDialog::_build() {
    // The scrolling fields reach 3 px further out on either side than the
    // 24 px margin, and take those 3 px back inside: the focus frame (2 px
    // outside a field) is then drawn whole, not cut by the view's edge.
    constexpr int FRAME_ROOM = 3;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24 - FRAME_ROOM, 20, 24 - FRAME_ROOM, 20);
    outer->setSpacing(0);
    const auto add_inset = [&](QWidget* widget) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(FRAME_ROOM, 0, FRAME_ROOM, 0);
        row->addWidget(widget);
        outer->addLayout(row);
    };

    auto* heading = new QLabel(QStringLiteral("Configurações"), this);
    heading->setFont(ui_font(FontRole::Ui, 18, true));
    set_text_color(heading, QColor(TEXT_PRIMARY));
    add_inset(heading);
    outer->addSpacing(16);

    _fields = new FieldsArea(this);
    _fields->setObjectName(QStringLiteral("settingsFields"));
    auto* content = new QWidget(_fields);
    content->setObjectName(QStringLiteral("settingsContent"));
    set_look(content, "transparent");
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(FRAME_ROOM, 0, FRAME_ROOM, 0);
    layout->setSpacing(0);
    const auto add = [&](QWidget* widget, int space_below, Qt::Alignment alignment = {}) {
        layout->addWidget(widget, 0, alignment);
        layout->addSpacing(space_below);
    };

    auto* key_label = field_label(QStringLiteral("Chave da API Anthropic:"), this);
    add(key_label, 2);
    _api_key = entry(13, this);
    _api_key->setObjectName(QStringLiteral("apiKeyEdit"));
    _api_key->setEchoMode(QLineEdit::Password);  // the "entry" look masks with U+2022
    _api_key->setPlaceholderText(QStringLiteral("sk-ant-..."));
    label_field(key_label, _api_key);
    add(_api_key, 12);

    _toggle_key = button(QString::fromUtf8(SHOW_KEY_TEXT), "link", 10, false, this);
    name_control(_toggle_key, "toggleKeyButton", _toggle_key->text());
    _toggle_key->setFixedSize(120, 22);
    add(_toggle_key, 8, Qt::AlignLeft);

    auto* model_label = field_label(QStringLiteral("Modelo Claude:"), this);
    add(model_label, 2);
    _model = menu(this);
    _model->setObjectName(QStringLiteral("modelCombo"));
    for (const std::string_view model : MODELS) _model->addItem(qs(model));
    label_field(model_label, _model);
    add(_model, 12);

    auto* dir_label = field_label(QStringLiteral("Diretório de saída:"), this);
    add(dir_label, 2);
    auto* dir_row = new QHBoxLayout;
    dir_row->setSpacing(6);
    _dir = entry(12, this);
    _dir->setObjectName(QStringLiteral("dirEdit"));
    label_field(dir_label, _dir);
    dir_row->addWidget(_dir, 1);
    _browse_button = button(QStringLiteral("..."), "accent", 14, false, this);
    name_control(_browse_button, "browseButton", QStringLiteral("Selecionar Diretório de Saída"));
    _browse_button->setFixedSize(40, FIELD_HEIGHT);
    dir_row->addWidget(_browse_button);
    layout->addLayout(dir_row);
    layout->addSpacing(12);

    add(separator(this), 10);

    // These choices last until the program closes; the dialog says so.
    const auto with_note = [&](QLabel* label, const char* note_text, const char* name, int space_below) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(label);
        row->addStretch(1);
        auto* note = new QLabel(QString::fromUtf8(note_text), this);
        note->setObjectName(QLatin1String(name));
        note->setFont(ui_font(FontRole::Ui, 10));
        note->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        set_text_color(note, QColor(TEXT_MUTED));
        row->addWidget(note);
        layout->addLayout(row);
        layout->addSpacing(space_below);
        return note;
    };
    auto* capture_label = field_label(QStringLiteral("Captura avançada:"), this);
    QLabel* capture_note = with_note(capture_label, "valem até fechar o programa", "captureSessionNote", 4);
    _clipboard = check(QStringLiteral("Capturar clipboard (Ctrl+C/V) — pode conter dados sensíveis"), this);
    name_control(_clipboard, "clipboardCheck", _clipboard->text());
    add(_clipboard, 4);
    _validate = check(QStringLiteral("Validar campos após digitação (desativar p/ auto-complete)"), this);
    name_control(_validate, "validateCheck", _validate->text());
    add(_validate, 4);
    _review = check(QStringLiteral("Revisar o envio antes de gerar"), this);
    name_control(_review, "reviewCheck", _review->text());
    add(_review, 12);
    // Read with each box by a screen reader.
    for (QCheckBox* box : {_clipboard, _validate, _review}) box->setAccessibleDescription(capture_note->text());

    auto* format_label = field_label(QStringLiteral("Formato de screenshot:"), this);
    QLabel* format_note = with_note(format_label, "vale até fechar o programa", "formatSessionNote", 2);
    _format = menu(this);
    _format->setObjectName(QStringLiteral("formatCombo"));
    _format->addItem(qs(FORMAT_JPEG_CHOICE));
    _format->addItem(qs(FORMAT_PNG_CHOICE));
    label_field(format_label, _format);
    _format->setAccessibleDescription(format_note->text());
    add(_format, 12);

    add(separator(this), 10);

    add(field_label(QStringLiteral("Integração com Plataforma:"), this), 4);
    auto* url_label = field_label(QStringLiteral("URL da Plataforma:"), this);
    add(url_label, 2);
    _url = entry(13, this);
    _url->setObjectName(QStringLiteral("urlEdit"));
    _url->setPlaceholderText(QStringLiteral("http://localhost:5000"));
    label_field(url_label, _url);
    add(_url, 8);

    _sign_in = button(QString::fromUtf8(SIGN_IN_TEXT), "accent", 12, true, this);
    name_control(_sign_in, "signInButton", _sign_in->text());
    _sign_in->setFixedHeight(FIELD_HEIGHT);
    add(_sign_in, 4);

    _status = new QLabel(this);
    _status->setObjectName(QStringLiteral("signInStatus"));
    _status->setFont(ui_font(FontRole::Ui, 11));
    _status->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    _status->setWordWrap(true);  // an error from the platform may be long
    add(_status, 12);

    _address_row = new QWidget(this);
    auto* address_layout = new QVBoxLayout(_address_row);
    address_layout->setContentsMargins(0, 0, 0, 12);  // nothing while hidden
    address_layout->setSpacing(4);
    auto* address_line = new QHBoxLayout;
    address_line->setSpacing(8);
    _address = entry(11, _address_row);
    _address->setReadOnly(true);
    name_control(_address, "signInAddress", QStringLiteral("Endereço de autenticação"));
    _copy_address = button(QString::fromUtf8(COPY_ADDRESS_TEXT), "secondary", 11, false, _address_row);
    name_control(_copy_address, "copyAddressButton", _copy_address->text());
    _copy_address->setFixedHeight(FIELD_HEIGHT);
    // Wide enough for its label and for the confirmation it shows.
    const QFontMetrics copy_metrics(_copy_address->font());
    _copy_address->setMinimumWidth(std::max(copy_metrics.horizontalAdvance(_copy_address->text()),
                                            copy_metrics.horizontalAdvance(QString::fromUtf8(COPIED_TEXT))) +
                                   24);
    _copy_feedback = label_restorer(_copy_address, 1500);
    address_line->addWidget(_address, 1);
    address_line->addWidget(_copy_address);
    address_layout->addLayout(address_line);
    _address_hint =
        new QLabel(QStringLiteral("Se o navegador não abrir, copie o endereço e abra-o manualmente."), _address_row);
    _address_hint->setObjectName(QStringLiteral("signInAddressHint"));
    _address_hint->setFont(ui_font(FontRole::Ui, 11));
    _address_hint->setWordWrap(true);
    set_text_color(_address_hint, QColor(TEXT_SECONDARY));
    address_layout->addWidget(_address_hint);
    _address_row->setVisible(false);
    add(_address_row, 0);
    _fields->setWidget(content);
    _fields->leave_wheel_to_scrolling(_model);
    _fields->leave_wheel_to_scrolling(_format);
    outer->addWidget(_fields);

    outer->addSpacing(8);
    add_inset(separator(this));
    outer->addSpacing(12);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(FRAME_ROOM, 0, FRAME_ROOM, 0);
    buttons->setSpacing(12);
    _cancel = button(QStringLiteral("Cancelar"), "secondary", 12, false, this);
    name_control(_cancel, "cancelButton", _cancel->text());
    _save_button = button(QStringLiteral("Salvar"), "primary", 12, true, this);
    name_control(_save_button, "saveButton", _save_button->text());
    for (QPushButton* b : {_cancel, _save_button}) {
        b->setFixedHeight(FIELD_HEIGHT);
        // Equal widths whatever the texts' lengths.
        b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        buttons->addWidget(b, 1);
    }
    outer->addLayout(buttons);
    outer->addStretch(1);

    connect(_toggle_key, &QPushButton::clicked, this, [this] { _toggle_key_visibility(); });
    connect(_browse_button, &QPushButton::clicked, this, [this] { _browse(); });
    connect(_sign_in, &QPushButton::clicked, this, [this] { _start_sign_in(); });
    connect(_copy_address, &QPushButton::clicked, this, [this] {
        QGuiApplication::clipboard()->setText(_address->text());
        confirm_on_button(_copy_address, _copy_feedback, QString::fromUtf8(COPIED_TEXT));
    });
    connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(_save_button, &QPushButton::clicked, this, [this] { _save(); });
}

void SettingsDialog::_load() {
    const SettingsForm form = load_settings_form(_config);
    _api_key->setText(qs(form.api_key));

    // A model that is not offered (an older one, or one typed into .env) is
    // shown as an extra entry, so that saving without touching the menu
    // keeps it.
    const QString model = qs(form.model);
    int model_index = _model->findText(model);
    if (model_index < 0) {
        _model->addItem(model);
        model_index = _model->count() - 1;
    }
    _model->setCurrentIndex(model_index);

    _dir->setText(qs(form.recordings_dir));
    _dir->setCursorPosition(0);  // a long path shows its start
    _clipboard->setChecked(form.capture_clipboard);
    _validate->setChecked(form.validate_field_values);
    _review->setChecked(form.review_before_generate);
    _format->setCurrentIndex(_format->findText(qs(form.screenshot_format)));
    _url->setText(qs(form.platform_url));
    _show_status(sign_in_status(_config));
}

SettingsForm SettingsDialog::_form() const {
    SettingsForm form;
    form.api_key = _api_key->text().toStdString();
    form.model = _model->currentText().toStdString();
    form.recordings_dir = _dir->text().toStdString();
    form.capture_clipboard = _clipboard->isChecked();
    form.validate_field_values = _validate->isChecked();
    form.review_before_generate = _review->isChecked();
    form.screenshot_format = _format->currentText().toStdString();
    form.platform_url = _url->text().toStdString();
    return form;
}

void SettingsDialog::_toggle_key_visibility() {
    _key_visible = !_key_visible;
    _api_key->setEchoMode(_key_visible ? QLineEdit::Normal : QLineEdit::Password);
    _toggle_key->setText(QString::fromUtf8(_key_visible ? HIDE_KEY_TEXT : SHOW_KEY_TEXT));
    _toggle_key->setAccessibleName(_toggle_key->text());
}

void SettingsDialog::_browse() {
    modal().choose_folder(this, QStringLiteral("Selecionar Diretório de Saída"), _dir->text(),
                          [this](const QString& folder) {
                              if (folder.isEmpty()) return;
                              _dir->setText(QDir::toNativeSeparators(folder));
                              _dir->setCursorPosition(0);
                          });
}

void SettingsDialog::_save() {
    const SettingsForm before = load_settings_form(_config);
    apply_settings_form(_config, _form());
    try {
        _config._persist_env();
    } catch (const SettingsError& e) {
        // Nothing is half-saved: the session goes back to the values it had,
        // and the dialog stays open with what the user typed, to try again
        // once the cause is mended.
        apply_settings_form(_config, before);
        modal().show_message(this, MessageKind::Error, QStringLiteral("Erro"), QString::fromUtf8(e.what()), {});
        return;
    }
    _saved = true;
    accept();
}

void SettingsDialog::_start_sign_in() {
    // Only "Salvar" stores the URL; the sign-in uses the field as it is.
    const std::string url(utf8_trim(_url->text().toStdString()));
    if (url.empty()) {
        _show_status({"Preencha a URL da Plataforma primeiro.", StatusKind::Error});
        return;
    }
    _sign_in->setEnabled(false);
    _sign_in->setText(QStringLiteral("Autenticando..."));
    _show_status({"Abrindo navegador...", StatusKind::Warning});

    // The handlers run on the sign-in's thread and only post. The dialog may
    // be closed or gone when the result arrives: a token is still kept in
    // the settings store (persisted with the next save), and nothing else
    // happens; so the success handler's task runs without the dialog too.
    QPointer<SettingsDialog> self(this);
    Config* config = &_config;
    _oauth.authenticate(
        url,
        [self, config](const std::string& token, const std::string& email) {
            post_to_ui([self, config, token, email] {
                config->PLATFORM_JWT_TOKEN.set(token);
                config->PLATFORM_AUTH_EMAIL.set(email);
                if (!self || self->_closed) return;
                self->_sign_in_finished();
                self->_show_status(signed_in_status(email));
                // Stores every persisted setting as the store holds it now:
                // fields edited here but not saved are not among them.
                try {
                    config->_persist_env();
                } catch (const SettingsError& e) {
                    self->_show_status({e.what(), StatusKind::Error});
                }
            });
        },
        [this](const std::string& message) {
            post_to_ui(this, [this, message] {
                if (_closed) return;
                _sign_in_finished();
                _show_status({message, StatusKind::Error});
            });
        },
        [this](const std::string& address, OAuthClient::Browser browser) {
            post_to_ui(this, [this, address, browser] {
                if (!_closed) _show_address(address, browser);
            });
        });
}

void SettingsDialog::_sign_in_finished() {
    _sign_in->setEnabled(true);
    _sign_in->setText(QString::fromUtf8(SIGN_IN_TEXT));
    _address_row->setVisible(false);
    _address->clear();
}

void SettingsDialog::_show_address(const std::string& url, OAuthClient::Browser browser) {
    // Only while the attempt it belongs to still waits.
    if (_sign_in->isEnabled()) return;
    _address->setText(qs(url));
    _address->setCursorPosition(0);
    _address->setToolTip(_address->text());
    _address_row->setVisible(true);
    _fit_to_screen();
    // Below the fields on a low screen: brought into view.
    QTimer::singleShot(0, this, [this] { _fields->ensureWidgetVisible(_address_row, 0, 0); });
    if (browser == OAuthClient::Browser::NotStarted)
        _show_status(
            {"Não foi possível abrir o navegador: copie o endereço e abra-o manualmente.", StatusKind::Warning});
    // Started, and gone at once with a failure: "Abrindo navegador..." would
    // be waiting for nothing.
    if (browser == OAuthClient::Browser::Failed)
        _show_status({"O navegador não abriu: copie o endereço abaixo", StatusKind::Warning});
}

namespace {

const char* status_color(StatusKind kind) {
    switch (kind) {
        case StatusKind::Ok: return STATUS_OK_COLOR;
        case StatusKind::Warning: return STATUS_WARNING_COLOR;
        case StatusKind::Error: return STATUS_ERROR_COLOR;
    }
    return STATUS_ERROR_COLOR;
}

}  // namespace

void SettingsDialog::_show_status(const StatusLine& line) {
    _status->setText(qs(line.text));
    set_text_color(_status, QColor(status_color(line.kind)));
}

}  // namespace ombrix::ui
