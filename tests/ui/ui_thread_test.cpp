#include "ui/ui_thread.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "ui/background_task.h"
#include "ui/modal.h"
#include "utils/background_work.h"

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

// Work that comes back to a window reaches it only while the window lives;
// what the work threw arrives as its text.
TEST(RunInBackgroundTest, OutcomesReachOnlyALivingWindow) {
    auto window = std::make_unique<QObject>();
    std::vector<std::string> heard;
    ui::run_in_background<int>(
        window.get(), [] { return 7; }, [&](int value) { heard.push_back(std::to_string(value)); },
        [&](const std::string& error) { heard.push_back(error); });
    ui::run_in_background<int>(
        window.get(), []() -> int { throw std::runtime_error("falhou"); },
        [&](int value) { heard.push_back(std::to_string(value)); },
        [&](const std::string& error) { heard.push_back(error); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return heard.size() == 2; }, 10000));
    std::sort(heard.begin(), heard.end());
    EXPECT_EQ(heard, (std::vector<std::string>{"7", "falhou"}));

    std::atomic<bool> release{false};
    bool late = false;
    ui::run_in_background<int>(
        window.get(),
        [&] {
            while (!release) std::this_thread::yield();
            return 1;
        },
        [&](int) { late = true; }, [&](const std::string&) { late = true; });
    window.reset();  // the window closes while the work runs
    release = true;
    ASSERT_TRUE(QTest::qWaitFor([] { return BackgroundWork::running() == 0; }, 10000));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(late);
}

// A box's continuation runs when it is answered, and never once the window
// it was opened for has gone.
TEST(QtModalTest, AContinuationNeedsItsWindow) {
    auto parent = std::make_unique<QWidget>();
    int dismissed = 0;
    ui::modal().show_message(parent.get(), ui::MessageKind::Information, "T", "texto", [&] { ++dismissed; });
    auto* box = parent->findChild<QMessageBox*>();
    ASSERT_NE(box, nullptr);
    box->button(QMessageBox::Ok)->click();
    EXPECT_EQ(dismissed, 1);
    ui::modal().show_message(parent.get(), ui::MessageKind::Information, "T", "outro", [&] { ++dismissed; });
    parent.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(dismissed, 1);
}

}  // namespace
}  // namespace ombrix
