#include "ui/send_review_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/qt_text.h"
#include "ui/theme.h"

namespace ombrix::ui {

QString pictures_summary(const SendReview& review) {
    const auto count = review.message.screenshots.size();
    const QString size = QStringLiteral("%1 KB").arg((review.image_bytes() + 1023) / 1024);
    if (count == 0) return QStringLiteral("nenhuma captura");
    return (count == 1 ? QStringLiteral("1 captura, ") : QStringLiteral("%1 capturas, ").arg(count)) + size;
}

SendReviewDialog::SendReviewDialog(QWidget* master, SendReview review) : QDialog(master), _review(std::move(review)) {
    setObjectName("sendReviewDialog");
    setWindowTitle(QStringLiteral("Revisar envio"));
    setWindowModality(Qt::ApplicationModal);
    setAttribute(Qt::WA_DeleteOnClose);
    set_look(this, "dialog");

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(8);
    auto* heading = new QLabel(QStringLiteral("Revisar envio"));
    heading->setFont(ui_font(FontRole::Ui, 15, true));
    set_text_color(heading, QColor(TEXT_PRIMARY));
    layout->addWidget(heading);
    auto* summary = new QLabel(
        QStringLiteral("Vai para %1: a gravação abaixo e %2.").arg(qs(_review.model), pictures_summary(_review)));
    summary->setObjectName("reviewSummary");
    summary->setFont(ui_font(FontRole::Ui, 11));
    set_text_color(summary, QColor(TEXT_SECONDARY));
    summary->setWordWrap(true);
    layout->addWidget(summary);

    auto* text = new QPlainTextEdit(qs(_review.message.recording_text));
    text->setObjectName("reviewRecording");
    text->setAccessibleName(QStringLiteral("Gravação como o modelo a lê"));
    text->setReadOnly(true);
    text->setFont(ui_font(FontRole::Mono, 10));
    set_look(text, "script");
    layout->addWidget(text, 3);

    auto* pictures = new QListWidget;
    pictures->setObjectName("reviewPictures");
    pictures->setAccessibleName(QStringLiteral("Capturas enviadas"));
    pictures->setViewMode(QListView::IconMode);
    pictures->setFlow(QListView::LeftToRight);
    pictures->setWrapping(false);
    pictures->setIconSize(QSize(160, 100));
    pictures->setFixedHeight(150);
    pictures->setFont(ui_font(FontRole::Ui, 9));
    set_look(pictures, "pictures");
    const auto announced = _review.message.announced;
    for (const auto& shot : _review.message.screenshots) {
        QImage image;
        image.loadFromData(reinterpret_cast<const uchar*>(shot.jpeg.data()), static_cast<int>(shot.jpeg.size()),
                           "JPEG");
        const QString caption = QStringLiteral("%1 de %2: %3×%4, %5 KB")
                                    .arg(shot.number)
                                    .arg(announced)
                                    .arg(shot.width)
                                    .arg(shot.height)
                                    .arg((shot.jpeg.size() + 1023) / 1024);
        auto* item = new QListWidgetItem(QIcon(QPixmap::fromImage(image)), caption);
        item->setToolTip(qs(shot.source.path));
        pictures->addItem(item);
    }
    layout->addWidget(pictures);

    if (!_review.left_out.empty()) {
        QStringList lines;
        for (const auto& left : _review.left_out)
            lines << QStringLiteral("ação %1 (%2)").arg(left.action_number).arg(qs(left.reason));
        auto* left = new QLabel(QStringLiteral("Não enviadas: ") + lines.join(QStringLiteral("; ")) + QLatin1Char('.'));
        left->setObjectName("reviewLeftOut");
        left->setFont(ui_font(FontRole::Ui, 10));
        set_text_color(left, QColor(TEXT_SECONDARY));
        left->setWordWrap(true);
        layout->addWidget(left);
    }

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancelar"));
    cancel->setObjectName("cancelButton");
    set_look(cancel, "secondary");
    auto* go = new QPushButton(QStringLiteral("Gerar Script"));
    go->setObjectName("reviewGenerateButton");
    set_look(go, "primary");
    for (QPushButton* b : {cancel, go}) {
        b->setFont(ui_font(FontRole::Ui, 11, b == go));
        b->setMinimumHeight(32);
        b->setAutoDefault(false);
        b->setAccessibleName(b->text());
        row->addWidget(b);
    }
    layout->addLayout(row);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(go, &QPushButton::clicked, this, &QDialog::accept);

    resize(fit_on_screen(master, QSize(760, 640)));
    go->setFocus();
    center_over_master_later(this, master ? master->window() : nullptr);
}

}  // namespace ombrix::ui
