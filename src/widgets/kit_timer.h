// The kit's timer lives in core (the gate and the sync service run on it too).
#pragma once

#include "core/kit_timer.h"
