#include "core/cloud/cloud_client.h"

#ifndef ZARN_CLOUD_DEFAULT_URL
#define ZARN_CLOUD_DEFAULT_URL "https://127.0.0.1:54321"
#endif

// Alone in its own compile step: the build setting reaches this file only.
CloudConfig CloudClient::defaultConfig()
{
    return {QStringLiteral(ZARN_CLOUD_DEFAULT_URL), QStringLiteral("zarn_publishable_Qm4tPzR8wVn2Jc6hXd0Ls5Fb7Ke3Ug9")};
}
