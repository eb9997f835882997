// Class registrations moved to prefixed names; window creations follow them there.
#include "runtime_loader/window_replacements.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <type_traits>
#include <vector>

#include "content/association_lists.h"
#include "runtime_loader/code_providers.h"
#include "win/system_text.h"

namespace leafmark::replacements {
namespace {

static_assert(std::is_same_v<decltype(&PrefixedRegisterClassExA), decltype(&::RegisterClassExA)>);
static_assert(std::is_same_v<decltype(&PrefixedRegisterClassA), decltype(&::RegisterClassA)>);
static_assert(std::is_same_v<decltype(&PrefixedRegisterClassExW), decltype(&::RegisterClassExW)>);
static_assert(std::is_same_v<decltype(&PrefixedRegisterClassW), decltype(&::RegisterClassW)>);
static_assert(std::is_same_v<decltype(&PrefixedCreateWindowExA), decltype(&::CreateWindowExA)>);
static_assert(std::is_same_v<decltype(&PrefixedCreateWindowExW), decltype(&::CreateWindowExW)>);

// The names the runtime registered, mapped to the prefixed names. Made on first use, so it
// exists whenever the runtime's entry point registers a class, and locked because the
// runtime may register or create on any of its threads.
struct TClassNames {
  std::mutex Lock;
  content::TMapString2String Map;
};
TClassNames& ClassNames() {
  static TClassNames names;
  return names;
}

void Remember(const std::wstring& given, const std::wstring& prefixed) {
  TClassNames& names = ClassNames();
  std::lock_guard guard(names.Lock);
  names.Map.Set(given, prefixed);
}

bool PrefixedFor(const std::wstring& given, std::wstring& prefixed) {
  TClassNames& names = ClassNames();
  std::lock_guard guard(names.Lock);
  return names.Map.Find(given, prefixed);
}

std::wstring Wide(LPCSTR text) { return win::SystemToWide(text); }
std::wstring Wide(LPCWSTR text) { return text; }

// One registration of a prefixed class, kept so that it can be made again: the runtime's
// structure as registered, with its own copies of the names it points to.
struct TClassRecord {
  const void* Owner = nullptr;  // the loader whose runtime registered it
  bool IsWide = false;
  WNDCLASSEXA A{};
  WNDCLASSEXW W{};
  std::string NameA, MenuA;
  std::wstring NameW, MenuW;

  // Points the structure at this record's own copies of its names.
  void Register() {
    if (IsWide) {
      W.lpszClassName = NameW.c_str();
      if (!IS_INTRESOURCE(W.lpszMenuName)) W.lpszMenuName = MenuW.c_str();
      ::RegisterClassExW(&W);
    } else {
      A.lpszClassName = NameA.c_str();
      if (!IS_INTRESOURCE(A.lpszMenuName)) A.lpszMenuName = MenuA.c_str();
      ::RegisterClassExA(&A);
    }
  }
  void Unregister() const {
    if (IsWide) {
      ::UnregisterClassW(NameW.c_str(), W.hInstance);
    } else {
      ::UnregisterClassA(NameA.c_str(), A.hInstance);
    }
  }
};

template <class Class, class Ex>
Ex Extended(const Class& windowClass) {
  if constexpr (std::is_same_v<Class, Ex>) {
    return windowClass;
  } else {
    Ex ex{};
    ex.cbSize = sizeof ex;
    ex.style = windowClass.style;
    ex.lpfnWndProc = windowClass.lpfnWndProc;
    ex.cbClsExtra = windowClass.cbClsExtra;
    ex.cbWndExtra = windowClass.cbWndExtra;
    ex.hInstance = windowClass.hInstance;
    ex.hIcon = windowClass.hIcon;
    ex.hCursor = windowClass.hCursor;
    ex.hbrBackground = windowClass.hbrBackground;
    ex.lpszMenuName = windowClass.lpszMenuName;
    ex.lpszClassName = windowClass.lpszClassName;
    return ex;
  }
}

template <class Class>
TClassRecord MakeRecord(const Class& registered) {
  TClassRecord record;
  record.Owner = CurrentFlashOCXLoader();
  if constexpr (std::is_same_v<decltype(registered.lpszClassName), LPCWSTR>) {
    record.IsWide = true;
    record.W = Extended<Class, WNDCLASSEXW>(registered);
    record.NameW = registered.lpszClassName;
    if (!IS_INTRESOURCE(registered.lpszMenuName)) record.MenuW = registered.lpszMenuName;
  } else {
    record.A = Extended<Class, WNDCLASSEXA>(registered);
    record.NameA = registered.lpszClassName;
    if (!IS_INTRESOURCE(registered.lpszMenuName)) record.MenuA = registered.lpszMenuName;
  }
  return record;
}

// Every prefixed class registered, by name (as the system compares class names, without
// regard to case), the one registered now last and what it displaced before it. Two runtimes
// are loaded at once while the book's replaces the registered one, and they register the
// same names: when one goes, the classes it registered must go with it (their procedures lie
// in its image) and what they displaced must come back.
struct TClassLedger {
  std::mutex Lock;
  std::map<std::wstring, std::vector<TClassRecord>> Classes;
};
TClassLedger& ClassLedger() {
  static TClassLedger ledger;
  return ledger;
}

std::wstring LedgerKey(std::wstring name) {
  if (!name.empty()) ::CharUpperBuffW(name.data(), static_cast<DWORD>(name.size()));
  return name;
}

void Record(TClassRecord record) {
  const std::wstring key = LedgerKey(record.IsWide ? record.NameW : win::SystemToWide(record.NameA));
  TClassLedger& ledger = ClassLedger();
  std::lock_guard guard(ledger.Lock);
  ledger.Classes[key].push_back(std::move(record));
}

// The same steps for the four variants: a copy under the prefixed name and the player's
// instance, any earlier class of that name unregistered, then the system's registration.
// A class named by an atom has no name to prefix and is registered as it is. What cannot
// be formed (memory) fails the registration as the system's own failure would.
template <class Class, class Register, class Unregister>
ATOM RegisterPrefixed(const Class* windowClass, Register registerClass,
                      Unregister unregisterClass) noexcept try {
  if (windowClass == nullptr || IS_INTRESOURCE(windowClass->lpszClassName)) {
    return registerClass(windowClass);
  }
  Class copy = *windowClass;
  copy.hInstance = PlayerInstance();
  const std::wstring given = Wide(windowClass->lpszClassName);
  const std::string prefixed = PrefixedClassName(win::WideToSystem(given));
  Remember(given, win::SystemToWide(prefixed));
  ATOM atom = 0;
  if constexpr (std::is_same_v<decltype(copy.lpszClassName), LPCSTR>) {
    copy.lpszClassName = prefixed.c_str();
    unregisterClass(copy.lpszClassName, copy.hInstance);
    atom = registerClass(&copy);
  } else {
    const std::wstring widePrefixed = win::SystemToWide(prefixed);
    copy.lpszClassName = widePrefixed.c_str();
    unregisterClass(copy.lpszClassName, copy.hInstance);
    atom = registerClass(&copy);
  }
  if (atom != 0) Record(MakeRecord(copy));
  return atom;
} catch (...) {
  ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return 0;
}

}  // namespace

HINSTANCE PlayerInstance() noexcept {
  HMODULE module = nullptr;
  ::GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(&PlayerInstance), &module);
  return module;
}

