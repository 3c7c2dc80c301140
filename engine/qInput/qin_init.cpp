// Input devices: start and stop of the input service, suspend and resume with
// the window, the per-frame poll and the device error report.
#include <cstddef>

#include "plat_input.h"
#include "plat_time.h"
#include "qError.h"
#include "qInput.h"
#include "qin_local.h"

namespace {

// Brings up the input service and then the three devices, and passes suspend, resume and flush on
// to each. qInInit opens the platform input before any device, and qInTerm closes it after the
// last one. The ready flag guards both against repeated calls.
int s_ready = 0;
PlatWindow* s_window = nullptr;

struct ErrorName {
  int32_t code;
  const char* name;
};

const ErrorName kErrorNames[] = {
    {PLAT_IN_ERR_UNSUPPORTED, "DIERR_UNSUPPORTED"},
    {PLAT_IN_ERR_NOINTERFACE, "DIERR_NOINTERFACE"},
    {PLAT_IN_ERR_GENERIC, "DIERR_GENERIC"},
    {PLAT_IN_ERR_NOAGGREGATION, "DIERR_NOAGGREGATION"},
    {PLAT_IN_ERR_DEVICENOTREG, "DIERR_DEVICENOTREG"},
    {PLAT_IN_ERR_OBJECTNOTFOUND, "DIERR_OBJECTNOTFOUND"},
    {PLAT_IN_ERR_READONLY, "DIERR_READONLY"},
    {PLAT_IN_ERR_NOTACQUIRED, "DIERR_NOTACQUIRED"},
    {PLAT_IN_ERR_OUTOFMEMORY, "DIERR_OUTOFMEMORY"},
    {PLAT_IN_ERR_NOTINITIALIZED, "DIERR_NOTINITIALIZED"},
    {PLAT_IN_ERR_INPUTLOST, "DIERR_INPUTLOST"},
    {PLAT_IN_ERR_INVALIDPARAM, "DIERR_INVALIDPARAM"},
    {PLAT_IN_ERR_BADDRIVERVER, "DIERR_BADDRIVERVER"},
    {PLAT_IN_ERR_ACQUIRED, "DIERR_ACQUIRED"},
    {PLAT_IN_ERR_OLDVERSION, "DIERR_OLDDIRECTINPUTVERSION"},
    {PLAT_IN_ERR_BETAVERSION, "DIERR_BETADIRECTINPUTVERSION"},
    {PLAT_IN_ERR_ALREADYINITIALIZED, "DIERR_ALREADYINITIALIZED"},
};

}  // namespace

// Null before qInInit has succeeded and after qInTerm.
PlatWindow* qInBoundWindow() { return s_window; }

void qInWaitStep() {
  // One turn of a waiting loop: pumping lets new input arrive, and the short sleep keeps the wait
  // from using a whole processor.
  platInputPump();
  platSleepMs(5);
}

int qInInit(PlatWindow* window, void* /*instance: the host needs none*/) {
  // The results differ: 1 for already running, 0 for a fresh start, -1 for failure.
  if (s_ready) return 1;
  int32_t r = platInputOpen(window);
  if (r != PLAT_IN_OK) {
    qInError(r, __FILE__, __LINE__);
    return -1;
  }
  s_window = window;
  // Device results are not checked, so a missing joystick doesn't stop the start.
  qInKbdInit();
  qInMouseInit();
  qInJoyInit(window);
  qInKbdEnable();
  qInMouseEnable();
  s_ready = 1;
  return 0;
}

void qInTerm() {
  if (!s_ready) return;
  qInJoyTerm();
  qInKbdTerm();
  qInMouseTerm();
  platInputClose();
  s_window = nullptr;
  s_ready = 0;
}

int qInIsReady() { return s_ready; }

void qInSuspend() {
  qInKbdSuspend();
  qInMouseSuspend();
  qInJoySuspend();
}

void qInResume() {
  qInKbdResume();
  qInMouseResume();
  qInJoyResume();
}

void qInPoll(int dispatch) {
  // The joystick is not read here; it needs its own qInJoyRead.
  qInMouseFramePoll(dispatch);
  qInKbdFramePoll(dispatch);
}

void qInFlush() {
  qInKbdFlush();
  qInJoyFlush();
  qInMouseFlush();
}

int qInError(int32_t code, const char* file, int line) {
  // Returns 1 for no error and 0 once an error was reported.
  if (code == 0) return 1;
  const char* name = "Unknown Error";
  for (const ErrorName& e : kErrorNames)
    if (e.code == code) name = e.name;
  qTraceSink(0, file, line, "DirectInput Error [%s]\n", name);
  return 0;
}
