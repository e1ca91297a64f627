// Whether a test can take the program's resources away. Elsewhere they are a
// table linked into the executable, which tests may replace
// (platform/embedded_resources.h); on Windows they are the executable's own
// resources, which the back end offers no way to hide, so those tests are
// built only where the table exists.
#pragma once

#ifdef _WIN32
#define TEST_RESOURCE_TABLE 0
#else
#define TEST_RESOURCE_TABLE 1
#include "platform/embedded_resources.h"
#endif
