#pragma once

#include "core/platform/file_dialog_service.h"
#include "planviewer/page/plan_viewer_session.h"

#include <QList>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>

// A session host that declines every question (unless told otherwise) and keeps the snack texts and focus requests.
// The name dialog answers with toolNames in turn (none once they are used up).
class RecordingHost : public PlanViewerSessionHost {
public:
    struct ActionSnack {
        QString text;
        QString actionLabel;
        std::function<void()> onAction;
        int milliseconds = 0;
    };
    QStringList snacks;
    // The duration of each plain snack, in its order among them.
    QList<int> snackDurations;
    QList<ActionSnack> actionSnacks;
    int focusRequests = 0;
    // Answers the room dialog: edits the room and tells whether it was saved; declined when unset.
    std::function<bool(ZarnRoom& room, bool isNew)> roomDialog;
    // Answers the room-to-LV dialog from what it shows; declined when unset.
    std::function<std::optional<RoomLvSelection>(const RoomLvDialogContent&, const RoomLvSelection&)> roomLvDialog;
    // Runs where the finish dialog would be open.
    std::function<void()> finishDialog;
    // Answers the scale choice from its candidates, which it keeps; declined when unset.
    std::function<std::optional<int>(const QList<int>&)> scaleChoice;
    QList<QList<int>> scaleQuestions;
    // Answers the door list choice from the files offered, which it keeps; declined when unset.
    std::function<std::optional<QString>(const QStringList&)> doorScheduleChoice;
    QList<QStringList> doorScheduleQuestions;
    // Answers the file dialog, whose requests it keeps; cancelled when unset.
    std::function<std::optional<QString>(const FileDialogRequest&)> filePick;
    QList<QStringList> filePickExtensions;
    QList<std::optional<QString>> toolNames;
    // Answers the save dialog, whose requests it keeps; cancelled when unset.
    std::function<std::optional<QString>(const FileDialogRequest&)> fileSave;
    QList<FileDialogRequest> saveRequests;
    // Answers the LV position dialog; cancelled when unset.
    std::function<std::optional<LvPositionForm>(const LvPositionForm&)> lvPositionForm;
    // Answers the quantity assignment dialog from the positions it offers, which it keeps;
    // cancelled when unset.
    std::function<std::optional<QString>(const std::vector<LvPosition>&)> quantityLvChoice;
    QList<std::vector<LvPosition>> quantityLvQuestions;
    // Each name dialog's title and initial text.
    QList<std::pair<QString, QString>> toolNameQuestions;
    // The answer to every delete question.
    bool confirmDeletes = false;

    void showSnack(const QString& text, int milliseconds) override
    {
        snacks << text;
        snackDurations << milliseconds;
    }
    void showActionSnack(const QString& text, int milliseconds, const QString& actionLabel,
                         std::function<void()> onAction) override
    {
        snacks << text;
        actionSnacks.append({text, actionLabel, std::move(onAction), milliseconds});
    }
    std::optional<QString> askToolName(const QString& title, const QString& initialText) override
    {
        toolNameQuestions.append({title, initialText});
        return toolNames.isEmpty() ? std::nullopt : toolNames.takeFirst();
    }
    void hideSnack() override {}
    void focusPlanArea() override { ++focusRequests; }
    std::optional<QString> pickFile(const FileDialogRequest& request) override
    {
        filePickExtensions.append(request.allowedExtensions);
        return filePick ? filePick(request) : std::nullopt;
    }
    std::optional<QString> saveFile(const FileDialogRequest& request) override
    {
        saveRequests.append(request);
        return fileSave ? fileSave(request) : std::nullopt;
    }
    std::optional<LvPositionForm> askLvPosition(const LvPositionForm& start) override
    {
        return lvPositionForm ? lvPositionForm(start) : std::nullopt;
    }
    std::optional<QString> askQuantityLvPosition(const std::vector<LvPosition>& positions) override
    {
        quantityLvQuestions.append(positions);
        return quantityLvChoice ? quantityLvChoice(positions) : std::nullopt;
    }
    std::optional<QString> askText(const QString&, const QString&, const QString&) override { return std::nullopt; }
    std::optional<double> askReferenceLengthMeters() override { return std::nullopt; }
    std::optional<double> askLocalScaleDenominator() override { return std::nullopt; }
    bool confirmDelete(const QString&, const QString&, const QString&) override { return confirmDeletes; }
    bool editRoom(ZarnRoom& room, bool isNew) override { return roomDialog && roomDialog(room, isNew); }
    std::optional<RoomLvSelection> askRoomLvSelection(const RoomLvDialogContent& content,
                                                      const RoomLvSelection& selection) override
    {
        return roomLvDialog ? roomLvDialog(content, selection) : std::nullopt;
    }
    void showRoomFinishDialog() override
    {
        if (finishDialog)
            finishDialog();
    }
    std::optional<int> askTitleBlockScale(const QList<int>& candidates) override
    {
        scaleQuestions.append(candidates);
        return scaleChoice ? scaleChoice(candidates) : std::nullopt;
    }
    std::optional<QString> askDoorScheduleFile(const QStringList& files) override
    {
        doorScheduleQuestions.append(files);
        return doorScheduleChoice ? doorScheduleChoice(files) : std::nullopt;
    }
};
