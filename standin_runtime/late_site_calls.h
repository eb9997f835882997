// The late-site-call fault: a site reference kept past the object's Close and the host's
// SetClientSite(none), and used after the host's control is gone. The call is made from a
// thread timer of the thread that let the site go (once it pumps messages again), or at the
// latest as the module unloads.
#pragma once

#include <ole2.h>

namespace standin {

// Takes a reference to site for a later call.
void KeepSiteForLateCall(IOleClientSite* site) noexcept;
// Calls every kept site (ShowObject, then the in-place site's GetWindow), traces
//   fault late-site-call show-object=0x<hr> get-window=0x<hr>
// and lets each go.
void MakeLateSiteCalls() noexcept;

}  // namespace standin
