#pragma once

#include <QString>

// The version of this program as the help centre, the support functions and the update check
// show and send it.
struct AppVersion {
    static constexpr const char* labelText = "V22.2.0";
    static constexpr long long buildNumber = 220200;
    static constexpr const char* productText = "ZARNOVA";

    static QString label() { return QString::fromLatin1(labelText); }
    static long long build() { return buildNumber; }
    // The product name written in front of the label.
    static QString product() { return QString::fromLatin1(productText); }
};
