#include "mysql56_ex.h"
