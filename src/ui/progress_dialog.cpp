#include "ui/progress_dialog.h"

#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/theme.h"

namespace ombrix::ui {

ProgressDialog::ProgressDialog(QWidget* master, const QString& message)
    : QDialog(master, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName("progressDialog");
    setWindowTitle(QStringLiteral("Gerando Script"));
    setFixedSize(360, 160);
    setWindowModality(Qt::ApplicationModal);
    set_look(this, "dialog");

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(2, 2, 2, 2);
    auto* frame = new QFrame;
    set_look(frame, "progress");
    outer->addWidget(frame);

    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 24, 0, 0);
    layout->setSpacing(0);
    auto* title = new QLabel(QStringLiteral("Gerando Script"));
    title->setFont(ui_font(FontRole::Ui, 16, true));
    set_text_color(title, QColor(TEXT_PRIMARY));
    title->setAlignment(Qt::AlignHCenter);
    layout->addWidget(title);
    layout->addSpacing(8);

    _message = new QLabel(message);
    _message->setObjectName("progressMessage");
    _message->setFont(ui_font(FontRole::Ui, 12));
    set_text_color(_message, QColor(TEXT_SECONDARY));
    _message->setAlignment(Qt::AlignHCenter);
    layout->addWidget(_message);
    layout->addSpacing(12);

    auto* bar = new QProgressBar;
    bar->setObjectName("progressBar");
    bar->setAccessibleName(QStringLiteral("Gerando script"));
    bar->setRange(0, 0);  // indeterminate: animates until the dialog closes
    bar->setTextVisible(false);
    bar->setFixedHeight(6);
    set_look(bar, "progress");
    auto* bar_row = new QHBoxLayout;
    bar_row->setContentsMargins(30, 0, 30, 0);
    bar_row->addWidget(bar);
    layout->addLayout(bar_row);
    layout->addSpacing(20);
    layout->addStretch(1);

    fit_to_message();
    center_over_master_later(this, master);
}

void ProgressDialog::fit_to_message() {
    // 360 x 160, or wider when the message needs it with the font in use.
    const QSize hint = layout()->sizeHint();
    setFixedSize(std::max(360, hint.width()), std::max(160, hint.height()));
}

void ProgressDialog::set_message(const QString& message) {
    _message->setText(message);
    const QSize before = size();
    fit_to_message();
    if (size() != before && parentWidget()) center_over(this, parentWidget());
}
QString ProgressDialog::message() const {
    return _message->text();
}

}  // namespace ombrix::ui
