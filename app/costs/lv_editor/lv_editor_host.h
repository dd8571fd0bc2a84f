#pragma once

#include "core/ava/lv_editor_rules.h"
#include "core/data/zarn_row.h"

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
};
