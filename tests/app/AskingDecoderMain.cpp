// A decoder its document took over: confined as the real one, it says so, then asks on and on for a call off its list.
#include "app/platform/linux/svgdecoder/DecoderConfinement.hpp"
#include "app/platform/linux/svgdecoder/DecoderMemory.hpp"
#include "app/render/SVGDrawing.hpp"

#include <linux/keyctl.h>

int main() {
  namespace confinement = tavolune::decoderconfinement;
  if (!tavolune::decodermemory::keepToOwnMemory() || !confinement::keepToReading(confinement::answererDescriptor) ||
      ::write(STDOUT_FILENO, &tavolune::svgdrawing::confinedMark, 1) != 1) {
    return 1;
  }
  for (;;) ::syscall(SYS_keyctl, KEYCTL_GET_KEYRING_ID, KEY_SPEC_SESSION_KEYRING, 0);
}
