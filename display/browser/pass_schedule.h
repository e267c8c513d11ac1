#pragma once
// When the passes fall due in a page, which is called once per animation frame instead of sleeping.
//
// The passes keep absolute deadlines a period apart, so the rate does not drift with the frame
// rate; every call runs the passes whose deadlines have come. After a stall of more than a tenth
// of a second (a hidden tab, a slow machine) the schedule starts again from now, one pass, instead
// of running the missed passes in a burst.
namespace wj {

class PassSchedule {
 public:
  explicit PassSchedule(int passes_per_second);  // above 0

  // The passes due at now, in milliseconds on a steady clock; 1 on the first call.
  int passes_due(double now_ms);
  // The next call starts the schedule afresh.
  void restart() { started_ = false; }

 private:
  double period_ms_;
  double next_deadline_ms_ = 0;
  bool started_ = false;
};

}  // namespace wj
