// The fake runtime object: records, activates in place through the site, misbehaves on request.
#include "tests/flash_control/fake_runtime.h"

#include <olectl.h>

#include <algorithm>

#include "flash_control/flash_site.h"

namespace leafmark::test {

namespace {

// The wide class name. RegisterWindowClass registers it, and DoVerb creates the runtime's window
// from it unless the AnsiWindow fault is set.
constexpr wchar_t kWindowClass[] = L"LeafmarkFakeRuntimeWindow";
// A class under its own name, registered through RegisterClassExA. A window made from it is an
// ANSI window, so IsWindowUnicode answers false for it under the AnsiWindow fault.
constexpr char kAnsiWindowClass[] = "LeafmarkFakeRuntimeWindowA";

// Formats a rectangle for the call log as "left,top,right,bottom", or "none" for a null pointer.
// For example {1,2,3,4} gives "1,2,3,4", the text tests compare against Calls.
std::string RectText(LPCRECT rect) {
  if (!rect) return "none";
  return std::to_string(rect->left) + "," + std::to_string(rect->top) + "," +
         std::to_string(rect->right) + "," + std::to_string(rect->bottom);
}

// Registers both classes with the one procedure, with CS_DBLCLKS so double clicks arrive as such.
// Only the wide class is looked up: once it exists the function returns before registering either,
// so each runtime after the first in a process reuses the registrations.
void RegisterWindowClass(WNDPROC procedure) {
  WNDCLASSEXW existing{};
  existing.cbSize = sizeof existing;
  if (::GetClassInfoExW(::GetModuleHandleW(nullptr), kWindowClass, &existing)) return;
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.style = CS_DBLCLKS;
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = ::GetModuleHandleW(nullptr);
  windowClass.lpszClassName = kWindowClass;
  ::RegisterClassExW(&windowClass);
  WNDCLASSEXA ansiClass{};
  ansiClass.cbSize = sizeof ansiClass;
  ansiClass.style = CS_DBLCLKS;
  ansiClass.lpfnWndProc = procedure;
  ansiClass.hInstance = ::GetModuleHandleW(nullptr);
  ansiClass.lpszClassName = kAnsiWindowClass;
  ::RegisterClassExA(&ansiClass);
}

// The procedure a window has now, read with the window's own character set.
LONG_PTR CurrentProcedure(HWND window) {
  // The value is compared with WindowProc's address to tell whether another procedure now sits in
  // front of the window.
  return ::IsWindowUnicode(window) ? ::GetWindowLongPtrW(window, GWLP_WNDPROC)
                                   : ::GetWindowLongPtrA(window, GWLP_WNDPROC);
}

}  // namespace

// ---- connection points -----------------------------------------------------------------

HRESULT TFakeConnectionPoint::GetConnectionInterface(IID* iid) noexcept {
  *iid = iid_;
  return S_OK;
}

HRESULT TFakeConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** container) noexcept {
  // Goes through the owning runtime's QueryInterface, so this answers E_NOINTERFACE when the
  // NoConnections fault is set.
  return owner_.QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(container));
}

HRESULT TFakeConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) noexcept {
  // Recorded before the arguments are checked, so a failed Advise still shows in Calls.
  owner_.Record("Advise " + name_);
  if (!sink || !cookie) return E_POINTER;
  // A real runtime asks the sink for its event interface.
  com::TComPtr<IUnknown> held;
  // The sink is held only as the interface this point was made for. A sink without it is refused,
  // and no cookie is used up.
  if (FAILED(sink->QueryInterface(iid_, held.PutVoid()))) return CONNECT_E_CANNOTCONNECT;
  *cookie = nextCookie_++;
  sinks_[*cookie] = held;
  return S_OK;
}

HRESULT TFakeConnectionPoint::Unadvise(DWORD cookie) noexcept {
  owner_.Record("Unadvise " + name_);
  // erase returns how many entries it removed, so an unknown or already removed cookie yields
  // CONNECT_E_NOCONNECTION.
  return sinks_.erase(cookie) ? S_OK : CONNECT_E_NOCONNECTION;
}

