// Logging category of the platform layer.
#include "platform/logging.h"

Q_LOGGING_CATEGORY(lcPlatform, "trawlix.platform")
