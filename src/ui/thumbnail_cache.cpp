#include "ui/thumbnail_cache.h"

#include <QFileInfo>
#include <QPointer>

#include "ui/ui_thread.h"
#include "utils/image_utils.h"
#include "utils/utf8.h"

namespace ombrix::ui {
namespace {

// The thumbnail bounded to the box, then stretched to exactly the box, as
// the list shows it.
QImage read_thumbnail(const QString& path) {
    try {
        const Image small =
            create_thumbnail(utf8_path(path.toStdString()), ThumbnailCache::WIDTH, ThumbnailCache::HEIGHT);
        if (small.width <= 0 || small.height <= 0 || (small.bands != 3 && small.bands != 4)) return {};
        const QImage view(small.pixels.data(), small.width, small.height, small.width * small.bands,
                          small.bands == 4 ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
        return view
            .scaled(ThumbnailCache::WIDTH, ThumbnailCache::HEIGHT, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    } catch (const std::exception&) {
        return {};  // unreadable or damaged: the placeholder shows
    }
}

}  // namespace

ThumbnailCache::ThumbnailCache(QObject* parent) : QObject(parent) {
    // Two readers keep the UI responsive on small machines and still fill a
    // screen of rows quickly.
    _pool.setMaxThreadCount(2);
}

ThumbnailCache::~ThumbnailCache() {
    _pool.clear();
    _pool.waitForDone();
}

ThumbnailCache::Lookup ThumbnailCache::lookup(const QString& path) {
    if (path.isEmpty()) return {};
    Entry& entry = _entries[path];
    if (entry.checked != _generation) {
        entry.checked = _generation;
        const QFileInfo info(path);
        if (!info.isFile()) {
            entry = Entry{State::None, {}, -1, 0, _generation, 0};
            return {};
        }
        const qint64 modified = info.lastModified().toMSecsSinceEpoch();
        if (entry.request == 0 || entry.size != info.size() || entry.modified != modified) {
            entry.size = info.size();
            entry.modified = modified;
            start_read(path, entry);
        }
    }
    return {entry.state, entry.image};
}

void ThumbnailCache::start_read(const QString& path, Entry& entry) {
    entry.state = State::Loading;
    entry.request = _next_request++;
    const quint64 request = entry.request;
    QPointer<ThumbnailCache> self(this);
    _pool.start([self, path, request] {
        QImage image = read_thumbnail(path);
        post_to_ui([self, path, request, image = std::move(image)]() mutable {
            if (self) self->finish_read(path, request, std::move(image));
        });
    });
}

void ThumbnailCache::finish_read(const QString& path, quint64 request, QImage image) {
    const auto it = _entries.find(path);
    if (it == _entries.end() || it->request != request) return;  // a newer read counts
    it->state = image.isNull() ? State::None : State::Ready;
    it->image = std::move(image);
    emit thumbnail_ready(path);
}

}  // namespace ombrix::ui