std::string PrefixedClassName(const std::string& name) {
  const auto instanceNumber = reinterpret_cast<std::uintptr_t>(FlashOCXCodeProviderVariable());
  return "FlashPlayerControl_" + name + "_" + std::to_string(instanceNumber);
}

void ReleaseClassesOf(const void* loader) noexcept {
  if (loader == nullptr) return;
  try {
    TClassLedger& ledger = ClassLedger();
    std::lock_guard guard(ledger.Lock);
    for (auto entry = ledger.Classes.begin(); entry != ledger.Classes.end();) {
      std::vector<TClassRecord>& records = entry->second;
      const bool registeredNow = records.back().Owner == loader;
      std::optional<TClassRecord> released;
      if (registeredNow) released = std::move(records.back());
      std::erase_if(records, [&](const TClassRecord& record) { return record.Owner == loader; });
      if (released) {
        released->Unregister();
        if (!records.empty()) records.back().Register();
      }
      entry = records.empty() ? ledger.Classes.erase(entry) : std::next(entry);
    }
  } catch (...) {
    // Memory: the classes stay as they are.
  }
}

ATOM WINAPI PrefixedRegisterClassExA(const WNDCLASSEXA* windowClass) {
  return RegisterPrefixed(windowClass, ::RegisterClassExA, ::UnregisterClassA);
}

ATOM WINAPI PrefixedRegisterClassA(const WNDCLASSA* windowClass) {
  return RegisterPrefixed(windowClass, ::RegisterClassA, ::UnregisterClassA);
}

ATOM WINAPI PrefixedRegisterClassExW(const WNDCLASSEXW* windowClass) {
  return RegisterPrefixed(windowClass, ::RegisterClassExW, ::UnregisterClassW);
}

ATOM WINAPI PrefixedRegisterClassW(const WNDCLASSW* windowClass) {
  return RegisterPrefixed(windowClass, ::RegisterClassW, ::UnregisterClassW);
}

HWND WINAPI PrefixedCreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName,
                                    DWORD style, int x, int y, int width, int height,
                                    HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  std::string mapped;
  try {
    std::wstring prefixed;
    if (!IS_INTRESOURCE(className) && PrefixedFor(Wide(className), prefixed)) {
      mapped = win::WideToSystem(prefixed);
      className = mapped.c_str();
    }
  } catch (...) {
    // Without the mapping the system gets the name as it came.
  }
  if (instance != nullptr) instance = PlayerInstance();
  return ::CreateWindowExA(exStyle, className, windowName, style, x, y, width, height, parent,
                           menu, instance, param);
}

HWND WINAPI PrefixedCreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName,
                                    DWORD style, int x, int y, int width, int height,
                                    HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  std::wstring mapped;
  try {
    if (!IS_INTRESOURCE(className) && PrefixedFor(className, mapped)) className = mapped.c_str();
  } catch (...) {
    // Without the mapping the system gets the name as it came.
  }
  if (instance != nullptr) instance = PlayerInstance();
  return ::CreateWindowExW(exStyle, className, windowName, style, x, y, width, height, parent,
                           menu, instance, param);
}

}  // namespace leafmark::replacements
