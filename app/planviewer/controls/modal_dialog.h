#pragma once

#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

// Runs a dialog made on the heap modally and reads its result when it was accepted. The context
// may close while the dialog runs and take it along: then there is no result.
template <class Dialog, class Result>
std::optional<Result> runModalDialog(Dialog* made, const std::function<std::optional<Result>(const Dialog&)>& result)
{
    const QPointer<Dialog> dialog = made;
    const int code = dialog->exec();
    if (!dialog)
        return std::nullopt;
    std::optional<Result> out = code == QDialog::Accepted ? result(*dialog) : std::nullopt;
    delete dialog.data();
    return out;
}

// Runs a dialog that deletes itself when it closes (a ZarnDialogFrame's), whose close code may
// read as a rejection: what counts is the result its confirming button wrote.
template <class Result>
std::optional<Result> runFrameDialog(QDialog* made, const std::shared_ptr<std::optional<Result>>& result)
{
    const QPointer<QDialog> dialog = made;
    dialog->exec();
    delete dialog.data();
    return *result;
}
