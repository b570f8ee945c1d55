// Logging category of the results page and grid.
#include "results/resultslog.h"

Q_LOGGING_CATEGORY(lcResults, "trawlix.results")
