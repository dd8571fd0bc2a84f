/*
 * Gives TZ a default outside Windows; a value already set wins.
 */
#include "core/platform/local_time_zone.h"

#include <QtGlobal>

void ZarnPlatform::pinLocalTimeZone()
{
#ifndef Q_OS_WIN
    if (!qEnvironmentVariableIsSet("TZ"))
        qputenv("TZ", ":/etc/localtime");
#endif
}
