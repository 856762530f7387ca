#pragma once

// Where the limit on waits used to live; include "support/hang_limit.h" instead.
#include "support/hang_limit.h"
