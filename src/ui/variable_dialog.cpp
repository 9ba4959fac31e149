#include "ui/variable_dialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/theme.h"

namespace ombrix::ui {

QString VariableDialog::normalise(const QString& text) {
    return text.trimmed().toUpper().replace(QLatin1Char(' '), QLatin1Char('_'));
}

VariableDialog::VariableDialog(QWidget* master, const QString& current_name, const std::optional<QString>& joined_text)
    : QDialog(master) {
    setObjectName("variableDialog");
    setWindowTitle(QStringLiteral("Marcar como Variável"));
    setWindowModality(Qt::ApplicationModal);
    setAttribute(Qt::WA_DeleteOnClose);
    set_look(this, "dialog");

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 20, 0, 0);
    layout->setSpacing(0);

    auto* heading = new QLabel(QStringLiteral("Marcar como Variável"));
    heading->setFont(ui_font(FontRole::Ui, 16, true));
    set_text_color(heading, QColor(TEXT_PRIMARY));
    heading->setAlignment(Qt::AlignHCenter);
    layout->addWidget(heading);
    layout->addSpacing(4);

    auto* explanation =
        new QLabel(QStringLiteral("O texto digitado será substituído por uma variável\n"
                                  "que pode ser configurada antes de cada execução."));
    explanation->setFont(ui_font(FontRole::Ui, 12));
    set_text_color(explanation, QColor(TEXT_SECONDARY));
    explanation->setAlignment(Qt::AlignHCenter);
    explanation->setWordWrap(true);
    // Wrapped at 360, except that each of its two lines keeps to one line
    // where the font is wider than Segoe UI (within the dialog's width).
    int widest = 0;
    for (const QString& line : explanation->text().split(QLatin1Char('\n')))
        widest = std::max(widest, explanation->fontMetrics().horizontalAdvance(line) + 2);
    explanation->setFixedWidth(std::clamp(widest, 360, 384));
    layout->addWidget(explanation, 0, Qt::AlignHCenter);
    layout->addSpacing(12);

    auto* field = new QVBoxLayout;
    field->setContentsMargins(30, 0, 30, 0);
    field->setSpacing(0);
    auto* label = new QLabel(QStringLiteral("Nome da variável:"));
    label->setFont(ui_font(FontRole::Ui, 12));
    set_text_color(label, QColor(LABEL_COLOR));
    field->addWidget(label);
    field->addSpacing(4);
    _entry = new QLineEdit(current_name);
    _entry->setObjectName("variableNameEdit");
    _entry->setAccessibleName(QStringLiteral("Nome da variável"));
    _entry->setPlaceholderText(QStringLiteral("Ex: EMAIL_USUARIO"));
    _entry->setFont(ui_font(FontRole::Ui, 13));
    _entry->setFixedHeight(36);
    set_look(_entry, "entry");
    field->addWidget(_entry);
    if (joined_text) {
        field->addSpacing(8);
        _join = new QCheckBox;
        _join->setObjectName("joinTextCheck");
        set_look(_join, "check");
        _join->setFont(ui_font(FontRole::Ui, 12));
        _join->setChecked(true);
        const QString frame = QStringLiteral("Juntar o texto: \u201C%1\u201D");
        QString shown = *joined_text;
        shown.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\t'), QLatin1Char(' '));
        _join->setAccessibleName(frame.arg(shown));
        _join->setToolTip(frame.arg(shown));
        // The text is the user's own and can be long: elided in the middle
        // to the field's width, whole in the tooltip and the spoken name.
        const QFontMetrics metrics(_join->font());
        const int room = 340 - _join->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, _join) -
                         _join->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, _join) -
                         metrics.horizontalAdvance(frame.arg(QString())) - 8;
        _join->setText(frame.arg(metrics.elidedText(shown, Qt::ElideMiddle, room)));
        field->addWidget(_join);
    }
    field->addSpacing(16);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    auto* cancel = new QPushButton(QStringLiteral("Cancelar"));
    cancel->setObjectName("cancelButton");
    cancel->setFont(ui_font(FontRole::Ui, 12));
    set_look(cancel, "secondary");
    auto* ok = new QPushButton(QStringLiteral("Confirmar"));
    ok->setObjectName("confirmButton");
    ok->setFont(ui_font(FontRole::Ui, 12, true));
    set_look(ok, "primary");
    for (QPushButton* b : {cancel, ok}) {
        b->setFixedHeight(34);
        b->setAutoDefault(false);
        b->setAccessibleName(b->text());
        buttons->addWidget(b, 1);
    }
    field->addLayout(buttons);
    layout->addLayout(field);
    layout->addSpacing(12);
    layout->addStretch(1);
    // The offer of the joined text takes one more line; a font taller than
    // Segoe UI takes more height.
    fix_size_on_screen(this, {400, joined_text ? 252 : 220});

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ok, &QPushButton::clicked, this, &VariableDialog::confirm);
    connect(_entry, &QLineEdit::returnPressed, this, &VariableDialog::confirm);
    // Escape and the frame's close button reject the dialog: no result.
    _entry->setFocus();
    center_over_master_later(this, master ? master->window() : nullptr);
}

bool VariableDialog::joins() const {
    return _join && _join->isChecked();
}

void VariableDialog::confirm() {
    const QString name = normalise(_entry->text());
    if (!name.isEmpty()) _result = name;
    // Closing with accept() only when there is a name keeps "finished"
    // truthful for the opener; either way the dialog closes.
    if (_result)
        accept();
    else
        reject();
}

}  // namespace ombrix::ui
