#pragma once

#include "core/format/zarn_json.h"

#include <QString>
#include <optional>

// The user's own firm as every PDF shows it: letterhead, bank account, logo and the signer.
// None of the fields is null; the empty profile has all thirteen empty.
struct CompanyProfile {
    QString name;
    QString street;
    QString zipCity;
    QString country;
    QString phone;
    QString email;
    QString website;
    QString vatId;
    QString logoPath;
    QString userName;
    QString userRole;
    QString iban;
    QString bankName;

    // The fields copyWith may replace; the role is not among them and always stays.
    struct Changes {
        std::optional<QString> name;
        std::optional<QString> street;
        std::optional<QString> zipCity;
        std::optional<QString> country;
        std::optional<QString> phone;
        std::optional<QString> email;
        std::optional<QString> website;
        std::optional<QString> vatId;
        std::optional<QString> logoPath;
        std::optional<QString> userName;
        std::optional<QString> iban;
        std::optional<QString> bankName;
    };

    // A missing or null key gives the empty text, another value its text form (a number its
    // decimal text); values are kept untrimmed, other keys ignored.
    static CompanyProfile fromJson(const ordered_json& json);
    // Exactly the thirteen keys in declaration order.
    ordered_json toJson() const;
    CompanyProfile copyWith(const Changes& changes) const;

    bool hasCompany() const;
    // Name and role, trimmed, the set ones joined with ", ".
    QString signer() const;
    // Name, street, place, phone, e-mail, web address and "UID …", the set ones joined with " · ".
    QString footerLine() const;

    friend bool operator==(const CompanyProfile&, const CompanyProfile&) = default;
};
