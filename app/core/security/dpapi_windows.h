#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Protects short secrets so that only the same user on the same computer reads them back.
// A protected value is "dpapi:" + Base64 of the encrypted bytes; anything else is a plain value.
// Windows: the data protection API for the current user. Elsewhere: AES-256-GCM with a per-user
// key file (see UserKeyFile), in the same text form.
class Dpapi {
public:
    static constexpr const char* prefix = "dpapi:";

    // The protected value; the empty text stays empty, and a failure gives the empty text so
    // that nothing of the secret is stored in the clear.
    static QString protect(const QString& text);
    // Null stays null, a plain value comes back unchanged, a protected one gives its text or null
    // when it cannot be decrypted. Invalid Base64 after the prefix raises ZarnError.
    static std::optional<QString> unprotect(const std::optional<QString>& value);
    static bool isProtected(const QString& text);

private:
    enum class Mode { protect, unprotect };
    static std::optional<QByteArray> call(const QByteArray& bytes, Mode mode);
};
