#include "upgrade.h"
