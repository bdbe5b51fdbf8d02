#include "verified_download.h"
