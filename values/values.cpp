// The program-wide values are inline variables of values.h.
#include "values/values.h"
