#include "ui/recording_overlay.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <memory>
#include <string>
#include <vector>

#include "ui/theme.h"
#include "ui_fixtures.h"

namespace ombrix::ui {
namespace {

using testing::make_action;

// An overlay on a clock the test sets, with counters for its callbacks.
class OverlayTest : public ::testing::Test {
protected:
    ~OverlayTest() override { delete overlay.data(); }

    RecordingOverlay* open(bool with_callbacks = true) {
        auto count = [](int& counter) { return [&counter] { ++counter; }; };
        if (with_callbacks)
            overlay = new RecordingOverlay(nullptr, count(stops), count(pauses), count(resumes), count(waits),
                                           [this] { return now; });
        else
            overlay = new RecordingOverlay(nullptr, {}, {}, {}, {}, [this] { return now; });
        return overlay;
    }

    template <class T>
    T* child(const char* name) const {
        return testing::child<T>(overlay.data(), name);
    }
    void click(const char* button) { QTest::mouseClick(child<QPushButton>(button), Qt::LeftButton); }
    // Sets the clock `seconds` after the overlay's start and runs a tick.
    QString timer_at(double seconds) {
        now = START + seconds;
        overlay->_tick();
        return overlay->timer_text();
    }

    static constexpr double START = 1'700'000'000.25;
    double now = START;
    QPointer<RecordingOverlay> overlay;
    int stops = 0, pauses = 0, resumes = 0, waits = 0;
};

TEST_F(OverlayTest, OpensRunningInTheTopRightCornerWithoutTakingFocus) {
    open();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(overlay->pos(), QPoint(screen.right() + 1 - 350 - 20, screen.top() + 20));
    EXPECT_EQ(overlay->minimumSize(), QSize(350, 420));
    EXPECT_EQ(overlay->maximumSize(), QSize(350, 420));
    EXPECT_NEAR(overlay->windowOpacity(), 0.85, 1.0 / 255);  // kept in 256 steps
    const Qt::WindowFlags flags = overlay->windowFlags();
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
    for (const Qt::WindowType flag : {Qt::FramelessWindowHint, Qt::WindowStaysOnTopHint, Qt::WindowDoesNotAcceptFocus})
        EXPECT_TRUE(flags.testFlag(flag)) << flag;
    EXPECT_TRUE(overlay->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(overlay->testAttribute(Qt::WA_DeleteOnClose));

    EXPECT_EQ(child<QLabel>("overlayIndicator")->text(), QStringLiteral("Gravando..."));
    EXPECT_EQ(overlay->timer_text(), QStringLiteral("00:00"));
    const QLabel* timer = child<QLabel>("overlayTimer");
    EXPECT_EQ(timer->font().family(), font_family(FontRole::Mono));
    EXPECT_TRUE(timer->font().bold());
    EXPECT_EQ(timer->font().pointSize(), 13);
    EXPECT_EQ(text_color(timer), QColor("#e94560"));
    EXPECT_EQ(child<QLabel>("overlayEmptyText")->text(), QStringLiteral("Nenhum comando gravado ainda..."));
    EXPECT_EQ(child<QLabel>("overlayHint")->text(), QStringLiteral("Ctrl+Shift+F10 para parar"));
    struct Button {
        const char* name;
        QString text;
        const char* look;
    };
    for (const auto& [name, text, look] :
         {Button{"pauseButton", "Pausar", "overlay-pause"}, Button{"waitButton", "Esperar", "overlay-wait"},
          Button{"stopButton", "Parar Gravação", "overlay-stop"}}) {
        const QPushButton* button = child<QPushButton>(name);
        EXPECT_EQ(button->text(), text);
        EXPECT_EQ(button->accessibleName(), text);
        EXPECT_EQ(button->focusPolicy(), Qt::NoFocus) << name;
        EXPECT_EQ(look_of(button), QLatin1String(look));
    }
    EXPECT_FALSE(overlay->is_paused());
    EXPECT_TRUE(overlay->timer_running());
    EXPECT_TRUE(overlay->entry_texts().isEmpty());

    // The handle is cached 100 ms after construction.
    EXPECT_FALSE(overlay->get_hwnd().has_value());
    WAIT_UNTIL(overlay->get_hwnd().has_value());
    EXPECT_NE(*overlay->get_hwnd(), 0u);
}

TEST_F(OverlayTest, OpensOnItsParentsScreen) {
    QWidget parent;
    parent.show();
    overlay = new RecordingOverlay(&parent);
    const QRect screen = parent.screen()->geometry();
    EXPECT_EQ(overlay->geometry(), QRect(screen.right() + 1 - 370, screen.top() + 20, 350, 420));
    EXPECT_TRUE(overlay->isWindow());
}

TEST_F(OverlayTest, KeepsTheLastEightEntriesBelowTheEmptyTextScrolledToTheEnd) {
    open()->show();
    std::vector<ActionPtr> actions;
    for (int i = 1; i <= 9; ++i) {
        // Long enough to wrap, so that the list overflows and scrolls.
        actions.push_back(make_action(ActionType::TYPE_TEXT, "texto número " + std::to_string(i) +
                                                                 " que é comprido o bastante para quebrar a linha"));
        overlay->add_action(*actions.back());
    }
    QStringList expected;
    for (std::size_t i = 1; i < actions.size(); ++i) expected.append(QString::fromStdString(action_line(*actions[i])));
    EXPECT_EQ(overlay->entry_texts(), expected);
    EXPECT_TRUE(expected.first().startsWith(QStringLiteral("[TXT] Type ")));

    // On screen, top to bottom: the empty text, then the entries; the
    // dropped entry is gone.
    const auto* list = child<QScrollArea>("overlayEntries");
    QStringList shown;
    for (int i = 0; i < list->widget()->layout()->count(); ++i)
        if (auto* label = qobject_cast<QLabel*>(list->widget()->layout()->itemAt(i)->widget()))
            shown.append(label->text());
    EXPECT_EQ(shown, QStringList{QStringLiteral("Nenhum comando gravado ainda...")} + expected);
    EXPECT_TRUE(child<QLabel>("overlayEmptyText")->isVisible());
    EXPECT_EQ(list->widget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly).size(), 9);

    const QScrollBar* bar = list->verticalScrollBar();
    WAIT_UNTIL(bar->maximum() > 0 && bar->value() == bar->maximum());

    // A type outside the enumeration still gets a line.
    overlay->add_action(*make_action(static_cast<ActionType>(42)));
    EXPECT_EQ(overlay->entry_texts().size(), 8);
    EXPECT_TRUE(overlay->entry_texts().last().startsWith(QStringLiteral("[???] ")));
    EXPECT_EQ(overlay->entry_texts().first(), expected[1]);
}

TEST_F(OverlayTest, TimerShowsWholeMinutesAndSecondsPastAnHour) {
    open();
    struct Case {
        double elapsed;
        const char* text;
    };
    for (const auto& [elapsed, text] : {Case{0.4, "00:00"}, Case{9.99, "00:09"}, Case{59.999, "00:59"},
                                        Case{60.0, "01:00"}, Case{61 * 60 + 15.7, "61:15"}, Case{6000, "100:00"}})
        EXPECT_EQ(timer_at(elapsed), QLatin1String(text)) << elapsed;
}

TEST_F(OverlayTest, TimerTicksOnItsOwn) {
    open();
    now = START + 3.2;
    WAIT_UNTIL(overlay->timer_text() == QStringLiteral("00:03"));
}

TEST_F(OverlayTest, PauseFreezesTheTimerAndResumeGoesOnFromTheFrozenValue) {
    open();
    EXPECT_EQ(timer_at(10.4), QStringLiteral("00:10"));

    click("pauseButton");
    EXPECT_TRUE(overlay->is_paused());
    EXPECT_EQ(child<QPushButton>("pauseButton")->text(), QStringLiteral("Continuar"));
    EXPECT_EQ(child<QPushButton>("pauseButton")->accessibleName(), QStringLiteral("Continuar"));
    EXPECT_EQ(pauses, 1);
    EXPECT_EQ(resumes, 0);
    EXPECT_EQ(timer_at(25), QStringLiteral("00:10"));
    EXPECT_EQ(timer_at(40.4), QStringLiteral("00:10"));

    click("pauseButton");
    EXPECT_FALSE(overlay->is_paused());
    EXPECT_EQ(child<QPushButton>("pauseButton")->text(), QStringLiteral("Pausar"));
    EXPECT_EQ(pauses, 1);
    EXPECT_EQ(resumes, 1);
    EXPECT_EQ(timer_at(40.4), QStringLiteral("00:10"));
    EXPECT_EQ(timer_at(45.5), QStringLiteral("00:15"));

    // A second pause adds to the first.
    click("pauseButton");
    EXPECT_EQ(timer_at(100), QStringLiteral("00:15"));
    overlay->set_paused(true);  // a repeated "paused" keeps the pause's start
    click("pauseButton");
    EXPECT_EQ(resumes, 2);
    EXPECT_EQ(timer_at(101.5), QStringLiteral("00:17"));
}

TEST_F(OverlayTest, WaitAndStopCallTheirCallbacks) {
    open()->show();
    click("waitButton");
    EXPECT_EQ(waits, 1);
    EXPECT_TRUE(overlay->entry_texts().isEmpty());
    EXPECT_EQ(timer_at(5), QStringLiteral("00:05"));

    click("stopButton");
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(pauses + resumes, 0);
    EXPECT_FALSE(overlay->timer_running());
    EXPECT_EQ(timer_at(9), QStringLiteral("00:05"));
    // Closing is the owner's part.
    EXPECT_TRUE(overlay->isVisible());
}

TEST_F(OverlayTest, ButtonsWithoutCallbacks) {
    open(/*with_callbacks=*/false)->show();
    click("waitButton");
    click("pauseButton");
    EXPECT_TRUE(overlay->is_paused());
    click("pauseButton");
    EXPECT_FALSE(overlay->is_paused());
    EXPECT_EQ(timer_at(2), QStringLiteral("00:02"));

    click("stopButton");
    EXPECT_FALSE(overlay->timer_running());
    EXPECT_EQ(timer_at(7), QStringLiteral("00:02"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(overlay.isNull());
    EXPECT_TRUE(overlay->isVisible());
}

TEST_F(OverlayTest, DestroyClosesAndDeletesTheWindow) {
    open()->show();
    overlay->destroy();
    EXPECT_FALSE(overlay->timer_running());
    EXPECT_FALSE(overlay->isVisible());
    WAIT_UNTIL(overlay.isNull());
}

TEST_F(OverlayTest, TitleBarAndIndicatorDragTheWindowButTheTimerDoesNot) {
    struct Case {
        const char* widget;
        Qt::MouseButton button;
        bool drags;
    };
    for (const auto& [name, button, drags] :
         {Case{"overlayTitleBar", Qt::LeftButton, true}, Case{"overlayIndicator", Qt::LeftButton, true},
          Case{"overlayTimer", Qt::LeftButton, false}, Case{"overlayTitleBar", Qt::RightButton, false}}) {
        SCOPED_TRACE(name);
        open()->show();
        auto* widget = child<QWidget>(name);
        const QPoint start = overlay->pos();
        const QPoint press(4, 6);
        QTest::mousePress(widget, button, {}, press);
        QTest::mouseMove(widget, press + QPoint(30, 15));
        QTest::mouseRelease(widget, button, {}, press + QPoint(30, 15));
        EXPECT_EQ(overlay->pos(), drags ? start + QPoint(30, 15) : start) << button;
        // After the release a movement drags no more.
        QTest::mouseMove(widget, press + QPoint(50, 50));
        EXPECT_EQ(overlay->pos(), drags ? start + QPoint(30, 15) : start);
        delete overlay.data();
    }
}

}  // namespace
}  // namespace ombrix::ui
