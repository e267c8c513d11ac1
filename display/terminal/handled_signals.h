#pragma once
// The signals the terminal device catches while it holds the terminal: every signal whose default
// action ends or stops the process, but SIGKILL and SIGSTOP, which cannot be caught. Each gives the
// terminal back first and then takes its default action, so the process ends or stops as it would
// have. The device and its tests read this one table, so neither can forget a signal.
#include <csignal>
#include <cstddef>
#include <vector>

namespace wj {

enum class SignalAction : unsigned char { ends, stops };

struct HandledSignal {
  int number;
  const char* name;  // as kill -s takes it: "TERM", "RTMIN+3"
  SignalAction action;
};

// Named signals; the real-time signals SIGRTMIN..SIGRTMAX (which end the process) come on top.
inline constexpr HandledSignal named_handled_signals[] = {
    {SIGHUP, "HUP", SignalAction::ends},       {SIGINT, "INT", SignalAction::ends},
    {SIGQUIT, "QUIT", SignalAction::ends},     {SIGILL, "ILL", SignalAction::ends},
    {SIGTRAP, "TRAP", SignalAction::ends},     {SIGABRT, "ABRT", SignalAction::ends},
    {SIGBUS, "BUS", SignalAction::ends},       {SIGFPE, "FPE", SignalAction::ends},
    {SIGUSR1, "USR1", SignalAction::ends},     {SIGSEGV, "SEGV", SignalAction::ends},
    {SIGUSR2, "USR2", SignalAction::ends},     {SIGPIPE, "PIPE", SignalAction::ends},
    {SIGALRM, "ALRM", SignalAction::ends},     {SIGTERM, "TERM", SignalAction::ends},
#ifdef SIGSTKFLT
    {SIGSTKFLT, "STKFLT", SignalAction::ends},
#endif
    {SIGXCPU, "XCPU", SignalAction::ends},     {SIGXFSZ, "XFSZ", SignalAction::ends},
    {SIGVTALRM, "VTALRM", SignalAction::ends}, {SIGPROF, "PROF", SignalAction::ends},
    {SIGIO, "IO", SignalAction::ends},
#ifdef SIGPWR
    {SIGPWR, "PWR", SignalAction::ends},
#endif
    {SIGSYS, "SYS", SignalAction::ends},
    {SIGTSTP, "TSTP", SignalAction::stops},    {SIGTTIN, "TTIN", SignalAction::stops},
    {SIGTTOU, "TTOU", SignalAction::stops},
};

// The whole table, named signals first, then the real-time ones. Allocates: not for handlers.
std::vector<HandledSignal> handled_signals();

}  // namespace wj
