// An exception raised and caught inside the runtime's own image while it loads a movie, as the
// real runtime does: on win32 a structured exception (a read of address 0) under a handler
// frame that this module registers in the thread's handler chain; on win64 a C++ exception
// thrown and caught here, whose unwinding needs the function tables of this image (which a
// host loading it from memory has to register). Traced as
//   exception kind=<seh|c++> code=0x<code> caught=yes
// When the host's loading left the handling broken, the process may not live to write it.
#pragma once

namespace standin {

void ProbeExceptionHandling() noexcept;

}  // namespace standin
