#include "ui/ui_thread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

namespace ombrix {

void post_to_ui(std::function<void()> task) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(app, std::move(task), Qt::QueuedConnection);
}

void post_to_ui(QObject* context, std::function<void()> task) {
    post_to_ui([guard = QPointer<QObject>(context), task = std::move(task)] {
        if (guard) task();
    });
}

}  // namespace ombrix
