/*
 * Runs fetches on a thread of their own, one per TDownloadThread, which shares a TShared (lock,
 * queue, stop flag, wake event) with that thread through a shared_ptr, so either side may end
 * first. Fetch queues a job and signals the event. The thread wakes on that event or on any
 * message, pumps its messages, then starts the queued jobs in order and reviews the active moniker
 * fetches, delivering finished ones and aborting cancelled ones. The destructor sets Stopping and
 * cancels the queued jobs; the thread then aborts every active fetch and returns. Each thread's
 * handle goes into a module-wide list that WaitForDownloadThreads waits on at unload.
 */
#include "download_thread.h"

#include <deque>
#include <list>
#include <new>
#include <mutex>
#include <vector>

#include "trace.h"

namespace standin {

struct TDownloadThread::TShared {
  struct TJob {
    std::wstring Url;
    // True when Url is a file path, to be read directly before any URL fetch is tried.
    bool Path = false;
    std::shared_ptr<TFetchResult> Result;
  };
  std::mutex Lock;
  std::deque<TJob> Queue;
  bool Stopping = false;
  // Auto-reset event: several SetEvent calls made before the thread waits collapse into one wake.
  // That is enough, because each wake drains the whole queue and reviews every active fetch.
  HANDLE Wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);

  ~TShared() {
    if (Wake) CloseHandle(Wake);
  }
};

namespace {

// One deadline for all threads together, not for each one.
constexpr DWORD kUnloadPatienceMs = 10000;

// Threads that may still run in this module, for its unload to wait for.
SRWLOCK threadsLock = SRWLOCK_INIT;
// Created lazily under threadsLock; WaitForDownloadThreads takes it over by setting this to null,
// then deletes it.
std::vector<HANDLE>* threads = nullptr;

// Takes ownership of thread. Handles of threads that have already ended (a zero-timeout wait
// succeeds) are closed first, so the list does not grow with every stage. If allocation throws,
// the handle is closed and that thread goes unwaited.
void NoteThread(HANDLE thread) {
  AcquireSRWLockExclusive(&threadsLock);
  try {
    if (!threads) threads = new std::vector<HANDLE>();
    // Those that have ended are let go.
    for (auto i = threads->begin(); i != threads->end();) {
      if (WaitForSingleObject(*i, 0) == WAIT_OBJECT_0) {
        CloseHandle(*i);
        i = threads->erase(i);
      } else {
        ++i;
      }
    }
    threads->push_back(thread);
  } catch (...) {
    CloseHandle(thread);
  }
  ReleaseSRWLockExclusive(&threadsLock);
}

// A moniker fetch in flight. Result is kept here because TUrlFetch gives up its own once it
// finishes or aborts.
struct TActive {
  std::shared_ptr<TFetchResult> Result;
  TComRef<TUrlFetch> Fetch;
};

void Deliver(TFetchResult& result) {
  TraceFetched(result);
  result.Delivered = true;
}

// A cancelled job is traced and dropped, and its result is not finished. ReadWholeFile returns
// false only when the path cannot be opened, so such a path falls through to a moniker fetch. The
// entry is added to active before the fetch starts, so a binding that completes at once is still
// reviewed.
void Start(TDownloadThread::TShared::TJob& job, std::list<TActive>& active) {
  if (job.Result->Cancelled()) {
    TTraceLine("abort").Word(Utf8(job.Url)).Text("via", "none").Write();
    return;
  }
  if (job.Path && ReadWholeFile(job.Url, *job.Result)) {
    if (!job.Result->Cancelled()) Deliver(*job.Result);
    return;
  }
  TActive& started = active.emplace_back();
  started.Result = job.Result;
  TUrlFetch::Start(job.Url, job.Result, started.Fetch);
}

// Stops the cancelled fetches and delivers the finished ones.
void Review(std::list<TActive>& active, bool stopping) {
  // With stopping, every entry is aborted and dropped, including one that finished but was not yet
  // delivered; Abort leaves a finished result as it is.
  for (auto i = active.begin(); i != active.end();) {
    TFetchResult& result = *i->Result;
    if (result.Cancelled() || stopping) {
      if (TUrlFetch* fetch = i->Fetch.Get()) fetch->Abort();
      i = active.erase(i);
    } else if (result.IsFinished()) {
      Deliver(result);
      i = active.erase(i);
    } else {
      ++i;
    }
  }
}

void Run(const std::shared_ptr<TDownloadThread::TShared>& shared) {
  std::list<TActive> active;
  for (;;) {
    // Returns on the wake event or on any message. Pumping matters because asynchronous bindings
    // deliver their callbacks through this thread's messages.
    MsgWaitForMultipleObjectsEx(1, &shared->Wake, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    bool stopping = false;
    // Takes one job at a time under the lock, so Fetch can queue more while a job starts. Stopping
    // is checked before each job, so a stop takes effect between jobs.
    for (;;) {
      TDownloadThread::TShared::TJob job;
      {
        std::lock_guard guard(shared->Lock);
        stopping = shared->Stopping;
        if (stopping || shared->Queue.empty()) break;
        job = std::move(shared->Queue.front());
        shared->Queue.pop_front();
      }
      Start(job, active);
      // A fetch that finished during Start (a file, or a binding done at once) is delivered
      // without waiting for another wake.
      Review(active, false);
    }
    Review(active, stopping);
    if (stopping) return;
  }
}

struct TThreadStart {
  std::shared_ptr<TDownloadThread::TShared> Shared;
  // Null when GetModuleHandleExW fails; then nothing is pinned and nothing is freed when the
  // thread exits.
  HMODULE Pinned = nullptr;  // a system-loaded module stays loaded while the thread runs
};

// The inner block destroys the start block and its shared_ptr and balances COM before
// FreeLibraryAndExitThread. That call never returns, and once it runs this module's code may be
// gone.
DWORD WINAPI ThreadMain(void* parameter) {
  HMODULE pinned = nullptr;
  {
    std::unique_ptr<TThreadStart> start(static_cast<TThreadStart*>(parameter));
    pinned = start->Pinned;
    // Apartment-threaded, for the URL monikers. S_FALSE also counts as SUCCEEDED and needs the
    // CoUninitialize as well.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    try {
      Run(start->Shared);
    } catch (...) {
      // Out of memory on the download thread: what was asked stays unfinished.
    }
    if (SUCCEEDED(com)) CoUninitialize();
  }
  if (pinned) FreeLibraryAndExitThread(pinned, 0);
  return 0;
}

}  // namespace

