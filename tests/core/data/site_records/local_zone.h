#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <ctime>

// Runs the test's local times in a zone ahead of UTC, where the local and the UTC day part around
// midnight; the zone before is put back afterwards.
class LocalZone {
public:
    explicit LocalZone(const char* zone = "Europe/Berlin")
        : m_had(qEnvironmentVariableIsSet("TZ")), m_previous(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~LocalZone()
    {
        if (m_had)
            qputenv("TZ", m_previous);
        else
            qunsetenv("TZ");
        tzset();
    }
    LocalZone(const LocalZone&) = delete;
    LocalZone& operator=(const LocalZone&) = delete;

private:
    bool m_had;
    QByteArray m_previous;
};
