#include "exception_probe.h"

#include <windows.h>

#include <atomic>

#include "trace.h"

namespace standin {

namespace {

void TraceCaught(const char* kind, DWORD code, bool caught) noexcept {
  try {
    TTraceLine("exception").Text("kind", kind).Hex("code", code, 8).YesNo("caught", caught).Write();
  } catch (...) {
  }
}

#if defined(__i386__)

// One record of the thread's handler chain at fs:[0], as the system walks it, followed by
// what the probe's handler needs. The system hands the handler the record's address.
struct TProbeFrame {
  TProbeFrame* Next = nullptr;
  void* Handler = nullptr;
  const void* FaultAt = nullptr;  // the probe's load instruction
  DWORD Code = 0;
  bool Caught = false;
};

// Takes the probe's own fault only: resumes after the two-byte load that raised it.
EXCEPTION_DISPOSITION __cdecl ProbeHandler(EXCEPTION_RECORD* record, void* frame, CONTEXT* context, void*) {
  auto* probe = static_cast<TProbeFrame*>(frame);
  if (record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) return ExceptionContinueSearch;
  if (record->ExceptionAddress != probe->FaultAt || context->Eip != reinterpret_cast<DWORD>(probe->FaultAt)) {
    return ExceptionContinueSearch;
  }
  probe->Code = record->ExceptionCode;
  probe->Caught = true;
  context->Eip += 2;
  return ExceptionContinueExecution;
}

// The frame must lie on the stack, which the system checks, and leave the chain as it found
// it before the function returns.
[[gnu::noinline]] void ProbeStructuredException() noexcept {
  TProbeFrame frame;
  frame.Handler = reinterpret_cast<void*>(&ProbeHandler);
  __asm__ __volatile__("movl %%fs:0, %0" : "=r"(frame.Next));
  __asm__ __volatile__("movl %0, %%fs:0" : : "r"(&frame) : "memory");
  DWORD value = 0;
  // "movl (%ecx), %eax" is the two bytes 8B 01; ecx holds 0.
  __asm__ __volatile__(
      "movl $1f, %[at]\n\t"
      "1: movl (%%ecx), %%eax\n\t"
      : [at] "=m"(frame.FaultAt), "=a"(value)
      : "c"(nullptr)
      : "memory");
  __asm__ __volatile__("movl %0, %%fs:0" : : "r"(frame.Next) : "memory");
  (void)value;
  TraceCaught("seh", frame.Code, frame.Caught);
}

#else

struct TProbeThrow {
  int Value;
};

// The code of the first exception this thread raises while the probe watches.
std::atomic<DWORD> watchedThread{0};
std::atomic<DWORD> observedCode{0};

LONG CALLBACK ObserveRaise(EXCEPTION_POINTERS* pointers) {
  if (GetCurrentThreadId() == watchedThread.load()) {
    DWORD none = 0;
    observedCode.compare_exchange_strong(none, pointers->ExceptionRecord->ExceptionCode);
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

[[gnu::noinline]] void ThrowProbe(int value) { throw TProbeThrow{value}; }

void ProbeCxxException() noexcept {
  watchedThread = GetCurrentThreadId();
  observedCode = 0;
  void* observer = AddVectoredExceptionHandler(1, &ObserveRaise);
  bool caught = false;
  try {
    ThrowProbe(7);
  } catch (const TProbeThrow& thrown) {
    caught = thrown.Value == 7;
  }
  if (observer) RemoveVectoredExceptionHandler(observer);
  watchedThread = 0;
  TraceCaught("c++", observedCode.load(), caught);
}

#endif

}  // namespace

void ProbeExceptionHandling() noexcept {
#if defined(__i386__)
  ProbeStructuredException();
#else
  ProbeCxxException();
#endif
}

}  // namespace standin
