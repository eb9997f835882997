/*
 * Keeps client sites in a module-wide list under one lock and calls them later, either from a
 * zero-delay thread timer or at unload. MakeLateSiteCalls takes the whole list and kills the timer
 * in one step under the lock, so each kept site is called and released once.
 */
#include "late_site_calls.h"

#include <vector>

#include "trace.h"

namespace standin {

namespace {

SRWLOCK keptLock = SRWLOCK_INIT;
// Created lazily; MakeLateSiteCalls takes it over and deletes it.
std::vector<IOleClientSite*>* kept = nullptr;  // each holding one reference
// One timer for all kept sites. It has no window, so it fires through the message loop of the
// thread that set it.
UINT_PTR timer = 0;  // of the thread that kept the sites

void CALLBACK LateCallTimer(HWND, UINT, UINT_PTR, DWORD) { MakeLateSiteCalls(); }

}  // namespace

void KeepSiteForLateCall(IOleClientSite* site) noexcept {
  if (!site) return;
  AcquireSRWLockExclusive(&keptLock);
  // If push_back throws, AddRef is skipped, so the site is neither kept nor referenced.
  try {
    if (!kept) kept = new std::vector<IOleClientSite*>();
    kept->push_back(site);
    site->AddRef();
  } catch (...) {
  }
  if (!timer) timer = SetTimer(nullptr, 0, 0, &LateCallTimer);
  ReleaseSRWLockExclusive(&keptLock);
}

void MakeLateSiteCalls() noexcept {
  AcquireSRWLockExclusive(&keptLock);
  std::vector<IOleClientSite*>* sites = kept;
  kept = nullptr;
  // No timer may fire into this module once it is gone.
  if (timer) KillTimer(nullptr, timer);
  timer = 0;
  ReleaseSRWLockExclusive(&keptLock);
  // The calls are made after the lock is released, so a site that calls back into
  // KeepSiteForLateCall does not block on the SRW lock, which is not reentrant.
  if (!sites) return;
  for (IOleClientSite* site : *sites) {
    const HRESULT shown = site->ShowObject();
    HRESULT window = E_NOINTERFACE;
    IOleInPlaceSite* inPlace = nullptr;
    if (SUCCEEDED(site->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void**>(&inPlace))) && inPlace) {
      HWND parent = nullptr;
      window = inPlace->GetWindow(&parent);
      inPlace->Release();
    }
    try {
      TTraceLine("fault").Word("late-site-call").Hex("show-object", static_cast<DWORD>(shown), 8)
          .Hex("get-window", static_cast<DWORD>(window), 8).Write();
    } catch (...) {
    }
    site->Release();
  }
  delete sites;
}

}  // namespace standin
