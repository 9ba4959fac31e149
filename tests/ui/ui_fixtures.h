#pragma once

// Small builders shared by the widget tests: actions, recordings,
// screenshot files, and finding the dialog a command opened.

#include <gtest/gtest.h>

#include <QApplication>
#include <QString>
#include <QTest>
#include <QWidget>
#include <filesystem>
#include <memory>
#include <string>

#include "models/recording.h"
#include "utils/atomic_file.h"
#include "utils/image_utils.h"

// Processes events until `condition` holds; fails the test after 10 s.
// (QtTest's QTRY_ macros report to QtTest, not to GoogleTest, and would
// let a test pass that timed out.)
#define WAIT_UNTIL(condition) \
    ASSERT_TRUE(QTest::qWaitFor([&] { return static_cast<bool>(condition); }, 10000)) << "waited for: " #condition

namespace ombrix::ui::testing {

inline ActionPtr make_action(ActionType type, const std::string& text = {}, const std::string& window = {}) {
    auto action = std::make_shared<RecordedAction>(type, 1.0);
    action->text = text;
    action->window_title = window;
    return action;
}

inline ActionPtr with_element(ActionPtr action, const std::string& control_type, const std::string& name,
                              const std::string& automation_id) {
    auto element = std::make_shared<ElementInfo>();
    element->control_type = control_type;
    element->name = name;
    element->automation_id = automation_id;
    action->set_element(element);
    return action;
}

// A PNG of one colour.
inline void write_png(const std::filesystem::path& path, int width, int height, std::uint8_t r, std::uint8_t g,
                      std::uint8_t b) {
    Image image{width, height, 3, {}};
    image.pixels.reserve(static_cast<std::size_t>(width * height * 3));
    for (int i = 0; i < width * height; ++i) {
        image.pixels.push_back(r);
        image.pixels.push_back(g);
        image.pixels.push_back(b);
    }
    write_file_atomically(path, *encode_png(image));
}

// The child of `parent` with that object name; a test failure when there
// is none.
template <class T>
T* child(const QObject* parent, const char* name) {
    T* found = parent->findChild<T*>(QLatin1String(name));
    if (!found) ADD_FAILURE() << "no " << name;
    return found;
}

// The newest visible top-level widget of type T, or null.
template <class T>
T* find_top_level() {
    T* found = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<T*>(w); t && t->isVisible()) found = t;
    return found;
}

}  // namespace ombrix::ui::testing
