#pragma once

#include <QByteArray>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>

// Environment variables a test changes, put back as they were (set or not) when it ends.
class ZarnSavedEnv {
public:
    ZarnSavedEnv(std::initializer_list<const char*> names)
    {
        for (const char* name : names)
            m_values[name] = qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt;
    }
    ~ZarnSavedEnv() { restore(); }
    ZarnSavedEnv(const ZarnSavedEnv&) = delete;
    ZarnSavedEnv& operator=(const ZarnSavedEnv&) = delete;

    // The value before the test; none when it was not set.
    std::optional<QByteArray> saved(const char* name) const
    {
        const auto it = m_values.find(name);
        return it == m_values.end() ? std::nullopt : it->second;
    }

    void restore() const
    {
        for (const auto& [name, value] : m_values) {
            if (value)
                qputenv(name.c_str(), *value);
            else
                qunsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::optional<QByteArray>> m_values;
};
