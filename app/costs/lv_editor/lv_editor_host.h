#pragma once

#include "core/ava/lv_editor_rules.h"
#include "core/ava/lv_norm_rules.h"
#include "core/ava/lv_structure_import.h"
#include "core/ava/oz_mask.h"
#include "core/data/zarn_row.h"

#include <QString>
#include <optional>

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

    // The picker "Normenkreis für die Bieter": the chosen tile's code, or nothing.
    virtual std::optional<QString> pickNorm(const QList<LvNormRules::PickTile>& tiles)
    {
        Q_UNUSED(tiles);
        return std::nullopt;
    }
    // The editable dialog "OZ-Maske" on the mask under the profile: the mask taken, or nothing.
    virtual std::optional<OzMask> editMask(const OzMask& mask, const QString& profileCode)
    {
        Q_UNUSED(mask);
        Q_UNUSED(profileCode);
        return std::nullopt;
    }
    // A message with a single "OK".
    virtual void inform(const QString& title, const QString& text)
    {
        Q_UNUSED(title);
        Q_UNUSED(text);
    }
    // The dialog "Struktur einfügen": what to insert, or nothing.
    virtual std::optional<LvImportChoice> structureImport(const OzMask& mask, const QString& initialText, bool lvEmpty)
    {
        Q_UNUSED(mask);
        Q_UNUSED(initialText);
        Q_UNUSED(lvEmpty);
        return std::nullopt;
    }
    // The system clipboard's plain text.
    virtual QString clipboardText() { return {}; }
};
