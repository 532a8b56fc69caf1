// Printing and printing to PDF never overlap: a request made while the other runs waits for it.
#include "engine/print_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(PrintQueue, ARequestWaitsUntilTheRunningJobFinishes)
{
    PrintQueue queue;
    std::vector<std::string> started;
    queue.run([&] { started.push_back("print"); });
    queue.run([&] { started.push_back("pdf"); });
    queue.run([&] { started.push_back("pdf again"); });
    EXPECT_EQ(started, std::vector<std::string> { "print" });
    EXPECT_TRUE(queue.busy());
    queue.finished();
    EXPECT_EQ(started, (std::vector<std::string> { "print", "pdf" }));
    queue.finished();
    queue.finished();
    EXPECT_EQ(started, (std::vector<std::string> { "print", "pdf", "pdf again" }));
    EXPECT_FALSE(queue.busy());
}

TEST(PrintQueue, AJobThatEndsAtOnceLetsTheNextStart)
{
    PrintQueue queue;
    int runs = 0;
    // A cancelled print dialog reports its end from inside the job.
    queue.run([&] {
        ++runs;
        queue.finished();
    });
    queue.run([&] { ++runs; });
    EXPECT_EQ(runs, 2);
    EXPECT_TRUE(queue.busy());
    queue.clear();
    queue.finished();
    EXPECT_FALSE(queue.busy());
}
