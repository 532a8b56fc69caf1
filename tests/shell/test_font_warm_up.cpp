// The fonts' warm-up beside the application's start: the look-up it is given runs once, off the
// main thread, and is over when finish() returns (the application may go right after), even when
// the finish comes at once; one given after the finish never runs.
#include "app/font_warm_up.h"
#include "shell/uminibrowser.h"

#include <QFont>
#include <QFontMetrics>

#include <atomic>
#include <chrono>

#include <gtest/gtest.h>

TEST(FontWarmUp, RunsTheLookUpOnceOffTheMainThreadAndFinishWaitsForIt)
{
    std::atomic<int> runs { 0 };
    std::thread::id where;
    {
        FontWarmUp warmUp;
        warmUp.applicationMade([&] {
            where = std::this_thread::get_id();
            // Long enough that a finish() that did not wait would see it unfinished.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            TMiniBrowserFrm::LookUpOverlayFont();
            ++runs;
        });
        warmUp.finish();
        EXPECT_EQ(runs, 1);
        warmUp.finish();
    }
    EXPECT_EQ(runs, 1);
    EXPECT_NE(where, std::this_thread::get_id());
    // The main thread measures the same text after the other thread did, with its own engines.
    EXPECT_GT(QFontMetrics(QFont(QStringLiteral("微软雅黑"))).horizontalAdvance(QStringLiteral("系统")), 0);
}

TEST(FontWarmUp, ALookUpNeverGivenOrGivenAfterTheFinishNeverRuns)
{
    { FontWarmUp untold; }
    std::atomic<int> runs { 0 };
    FontWarmUp late;
    late.finish();
    late.applicationMade([&] { ++runs; });
    late.finish();
    EXPECT_EQ(runs, 0);
}
