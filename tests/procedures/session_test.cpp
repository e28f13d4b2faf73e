// The session's evaluation: what evaluateTest keeps of an evaluation and what
// it leaves alone when the evaluation fails.

#include "procedures/Session.h"

#include <gtest/gtest.h>

#include "base/ControlFlow.h"
#include "console/Console.h"
#include "console/Device.h"
#include "evaluation/Evaluation.h"
#include "support/RaisedError.h"
#include "support/RecordBuilder.h"

namespace lumaret {
namespace {

// A 200 mm f/5 mirror in three zones on a session of a headless console.
class SessionEvaluation : public ::testing::Test {
 protected:
  SessionEvaluation()
      : record(testing::validTest(200, 1000, {20, 50, 80, 100}, {2.0, 4.0, 3.0})),
        console(makeHeadlessDevice(), ConsoleSettings{}),
        session(console, record) {}

  TestRecord record;
  Console console;
  Session session;
};

TEST_F(SessionEvaluation, TheBalancedC1IsKeptForTheNextEvaluation) {
  evaluateTest(session);
  const Evaluation first = session.evaluation;
  EXPECT_EQ(first.balancing, BalancingEnd::converged);
  EXPECT_EQ(record.c1.mode, C1Mode::keep);
  EXPECT_EQ(record.c1.value, first.c1);

  evaluateTest(session);
  EXPECT_EQ(session.evaluation.balancing, BalancingEnd::kept);
  EXPECT_EQ(session.evaluation.c1, first.c1);
  EXPECT_EQ(session.evaluation.wavefrontError, first.wavefrontError);
  EXPECT_EQ(session.evaluation.wavefrontFigure, first.wavefrontFigure);

  // The short pass takes the c1 in force, whatever its mode.
  record.c1 = C1Choice::balanceFrom(first.c1 + 0.5);
  recomputeTestZones(session);
  EXPECT_EQ(session.evaluation.c1, first.c1 + 0.5);
  EXPECT_EQ(session.evaluation.wavefrontError, first.wavefrontError) << "the short pass leaves the fit";
}

// A balancing that does not converge is its own error, and the test and the
// evaluation in force stay as they were; so does an arithmetic error.
TEST_F(SessionEvaluation, AFailedEvaluationChangesNothing) {
  evaluateTest(session);
  const Evaluation before = session.evaluation;
  struct Case {
    const char* what;
    void (*spoil)(TestRecord&);
    bool notConverging;
  };
  const Case cases[] = {
      {"R small against the zones: the balancing diverges", [](TestRecord& r) { r.radiusOfCurvature = 10; }, true},
      {"aperture 0", [](TestRecord& r) { r.aperture = 0; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestRecord spoilt = record;
    c.spoil(spoilt);
    spoilt.c1.rebalance();
    record = spoilt;
    try {
      evaluateTest(session);
      ADD_FAILURE() << "no error";
    } catch (const ConsoleError& error) {
      EXPECT_EQ(dynamic_cast<const BalancingNotConverged*>(&error) != nullptr, c.notConverging);
      if (c.notConverging) {
        EXPECT_EQ(error.number(), 6);
        EXPECT_EQ(error.message(), "c1-Abgleich konvergiert nicht");
      }
    }
    EXPECT_TRUE(record.c1.balances());
    EXPECT_EQ(record.c1.value, before.c1);
    EXPECT_EQ(session.evaluation.c1, before.c1);
    EXPECT_EQ(session.evaluation.longitudinalAberration, before.longitudinalAberration);
    EXPECT_EQ(session.evaluation.wavefrontError, before.wavefrontError);
  }
}

}  // namespace
}  // namespace lumaret
