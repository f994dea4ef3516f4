// Initialises Coin and Orvane and prints the types the library
// registered, in the order of registration.

#include <cstdio>

#include <Inventor/SoDB.h>
#include <Inventor/SoType.h>

#include <DarezoZid/nodes/SoVolumeRendering.h>

int
main(void)
{
  SoDB::init();
  const int before = SoType::getNumTypes();
  SoVolumeRendering::init();
  const int after = SoType::getNumTypes();

  for (int key = before; key < after; key++) {
    const SoType type = SoType::fromKey(uint16_t(key));
    if (!type.isBad()) printf("%s\n", type.getName().getString());
  }
  return after > before ? 0 : 1;
}