bool FetchOnDownloadThread() noexcept {
  wchar_t value[16] = {};
  // Only the value "gui" (compared case-insensitively) gives false. A missing variable gives
  // length 0. A value of 16 characters or more makes the call return the needed size, at least 16,
  // so it falls back to the default.
  const DWORD length = GetEnvironmentVariableW(L"LEAFMARK_STANDIN_FETCH", value, 16);
  return !(length > 0 && length < 16 && lstrcmpiW(value, L"gui") == 0);
}

TDownloadThread::TDownloadThread() : shared_(std::make_shared<TShared>()) {
  auto start = std::make_unique<TThreadStart>();
  start->Shared = shared_;
  // Without the UNCHANGED_REFCOUNT flag this adds a reference to the module holding ThreadMain,
  // which the thread drops as it exits.
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&ThreadMain),
                     &start->Pinned);
  const HMODULE pinned = start->Pinned;
  const HANDLE thread = CreateThread(nullptr, 0, &ThreadMain, start.get(), 0, nullptr);
  // The unique_ptr frees the start block and the module reference is dropped, so nothing is left
  // behind when the constructor throws.
  if (!thread) {
    if (pinned) FreeLibrary(pinned);
    throw std::bad_alloc();
  }
  // Ownership passes to ThreadMain only once the thread exists.
  start.release();
  NoteThread(thread);
}

TDownloadThread::~TDownloadThread() {
  {
    std::lock_guard guard(shared_->Lock);
    shared_->Stopping = true;
    // The thread breaks out on Stopping before taking any queued job, so these jobs are never
    // started; cancelling marks their results.
    for (auto& job : shared_->Queue) job.Result->Cancel();
  }
  Wake();
}

void TDownloadThread::Fetch(const std::wstring& url, bool path, const std::shared_ptr<TFetchResult>& result) {
  result->Url = url;
  // Bytes arriving, on whatever thread the host tells them, wake the download thread.
  result->Changed = [shared = shared_] { SetEvent(shared->Wake); };
  {
    std::lock_guard guard(shared_->Lock);
    shared_->Queue.push_back({url, path, result});
  }
  Wake();
}

void TDownloadThread::Wake() noexcept { SetEvent(shared_->Wake); }

// The list is taken over under the lock and the waits happen outside it; a thread noted after this
// starts a new list.
void WaitForDownloadThreads() noexcept {
  AcquireSRWLockExclusive(&threadsLock);
  std::vector<HANDLE>* waiting = threads;
  threads = nullptr;
  ReleaseSRWLockExclusive(&threadsLock);
  if (!waiting) return;
  const ULONGLONG deadline = GetTickCount64() + kUnloadPatienceMs;
  for (const HANDLE thread : *waiting) {
    const ULONGLONG now = GetTickCount64();
    // For example, if the first thread takes 4000 ms to end, the second gets at most 6000. Past
    // the deadline, each remaining handle is polled with 0 and closed.
    WaitForSingleObject(thread, now < deadline ? static_cast<DWORD>(deadline - now) : 0);
    CloseHandle(thread);
  }
  delete waiting;
}

}  // namespace standin
