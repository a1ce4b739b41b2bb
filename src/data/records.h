// The lenient record readers live below the store, in core; data code keeps including them from here.
#pragma once

#include "core/records.h"
