#include "io/version.h"

#include <cstdio>

// Both come from the build (CMakeLists.txt), the one place of the release's version.
void PrintVersion(const char* program) {
  std::printf("%s " QX_VERSION "\n" QX_COPYRIGHT "\n"
              "MIT licence: free to use, copy, change and pass on; there is NO WARRANTY.\n",
              program);
}
