/*
 * Gives the LV tests a project with an empty manual tender and the means to fill and read it.
 * Tests build drafts with heading() and position(), pass them to the repository, and find the
 * stored rows again by short text.
 */
#pragma once

#include "core/ava/lv_structure.h"
#include "core/data/ava/ava_lv_structure_repository.h"
#include "core/data/controlling/cost_controlling_repository.h"
#include "support/cost_fixture.h"
#include "support/database_fixture.h"

#include <QStringList>

// A project with one manual tender, and drafts in a line each.
class LvStoreTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        // The tender is created under this project, so the project comes first.
        CostFixture(service(), project).project();
        tenderId = costs.createManualAvaTender(project, QStringLiteral("DE_DIN"), QStringLiteral("Rohbau"))
                       .text(QStringLiteral("id"));
    }

    static LvDraft heading(int level, const QString& text)
    {
        LvDraft draft;
        draft.heading = true;
        draft.hierarchyLevel = level;
        draft.shortText = text;
        return draft;
    }
    // Sets no level; placement derives it from the heading above, for example 2 below a subtitle
    // on level 1.
    static LvDraft position(const QString& text, std::optional<double> quantity = 2.0,
                            std::optional<double> price = 10.0)
    {
        LvDraft draft;
        draft.shortText = text;
        draft.quantity = quantity;
        draft.unit = QStringLiteral("m2");
        draft.calculationUnitPrice = price;
        return draft;
    }

    // The LV's short texts in order.
    QStringList texts()
    {
        QStringList list;
        for (const AvaLvNode& node : structure.ordered(tenderId))
            list << node.shortText;
        return list;
    }
    // Reads the LV anew on each call. Of several equal texts the first in LV order wins; without a
    // match the id is empty.
    QString idOf(const QString& shortText)
    {
        for (const AvaLvNode& node : structure.ordered(tenderId)) {
            if (node.shortText == shortText)
                return node.id;
        }
        return {};
    }

    const QString project = QStringLiteral("p1");
    CostControllingRepository costs{service()};
    AvaLvStructureRepository structure{service()};
    QString tenderId;
};
