#include "ui/ui_thread.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <thread>
#include <vector>

namespace ombrix {
namespace {

TEST(PostToUiTest, TasksFromWorkersRunOnTheUiThreadInOrder) {
    const auto ui_thread = std::this_thread::get_id();
    std::vector<int> seen;
    bool all_on_ui = true;
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i) {
            post_to_ui([&, i] {
                all_on_ui = all_on_ui && std::this_thread::get_id() == ui_thread;
                seen.push_back(i);
            });
        }
        post_to_ui([] { QApplication::quit(); });
    });
    QTimer::singleShot(10000, [] { QApplication::exit(1); });
    EXPECT_EQ(QApplication::exec(), 0);
    worker.join();
    EXPECT_TRUE(all_on_ui);
    ASSERT_EQ(seen.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(seen[static_cast<std::size_t>(i)], i);
}

}  // namespace
}  // namespace ombrix
