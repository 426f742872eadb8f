// A decoder taken over by its document: confined as the real one, it says
// it has its document, then asks for a call its filter does not know, on
// and on, as a loop of hostile code would.

#include "app/platform/linux/svgdecoder/DecoderConfinement.hpp"
#include "app/platform/linux/svgdecoder/DecoderMemory.hpp"
#include "app/render/SVGDrawing.hpp"

#include <linux/keyctl.h>

int main() {
  namespace confinement = tavolune::decoderconfinement;
  char chunk[4096];
  while (::read(STDIN_FILENO, chunk, sizeof chunk) > 0) {
  }
  if (!tavolune::decodermemory::keepToOwnMemory() || !confinement::keepToReading(confinement::answererDescriptor)) {
    return tavolune::svgdrawing::unconfinedExitStatus;
  }
  if (::write(STDOUT_FILENO, &tavolune::svgdrawing::confinedMark, 1) != 1) return 1;
  for (;;) ::syscall(SYS_keyctl, KEYCTL_GET_KEYRING_ID, KEY_SPEC_SESSION_KEYRING, 0);
}
