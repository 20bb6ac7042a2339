/*
 * Pins down how a task's outcome travels: as a KVResult code, as an exception, and back again at
 * the task boundary. The result tests check how host statuses are folded, which of two outcomes
 * wins, and that codes and exceptions convert both ways. The progress tests chain ProgressRange
 * objects onto a RecordingSink and read back what reaches its end. Abort handling joins the two
 * halves, since ThrowIfAborted raises the same RenderAbortException that a task reports as
 * Cancelled.
 */
#include <gtest/gtest.h>

#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "image/KVResult.h"
#include "image/Progress.h"
#include "image/RenderException.h"

namespace pigmora {
namespace {

// Host codes are matched by exact value, not by range: -12100 becomes -108, while its neighbours
// -12099 and -12101 become plain -1. The same holds around -108 and -128.
TEST(Result, FromStatusNormalisesHostStatuses) {
    struct Case {
        int status, expected;
    } cases[] = {
        {-1, -1},   {0, 0},     {1, 1},       {-108, -108}, {-12100, -108},
        {-128, 1},  {2, -1},    {-2, -1},     {-107, -1},   {-109, -1},
        {-127, -1}, {-129, -1}, {-12099, -1}, {-12101, -1}, {100, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KVResult::FromStatus(c.status).Code(), c.expected) << c.status;
}

// Unlike FromStatus, the constructor does not normalise: -12100 stays -12100 here but turns into
// -108 there.
TEST(Result, ConstructorKeepsAnyCode) {
    EXPECT_EQ(KVResult(5).Code(), 5);
    EXPECT_EQ(KVResult(-12100).Code(), -12100);
    EXPECT_EQ(KVResult().Code(), KVResult::Success);
    EXPECT_TRUE(KVResult().IsSuccess());
    EXPECT_FALSE(KVResult(KVResult::Cancelled).IsSuccess());
    EXPECT_EQ(KVResult(-108), KVResult(KVResult::OutOfMemory));
    EXPECT_NE(KVResult(1), KVResult(-1));
}

// Severity rises from success (0) through cancelled (1) and error (-1) to out of memory (-108), so
// neither the larger nor the smaller code is simply the winner.
TEST(Result, ReduceKeepsTheMostSevereOutcome) {
    const KVResult s = KVResult::Success, c = KVResult::Cancelled, e = KVResult::Error,
                   m = KVResult::OutOfMemory;
    struct Case {
        KVResult a, b, expected;
    } cases[] = {
        {s, s, s}, {s, c, c}, {s, e, e}, {s, m, m}, {c, c, c},
        {c, e, e}, {c, m, m}, {e, e, e}, {e, m, m}, {m, m, m},
    };
    for (const Case& x : cases) {
        // The table lists each pair in one order only; the swapped call below shows that argument
        // order does not matter.
        EXPECT_EQ(ReduceResults(x.a, x.b).Code(), x.expected.Code())
            << x.a.Code() << " " << x.b.Code();
        EXPECT_EQ(ReduceResults(x.b, x.a).Code(), x.expected.Code())
            << x.b.Code() << " " << x.a.Code();
    }
    // Folding the results of many tasks keeps the most severe one.
    const std::vector<KVResult> results = {s, c, s, e, c, s};
    // Success is the neutral start value, as every other outcome outranks it.
    KVResult folded = s;
    for (KVResult r : results)
        folded = ReduceResults(folded, r);
    EXPECT_EQ(folded.Code(), KVResult::Error);
}

TEST(ResultExceptions, AbortIsARenderExceptionWithTheBaseText) {
    try {
        throw RenderAbortException();
    } catch (const RenderException& e) {
        // Catching by reference keeps the dynamic type, so the cast can still find the abort.
        EXPECT_NE(dynamic_cast<const RenderAbortException*>(&e), nullptr);
        // The standard library chooses this text, so it is compared with a live std::exception and
        // not with a literal.
        EXPECT_STREQ(e.what(), std::exception().what());
    }
    const RenderException plain;
    const RenderException copy(plain);
    EXPECT_STREQ(copy.what(), std::exception().what());
}

// What a task boundary reports for each kind of exception thrown by render code.
TEST(ResultExceptions, TaskBoundaryMapsExceptionsToResults) {
    // Runs the thrower and converts inside the handler, where the exception is still the current
    // one. 12345 is returned only if nothing was thrown, and it matches none of the expected
    // codes.
    auto resultOf = [](auto thrower) {
        try {
            thrower();
        } catch (...) {
            return ResultFromCurrentException().Code();
        }
        return 12345;
    };
    EXPECT_EQ(resultOf([] { throw RenderAbortException(); }), KVResult::Cancelled);
    EXPECT_EQ(resultOf([] { throw RenderException(); }), KVResult::Error);
    EXPECT_EQ(resultOf([] { throw std::bad_alloc(); }), KVResult::OutOfMemory);
    EXPECT_EQ(resultOf([] { throw BadAllocation(); }), KVResult::OutOfMemory);
    EXPECT_EQ(resultOf([] { throw std::runtime_error("x"); }), KVResult::Error);
    EXPECT_EQ(resultOf([] { throw 7; }), KVResult::Error);
}

TEST(ResultExceptions, ThrowOnResultRaisesTheMatchingException) {
    EXPECT_NO_THROW(ThrowOnResult(KVResult::Success));
    EXPECT_THROW(ThrowOnResult(KVResult::Cancelled), RenderAbortException);
    try {
        ThrowOnResult(KVResult::OutOfMemory);
        ADD_FAILURE() << "no exception";
    } catch (const std::bad_alloc& e) {
        EXPECT_STREQ(e.what(), "bad allocation");
    }
    // Codes without an exception of their own, such as 5 or the raw host value -12100, must still
    // raise a RenderException.
    for (int code : {-1, 5, -128, -12100}) {
        try {
            ThrowOnResult(KVResult(code));
            // The abort handler has to come before the base handler, which would otherwise catch
            // aborts too and let them pass.
            ADD_FAILURE() << "no exception for " << code;
        } catch (const RenderAbortException&) {
            ADD_FAILURE() << "a failure must not read as an abort: " << code;
        } catch (const RenderException&) {
        }
    }
    // Results survive the trip through an exception and back.
    for (int code : {1, -1, -108}) {
        try {
            ThrowOnResult(KVResult(code));
        } catch (...) {
            EXPECT_EQ(ResultFromCurrentException().Code(), code);
        }
    }
}

// Stores the fractions in order of arrival, so tests can check how many updates came through as
// well as their values.
class RecordingSink : public ProgressUpdateSink {
public:
    void Update(double fraction) override { values.push_back(fraction); }
    std::vector<double> values;
};

// The expected value is lo + fraction * (hi - lo). Fraction 1.5 on 0.2..0.4 gives 0.5, past the
// end, and the descending range 0.9..0.1 gives 0.7 at 0.25.
TEST(Progress, RangeMapsLinearlyWithoutClamping) {
    struct Case {
        double lo, hi, fraction, expected;
    } cases[] = {
        {0.2, 0.4, 0.0, 0.2},  {0.2, 0.4, 1.0, 0.4}, {0.2, 0.4, 0.5, 0.3}, {0.2, 0.4, 1.5, 0.5},
        {0.2, 0.4, -0.5, 0.1}, {0.7, 0.7, 0.0, 0.7}, {0.7, 0.7, 0.9, 0.7}, {0.9, 0.1, 0.0, 0.9},
        {0.9, 0.1, 0.25, 0.7}, {0.9, 0.1, 1.0, 0.1},
    };
    for (const Case& c : cases) {
        // A fresh sink for each case makes a size of 1 mean that one update was forwarded once.
        RecordingSink sink;
        ProgressRange range(&sink, c.lo, c.hi);
        range.Update(c.fraction);
        ASSERT_EQ(sink.values.size(), 1u);
        EXPECT_NEAR(sink.values[0], c.expected, 1e-12)
            << c.lo << ".." << c.hi << " at " << c.fraction;
    }
}

// Inner 0.5 maps to 0.75 of the outer range, which maps to 0.1 + 0.75 * 0.75 = 0.6625 at the task.
TEST(Progress, RangesCompose) {
    RecordingSink task;
    ProgressRange outer(&task, 0.1, 0.85);
    ProgressRange inner(&outer, 0.5, 1.0);
    inner.Update(0.5);
    inner.Update(1.0);
    ASSERT_EQ(task.values.size(), 2u);
    EXPECT_NEAR(task.values[0], 0.6625, 1e-12);
    EXPECT_NEAR(task.values[1], 0.85, 1e-12);
}

TEST(Progress, SetRangeRetargetsAnExistingRange) {
    RecordingSink first, second;
    ProgressRange range;
    range.SetRange(&first, 0.0, 0.5);
    range.Update(1.0);
    range.SetRange(&second, 0.5, 1.0);
    range.Update(0.0);
    range.Update(0.5);
    // Halves and quarters are exact in binary, so these values can be compared without a
    // tolerance.
    EXPECT_EQ(first.values, (std::vector<double>{0.5}));
    EXPECT_EQ(second.values, (std::vector<double>{0.5, 0.75}));
    EXPECT_EQ(range.Parent(), &second);
    EXPECT_EQ(range.Lo(), 0.5);
    EXPECT_EQ(range.Hi(), 1.0);
}

// Overrides only the query, so the inherited ThrowIfAborted must ask IsAborted anew on each call
// to notice the flag changing.
class FlagAbortTester : public AbortTester {
public:
    bool IsAborted() override { return aborted; }
    bool aborted = false;
};

TEST(Progress, AbortTesterThrowsOnlyWhenAborted) {
    FlagAbortTester tester;
    EXPECT_NO_THROW(tester.ThrowIfAborted());
    tester.aborted = true;
    EXPECT_THROW(tester.ThrowIfAborted(), RenderAbortException);

    DummyAbortTester dummy;
    AbortTester& asBase = dummy;
    EXPECT_FALSE(asBase.IsAborted());
    EXPECT_NO_THROW(asBase.ThrowIfAborted());
}

}  // namespace
}  // namespace pigmora
