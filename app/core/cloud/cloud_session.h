#pragma once

#include "core/format/zarn_json.h"
#include "core/util/zarn_error.h"

#include <QDateTime>
#include <QString>
#include <optional>

// A failure of a cloud call: a German message and the HTTP status (0 for network and setup errors).
class CloudException : public ZarnError {
public:
    explicit CloudException(const QString& message, int status = 0) : ZarnError(message), m_status(status) {}
    int status() const noexcept { return m_status; }

private:
    int m_status;
};

// The connection to the cloud: project address (never with a trailing "/") and publishable key.
struct CloudConfig {
    QString url;
    QString anonKey;

    bool isComplete() const;
};

// The signed-in user of the cloud with the tokens of the session. Replaced as a whole.
struct CloudSession {
    QString userId;
    QString email;
    QString displayName;
    QString accessToken;
    QString refreshToken;
    QDateTime expiresAt;

    // The six keys of the stored form, "expires_at" in UTC.
    ordered_json toJson() const;
    // A stored session; none without an access token. A missing or unreadable expiry is now,
    // so the first request refreshes.
    static std::optional<CloudSession> fromJson(const ordered_json& json);
    // The answer of the token and sign-up endpoints; none without an access token.
    static std::optional<CloudSession> fromAuthResponse(const ordered_json& json);
    // Within 90 s of the expiry (or past it).
    bool expiresSoon() const;
};
