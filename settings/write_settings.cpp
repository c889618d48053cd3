#include "settings/write_settings.h"

void write_settings() {}
