// A core file that reaches up into the platform layer: the layer check must refuse it.
#include "platform/settings_store.h"