HRESULT TFakeConnectionPoint::EnumConnections(IEnumConnections**) noexcept { return E_NOTIMPL; }

com::TComPtr<IDispatch> TFakeConnectionPoint::Sink() const {
  if (sinks_.empty()) return {};
  // The map is ordered by cookie, so begin() is the sink with the lowest live cookie, the earliest
  // one still advised.
  return sinks_.begin()->second.As<IDispatch>();
}

// ---- the runtime object ----------------------------------------------------------------

TFakeRuntime::TFakeRuntime(TFakeFaults faults)
    : faults_(faults),
      events_(*this, kFlashEventsIid, "events"),
      propertyNotify_(*this, IID_IPropertyNotifySink, "propnotify") {
  // Runs on every construction. The registration happens only once, because RegisterWindowClass
  // returns early once the wide class exists.
  RegisterWindowClass(&TFakeRuntime::WindowProc);
}

TFakeRuntime::~TFakeRuntime() {
  // Destroys any window Close left, so no window outlives the object whose pointer it keeps in
  // GWLP_USERDATA.
  if (window_) ::DestroyWindow(window_);
}

HRESULT TFakeRuntime::QueryInterface(REFIID iid, void** object) noexcept {
  // The out pointer is cleared first, so every refusal below leaves null behind.
  if (object) *object = nullptr;
  if (faults_.NoOleControl && iid == IID_IOleControl) return E_NOINTERFACE;
  if (faults_.NoInPlace && (iid == IID_IOleInPlaceObject || iid == IID_IOleInPlaceActiveObject)) {
    return E_NOINTERFACE;
  }
  if (faults_.NoConnections && iid == IID_IConnectionPointContainer) return E_NOINTERFACE;
  return TOwnedComObject::QueryInterface(iid, object);
}

HRESULT TFakeRuntime::SetClientSite(IOleClientSite* site) noexcept {
  // Logged before the fault check, so a refused site still shows in Calls.
  Record(site ? "SetClientSite site" : "SetClientSite none");
  // Only a real site is refused. Clearing with null always succeeds, so the container can still
  // detach.
  if (site && faults_.RefuseSite) return E_FAIL;
  // KeptSite holds its own reference, and SetClientSite(nullptr) leaves it untouched, so tests can
  // reach the site after the control has let go of the runtime.
  if (KeepSite && site) KeptSite = com::TComPtr<IOleClientSite>(site);
  site_ = com::TComPtr<IOleClientSite>(site);
  return S_OK;
}

HRESULT TFakeRuntime::GetClientSite(IOleClientSite** site) noexcept {
  Record("GetClientSite");
  site_.CopyTo(site);
  return site_ ? S_OK : E_FAIL;
}

// Undoes DoVerb in order: the window goes first, then the in-place site hears OnInPlaceDeactivate
// and is dropped. With window_ back at null, a later DoVerb makes a new window instead of only
// moving one.
HRESULT TFakeRuntime::Close(DWORD) noexcept {
  Record("Close");
  if (window_) {
    ::DestroyWindow(window_);
    window_ = nullptr;
  }
  if (inPlaceSite_) {
    inPlaceSite_->OnInPlaceDeactivate();
    inPlaceSite_ = nullptr;
  }
  return S_OK;
}

