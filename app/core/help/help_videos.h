#pragma once

#include "core/data/workspace/zarn_setting.h"

#include <QString>

// The training videos: one page on the program's website, each video at a numbered anchor.
class HelpVideos {
public:
    // The address of the program's website ("https://…"), empty by default.
    static inline const ZarnSetting<QString> websiteSetting{QStringLiteral("help.website")};

    // The training page of that website ("/schulung/"), or empty when it is not an http(s)
    // address with a host.
    static QString trainingVideosAddress(const QString& website);
    // The host of the website for the help menu's subtitle, or empty.
    static QString websiteDomain(const QString& website);
    // The training page at the video's anchor: "7" gives "#video-07"; an empty number the page
    // alone. Empty while there is no training page.
    static QString urlFor(const QString& trainingPage, const QString& number);
};
