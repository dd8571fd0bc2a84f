#pragma once

#include "planviewer/page/plan_viewer_session.h"

#include <QStringList>

// A session host that declines every question and keeps the snack texts and focus requests.
class RecordingHost : public PlanViewerSessionHost {
public:
    QStringList snacks;
    int focusRequests = 0;

    void showSnack(const QString& text, int) override { snacks << text; }
    void hideSnack() override {}
    void focusPlanArea() override { ++focusRequests; }
    std::optional<QString> pickFile(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<QString> saveFile(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<QString> askText(const QString&, const QString&, const QString&) override { return std::nullopt; }
    std::optional<double> askReferenceLengthMeters() override { return std::nullopt; }
    std::optional<double> askLocalScaleDenominator() override { return std::nullopt; }
    bool confirmDelete(const QString&, const QString&, const QString&) override { return false; }
};
