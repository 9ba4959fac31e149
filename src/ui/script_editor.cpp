#include "ui/script_editor.h"

#include <QClipboard>
#include <QColor>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <initializer_list>
#include <string>

#include "services/platform_client.h"
#include "ui/modal.h"
#include "ui/robot_highlighter.h"
#include "ui/theme.h"
#include "utils/atomic_file.h"
#include "utils/diagnostics.h"
#include "utils/utf8.h"

namespace ombrix::ui {
namespace {

const QString TITLE = QStringLiteral("Script Gerado (.robot)");
const QString COPY_LABEL = QStringLiteral("Copiar");
const QString EXPORT_LABEL = QStringLiteral("Exportar .robot");
const QString STALE_NOTE =
    QStringLiteral("Este script é da gravação anterior: gere o script desta gravação para enviá-lo à plataforma.");
const QString UPLOAD_LABEL = QStringLiteral("Enviar para Plataforma");
const QString UPLOADING = QStringLiteral("Enviando...");
const QString COPIED = QStringLiteral("\u2714  Copiado!");
const QString EXPORTED = QStringLiteral("\u2714  Exportado!");
// A comment line, so the highlighter shows it in the comment colour.
const QString PLACEHOLDER = QStringLiteral("# O script gerado aparecera aqui apos clicar em \"Gerar Script\".");
constexpr int FEEDBACK_MS = 1500;

// A button of `size` at the program's font, wider when one of the texts it
// shows (`label` and `later`) needs more with the font in use.
QPushButton* make_button(QWidget* parent, const char* name, const QString& label, QSize size, const char* look,
                         std::initializer_list<QString> later = {}) {
    auto* button = new QPushButton(label, parent);
    button->setObjectName(QLatin1StringView(name));
    button->setAccessibleName(label);
    button->setFont(ui_font(FontRole::Default, 11));
    set_look(button, look);
    int width = size.width();
    for (const QString& text : later) {
        button->setText(text);
        width = std::max(width, button->sizeHint().width());
    }
    button->setText(label);
    width = std::max(width, button->sizeHint().width());
    button->setFixedSize(width, size.height());
    return button;
}

// A single-shot timer that puts the button's present label back.
}  // namespace

ScriptEditor::ScriptEditor(PlatformClient& platform, std::function<void()> on_upload, QWidget* parent)
    : QWidget(parent), _platform(platform), _on_upload(std::move(on_upload)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(build_header());
    layout->addSpacing(4);
    _stale_note = new QLabel(STALE_NOTE, this);
    _stale_note->setObjectName(QStringLiteral("staleScriptNote"));
    _stale_note->setWordWrap(true);
    set_text_color(_stale_note, QColor(WARNING_COLOR));
    _stale_note->setVisible(false);
    layout->addWidget(_stale_note);

    _text = new QPlainTextEdit(this);
    _text->setObjectName(QStringLiteral("scriptText"));
    _text->setAccessibleName(QStringLiteral("Script gerado"));
    _text->setReadOnly(true);
    _text->setLineWrapMode(QPlainTextEdit::NoWrap);
    _text->setFont(ui_font(FontRole::Mono, 12));
    set_look(_text, "script");
    new RobotHighlighter(_text->document());  // owned by the document
    // Three lines at least on a low screen (the style sheet's border and
    // padding take 10 px).
    _text->setMinimumHeight(3 * QFontMetrics(_text->font()).lineSpacing() +
                            2 * qRound(_text->document()->documentMargin()) + 10);
    layout->addWidget(_text, 1);
    _warnings = new QLabel;
    _warnings->setObjectName(QStringLiteral("scriptWarnings"));
    _warnings->setAccessibleName(QStringLiteral("Avisos do script"));
    _warnings->setWordWrap(true);
    _warnings->setTextInteractionFlags(Qt::TextSelectableByMouse);
    _warnings->setTextFormat(Qt::PlainText);
    _warnings->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    set_text_color(_warnings, QColor(WARNING_COLOR));
    // However many warnings there are (the script check lists up to fifty),
    // they take at most four lines under the script and scroll; on a low
    // screen one line, so the script keeps its room.
    // Inside a box with room for the keyboard's focus frame, which the
    // editor's edges would otherwise cut.
    _warnings_box = new QWidget(this);
    auto* box_layout = new QVBoxLayout(_warnings_box);
    box_layout->setContentsMargins(3, 3, 3, 3);
    _warnings_area = new QScrollArea(_warnings_box);
    box_layout->addWidget(_warnings_area);
    _warnings_area->setObjectName(QStringLiteral("scriptWarningsArea"));
    _warnings_area->setAccessibleName(QStringLiteral("Avisos do script"));
    _warnings_area->setWidget(_warnings);
    _warnings_area->setWidgetResizable(true);
    _warnings_area->setFrameShape(QFrame::NoFrame);
    _warnings_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _warnings_area->setFocusPolicy(Qt::StrongFocus);  // the arrows scroll it
    _warnings_area->setProperty(KEYBOARD_FRAME_PROPERTY, true);
    _warnings_area->viewport()->setAutoFillBackground(false);
    _warnings->setAutoFillBackground(false);
    const int line = _warnings->fontMetrics().lineSpacing();
    _warnings_area->setMinimumHeight(line + 4);
    _warnings_area->setMaximumHeight(4 * line + 4);
    _warnings_area->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    _warnings_box->setVisible(false);
    _warnings->setContentsMargins(0, 2, 0, 0);
    layout->addWidget(_warnings_box);

    _copy_feedback = label_restorer(_copy_button, FEEDBACK_MS);
    _export_feedback = label_restorer(_export_button, FEEDBACK_MS);
    connect(_copy_button, &QPushButton::clicked, this, &ScriptEditor::copy_script);
    connect(_export_button, &QPushButton::clicked, this, &ScriptEditor::export_script);
    connect(_upload_button, &QPushButton::clicked, this, &ScriptEditor::press_upload);

    show_text(PLACEHOLDER);
}

// Title on the left; copy, export and upload on the right, the upload
// button at the edge.
QWidget* ScriptEditor::build_header() {
    auto* header = new QWidget(this);
    set_look(header, "transparent");
    header->setFixedHeight(36);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* title = new QLabel(TITLE, header);
    title->setObjectName(QStringLiteral("scriptTitle"));
    title->setFont(ui_font(FontRole::Default, 13, true));
    set_text_color(title, QColor(LABEL_COLOR));
    row->addWidget(title);
    row->addStretch(1);

    _copy_button = make_button(header, "copyButton", COPY_LABEL, {100, 28}, "secondary", {COPIED});
    _export_button = make_button(header, "exportButton", EXPORT_LABEL, {140, 28}, "accent", {EXPORTED});
    _upload_button = make_button(header, "uploadButton", UPLOAD_LABEL, {170, 28}, "muted", {UPLOADING});
    _upload_button->setEnabled(false);
    row->addWidget(_copy_button, 0, Qt::AlignVCenter);
    row->addSpacing(4);  // right of the copy button
    row->addSpacing(4);  // left of the export button
    row->addWidget(_export_button, 0, Qt::AlignVCenter);
    row->addSpacing(4);  // left of the upload button
    row->addWidget(_upload_button, 0, Qt::AlignVCenter);
    return header;
}

void ScriptEditor::set_script(const QString& content) {
    _script = content;
    show_text(content);
    set_stale(false);
    set_warnings({});
}

void ScriptEditor::set_warnings(const QStringList& warnings) {
    QStringList lines;
    for (const QString& warning : warnings) lines << QStringLiteral("\u26A0 ") + warning;
    _warnings->setText(lines.join(QLatin1Char('\n')));
    _warnings_box->setVisible(!warnings.isEmpty());
    _warnings_area->verticalScrollBar()->setValue(0);
}

void ScriptEditor::set_stale(bool stale) {
    _stale = stale && !_script.isEmpty();
    _stale_note->setVisible(_stale);
    update_upload_state();
}

void ScriptEditor::update_upload_state() {
    const bool ready = !_script.isEmpty() && _platform.is_configured() && !_stale;
    _upload_button->setToolTip(_stale ? STALE_NOTE : QString());
    _upload_button->setEnabled(ready);
    set_look(_upload_button, ready ? "accent" : "muted");
}

QString ScriptEditor::get_script() const {
    return _script;
}

void ScriptEditor::clear() {
    _script.clear();
    show_text(PLACEHOLDER);
    set_stale(false);
}

void ScriptEditor::set_uploading(bool uploading) {
    if (uploading) {
        _upload_button->setEnabled(false);
        _upload_button->setText(UPLOADING);
        return;
    }
    _upload_button->setText(UPLOAD_LABEL);
    update_upload_state();
}

QPushButton* ScriptEditor::upload_button() const {
    return _upload_button;
}

// Replaces the text and, with it, the whole colouring; the highlighter
// colours the new text as it goes in.
void ScriptEditor::show_text(const QString& text) {
    _text->setPlainText(text);
}

void ScriptEditor::copy_script() {
    if (_script.isEmpty()) return;
    QGuiApplication::clipboard()->setText(_script);
    confirm_on_button(_copy_button, _copy_feedback, COPIED);
}

QString export_file_name(const QString& recording_name) {
    QString name;
    for (const QChar c : recording_name.trimmed()) {
        const bool forbidden = c.unicode() < 0x20 || QStringLiteral("/\\:*?\"<>|").contains(c);
        name += forbidden ? QChar(u'_') : c;
    }
    name = name.left(100).trimmed();
    // Windows gives names ending in a dot or a blank to no file.
    while (name.endsWith(QChar(u'.'))) name.chop(1);
    if (name.isEmpty() || name == QStringLiteral("..")) name = QStringLiteral("automacao");
    return name + QStringLiteral(".robot");
}

void ScriptEditor::export_script() {
    if (_script.isEmpty()) return;
    QString folder = _export_folder;
    if (folder.isEmpty()) folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const SaveFileRequest request{
        QStringLiteral("Exportar Script Robot"),
        export_file_name(_export_name),
        QStringLiteral("robot"),
        {{QStringLiteral("Robot Files"), QStringLiteral("*.robot")},
         {QStringLiteral("Todos os Arquivos"), QStringLiteral("*.*")}},
        folder,
    };
    // The script as it was when the user asked; the chooser may stay open
    // while a new one arrives.
    modal().choose_save_file(this, request, [this, content = _script](const QString& path) {
        if (path.isEmpty()) return;
        if (write_export(path, content)) _export_folder = QFileInfo(path).absolutePath();
    });
}

bool ScriptEditor::write_export(const QString& path, const QString& content) {
    QString text = content;
    text.replace(u'\n', QStringLiteral("\r\n"));
    const QByteArray bytes = text.toUtf8();
    try {
        write_file_atomically(utf8_path(path.toStdString()),
                              std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    } catch (const std::exception& e) {
        diagnostic_line(std::string("Erro ao exportar script: ") + e.what());
        modal().show_message(this, MessageKind::Error, QStringLiteral("Erro"),
                             QStringLiteral("Erro ao exportar script:\n") + QString::fromUtf8(e.what()), {});
        return false;
    }
    confirm_on_button(_export_button, _export_feedback, EXPORTED);
    return true;
}

void ScriptEditor::press_upload() {
    if (!_script.isEmpty() && _on_upload) _on_upload();
}

}  // namespace ombrix::ui
