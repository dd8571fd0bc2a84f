/*
 * Offers the project start card as the ProjectStartCards service, whose users handle a plain
 * QWidget and need not know the card's class.
 */
#include "onboarding/onboarding_module.h"

#include "onboarding/project_start_card.h"
#include "shell/services/project_start_cards.h"
#include "shell/shell_module_registry.h"

namespace {

class StartCardFactory : public ProjectStartCards {
public:
    QWidget* create(const ProjectStartCardInputs& inputs, QWidget* parent) override
    {
        // The null source makes the card fall back to the database.
        return new ProjectStartCard(inputs, nullptr, parent);
    }
    void update(QWidget* card, const ProjectStartCardInputs& inputs) override
    {
        // Null or a widget of another class is ignored.
        if (auto* start = qobject_cast<ProjectStartCard*>(card))
            start->setInputs(inputs);
    }
};

} // namespace

void registerOnboardingModule(ShellModuleRegistry& modules)
{
    modules.services.provide<ProjectStartCards>(std::make_shared<StartCardFactory>());
}
