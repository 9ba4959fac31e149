#pragma once

// "Revisar envio": what a generation will send, before it is sent. The
// recording as the model reads it, the pictures as they go (scaled,
// covered), their number and size, and the pictures that stay here.
// "Gerar Script" accepts it: the opener sends review() as it stands.

#include <QDialog>

#include "app/send_review.h"

namespace ombrix::ui {

class SendReviewDialog : public QDialog {
    Q_OBJECT

public:
    SendReviewDialog(QWidget* master, SendReview review);
    const SendReview& review() const { return _review; }

private:
    SendReview _review;
};

// "3 capturas, 182 KB": the pictures' count and size as the dialog says it.
QString pictures_summary(const SendReview& review);

}  // namespace ombrix::ui
