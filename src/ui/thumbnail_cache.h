#pragma once

// Thumbnails of screenshot files for the action list, made off the UI
// thread and kept between rebuilds. An entry is valid while its file keeps
// the size and modification time it had when it was read; each rebuild
// checks an entry again (once) before it is used, so a replaced file shows
// its new picture and a deleted one falls back to the placeholder.

#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>
#include <QThreadPool>

namespace ombrix::ui {

class ThumbnailCache : public QObject {
    Q_OBJECT

public:
    static constexpr int WIDTH = 80;
    static constexpr int HEIGHT = 56;

    enum class State { None, Loading, Ready };
    struct Lookup {
        State state = State::None;  // None: no file, or it cannot be read
        QImage image;               // WIDTH x HEIGHT when Ready
    };

    explicit ThumbnailCache(QObject* parent = nullptr);
    ~ThumbnailCache() override;

    // The thumbnail of `path`; starts reading it when it is not known, or
    // not checked since the last invalidate_checks() and changed. UI thread.
    Lookup lookup(const QString& path);

    // Every entry is checked against its file again at its next lookup.
    void invalidate_checks() { ++_generation; }

    // Waits until no read is running (tests and benchmarks).
    void wait_for_reads() { _pool.waitForDone(); }

signals:
    // A read of `path` finished (with a picture or without one).
    void thumbnail_ready(const QString& path);

private:
    struct Entry {
        State state = State::None;
        QImage image;
        qint64 size = -1;
        qint64 modified = 0;
        quint64 checked = 0;  // generation of the last check
        quint64 request = 0;  // the read whose result counts
    };
    void start_read(const QString& path, Entry& entry);
    void finish_read(const QString& path, quint64 request, QImage image);

    QHash<QString, Entry> _entries;
    QThreadPool _pool;
    quint64 _generation = 1;
    quint64 _next_request = 1;
};

}  // namespace ombrix::ui
