#pragma once

#include "core/ava/lv_editor_rules.h"
#include "core/ava/lv_norm_rules.h"
#include "core/ava/lv_offer_rules.h"
#include "core/ava/lv_structure_import.h"
#include "core/ava/oz_mask.h"
#include "core/data/zarn_row.h"
#include "core/reports/lv_bidder_export.h"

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
    // The dialog "Angebot einlesen · <format>": the bidder as typed when "Einlesen" was pressed,
    // else nothing.
    virtual std::optional<QString> offerBidder(const LvOfferPrompt& prompt)
    {
        Q_UNUSED(prompt);
        return std::nullopt;
    }
    // The dialog "Struktur aus anderem LV übernehmen": the choice, or nothing.
    virtual std::optional<LvCopyChoice> copyFromTender(const QList<LvCopyCandidate>& candidates)
    {
        Q_UNUSED(candidates);
        return std::nullopt;
    }
    // The system clipboard's plain text.
    virtual QString clipboardText() { return {}; }
};
