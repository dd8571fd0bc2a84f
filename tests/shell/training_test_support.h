/*
 * Replaces the training scenario with a small fake one and presses the buttons of the message
 * boxes that the training entry opens. A SeederInstalled object sets the factory that builds a
 * FakeSeeder; it must live as long as the entry may ask for a seeder. answerWith() has to be
 * called before the question opens, because a modal box holds up its caller.
 */
#pragma once

#include "core/domain/workspace_records.h"
#include "core/training/training_project_seeder.h"
#include "core/util/zarn_error.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace TrainingTest {

// A training scenario of one plan and one document; its seeding may fail on purpose.
struct FakeSeeder : TrainingProjectSeeder {
    explicit FakeSeeder(bool failSeed) : failSeed(failSeed) {}
    TrainingProjectParts prepareWorkspace() override
    {
        const std::string id = projectId().toStdString();
        TrainingProjectParts parts;
        ProjectInfo project;
        project.id = projectId();
        project.number = QStringLiteral("S-01");
        project.name = projectName();
        parts.project = project.toJson();
        parts.structure = ProjectStructure(projectId()).toJson();
        ProjectPlan plan;
        plan.projectId = projectId();
        plan.planId = QStringLiteral("training-plan-1");
        plan.number = QStringLiteral("A-101");
        parts.plans = {plan.toJson()};
        // Written as raw JSON with just an id and its project, whereas the other parts go through
        // their record types.
        parts.documents = {ordered_json{{"id", "training-doc-1"}, {"projectId", id}}};
        return parts;
    }
    QStringList seed(const TrainingProjectParts&) override
    {
        // Throws only at seeding, after prepareWorkspace() has already delivered its parts.
        if (failSeed)
            throw ZarnError(QStringLiteral("LV-Datei fehlt."));
        return {QStringLiteral("15 Leistungsverzeichnisse")};
    }
    bool failSeed;
};

struct SeederInstalled {
    explicit SeederInstalled(bool failSeed = false)
    {
        TrainingProjectSeeder::setFactory([failSeed] { return std::make_unique<FakeSeeder>(failSeed); });
    }
    // An empty factory removes the fake, so it does not reach the next test.
    ~SeederInstalled() { TrainingProjectSeeder::setFactory({}); }
};

// Answers the next question of the training entry with the button of that key.
inline void answerWith(const QString& buttonName)
{
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, buttonName] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // No message box yet: the timer stays alive and looks again 10 ms later.
        if (!box)
            return;
        if (auto* button = box->findChild<QPushButton*>(buttonName))
            button->click();
        // One box per call: the timer ends after the first box, even if that has no button of this
        // name.
        timer->deleteLater();
    });
    timer->start();
}

inline int reportsShown()
{
    int shown = 0;
    // Each comparison adds 0 or 1; hidden windows do not count.
    for (QWidget* widget : QApplication::topLevelWidgets())
        shown += widget->objectName() == QStringLiteral("demo.log") && widget->isVisible();
    return shown;
}

} // namespace TrainingTest
