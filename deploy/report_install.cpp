#include "report_install.h"
