// The status codes are constants; this unit keeps the core library non-empty
// while the rest of the foundation grows around it.
#include "foundation/status.h"
