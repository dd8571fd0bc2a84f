#pragma once

#include "core/ava/lv_editor_rules.h"
#include "core/data/zarn_row.h"
#include "core/reports/lv_bidder_export.h"

#include <QString>

// What the LV editor's state asks of its screen: questions, short messages and the system
// clipboard. The editor's frame answers with dialogs, its snack bar and the clipboard; tests
// answer with a script.
class LvEditorHost {
public:
    virtual ~LvEditorHost() = default;

    // True when the user confirmed (pressed the question's confirming button).
    virtual bool confirm(const LvEditorRules::Question& question) = 0;
    // A short message for 3 s.
    virtual void toast(const QString& text) = 0;
    virtual void setClipboardText(const QString& text) = 0;
    // The take-off dialog of the position; read-only on a locked LV. Nothing where the screen has none.
    virtual void openQuantities(const ZarnRow& position, bool readOnly)
    {
        Q_UNUSED(position);
        Q_UNUSED(readOnly);
    }

    // ---- the exports
    // The answer of the button the user pressed; the first button's when the dialog is closed.
    virtual int prompt(const LvExportPrompt& prompt)
    {
        return prompt.buttons.isEmpty() ? 0 : prompt.buttons.front().answer;
    }
    // Whether the editor is still on screen: questions are asked only then.
    virtual bool shown() const { return true; }
    // A written file: its folder shown (`reveal`) or the file opened in its program.
    virtual void showFile(const QString& path, bool reveal)
    {
        Q_UNUSED(path);
        Q_UNUSED(reveal);
    }
};
