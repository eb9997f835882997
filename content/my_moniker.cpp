// The runtime's URL moniker and CreateMoniker.
#include "content/my_moniker.h"

#include <mutex>
#include <type_traits>
#include <utility>

#include "content/content_manager.h"
#include "content/my_bind_status_callback.h"
#include "content/urlmon_functions.h"

namespace leafmark::content {

// Compares the whole function pointer types, calling convention included, so any drift in the
// parameters or in WINAPI fails the build rather than showing up at run time.
static_assert(std::is_same_v<decltype(&CreateMoniker), decltype(&::CreateURLMoniker)>,
              "CreateMoniker must fit CreateURLMoniker's import slot");

namespace {

// Nulls an out-parameter when one is given, so a failing path leaves no stale pointer; a null
// out-parameter is left to the caller's own check.
template <class T>
void ClearOut(T** out) {
  if (out) *out = nullptr;
}

}  // namespace

HRESULT WINAPI CreateMoniker(IMoniker* contextMoniker, LPCWSTR url, IMoniker** moniker) {
  // Cleared before anything else, so *moniker is null on every failing path; a null moniker is the
  // only case answered with E_POINTER.
  ClearOut(moniker);
  if (!moniker) return E_POINTER;
  return com::ComBoundary([&] {
    *moniker = com::MakeCom<TMyMoniker, IMoniker>(contextMoniker, url ? url : L"").Detach();
    return S_OK;
  });
}

TMyMoniker::TMyMoniker(IMoniker* contextMoniker, std::wstring url)
    : url_(std::move(url)), context_(contextMoniker) {}

IMoniker* TMyMoniker::InnerMoniker() {
  // Made at the first operation that needs it: a runtime that only binds to storage never
  // pays for one. A URL no system moniker accepts leaves it empty; binding still works.
  std::call_once(innerMade_, [&] { SystemCreateURLMoniker(context_.Get(), url_.c_str(), inner_.Put()); });
  return inner_.Get();
}

HRESULT TMyMoniker::BindToStorage(IBindCtx* bindContext, IMoniker* left, REFIID iid,
                                  void** object) noexcept {
  ClearOut(object);
  return com::ComBoundary([&] {
    // A new callback for every bind.
    const auto callback = com::MakeCom<TMyBindStatusCallback>();
    com::TComPtr<IBindStatusCallback> previous;
    // Registering hands back whatever callback the bind context held before; its HRESULT is
    // ignored, so when nothing was registered or registration fails, previous stays null.
    SystemRegisterBindStatusCallback(bindContext, callback.Get(), previous.Put(), 0);
    callback->SetPreviousCallback(std::move(previous));
    // Storage binds go to the content manager with the URL, the context moniker and our callback,
    // not to the inner moniker.
    return ContentManager().BindURLToStorage(bindContext, left, iid, context_.Get(),
                                             callback.Get(), url_, object);
  });
}

// The delegating methods below share one form: E_FAIL when there is no inner moniker, otherwise
// the inner moniker's result unchanged; out-parameters are touched on the E_FAIL path only where
// cleared first.
HRESULT TMyMoniker::GetClassID(CLSID* classId) noexcept {
  IMoniker* const inner = InnerMoniker();
  return inner ? inner->GetClassID(classId) : E_FAIL;
}

HRESULT TMyMoniker::IsDirty() noexcept { IMoniker* const inner = InnerMoniker();
  return inner ? inner->IsDirty() : E_FAIL; }

HRESULT TMyMoniker::Load(IStream* stream) noexcept {
  IMoniker* const inner = InnerMoniker();
  return inner ? inner->Load(stream) : E_FAIL;
}

HRESULT TMyMoniker::Save(IStream* stream, BOOL clearDirty) noexcept {
  IMoniker* const inner = InnerMoniker();
  return inner ? inner->Save(stream, clearDirty) : E_FAIL;
}

HRESULT TMyMoniker::GetSizeMax(ULARGE_INTEGER* size) noexcept {
  IMoniker* const inner = InnerMoniker();
  return inner ? inner->GetSizeMax(size) : E_FAIL;
}

HRESULT TMyMoniker::BindToObject(IBindCtx* bindContext, IMoniker* left, REFIID iid,
                                 void** object) noexcept {
  IMoniker* const inner = InnerMoniker();
  return inner ? inner->BindToObject(bindContext, left, iid, object) : E_FAIL;
}

HRESULT TMyMoniker::Reduce(IBindCtx* bindContext, DWORD howFar, IMoniker** toLeft,
                           IMoniker** reduced) noexcept {
  // Only reduced is cleared: toLeft is an in/out parameter whose incoming value must reach the
  // inner moniker.
  ClearOut(reduced);
  IMoniker* const inner = InnerMoniker();
  return inner ? inner->Reduce(bindContext, howFar, toLeft, reduced) : E_FAIL;
}

HRESULT TMyMoniker::ComposeWith(IMoniker* right, BOOL onlyIfNotGeneric,
                                IMoniker** composite) noexcept {
  ClearOut(composite);
  IMoniker* const inner = InnerMoniker();
  return inner ? inner->ComposeWith(right, onlyIfNotGeneric, composite) : E_FAIL;
}

HRESULT TMyMoniker::Enum(BOOL forward, IEnumMoniker** enumerator) noexcept {
  ClearOut(enumerator);
  IMoniker* const inner = InnerMoniker();
  return inner ? inner->Enum(forward, enumerator) : E_FAIL;
}

HRESULT TMyMoniker::IsEqual(IMoniker* other) noexcept {
  IMoniker* const inner = InnerMoniker();
  return inner ? inner->IsEqual(other) : E_FAIL;
}

HRESULT TMyMoniker::Hash(DWORD* hash) noexcept { IMoniker* const inner = InnerMoniker();
  return inner ? inner->Hash(hash) : E_FAIL; }

HRESULT TMyMoniker::IsRunning(IBindCtx* bindContext, IMoniker* left,
                              IMoniker* newlyRunning) noexcept {
  IMoniker* const inner = InnerMoniker();
  return inner ? inner->IsRunning(bindContext, left, newlyRunning) : E_FAIL;
}

HRESULT TMyMoniker::GetTimeOfLastChange(IBindCtx* bindContext, IMoniker* left,
                                        FILETIME* time) noexcept {
  IMoniker* const inner = InnerMoniker();
  return inner ? inner->GetTimeOfLastChange(bindContext, left, time) : E_FAIL;
}

HRESULT TMyMoniker::Inverse(IMoniker** inverse) noexcept {
  ClearOut(inverse);
  IMoniker* const inner = InnerMoniker();
  return inner ? inner->Inverse(inverse) : E_FAIL;
}

HRESULT TMyMoniker::CommonPrefixWith(IMoniker* other, IMoniker** prefix) noexcept {
  ClearOut(prefix);
  IMoniker* const inner = InnerMoniker();
  return inner ? inner->CommonPrefixWith(other, prefix) : E_FAIL;
}

HRESULT TMyMoniker::RelativePathTo(IMoniker* other, IMoniker** path) noexcept {
  ClearOut(path);
  IMoniker* const inner = InnerMoniker();
  return inner ? inner->RelativePathTo(other, path) : E_FAIL;
}

HRESULT TMyMoniker::GetDisplayName(IBindCtx* bindContext, IMoniker* left,
                                   LPOLESTR* name) noexcept {
  IMoniker* const inner = InnerMoniker();
  return inner ? inner->GetDisplayName(bindContext, left, name) : E_FAIL;
}

HRESULT TMyMoniker::ParseDisplayName(IBindCtx* bindContext, IMoniker* left, LPOLESTR name,
                                     ULONG* eaten, IMoniker** result) noexcept {
  // result is cleared; eaten is left as the caller passed it when there is no inner moniker.
  ClearOut(result);
  IMoniker* const inner = InnerMoniker();
  return inner ? inner->ParseDisplayName(bindContext, left, name, eaten, result) : E_FAIL;
}

HRESULT TMyMoniker::IsSystemMoniker(DWORD* kind) noexcept {
  IMoniker* const inner = InnerMoniker();
  return inner ? inner->IsSystemMoniker(kind) : E_FAIL;
}

// The IBinding methods keep no state and return E_FAIL whatever they are given.
HRESULT TMyMoniker::Abort() noexcept { return E_FAIL; }
HRESULT TMyMoniker::Suspend() noexcept { return E_FAIL; }
HRESULT TMyMoniker::Resume() noexcept { return E_FAIL; }
HRESULT TMyMoniker::SetPriority(LONG) noexcept { return E_FAIL; }
HRESULT TMyMoniker::GetPriority(LONG*) noexcept { return E_FAIL; }
HRESULT TMyMoniker::GetBindResult(CLSID*, DWORD*, LPOLESTR*, DWORD*) noexcept { return E_FAIL; }

}  // namespace leafmark::content
