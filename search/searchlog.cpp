// Logging category of the search client.
#include "search/searchlog.h"

Q_LOGGING_CATEGORY(lcSearch, "trawlix.search")
