// Logging category of the saved searches and the delivery hand-off.
#include "saved/savedlog.h"

Q_LOGGING_CATEGORY(lcSaved, "trawlix.saved")
