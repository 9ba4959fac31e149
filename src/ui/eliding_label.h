#pragma once

// A one-line label for texts that are data (a file path): when the text is
// wider than the label, its middle gives way to "…"; the label never asks
// for more room than it is given. Carries the property "elides".

#include <QLabel>
#include <QString>

namespace ombrix::ui {

class ElidingLabel : public QLabel {
    Q_OBJECT

public:
    explicit ElidingLabel(QWidget* parent = nullptr);

    void set_full_text(const QString& text);
    const QString& full_text() const { return _full; }

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void _elide();

    QString _full;
};

}  // namespace ombrix::ui
