#pragma once
// A setting field read as a whole number at the moment of use.
#include "base/settings.h"

// The text of the window field (&settings::sspan, ...) as a whole number. Any other text
// ends the job with a message that names the field by its label in the window.
long long setting_number(setting_key field);
