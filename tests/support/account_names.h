/*
 * Swaps two environment variables for the lifetime of an object, so tests can choose the account
 * name; the environment belongs to the whole process.
 */
#pragma once

#include <QByteArray>
#include <QtGlobal>

// Sets USERNAME and USER for one test and puts the old values back.
class AccountNames {
public:
    // qgetenv() returns an empty value for unset and empty variables alike, so two flags remember
    // which it was.
    AccountNames(const char* username, const char* user)
        : m_username(qgetenv("USERNAME")), m_user(qgetenv("USER")),
          m_hadUsername(qEnvironmentVariableIsSet("USERNAME")), m_hadUser(qEnvironmentVariableIsSet("USER"))
    {
        set("USERNAME", username);
        set("USER", user);
    }
    ~AccountNames()
    {
        set("USERNAME", m_hadUsername ? m_username.constData() : nullptr);
        set("USER", m_hadUser ? m_user.constData() : nullptr);
    }

private:
    static void set(const char* name, const char* value)
    {
        // Null removes the variable; an empty string sets it empty.
        if (value)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    QByteArray m_username;
    QByteArray m_user;
    bool m_hadUsername;
    bool m_hadUser;
};
