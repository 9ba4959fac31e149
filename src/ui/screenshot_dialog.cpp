#include "ui/screenshot_dialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "ui/theme.h"
#include "utils/image_utils.h"
#include "utils/utf8.h"

namespace ombrix::ui {
namespace {

constexpr int SENT_WIDTH = 800;  // the model gets pictures at most this wide
constexpr int MIN_SIDE = 4;      // a smaller drag is a slip, not a rectangle

QImage to_qimage(const Image& image) {
    const QImage view(image.pixels.data(), image.width, image.height, image.width * image.bands,
                      image.bands == 4 ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    return view.copy();
}

}  // namespace

CoverCanvas::CoverCanvas(QImage picture, std::vector<PixelRect> cover, QWidget* parent)
    : QWidget(parent), _picture(std::move(picture)), _cover(std::move(cover)) {
    setObjectName("coverCanvas");
    setAccessibleName(QStringLiteral("Captura"));
    setMouseTracking(true);
    setCursor(Qt::CrossCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

QSize CoverCanvas::sizeHint() const {
    return {640, 400};
}

QRectF CoverCanvas::picture_area() const {
    if (_picture.isNull()) return {};
    const double scale = std::min(
        {static_cast<double>(width()) / _picture.width(), static_cast<double>(height()) / _picture.height(), 1.0});
    const QSizeF size(_picture.width() * scale, _picture.height() * scale);
    return {QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size};
}

QPointF CoverCanvas::to_picture(QPointF p) const {
    const QRectF area = picture_area();
    if (area.isEmpty()) return {};
    const double scale = area.width() / _picture.width();
    return {std::clamp((p.x() - area.left()) / scale, 0.0, static_cast<double>(_picture.width())),
            std::clamp((p.y() - area.top()) / scale, 0.0, static_cast<double>(_picture.height()))};
}

QRectF CoverCanvas::to_widget(const PixelRect& r) const {
    const QRectF area = picture_area();
    const double scale = _picture.isNull() ? 1.0 : area.width() / _picture.width();
    return QRectF(area.left() + r.x * scale, area.top() + r.y * scale, r.width * scale, r.height * scale)
        .intersected(area);
}

void CoverCanvas::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(THUMBNAIL_FRAME_COLOR));
    if (_picture.isNull()) return;
    const QRectF area = picture_area();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(area, _picture);
    // Painted as the copy that is sent will be: solid black.
    for (const PixelRect& r : _cover) p.fillRect(to_widget(r), Qt::black);
    if (_drag_start) {
        const QRectF drag = QRectF(*_drag_start, _drag_now).normalized();
        const double scale = area.width() / _picture.width();
        const QRectF shown(area.left() + drag.left() * scale, area.top() + drag.top() * scale, drag.width() * scale,
                           drag.height() * scale);
        p.fillRect(shown, QColor(0, 0, 0, 160));
        p.setPen(QPen(QColor(PRIMARY_COLOR), 2, Qt::DashLine));
        p.drawRect(shown);
    }
    if (_dimmed) {
        p.fillRect(area, QColor(0, 0, 0, 170));
        p.setPen(QColor(TEXT_PRIMARY));
        p.setFont(ui_font(FontRole::Ui, 14, true));
        p.drawText(area, Qt::AlignCenter, QStringLiteral("Esta captura não será enviada"));
    }
}

void CoverCanvas::mousePressEvent(QMouseEvent* event) {
    const QPointF at = event->position();
    if (event->button() == Qt::RightButton) {
        // The topmost rectangle under the pointer goes.
        for (auto it = _cover.rbegin(); it != _cover.rend(); ++it) {
            if (to_widget(*it).contains(at)) {
                _cover.erase(std::next(it).base());
                update();
                emit changed();
                return;
            }
        }
        return;
    }
    if (event->button() != Qt::LeftButton || !picture_area().contains(at)) return;
    _drag_start = to_picture(at);
    _drag_now = *_drag_start;
}

void CoverCanvas::mouseMoveEvent(QMouseEvent* event) {
    if (!_drag_start) return;
    _drag_now = to_picture(event->position());
    update();
}

void CoverCanvas::mouseReleaseEvent(QMouseEvent* event) {
    if (!_drag_start || event->button() != Qt::LeftButton) return;
    _drag_now = to_picture(event->position());
    const QRectF drag = QRectF(*_drag_start, _drag_now).normalized();
    _drag_start.reset();
    const int left = static_cast<int>(std::floor(drag.left()));
    const int top = static_cast<int>(std::floor(drag.top()));
    const int right = static_cast<int>(std::ceil(drag.right()));
    const int bottom = static_cast<int>(std::ceil(drag.bottom()));
    if (right - left >= MIN_SIDE && bottom - top >= MIN_SIDE) {
        _cover.push_back({left, top, right - left, bottom - top});
        emit changed();
    }
    update();
}

void CoverCanvas::remove_last() {
    if (_cover.empty()) return;
    _cover.pop_back();
    update();
    emit changed();
}

void CoverCanvas::set_dimmed(bool dimmed) {
    _dimmed = dimmed;
    update();
}

ScreenshotDialog::ScreenshotDialog(QWidget* master, const QString& path, ScreenshotChoices current,
                                   const QString& title)
    : QDialog(master) {
    setObjectName("screenshotDialog");
    setWindowTitle(QStringLiteral("Ver captura"));
    setWindowModality(Qt::ApplicationModal);
    setAttribute(Qt::WA_DeleteOnClose);
    set_look(this, "dialog");

    QImage picture;
    QString problem;
    try {
        const Image image = load_image(utf8_path(path.toStdString()));
        picture = to_qimage(image);
        _sent_width = std::min(image.width, SENT_WIDTH);
        _sent_height =
            image.width > SENT_WIDTH
                ? std::max(1, static_cast<int>(static_cast<long long>(image.height) * SENT_WIDTH / image.width))
                : image.height;
    } catch (const std::exception& e) {
        problem = QStringLiteral("Não foi possível abrir a captura: ") + QString::fromUtf8(e.what());
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(8);
    auto* heading = new QLabel(title);
    heading->setObjectName("screenshotHeading");
    heading->setFont(ui_font(FontRole::Ui, 13, true));
    set_text_color(heading, QColor(TEXT_PRIMARY));
    heading->setWordWrap(true);
    layout->addWidget(heading);
    auto* hint =
        new QLabel(QStringLiteral("Cobrir área: arraste sobre a imagem; a área fica preta na cópia enviada "
                                  "(o arquivo não muda). Botão direito numa área a remove."));
    hint->setFont(ui_font(FontRole::Ui, 10));
    set_text_color(hint, QColor(TEXT_SECONDARY));
    hint->setWordWrap(true);
    layout->addWidget(hint);

    _canvas = new CoverCanvas(picture, current.cover);
    layout->addWidget(_canvas, 1);
    if (!problem.isEmpty()) {
        auto* error = new QLabel(problem);
        error->setWordWrap(true);
        set_text_color(error, QColor(DANGER_COLOR));
        layout->addWidget(error);
    }
    _summary = new QLabel;
    _summary->setObjectName("screenshotSummary");
    _summary->setFont(ui_font(FontRole::Ui, 10));
    set_text_color(_summary, QColor(TEXT_SECONDARY));
    layout->addWidget(_summary);

    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    _send = new QCheckBox(QStringLiteral("Enviar captura"));
    _send->setObjectName("sendScreenshotCheck");
    set_look(_send, "check");
    _send->setFont(ui_font(FontRole::Ui, 11));
    _send->setChecked(current.send);
    row->addWidget(_send);
    _remove = new QPushButton(QStringLiteral("Remover última área"));
    _remove->setObjectName("removeCoverButton");
    set_look(_remove, "secondary");
    row->addWidget(_remove);
    row->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancelar"));
    cancel->setObjectName("cancelButton");
    set_look(cancel, "secondary");
    auto* save = new QPushButton(QStringLiteral("Salvar"));
    save->setObjectName("saveButton");
    set_look(save, "primary");
    save->setEnabled(!picture.isNull());
    for (QPushButton* b : {_remove, cancel, save}) {
        b->setFont(ui_font(FontRole::Ui, 11, b == save));
        b->setMinimumHeight(32);
        b->setAutoDefault(false);
        b->setAccessibleName(b->text());
    }
    row->addWidget(cancel);
    row->addWidget(save);
    layout->addLayout(row);

    connect(_canvas, &CoverCanvas::changed, this, &ScreenshotDialog::update_texts);
    connect(_send, &QCheckBox::toggled, this, &ScreenshotDialog::update_texts);
    connect(_remove, &QPushButton::clicked, _canvas, &CoverCanvas::remove_last);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(save, &QPushButton::clicked, this, [this] {
        _result = ScreenshotChoices{_send->isChecked(), _canvas->cover()};
        accept();
    });
    update_texts();

    // As large as the picture wants, inside the screen the master is on.
    resize(fit_on_screen(master, picture.isNull() ? QSize(640, 300) : picture.size() + QSize(40, 190)));
    _send->setFocus();
    center_over_master_later(this, master ? master->window() : nullptr);
}

void ScreenshotDialog::update_texts() {
    const bool send = _send->isChecked();
    _canvas->set_dimmed(!send);
    _remove->setEnabled(send && !_canvas->cover().empty());
    const std::size_t covered = _canvas->cover().size();
    QString text;
    if (!send) {
        text = QStringLiteral("Não será enviada ao modelo.");
    } else {
        text = QStringLiteral("Enviada ao modelo como JPEG de %1×%2").arg(_sent_width).arg(_sent_height);
        if (covered > 0)
            text += covered == 1 ? QStringLiteral(", com 1 área coberta.")
                                 : QStringLiteral(", com %1 áreas cobertas.").arg(covered);
        else
            text += QLatin1Char('.');
    }
    _summary->setText(text);
    _summary->setAccessibleName(text);
}

}  // namespace ombrix::ui
