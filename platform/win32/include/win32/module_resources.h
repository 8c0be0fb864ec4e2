#pragma once
// Outside Windows: the resources of the running executable, which a source generated at build time
// defines and the executable links (as the resource compiler's output is linked on Windows). A
// program that links none has no resources.

#include <cstddef>

#include <win32/win32.h>

namespace win32 {

// An icon group: the icon file's bytes (a directory of images, each in PNG form).
struct IconGroupResource {
  WORD id;
  const unsigned char* data;
  std::size_t size;
};

struct ModuleResources {
  const IconGroupResource* icon_groups;
  std::size_t icon_group_count;
};

}  // namespace win32

extern "C" const win32::ModuleResources win32_module_resources __attribute__((weak));
