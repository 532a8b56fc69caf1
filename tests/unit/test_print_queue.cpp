// Printing and printing to PDF never overlap: a request made while the other runs waits for it,
// and a turn ends only once, by its own ticket.
#include "engine/print_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(PrintQueue, ARequestWaitsUntilTheRunningJobFinishes)
{
    PrintQueue queue;
    std::vector<std::string> started;
    std::vector<PrintQueue::Ticket> tickets;
    const auto job = [&](const std::string& name) {
        return [&, name](PrintQueue::Ticket ticket) {
            started.push_back(name);
            tickets.push_back(ticket);
        };
    };
    queue.run(job("print"));
    queue.run(job("pdf"));
    queue.run(job("pdf again"));
    EXPECT_EQ(started, std::vector<std::string> { "print" });
    EXPECT_TRUE(queue.busy());
    queue.finished(tickets[0]);
    EXPECT_EQ(started, (std::vector<std::string> { "print", "pdf" }));
    // A late report of the first job (its time limit already ended it) leaves the second running.
    queue.finished(tickets[0]);
    EXPECT_EQ(started.size(), 2u);
    queue.finished(tickets[1]);
    queue.finished(tickets[2]);
    EXPECT_EQ(started, (std::vector<std::string> { "print", "pdf", "pdf again" }));
    EXPECT_FALSE(queue.busy());
}

TEST(PrintQueue, AJobThatEndsAtOnceLetsTheNextStart)
{
    PrintQueue queue;
    int runs = 0;
    // A cancelled print dialog reports its end from inside the job.
    queue.run([&](PrintQueue::Ticket ticket) {
        ++runs;
        queue.finished(ticket);
    });
    PrintQueue::Ticket second = 0;
    queue.run([&](PrintQueue::Ticket ticket) {
        ++runs;
        second = ticket;
    });
    EXPECT_EQ(runs, 2);
    EXPECT_TRUE(queue.busy());
    queue.clear();
    queue.finished(second);
    EXPECT_FALSE(queue.busy());
}
