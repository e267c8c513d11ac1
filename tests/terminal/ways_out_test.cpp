// Every way out of the picture (Esc, Ctrl-Z then fg then Esc, and each signal of the device's own
// table) against a terminal that keeps up with the program, and one that stops reading for 2 s or
// for 30 s with the pty full of frames. On every way out the process ends (or stops) within its
// patience, also while nothing reads; once reading resumes the terminal gets the main screen, the
// cursor and, after an ordinary end, the title line; its modes are the saved ones.
//
// All ways out of one kind of reader run at once, each in a pseudo-terminal of its own, so the
// 30 s pause is waited for once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "display/terminal/handled_signals.h"
#include "terminal/pty_session.h"

namespace wj {
namespace {

using test::PtySession;
using test::pump_until;
using test::SteadyClock;
using namespace std::chrono_literals;

enum class Kind { escape_key, suspend_key, ending_signal, stopping_signal };

struct WayOut {
  std::string name;
  Kind kind;
  int signal = 0;
};

std::vector<WayOut> ways_out() {
  std::vector<WayOut> ways = {{"Esc", Kind::escape_key}, {"Ctrl-Z", Kind::suspend_key}};
  for (const HandledSignal& s : handled_signals()) {
    ways.push_back({std::string("SIG") + s.name, s.action == SignalAction::ends ? Kind::ending_signal : Kind::stopping_signal,
                    s.number});
  }
  return ways;
}

bool stops(const WayOut& way) { return way.kind == Kind::suspend_key || way.kind == Kind::stopping_signal; }

struct Reader {
  const char* name;
  std::chrono::seconds pause;  // how long nothing is read once the way out is taken
};

void PrintTo(const Reader& reader, std::ostream* out) { *out << reader.name; }

// Dozens of programs run at once: at ten passes a second they fill a pty within a second all
// the same, and leave the machine to the other tests.
const std::vector<std::string> few_passes = {"WOBBLEJAR_RATE=10"};

// How long a way out may take: the device's patience, with room for a loaded machine.
constexpr auto patience = 10s;

class WaysOut : public ::testing::TestWithParam<Reader> {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/wj-ways-out-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
  }
  void TearDown() override {
    sessions_.clear();
    std::error_code ignored_error;  // a scratch folder left behind is no failure
    std::filesystem::remove_all(dir_, ignored_error);
  }
  std::string dir_;
  std::vector<std::unique_ptr<PtySession>> sessions_;
};

// Whether each program's writes have come to a halt: nothing written for a quarter of a second.
bool writes_halted(std::vector<std::unique_ptr<PtySession>>& sessions) {
  std::vector<long long> before;
  for (auto& s : sessions) before.push_back(s->proc_value("io", "wchar"));
  usleep(250000);
  for (std::size_t i = 0; i < sessions.size(); ++i) {
    if (before[i] < 0 || sessions[i]->proc_value("io", "wchar") != before[i]) return false;
  }
  return true;
}

TEST_P(WaysOut, GiveTheTerminalBackWhenItReadsAgain) {
  const Reader reader = GetParam();
  const std::vector<WayOut> ways = ways_out();
  for (std::size_t i = 0; i < ways.size(); ++i) {
    sessions_.push_back(std::make_unique<PtySession>(dir_ + "/" + std::to_string(i) + ".pid", 80, 24, few_passes));
    ASSERT_TRUE(sessions_.back()->started());
  }
  auto all = [&](auto&& check) {
    for (auto& s : sessions_) {
      if (!check(*s)) return false;
    }
    return true;
  };

  ASSERT_TRUE(pump_until(sessions_, 30s, [&] {
    return all([](PtySession& s) { return s.seen().find("Press a key to start...") != std::string::npos && s.program() > 0; });
  })) << "the help text did not appear everywhere";
  for (auto& s : sessions_) s->type("x");
  ASSERT_TRUE(pump_until(sessions_, 30s, [&] {
    return all([](PtySession& s) { return s.seen_after(test::begin_frame, s.last_of(test::enter_picture)); });
  })) << "the picture did not appear everywhere";

  if (reader.pause.count() > 0) {
    for (auto& s : sessions_) s->set_reading(false);
    const auto deadline = SteadyClock::now() + 30s;
    bool halted = false;
    while (!(halted = writes_halted(sessions_)) && SteadyClock::now() < deadline) {
    }
    ASSERT_TRUE(halted) << "the programs kept writing to unread terminals";
  }

  const auto taken_at = SteadyClock::now();
  for (std::size_t i = 0; i < ways.size(); ++i) {
    PtySession& s = *sessions_[i];
    switch (ways[i].kind) {
      case Kind::escape_key: s.type("\x1B"); break;
      case Kind::suspend_key: s.type("\x1A"); break;
      default: kill(s.program(), ways[i].signal);
    }
  }
  // Out (ended, or stopped) within the patience, while the terminal still reads nothing.
  std::vector<bool> out(ways.size(), false);
  std::vector<bool> modes_while_stopped(ways.size(), false);
  const std::chrono::seconds limit = reader.pause.count() > 0 ? std::min(reader.pause, patience) : patience;
  pump_until(sessions_, limit, [&] {
    bool every = true;
    for (std::size_t i = 0; i < ways.size(); ++i) {
      if (!out[i]) {
        out[i] = stops(ways[i]) ? sessions_[i]->stopped() : sessions_[i]->ended();
        if (out[i] && stops(ways[i])) modes_while_stopped[i] = sessions_[i]->modes_as_before();
      }
      every = every && out[i];
    }
    return every;
  });
  const auto out_after = SteadyClock::now() - taken_at;
  for (std::size_t i = 0; i < ways.size(); ++i) {
    EXPECT_TRUE(out[i]) << ways[i].name << ": not " << (stops(ways[i]) ? "stopped" : "ended") << " within "
                        << limit.count() << " s"
                        << (reader.pause.count() ? " while the terminal read nothing" : "");
    if (out[i] && stops(ways[i])) {
      EXPECT_TRUE(modes_while_stopped[i]) << ways[i].name << ": modes differ while stopped";
    }
  }
  std::cout << "all ways out taken within " << std::chrono::duration_cast<std::chrono::milliseconds>(out_after).count()
            << " ms\n";

  // The reader comes back.
  const auto resume_at = taken_at + reader.pause;
  while (SteadyClock::now() < resume_at) usleep(50000);
  for (auto& s : sessions_) s->set_reading(true);

  // Stopped ones: on the main screen now; fg, the picture comes back, then Esc.
  std::vector<long long> stop_restore_at(ways.size(), -1);
  pump_until(sessions_, 2s, [] { return false; });
  for (std::size_t i = 0; i < ways.size(); ++i) {
    if (!stops(ways[i]) || !out[i]) continue;
    PtySession& s = *sessions_[i];
    EXPECT_TRUE(s.on_main_screen()) << ways[i].name << ": alternate screen while stopped";
    EXPECT_TRUE(s.cursor_shown()) << ways[i].name << ": cursor hidden while stopped";
    stop_restore_at[i] = s.last_of(test::leave_picture);
    kill(s.program(), SIGCONT);
  }
  pump_until(sessions_, 30s, [&] {
    bool every = true;
    for (std::size_t i = 0; i < ways.size(); ++i) {
      if (stop_restore_at[i] < 0) continue;
      const long long back = sessions_[i]->last_of(test::enter_picture);
      every = every && back > stop_restore_at[i] && sessions_[i]->seen_after(test::begin_frame, back);
    }
    return every;
  });
  for (std::size_t i = 0; i < ways.size(); ++i) {
    if (stop_restore_at[i] < 0) continue;
    const long long back = sessions_[i]->last_of(test::enter_picture);
    EXPECT_TRUE(back > stop_restore_at[i] && sessions_[i]->seen_after(test::begin_frame, back))
        << ways[i].name << ": the picture did not come back after fg";
    sessions_[i]->type("\x1B");
  }
  EXPECT_TRUE(pump_until(sessions_, 30s, [&] { return all([](PtySession& s) { return s.ended(); }); }))
      << "not every program ended";
  pump_until(sessions_, 300ms, [] { return false; });  // the last bytes

  for (std::size_t i = 0; i < ways.size(); ++i) {
    PtySession& s = *sessions_[i];
    const WayOut& way = ways[i];
    if (!s.ended()) continue;
    const int wanted = way.kind == Kind::ending_signal ? 128 + way.signal : 0;
    EXPECT_EQ(s.status(), wanted) << way.name;
    EXPECT_TRUE(s.modes_as_before()) << way.name << ": modes differ after the end";
    EXPECT_TRUE(s.on_main_screen()) << way.name << ": left on the alternate screen";
    EXPECT_TRUE(s.cursor_shown()) << way.name << ": cursor left hidden";
    if (wanted == 0) {
      EXPECT_TRUE(s.seen_after(test::title, s.last_of(test::leave_picture))) << way.name << ": no title line";
    }
  }
}

// q while the terminal has stopped reading, with the pty full of frames: every way of drawing ends
// at once (nothing waits for room the reader will not make), and gives the terminal back once it reads.
TEST(StalledReader, EndsAtOnceInEveryWayOfDrawing) {
  char dir[] = "/tmp/wj-stalled-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::vector<std::unique_ptr<PtySession>> sessions;
  const std::vector<std::string> graphics = {"cells", "kitty", "sixel"};
  for (const std::string& g : graphics) {
    sessions.push_back(std::make_unique<PtySession>(std::string(dir) + "/" + g + ".pid", 80, 24,
                                                    std::vector<std::string>{"WOBBLEJAR_TERMINAL_GRAPHICS=" + g}));
    sessions.back()->resize(80, 24, 800, 480);
  }
  auto all = [&](auto&& check) {
    for (auto& s : sessions) {
      if (!check(*s)) return false;
    }
    return true;
  };
  ASSERT_TRUE(pump_until(sessions, 30s, [&] {
    return all([](PtySession& s) { return s.seen().find("Press a key to start...") != std::string::npos && s.program() > 0; });
  }));
  for (auto& s : sessions) s->type("x");
  ASSERT_TRUE(pump_until(sessions, 30s, [&] {
    return all([](PtySession& s) { return s.last_of(test::enter_picture) >= 0 && s.seen().size() > 200000; });
  }));
  for (auto& s : sessions) s->set_reading(false);
  const auto deadline = SteadyClock::now() + 30s;
  bool halted = false;
  while (!(halted = writes_halted(sessions)) && SteadyClock::now() < deadline) {
  }
  ASSERT_TRUE(halted) << "the programs kept writing to unread terminals";

  const auto typed_at = SteadyClock::now();
  for (auto& s : sessions) s->type("q");
  EXPECT_TRUE(pump_until(sessions, patience, [&] {
    bool ended = true;
    for (auto& s : sessions) ended = s->ended() && ended;  // each looked at, so each end is timed
    return ended;
  }));
  for (std::size_t i = 0; i < sessions.size(); ++i) {
    PtySession& s = *sessions[i];
    if (!s.ended()) continue;
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(s.ended_at() - typed_at);
    std::cout << graphics[i] << ": ended " << took.count() << " ms after q\n";
    EXPECT_LT(took, 2s) << graphics[i] << " waited for the stalled reader";
  }
  for (auto& s : sessions) s->set_reading(true);
  pump_until(sessions, 1s, [] { return false; });
  for (std::size_t i = 0; i < sessions.size(); ++i) {
    PtySession& s = *sessions[i];
    EXPECT_EQ(s.status(), 0) << graphics[i];
    EXPECT_TRUE(s.modes_as_before()) << graphics[i];
    EXPECT_TRUE(s.on_main_screen()) << graphics[i];
    EXPECT_TRUE(s.seen_after(test::title, s.last_of(test::leave_picture))) << graphics[i];
  }
  sessions.clear();
  std::error_code ignored_error;  // a scratch folder left behind is no failure
  std::filesystem::remove_all(dir, ignored_error);
}

// Stopped by Ctrl-Z, then continued while the shell holds the terminal (bg): the program stays
// stopped and leaves the terminal alone until it is brought to the foreground again (fg).
TEST(JobControl, AJobContinuedInTheBackgroundWaitsForFg) {
  char dir[] = "/tmp/wj-bg-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::vector<std::unique_ptr<PtySession>> sessions;
  sessions.push_back(std::make_unique<PtySession>(std::string(dir) + "/pid", 80, 24));
  PtySession& s = *sessions[0];
  ASSERT_TRUE(pump_until(sessions, 20s, [&] { return s.seen().find("Press a key") != std::string::npos && s.program() > 0; }));
  s.type("x");
  ASSERT_TRUE(pump_until(sessions, 20s, [&] { return s.seen_after(test::begin_frame, s.last_of(test::enter_picture)); }));
  s.type("\x1A");
  ASSERT_TRUE(pump_until(sessions, 10s, [&] { return s.stopped(); }));
  constexpr int foreground_group = 8;
  kill(s.job(), SIGUSR1);  // the shell takes the terminal
  ASSERT_TRUE(pump_until(sessions, 10s, [&] { return s.stat_field(foreground_group) == s.job(); }));
  pump_until(sessions, 200ms, [] { return false; });
  const long long stopped_at = static_cast<long long>(s.seen().size());
  auto switches = [&] {
    return s.proc_value("status", "voluntary_ctxt_switches") + s.proc_value("status", "nonvoluntary_ctxt_switches");
  };
  const long long switches_before = switches();
  kill(s.program(), SIGCONT);  // bg
  // It ran (took the SIGCONT) and is stopped again.
  ASSERT_TRUE(pump_until(sessions, 10s, [&] { return switches() != switches_before && s.stopped(); }));
  pump_until(sessions, 300ms, [] { return false; });
  EXPECT_FALSE(s.seen_after(test::enter_picture, stopped_at)) << "took the picture back in the background";
  EXPECT_TRUE(s.modes_as_before()) << "took the modes back in the background";

  kill(s.job(), SIGUSR2);  // fg
  ASSERT_TRUE(pump_until(sessions, 10s, [&] { return s.stat_field(foreground_group) == s.program(); }));
  kill(s.program(), SIGCONT);
  EXPECT_TRUE(pump_until(sessions, 10s, [&] { return s.seen_after(test::begin_frame, s.last_of(test::enter_picture)) &&
                                                      s.last_of(test::enter_picture) >= stopped_at; }))
      << "the picture did not come back after fg";
  s.type("\x1B");
  ASSERT_TRUE(pump_until(sessions, 10s, [&] { return s.ended(); }));
  EXPECT_EQ(s.status(), 0);
  EXPECT_TRUE(s.modes_as_before());
  sessions.clear();
  std::error_code ignored_error;  // a scratch folder left behind is no failure
  std::filesystem::remove_all(dir, ignored_error);
}

// Started as a background job (wobblejar &), as a shell starts it: the program stops before it
// touches the terminal, whose modes stay the shell's; ended by a signal there it leaves them so,
// and brought to the foreground (fg) it runs and gives back the shell's modes, not raw ones.
TEST(JobControl, AJobStartedInTheBackgroundWaitsForFg) {
  char dir[] = "/tmp/wj-started-bg-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::vector<std::unique_ptr<PtySession>> sessions;
  for (const char* name : {"/ended.pid", "/brought.pid"}) {
    sessions.push_back(std::make_unique<PtySession>(std::string(dir) + name, 80, 24,
                                                    std::vector<std::string>{"WJ_JOB_IN_BACKGROUND=1"}));
  }
  PtySession& ended = *sessions[0];
  PtySession& brought = *sessions[1];
  ASSERT_TRUE(pump_until(sessions, 20s, [&] {
    return ended.program() > 0 && brought.program() > 0 && ended.stopped() && brought.stopped();
  })) << "not stopped in the background";
  pump_until(sessions, 300ms, [] { return false; });
  for (PtySession* s : {&ended, &brought}) {
    EXPECT_TRUE(s->stopped());
    EXPECT_TRUE(s->modes_as_before()) << "the modes changed from the background";
    EXPECT_EQ(s->seen().find("\x1B["), std::string::npos) << "wrote to the terminal from the background";
  }

  kill(ended.program(), SIGTERM);  // kill %1: a shell continues a stopped job it sends SIGTERM
  kill(ended.program(), SIGCONT);
  ASSERT_TRUE(pump_until(sessions, 10s, [&] { return ended.ended(); }));
  EXPECT_EQ(ended.status(), 128 + SIGTERM);
  EXPECT_TRUE(ended.modes_as_before());

  constexpr int foreground_group = 8;
  kill(brought.job(), SIGUSR2);  // fg: the terminal to the job, then SIGCONT
  ASSERT_TRUE(pump_until(sessions, 10s, [&] { return brought.stat_field(foreground_group) == brought.program(); }));
  kill(brought.program(), SIGCONT);
  ASSERT_TRUE(pump_until(sessions, 20s, [&] { return brought.seen().find("Press a key") != std::string::npos; }));
  brought.type("x");
  ASSERT_TRUE(pump_until(sessions, 20s, [&] { return brought.seen_after(test::begin_frame, brought.last_of(test::enter_picture)); }));
  EXPECT_FALSE(brought.modes_as_before()) << "not in raw modes while the picture runs";
  brought.type("\x1B");
  ASSERT_TRUE(pump_until(sessions, 10s, [&] { return brought.ended(); }));
  EXPECT_EQ(brought.status(), 0);
  EXPECT_TRUE(brought.modes_as_before());
  sessions.clear();
  std::error_code ignored_error;  // a scratch folder left behind is no failure
  std::filesystem::remove_all(dir, ignored_error);
}

INSTANTIATE_TEST_SUITE_P(Readers, WaysOut,
                         ::testing::Values(Reader{"KeepingUp", 0s}, Reader{"PausedFor2s", 2s},
                                           Reader{"PausedFor30s", 30s}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace wj
