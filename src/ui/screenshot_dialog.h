#pragma once

// "Ver captura": an action's picture shown large, as the model would get
// it. The user chooses whether it is sent at all and drags rectangles over
// what must not leave the machine ("Cobrir área"); they are black on the
// copy that is sent, never on the file. Modal over the application; the
// opener reads result() once it has finished.

#include <QDialog>
#include <QImage>
#include <QString>
#include <optional>
#include <vector>

#include "utils/pixel_rect.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace ombrix::ui {

struct ScreenshotChoices {
    bool send = true;
    std::vector<PixelRect> cover;  // in the file's own pixels
    bool operator==(const ScreenshotChoices&) const = default;
};

// Shows the picture and the covered rectangles; a drag with the left
// button adds one, a right click on one removes it.
class CoverCanvas : public QWidget {
    Q_OBJECT

public:
    explicit CoverCanvas(QImage picture, std::vector<PixelRect> cover, QWidget* parent = nullptr);
    const std::vector<PixelRect>& cover() const { return _cover; }
    void remove_last();
    void set_dimmed(bool dimmed);
    // Where the picture is drawn inside the canvas.
    QRectF picture_area() const;

signals:
    void changed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    QSize sizeHint() const override;

private:
    QPointF to_picture(QPointF widget_point) const;
    QRectF to_widget(const PixelRect& r) const;

    QImage _picture;
    std::vector<PixelRect> _cover;
    std::optional<QPointF> _drag_start;  // in picture pixels
    QPointF _drag_now;
    bool _dimmed = false;
};

class ScreenshotDialog : public QDialog {
    Q_OBJECT

public:
    ScreenshotDialog(QWidget* master, const QString& path, ScreenshotChoices current, const QString& title);

    // The choices when "Salvar" closed it; nothing otherwise.
    const std::optional<ScreenshotChoices>& result() const { return _result; }
    CoverCanvas* canvas() const { return _canvas; }

private:
    void update_texts();

    CoverCanvas* _canvas = nullptr;
    QCheckBox* _send = nullptr;
    QLabel* _summary = nullptr;
    QPushButton* _remove = nullptr;
    int _sent_width = 0;
    int _sent_height = 0;
    std::optional<ScreenshotChoices> _result;
};

}  // namespace ombrix::ui
