// The content manager's registrations, movie URLs and movie streams, and its process-wide
// instance.
#include "content/content_manager.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "content/content_provider.h"
#include "content/synchronized_stream.h"
#include "ui/main_thread_calls.h"

namespace leafmark::content {
namespace {

// The one process-wide manager. InitContentManager creates it, FinalizeContentManager frees it,
// and FindContentManager and ContentManager read it.
std::unique_ptr<TContentManager> processContentManager;

}  // namespace

void TContentManager::SetContentProviderCallback(ContentProviderCallback callback) {
  ContentProviderCallback previous;
  std::unique_lock guard(registrationLock_);
  // previous is declared before guard, so it is destroyed after guard unlocks. The old callback's
  // destructor therefore runs outside registrationLock_ and after the wait below.
  previous = std::exchange(contentCallback_, std::move(callback));
  // A call from this thread (the callback replacing itself) is not waited for.
  const std::thread::id self = std::this_thread::get_id();
  // Waits until every entry in callbackUsers_ is this thread's own. For example, with users {A,
  // self} it keeps waiting until A's TLeave erases A's entry and notifies callbackLeft_.
  ui::WaitServingMainThread(guard, callbackLeft_, [&] {
    return std::none_of(callbackUsers_.begin(), callbackUsers_.end(),
                        [&](std::thread::id user) { return user != self; });
  });
}

bool TContentManager::CallContentCallback(const std::wstring& url, std::unique_ptr<TStream>& stream,
                                          bool& handled) {
  ContentProviderCallback callback;
  const std::thread::id self = std::this_thread::get_id();
  {
    std::lock_guard guard(registrationLock_);
    if (!contentCallback_) return false;
    // The callback is copied under the lock, so it can run without registrationLock_ held. The
    // entry is pushed before the lock is released, so a replacement begun after this point sees
    // the call and waits for it.
    callback = contentCallback_;
    callbackUsers_.push_back(self);
  }
  // Counted until it returns, so that replacing the callback waits for this call.
  struct TLeave {
    TContentManager& manager;
    std::thread::id self;
    // Also runs when the callback throws. It erases only the first entry for this thread, so
    // nested calls on one thread each remove exactly their own.
    ~TLeave() {
      {
        std::lock_guard guard(manager.registrationLock_);
        manager.callbackUsers_.erase(
            std::find(manager.callbackUsers_.begin(), manager.callbackUsers_.end(), self));
      }
      // The notification comes after the lock is dropped, so the woken waiter can take it at once.
      manager.callbackLeft_.notify_all();
    }
  } leave{*this, self};
  callback(url, stream, handled);
  return true;
}

// nextMovieId_ is atomic, so concurrent callers get distinct ids.
std::wstring TContentManager::NewFakeURL() { return MakeFakeURL(nextMovieId_++); }

com::TComPtr<IContentProvider> TContentManager::TakeProvider(const std::wstring& url) {
  std::lock_guard guard(registrationLock_);
  const auto found = std::find_if(
      providerRegistrations_.begin(), providerRegistrations_.end(),
      [&](const TURLContentProviderPair& pair) { return SameURL(pair.URL, url); });
  if (found == providerRegistrations_.end()) return nullptr;
  // The provider is moved out before the erase so that it survives for the caller. With duplicate
  // URLs only the first match is taken.
  com::TComPtr<IContentProvider> provider = std::move(found->Provider);
  providerRegistrations_.erase(found);
  return provider;
}

void TContentManager::RegisterControl(std::int32_t id, TControlRef control) {
  std::lock_guard guard(registrationLock_);
  controlRegistrations_.push_back({id, std::move(control)});
}

TControlUse TContentManager::FindControl(std::int32_t id) {
  TControlRef link;
  {
    std::lock_guard guard(registrationLock_);
    for (const TFlashPlayerControlIdPair& pair : controlRegistrations_) {
      if (pair.Id == id) {
        link = pair.Control;
        break;
      }
    }
  }
  // Use runs after registrationLock_ is released. An id with no registration leaves link empty,
  // which gives an empty use.
  return TControlLink::Use(link);
}

void TContentManager::UnregisterControl(const TControlRef& control) {
  std::lock_guard guard(registrationLock_);
  // Removes every registration of this control, whatever its id.
  std::erase_if(controlRegistrations_,
                [&](const TFlashPlayerControlIdPair& pair) { return pair.Control == control; });
}

std::unique_ptr<TResizableStream> TContentManager::CreateMovieStream(
    const TControlRef& control, bool useLayer, int layer) {
  const TControlUse use = TControlLink::Use(control);
  // Throws before anything is registered or created.
  if (!use) throw std::logic_error("A movie was handed to a control that is gone");
  TNewContentProvider created = CreateContentProvider();
  std::unique_ptr<TResizableStream> stream = WrapIStreamForMainThread(created.stream);
  const std::wstring url = NewFakeURL();
  std::int32_t id = 0;
  std::wstring relativePath;
  // The id is read back from the URL, so the control registration below is keyed by the same id
  // the URL carries.
  ParseFakeURL(url, id, relativePath);
  {
    std::lock_guard guard(registrationLock_);
    // Registered before LoadMovie or PutMovie, so a request arriving during those calls finds the
    // provider through TakeProvider.
    providerRegistrations_.push_back({url, created.provider});
  }
  RegisterControl(id, control);
  // The runtime may ask for the movie during these calls: everything is registered by now.
  if (useLayer) {
    use->LoadMovie(layer, std::wstring(DummyMovieURL).c_str());
    use->LoadMovie(layer, url.c_str());
  } else {
    use->PutMovie(std::wstring(DummyMovieURL).c_str());
    use->PutMovie(url.c_str());
  }
  // The caller now owns the only handle for writing the movie.
  return stream;
}

void TContentManager::CopyMovieFromStream(const TControlRef& control, bool useLayer,
                                          TStream& source, int layer) {
  std::unique_ptr<TResizableStream> stream = CreateMovieStream(control, useLayer, layer);
  // Whole in memory first, so the movie reaches the runtime in one write whatever the source
  // is; a memory stream already is (and is not copied again).
  TMemoryStream copied;
  // Only an object that is a TMemoryStream skips the copy.
  auto* whole = dynamic_cast<TMemoryStream*>(&source);
  if (!whole) {
    // Rewinds first, so the whole source is copied whatever its position. Size() bytes are taken
    // from offset 0.
    source.SetPosition(0);
    copied.CopyFrom(source, source.Size());
    whole = &copied;
  }
  if (whole->Size() > 0) {
    stream->WriteBuffer(whole->Memory(), whole->Size());
  } else {
    // An empty movie is written too, so that it ends as an empty file does.
    const std::uint8_t none = 0;
    stream->Write(&none, 0);
  }
  // Destroying the stream here ends the download before this returns.
  stream.reset();
}

void InitContentManager() {
  // Repeated calls keep the existing instance.
  if (!processContentManager) processContentManager = std::make_unique<TContentManager>();
}

void FinalizeContentManager() { processContentManager.reset(); }

TContentManager* FindContentManager() noexcept { return processContentManager.get(); }

TContentManager& ContentManager() {
  // A null instance throws, unlike FindContentManager, which returns null.
  if (!processContentManager) throw std::logic_error("The content manager does not exist");
  return *processContentManager;
}

}  // namespace leafmark::content
