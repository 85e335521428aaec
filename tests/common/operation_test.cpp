/*
 * Tests Operation, which tracks one pending console operation at a time with an optional time-out:
 * start refuses Idle and any start while one runs, finish emits finished exactly once, and a
 * time-out either ends the operation or, with OnTimeout::Tells, leaves it running.
 */
#include "common/console.h"
#include "common/operation.h"
#include "support/operation_helpers.h"

#include <gtest/gtest.h>
#include <optional>

using namespace rw;

namespace {

// Counts finished signals and keeps the kind and outcome of the last one, so a second emission
// would show as a count above 1.
struct Ends
{
    explicit Ends(Operation &op)
    {
        QObject::connect(&op, &Operation::finished, [this](PendingOp kind, OperationOutcome outcome) {
            ++count;
            last = {kind, outcome};
        });
    }
    int count = 0;
    std::optional<std::pair<PendingOp, OperationOutcome>> last;
};

TEST(Operation, OneAtATimeEndingExactlyOnce)
{
    Operation op;
    Ends ends(op);
    EXPECT_FALSE(op.start(PendingOp::Idle));
    // A 60000 ms time-out arms the operation's timer, which finish stops again.
    ASSERT_TRUE(op.start(PendingOp::SetName, 60000));
    EXPECT_TRUE(op.timeoutRunning());
    // A second start changes nothing.
    EXPECT_FALSE(op.start(PendingOp::Search));
    EXPECT_EQ(op.kind(), PendingOp::SetName);
    op.finish(OperationOutcome::Failure);
    op.finish(OperationOutcome::Success); // too late: nothing runs
    EXPECT_EQ(ends.count, 1);
    EXPECT_EQ(ends.last, std::make_pair(PendingOp::SetName, OperationOutcome::Failure));
    EXPECT_FALSE(op.running());
    EXPECT_FALSE(op.timeoutRunning());
    EXPECT_TRUE(op.start(PendingOp::Search));
}

TEST(Operation, ATimeOutEndsItOrIsOnlyTold)
{
    Console console;
    Operation &op = *console.operation;
    Ends ends(op);
    ASSERT_TRUE(op.start(PendingOp::FactoryReset, 60000));
    // The expired time-out ends the operation with TimeOut and emits finished for it.
    ASSERT_TRUE(rwtest::ExpireTimeout(console));
    EXPECT_EQ(ends.last, std::make_pair(PendingOp::FactoryReset, OperationOutcome::TimeOut));
    EXPECT_FALSE(op.running());

    // A batch run: each row's time-out is told, the run goes on.
    ASSERT_TRUE(op.start(PendingOp::BatchRestart, 0, Operation::OnTimeout::Tells));
    EXPECT_FALSE(op.timeoutRunning());
    op.setTimeout(60000);
    ASSERT_TRUE(rwtest::ExpireTimeout(console));
    EXPECT_EQ(op.kind(), PendingOp::BatchRestart);
    // Under Tells the expiry emitted no finished: the count is still the one from the first
    // operation.
    EXPECT_EQ(ends.count, 1);
    op.finish(OperationOutcome::Cancelled);
    EXPECT_EQ(ends.last, std::make_pair(PendingOp::BatchRestart, OperationOutcome::Cancelled));
}

} // namespace
