// The stand-in page lives in the kit now (widgets/stand_in_page.h); this name stays for old includes.
#pragma once

#include "widgets/stand_in_page.h"
