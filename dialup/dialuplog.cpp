// Logging category of the dial-up connection manager.
#include "dialup/dialuplog.h"

Q_LOGGING_CATEGORY(lcDialup, "trawlix.dialup")
