#pragma once

// Where the child-process support used to live; include "support/child_process.h" instead.
#include "support/child_process.h"
