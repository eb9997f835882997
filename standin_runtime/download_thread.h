// The runtime's own download thread, as the real runtime fetches off its GUI thread: paths
// through CreateFileW and ReadFile, URLs through URL monikers, one after another in the order
// asked, pumping the thread's messages between (an asynchronous binding notifies through
// them). Each result is finished, and its "received" traced, on this thread; the stage acts
// on it on its own thread once it sees it delivered.
//
// LEAFMARK_STANDIN_FETCH=gui, read as a stage is made, keeps the fetches on the stage's own
// thread instead.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "movie_fetch.h"

namespace standin {

// Whether stages fetch on a download thread (the default) or on their own thread.
bool FetchOnDownloadThread() noexcept;

class TDownloadThread {
 public:
  TDownloadThread();
  // Tells the thread to give up what is left and end; does not wait for it (it may be inside
  // a host's binding that waits for this thread), but the module stays until it has ended.
  ~TDownloadThread();
  TDownloadThread(const TDownloadThread&) = delete;
  TDownloadThread& operator=(const TDownloadThread&) = delete;

  // Queues url; result (whose Url and Changed this sets) is finished on the thread. A path
  // that cannot be opened is fetched as a URL.
  void Fetch(const std::wstring& url, bool path, const std::shared_ptr<TFetchResult>& result);
  // Has the thread look at its fetches again: one that was cancelled is stopped.
  void Wake() noexcept;

  struct TShared;

 private:
  std::shared_ptr<TShared> shared_;
};

// At the module's unload: waits (a while at most) for download threads still ending, so that
// none runs in code that is gone.
void WaitForDownloadThreads() noexcept;

}  // namespace standin
