#include "file_server.h"
