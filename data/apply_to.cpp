#include "apply_to.h"
