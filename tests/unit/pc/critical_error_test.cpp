// The critical-error vector (INT 24h): every DOS call that meets a device
// error asks the installed handler, and its answer decides what the caller
// gets back.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/host/dos_files.h"
#include "platform/pc/machine.h"
#include "platform/sim/sim_pc.h"

namespace pc {
namespace {

// A handler that gives its answers in turn (the last one from then on) and
// records the critical-error numbers it was asked about.
struct Handler {
  std::vector<CriticalAction> answers;
  bool ready_on_retry = false;  // the device is mended at the first retry
  std::function<void()> mend;
  std::vector<uint8_t> errors;

  static CriticalAction Answer(void* context, uint8_t error) {
    auto* h = static_cast<Handler*>(context);
    h->errors.push_back(error);
    const CriticalAction a = h->answers[std::min(h->errors.size(), h->answers.size()) - 1];
    if (a == kCritRetry && h->ready_on_retry && h->mend) h->mend();
    return a;
  }
};

// One DOS call on a device that keeps failing: how it is set up, what it
// does, and what shows that its work was done.
struct Operation {
  const char* name;
  uint8_t critical;                       // the critical-error number the handler is asked about
  uint16_t value;                         // what the call returns once the device is ready
  std::function<void(sim::SimPc&)> fail;  // makes the device fail
  std::function<void(sim::SimPc&)> mend;  // makes it ready again
  std::function<DosResult(sim::SimPc&, Machine&)> call;
  std::function<bool(sim::SimPc&)> done;  // the call's work is there
  // A file whose write once failed is dropped at its close, whatever a
  // retry did: there the work of a mended retry does not show.
  bool retried_work_shows = true;
};

// Every call of a kind fails from now on, with this failure code.
void FailEvery(std::map<int, uint16_t>& plan, uint16_t code) {
  for (int n = 1; n <= 20; ++n) plan[n] = code;
}

const std::vector<uint8_t> kAbc = {'a', 'b', 'c'};

// A created file takes its name at its close: closes the first handle, if
// it is open, and says whether no file was left open.
bool Closed(sim::SimPc& s) {
  if (s.OpenHandles() > 0) s.machine().CloseHandle(host::DosFiles::kFirstHandle);
  return s.OpenHandles() == 0;
}

std::vector<Operation> Operations() {
  return {
      {"create a file", kCritDriveNotReady, host::DosFiles::kFirstHandle,
       [](sim::SimPc& s) { FailEvery(s.faults.create, 150 + kCritDriveNotReady); },
       [](sim::SimPc& s) { s.faults.create.clear(); },
       [](sim::SimPc&, Machine& m) { return m.CreateFile("NEU.TXT", 0); },
       [](sim::SimPc& s) { return Closed(s) && s.FileBytes("NEU.TXT").has_value(); }},
      {"create a file on a write-protected disk", kCritWriteProtected, host::DosFiles::kFirstHandle,
       [](sim::SimPc& s) { FailEvery(s.faults.create, 150 + kCritWriteProtected); },
       [](sim::SimPc& s) { s.faults.create.clear(); },
       [](sim::SimPc&, Machine& m) { return m.CreateFile("NEU.TXT", 0); },
       [](sim::SimPc& s) { return Closed(s) && s.FileBytes("NEU.TXT").has_value(); }},
      {"write to a file", kCritWriteFault, 3,
       [](sim::SimPc& s) {
         s.machine().CreateFile("NEU.TXT", 0);
         FailEvery(s.faults.write, 150 + kCritWriteFault);
       },
       [](sim::SimPc& s) { s.faults.write.clear(); },
       [](sim::SimPc&, Machine& m) { return m.WriteHandle(host::DosFiles::kFirstHandle, kAbc); },
       [](sim::SimPc& s) { return Closed(s) && s.FileBytes("NEU.TXT") == kAbc; }, false},
      {"write to the printer handle", kCritDriveNotReady, 3,
       [](sim::SimPc& s) { s.printer_offline = true; },
       [](sim::SimPc& s) { s.printer_offline = false; },
       [](sim::SimPc&, Machine& m) { return m.WriteHandle(kHandlePrinter, kAbc); },
       [](sim::SimPc& s) { return s.printed == kAbc; }},
      {"print a character", kCritDriveNotReady, 1, [](sim::SimPc& s) { s.printer_offline = true; },
       [](sim::SimPc& s) { s.printer_offline = false; },
       [](sim::SimPc&, Machine& m) { return m.PrintChar('x'); },
       [](sim::SimPc& s) { return s.printed == std::vector<uint8_t>{'x'}; }},
  };
}

TEST(CriticalError, TheHandlersAnswerDecidesTheCallsResult) {
  enum Outcome { kOk, kFailed, kEnded };
  struct Case {
    const char* name;
    std::vector<CriticalAction> answers;  // empty: no handler installed
    bool ready_on_retry;
    Outcome outcome;
    size_t asked;  // how often the handler is asked
    bool work_done;
    bool usual_value;  // an ok result carries the call's usual value (else 0)
  };
  const Case cases[] = {
      {"fail", {kCritFail}, false, kFailed, 1, false, false},
      {"no handler installed fails", {}, false, kFailed, 0, false, false},
      {"ignore reports success, nothing done", {kCritIgnore}, false, kOk, 1, false, false},
      {"retry once the device is ready", {kCritRetry}, true, kOk, 1, true, true},
      {"retry, then fail", {kCritRetry, kCritFail}, false, kFailed, 2, false, false},
      {"retry gives up after eight retries", {kCritRetry}, false, kFailed, 9, false, false},
      {"abort ends the program", {kCritAbort}, false, kEnded, 1, false, false},
  };
  for (const Operation& op : Operations()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(op.name) + ": " + c.name);
      sim::SimPc sim;
      Machine& m = sim.machine();
      op.fail(sim);
      Handler h{c.answers, c.ready_on_retry, [&] { op.mend(sim); }, {}};
      if (!c.answers.empty()) m.SetCriticalVector({&Handler::Answer, &h});
      Outcome outcome = kEnded;
      DosResult r;
      try {
        r = op.call(sim, m);
        outcome = r.ok() ? kOk : kFailed;
      } catch (const ProgramExit&) {
      }
      EXPECT_EQ(outcome, c.outcome);
      EXPECT_EQ(h.errors, std::vector<uint8_t>(c.asked, op.critical));
      if (outcome == kFailed) {
        EXPECT_EQ(r.error, kDosFailOnInt24);
      }
      if (outcome == kOk) {
        EXPECT_EQ(r.value, c.usual_value ? op.value : 0);
      }
      m.SetCriticalVector({});  // the look at the work asks no handler
      if (op.retried_work_shows || !c.ready_on_retry) {
        EXPECT_EQ(op.done(sim), c.work_done);
      }
    }
  }
}

}  // namespace
}  // namespace pc
