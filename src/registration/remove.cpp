#include "platform/registry.h"
#include "registration/registration.h"

void RemovePreviousRegistrations() {}
