/*
 * Gives the editor tests a database with one project, helpers to store tenders and rows, and a
 * scripted host in place of the screen. open() and reopen() build an LvEditorState on the
 * fixture's own host, while makeTender() just returns inputs for tests that build their own state
 * or widget. The tender members point at the tender made last, and the helpers work on that one.
 * Rows or a status written straight to the store reach the editor after reload() and settle().
 */
#pragma once

#include "core/ava/lv_structure.h"
#include "core/data/ava/ava_lv_structure_repository.h"
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/zarn_async.h"
#include "costs/lv_editor/lv_editor_host.h"
#include "costs/lv_editor/lv_editor_state.h"
#include "support/cost_fixture.h"
#include "support/database_fixture.h"

#include <QCoreApplication>
#include <QStringList>
#include <memory>

// The editor's screen as a script: answers questions with `answer`, keeps what was said.
struct ScriptedHost : LvEditorHost {
    bool confirm(const LvEditorRules::Question& question) override
    {
        questions << question;
        return answer;
    }
    void toast(const QString& text) override { toasts << text; }
    void setClipboardText(const QString& text) override { clipboard = text; }

    // Yes by default; a test sets it to false to play a refusal.
    bool answer = true;
    QList<LvEditorRules::Question> questions;
    QStringList toasts;
    QString clipboard;
};

// A project with one manual tender and an editor state on it.
class LvEditorTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        // Needs the service from the base SetUp, so the order of the two calls matters.
        CostFixture(service(), project).project();
    }

    // A tender of the profile with the rows and status, and the editor's inputs for it.
    LvEditorInputs makeTender(const QString& profile, const QList<LvDraft>& drafts, const QString& status = {})
    {
        tender = costs.createManualAvaTender(project, profile, QStringLiteral("Rohbau Haus A"));
        tenderId = tender.text(QStringLiteral("id"));
        if (!drafts.isEmpty())
            structure.insert(tenderId, 0, drafts);
        // Comes after the rows, so that they are inserted while the tender still has its initial
        // status.
        if (!status.isEmpty())
            structure.setTenderStatus(tenderId, status);
        LvEditorInputs inputs;
        // This row was read before the drafts and the status were written, so the editor has to
        // load both itself.
        inputs.tender = tender;
        inputs.projectId = project;
        return inputs;
    }
    // A tender of the profile, then the editor's state on it, loaded.
    LvEditorState& open(const QString& profile = QStringLiteral("DE_DIN"))
    {
        tender = costs.createManualAvaTender(project, profile, QStringLiteral("Rohbau Haus A"));
        tenderId = tender.text(QStringLiteral("id"));
        return reopen();
    }
    // Builds a new state on the current tender. The old one is destroyed, and references to it end
    // here.
    LvEditorState& reopen()
    {
        LvEditorInputs inputs;
        inputs.tender = tender;
        inputs.projectId = project;
        state = std::make_unique<LvEditorState>(inputs, host);
        state->start();
        settle();
        return *state;
    }
    // Lets the command's job run and its result arrive.
    void settle() { settle(state.get()); }
    // Takes a pointer so that tests can also wait for a state owned by a widget. It repeats
    // because an arriving result may start another job; a null editor gets exactly one pass.
    static void settle(const LvEditorState* editor)
    {
        do {
            ZarnAsync::waitForIdle();
            QCoreApplication::processEvents();
        } while (editor && (editor->busy() || editor->loading()));
    }

    // Levels count from zero: 0 is a top title, 1 a title below it.
    static LvDraft heading(int level, const QString& text, const QString& number = {})
    {
        LvDraft draft;
        draft.heading = true;
        draft.hierarchyLevel = level;
        draft.shortText = text;
        draft.positionNo = number;
        return draft;
    }
    // The defaults give a priced position of 2 × 10. Pass nullopt to leave the quantity or the
    // price unset.
    static LvDraft position(const QString& text, const QString& number = {}, std::optional<double> quantity = 2.0,
                            std::optional<double> price = 10.0)
    {
        LvDraft draft;
        draft.shortText = text;
        draft.positionNo = number;
        draft.quantity = quantity;
        draft.unit = QStringLiteral("m2");
        draft.calculationUnitPrice = price;
        return draft;
    }
    // Rows written straight to the store, then shown.
    void seed(const QList<LvDraft>& drafts)
    {
        // Needs a state from open() or reopen(), since the rows are reloaded through it.
        structure.insert(tenderId, 0, drafts);
        state->reload();
        settle();
    }
    // Searches the rows the state has loaded. With repeated texts the first row wins, and an
    // unknown text gives an empty id.
    QString idOf(const QString& shortText) const
    {
        for (const ZarnRow& row : state->rows())
            if (row.text(QStringLiteral("short_text")) == shortText)
                return row.text(QStringLiteral("id"));
        return {};
    }
    QStringList texts() const
    {
        QStringList list;
        for (const ZarnRow& row : state->rows())
            list << row.text(QStringLiteral("short_text"));
        return list;
    }
    QStringList numbers() const
    {
        QStringList list;
        for (const ZarnRow& row : state->rows())
            list << row.text(QStringLiteral("position_no"));
        return list;
    }
    void setStatus(const QString& status)
    {
        structure.setTenderStatus(tenderId, status);
        state->reload();
        settle();
    }

    const QString project = QStringLiteral("p1");
    CostControllingRepository costs{service()};
    AvaLvStructureRepository structure{service()};
    ZarnRow tender;
    QString tenderId;
    ScriptedHost host;
    // Declared last and so destroyed first, before the `host` that reopen() hands to it.
    std::unique_ptr<LvEditorState> state;
};
