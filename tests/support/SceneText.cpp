/*
 * Writes a node as Inventor text into a buffer that grows through realloc, and reads such text
 * back into a scene.
 */
#include "SceneText.h"

#include <cstdlib>

#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/SoOutput.h>
#include <Inventor/actions/SoWriteAction.h>
#include <Inventor/nodes/SoSeparator.h>

namespace orvane_test {

std::string
writeToString(SoNode * node)
{
  SoOutput out;
  out.setBuffer(malloc(1024), 1024, realloc);
  SoWriteAction write(&out);
  write.apply(node);
  void * buffer = NULL;
  size_t size = 0;
  out.getBuffer(buffer, size);
  const std::string text(static_cast<const char *>(buffer), size);
  // realloc may have moved the block, so the pointer from getBuffer is freed, not the first malloc
  // result.
  free(buffer);
  return text;
}

SoSeparator *
readAllFromString(const std::string & text)
{
  SoInput in;
  in.setBuffer(text.c_str(), text.size());
  return SoDB::readAll(&in);
}

} // namespace orvane_test
