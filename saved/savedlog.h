// Logging category of the saved searches and the delivery hand-off.
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcSaved)
