#include "simple_install.h"
