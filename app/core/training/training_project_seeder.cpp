#include "core/training/training_project_seeder.h"

#include "core/util/zarn_error.h"

namespace {

TrainingProjectSeeder::Factory& factory()
{
    static TrainingProjectSeeder::Factory made;
    return made;
}

} // namespace

QString TrainingProjectSeeder::projectId()
{
    return QStringLiteral("zarnova-schulung");
}

QString TrainingProjectSeeder::projectName()
{
    return QStringLiteral("Schulungsprojekt Wohnanlage Lindenhof");
}

void TrainingProjectSeeder::setFactory(Factory made)
{
    factory() = std::move(made);
}

std::unique_ptr<TrainingProjectSeeder> TrainingProjectSeeder::create()
{
    std::unique_ptr<TrainingProjectSeeder> seeder = factory() ? factory()() : nullptr;
    if (!seeder)
        throw ZarnError(QStringLiteral("Die Schulungsdaten sind in dieser Installation nicht vorhanden."));
    return seeder;
}
