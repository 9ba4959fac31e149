#include "ui/ui_thread.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace ombrix {

void post_to_ui(std::function<void()> task) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(app, std::move(task), Qt::QueuedConnection);
}

}  // namespace ombrix
