#pragma once

#include <functional>
#include <optional>

class ShellContext;
struct UserProfile;

// "Mein Profil" as the frame's user menu and the account page open it.
class ProfileDialog {
public:
    virtual ~ProfileDialog() = default;
    // Opens the dialog over the shell with the prefill (blank own values are taken from it);
    // `answer` runs once: with the own profile as stored after "Speichern", else with none.
    virtual void showMyProfile(ShellContext& context, const UserProfile& prefill,
                               std::function<void(std::optional<UserProfile>)> answer) = 0;
};
