#pragma once

#include "core/data/zarn_row.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// What the AVA page asks of the screen around it: questions, file choices, opened files, the
// master cost item picker and snack messages. The page's widgets answer with dialogs; a test or
// the probe answers by script, so every flow runs without a window.
class AvaPageHost {
public:
    virtual ~AvaPageHost() = default;

    // A short message in the snack bar.
    virtual void snack(const QString& text) = 0;
    // A yes/no question; `answer(true)` when confirmed.
    virtual void ask(const QString& title, const QString& text, const QString& confirmLabel,
                     std::function<void(bool confirmed)> answer) = 0;
    // One file with one of the extensions (without dot); none when nothing is chosen.
    virtual void chooseFile(const QStringList& extensions, std::function<void(std::optional<QString> path)> chosen) = 0;
    // Opens the file in its default program.
    virtual void openFile(const QString& path) = 0;
    // The master cost item picker over the classification system; none when cancelled.
    virtual void pickMasterCostItem(const QString& system, const QString& initialSearch,
                                    std::function<void(std::optional<ZarnRow> row)> picked) = 0;
};