HRESULT TFakeRuntime::DoVerb(LONG verb, LPMSG, IOleClientSite* site, LONG, HWND parent,
                             LPCRECT bounds) noexcept {
  Record("DoVerb " + std::to_string(verb) + " " + RectText(bounds));
  // UI activation calls the site back only while in-place active, but it answers S_OK either way.
  if (verb == OLEIVERB_UIACTIVATE) {
    if (inPlaceSite_) inPlaceSite_->OnUIActivate();
    return S_OK;
  }
  // Every verb other than the two handled here gets E_NOTIMPL.
  if (verb != OLEIVERB_INPLACEACTIVATE) return E_NOTIMPL;
  // A repeated in-place activation skips the site handshake and only moves the window. For
  // example, bounds {5,6,101,54} place it at 5,6 with size 96 by 48.
  if (window_) {
    // Already active: the new rectangle only.
    if (bounds) {
      ::SetWindowPos(window_, nullptr, bounds->left, bounds->top, bounds->right - bounds->left,
                     bounds->bottom - bounds->top, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return S_OK;
  }
  if (!site) return E_INVALIDARG;
  com::TComPtr<IOleInPlaceSite> inPlace;
  if (FAILED(site->QueryInterface(IID_IOleInPlaceSite, inPlace.PutVoid()))) return E_NOINTERFACE;
  // Only S_OK allows activation; S_FALSE refuses as well.
  if (inPlace->CanInPlaceActivate() != S_OK) return E_FAIL;
  // Kept before OnInPlaceActivate, so Close and UIDeactivate can call the site back later.
  inPlaceSite_ = inPlace;
  inPlace->OnInPlaceActivate();
  // With ZeroWindow the object is active in place but has no window, and GetWindow then fails.
  if (!faults_.ZeroWindow) {
    // Null bounds give an empty rectangle, so the window is made at 0,0 with zero size.
    const RECT rect = bounds ? *bounds : RECT{};
    if (faults_.AnsiWindow) {
      // Passing this as the creation parameter lets WindowProc store the runtime at WM_NCCREATE.
      window_ = ::CreateWindowExA(0, kAnsiWindowClass, "", WS_CHILD | WS_VISIBLE, rect.left, rect.top,
                                  rect.right - rect.left, rect.bottom - rect.top, parent, nullptr,
                                  ::GetModuleHandleW(nullptr), this);
    } else {
      window_ = ::CreateWindowExW(0, kWindowClass, L"", WS_CHILD | WS_VISIBLE, rect.left, rect.top,
                                  rect.right - rect.left, rect.bottom - rect.top, parent, nullptr,
                                  ::GetModuleHandleW(nullptr), this);
    }
  }
  // ShowObject is called even when no window was made.
  site->ShowObject();
  return S_OK;
}

HRESULT TFakeRuntime::SetExtent(DWORD, SIZEL* size) noexcept {
  Record("SetExtent " + std::to_string(size->cx) + "," + std::to_string(size->cy));
  if (faults_.RejectExtent) return E_FAIL;
  // GetExtent answers with this stored value. Tests may also set Extent directly; the default is
  // 2540 by 1270.
  Extent = *size;
  return S_OK;
}

HRESULT TFakeRuntime::GetExtent(DWORD, SIZEL* size) noexcept {
  Record("GetExtent");
  if (faults_.FailGetExtent) return E_FAIL;
  *size = Extent;
  return S_OK;
}

HRESULT TFakeRuntime::GetWindow(HWND* window) noexcept {
  Record("GetWindow");
  *window = window_;
  // The out value is written even on failure, where it is null.
  return window_ ? S_OK : E_FAIL;
}

// Only logs. The window is destroyed and OnInPlaceDeactivate is sent only by Close.
HRESULT TFakeRuntime::InPlaceDeactivate() noexcept {
  Record("InPlaceDeactivate");
  return S_OK;
}

HRESULT TFakeRuntime::UIDeactivate() noexcept {
  Record("UIDeactivate");
  // The OnUIDeactivate(FALSE) callback is left out under SilentUIDeactivate, for tests of a
  // container that waits for it.
  if (inPlaceSite_ && !faults_.SilentUIDeactivate) inPlaceSite_->OnUIDeactivate(FALSE);
  return S_OK;
}

HRESULT TFakeRuntime::SetObjectRects(LPCRECT position, LPCRECT clip) noexcept {
  Record("SetObjectRects " + RectText(position) + " " + RectText(clip));
  return S_OK;
}

HRESULT TFakeRuntime::TranslateAccelerator(LPMSG message) noexcept {
  Record("TranslateAccelerator " + std::to_string(message->message) + " " + std::to_string(message->wParam));
  // Kept whether or not the key is taken.
  LastAccelerator = *message;
  // An AcceleratorKey of 0 takes no key. With AcceleratorKey set to 'A', a message whose wParam is
  // 'A' gets S_OK and any other gets S_FALSE.
  return AcceleratorKey && message->wParam == AcceleratorKey ? S_OK : S_FALSE;
}

HRESULT TFakeRuntime::OnDocWindowActivate(BOOL activate) noexcept {
  Record("OnDocWindowActivate " + std::to_string(activate));
  return S_OK;
}

HRESULT TFakeRuntime::GetControlInfo(CONTROLINFO* info) noexcept {
  Record("GetControlInfo");
  // Only these three fields are filled; cb stays as the caller set it.
  info->hAccel = Accelerators;
  info->cAccel = AcceleratorCount;
  info->dwFlags = 0;
  return S_OK;
}

HRESULT TFakeRuntime::OnMnemonic(MSG* message) noexcept {
  Record("OnMnemonic " + std::to_string(message->wParam));
  return S_OK;
}

HRESULT TFakeRuntime::OnAmbientPropertyChange(DISPID dispid) noexcept {
  Record("OnAmbientPropertyChange " + std::to_string(dispid));
  return S_OK;
}

HRESULT TFakeRuntime::FindConnectionPoint(REFIID iid, IConnectionPoint** point) noexcept {
  *point = nullptr;
  if (iid == kFlashEventsIid) {
    Record("FindConnectionPoint events");
    *point = &events_;
  } else if (iid == IID_IPropertyNotifySink) {
    Record("FindConnectionPoint propnotify");
    *point = &propertyNotify_;
  } else {
    return CONNECT_E_NOCONNECTION;
  }
  (*point)->AddRef();
  return S_OK;
}

HRESULT TFakeRuntime::Raise(DISPID dispid, std::vector<VARIANT> arguments, VARIANT* result, WORD flags) {
  const com::TComPtr<IDispatch> sink = events_.Sink();
  // E_UNEXPECTED when no event sink is advised, or when the first one has no IDispatch.
  if (!sink) return E_UNEXPECTED;
  DISPPARAMS params{};
  // The vector is taken by value, so its storage lives through Invoke. As IDispatch requires, the
  // caller must give the arguments last first.
  params.rgvarg = arguments.empty() ? nullptr : arguments.data();
  params.cArgs = static_cast<UINT>(arguments.size());
  // No named arguments are passed, and flags default to DISPATCH_METHOD.
  return sink->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, nullptr, nullptr);
}

std::vector<TRecordedMessage> TFakeRuntime::MessagesOf(UINT message) const {
  std::vector<TRecordedMessage> found;
  // Keeps arrival order.
  std::copy_if(Messages.begin(), Messages.end(), std::back_inserter(found),
               [&](const TRecordedMessage& m) { return m.Message == message; });
  return found;
}

LRESULT CALLBACK TFakeRuntime::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Messages that come before WM_NCCREATE find no pointer in GWLP_USERDATA and are not recorded.
  if (message == WM_NCCREATE) {
    // lpCreateParams sits at the same place in the ANSI and the wide structure.
    ::SetWindowLongPtrW(window, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
  }
  auto* runtime = reinterpret_cast<TFakeRuntime*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (runtime) {
    runtime->Messages.push_back({message, wParam, lParam});
    // If another procedure still subclasses the window when it is destroyed, the runtime notes it
    // for tests to check.
    if (message == WM_DESTROY && CurrentProcedure(window) != reinterpret_cast<LONG_PTR>(&TFakeRuntime::WindowProc)) {
      runtime->DestroyedWhileSubclassed = true;
    }
  }
  // Default processing matches the window's character set, as the ANSI class needs.
  return ::IsWindowUnicode(window) ? ::DefWindowProcW(window, message, wParam, lParam)
                                   : ::DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace leafmark::test
