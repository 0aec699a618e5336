// Reaching down is allowed.
#include "image/dib.h"
