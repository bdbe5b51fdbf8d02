#include "smart_db.h"
