#include "erp_db.h"
