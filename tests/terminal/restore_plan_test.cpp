/*
 * Checks the choices made when the terminal is given back or taken again, as plain values and
 * without a terminal. plan_restore and plan_resume turn a state into steps, and the tests compare
 * those steps with tables or search their bytes for escape sequences. The last test holds
 * handled_signals against each signal number below NSIG.
 */
#include "display/terminal/restore_plan.h"

#include <gtest/gtest.h>

#include <string>

#include "display/terminal/handled_signals.h"

namespace wj {
namespace {

TEST(RestorePlan, EachWayOutForEachStateOfTheTerminal) {
  const struct {
    TerminalState state;
    WayOut way;
    bool flush_output;
    std::string_view bytes;
    int patience_ms;
    // True only when the terminal is held and the way out is a fatal signal or a stop; an ordinary
    // end expects false even with the picture shown.
    bool restore_modes;
  } cases[] = {
      {{false, false}, WayOut::end, false, "", patient_ms, false},
      {{false, false}, WayOut::fatal_signal, false, "", patient_ms, false},
      {{false, false}, WayOut::stop, false, "", patient_ms, false},
      // Help text or title: nothing of a frame to throw away, text colours and cursor back.
      {{true, false}, WayOut::end, false, leave_text_bytes, patient_ms, false},
      {{true, false}, WayOut::fatal_signal, false, leave_text_bytes, hasty_ms, true},
      {{true, false}, WayOut::stop, false, leave_text_bytes, patient_ms, true},
      // The picture: unsent frames thrown away, so the restore is all that waits for the reader.
      {{true, true}, WayOut::end, true, leave_picture_bytes, patient_ms, false},
      {{true, true}, WayOut::fatal_signal, true, leave_picture_bytes, hasty_ms, true},
      {{true, true}, WayOut::stop, true, leave_picture_bytes, patient_ms, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "held " << c.state.held << ", picture " << c.state.picture_shown << ", way "
                                    << static_cast<int>(c.way));
    const RestoreSteps steps = plan_restore(c.state, c.way);
    EXPECT_EQ(steps.flush_output, c.flush_output);
    EXPECT_EQ(steps.bytes, c.bytes);
    // With no bytes there is nothing to wait for, so the patience in those rows is left unchecked.
    if (!c.bytes.empty()) {
      EXPECT_EQ(steps.patience_ms, c.patience_ms);
    }
    EXPECT_EQ(steps.restore_modes, c.restore_modes);
  }
}

TEST(RestorePlan, LeavingThePictureEndsACutSequenceThenShowsTheMainScreen) {
  const std::string bytes(leave_picture_bytes);
  EXPECT_EQ(bytes.front(), '\x18');      // CAN
  EXPECT_EQ(bytes.substr(1, 2), "\x1B\\");  // ST, for a kitty image cut off
  const auto cursor = bytes.find("\x1B[?25h");
  const auto main_screen = bytes.find("\x1B[?1049l");
  ASSERT_NE(cursor, std::string::npos);
  ASSERT_NE(main_screen, std::string::npos);
  EXPECT_NE(bytes.find("\x1B[?2026l"), std::string::npos);  // a synchronized update left open ends
  EXPECT_NE(bytes.find("\x1B[0m"), std::string::npos);
}

TEST(RestorePlan, ResumingTakesBackWhatWasInForce) {
  // Raw modes follow the held flag alone, while the picture's bytes are sent again only if the
  // picture was shown.
  EXPECT_FALSE(plan_resume({false, false}).raw_modes);
  EXPECT_TRUE(plan_resume({false, false}).bytes.empty());
  EXPECT_TRUE(plan_resume({true, false}).raw_modes);
  EXPECT_TRUE(plan_resume({true, false}).bytes.empty());
  EXPECT_TRUE(plan_resume({true, true}).raw_modes);
  EXPECT_EQ(plan_resume({true, true}).bytes, enter_picture_bytes);
}

TEST(HandledSignals, AreEverySignalThatEndsOrStopsButKillAndStop) {
  const std::vector<HandledSignal> table = handled_signals();
  // Gives -1 for a signal the table does not list, so a missing entry and a wrong action fail
  // through the same comparison.
  auto action_of = [&](int n) -> int {
    for (const HandledSignal& s : table) {
      if (s.number == n) return static_cast<int>(s.action);
    }
    return -1;
  };
  for (int n = 1; n < NSIG; ++n) {
    SCOPED_TRACE(n);
    // SIGKILL and SIGSTOP cannot be caught, and the other four neither end nor stop a process by
    // default, so none of them belongs in the table.
    if (n == SIGKILL || n == SIGSTOP || n == SIGCHLD || n == SIGCONT || n == SIGURG || n == SIGWINCH) {
      EXPECT_EQ(action_of(n), -1);
    } else if (n == SIGTSTP || n == SIGTTIN || n == SIGTTOU) {
      // These stop a process by default but, unlike SIGSTOP, can be caught.
      EXPECT_EQ(action_of(n), static_cast<int>(SignalAction::stops));
    } else if (n < SIGRTMIN && n > 31) {
      EXPECT_EQ(action_of(n), -1);  // kept by the C library for its threads
    } else {
      EXPECT_EQ(action_of(n), static_cast<int>(SignalAction::ends));
    }
  }
}

}  // namespace
}  // namespace wj
