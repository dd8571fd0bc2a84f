// The user's own profile and picture on this PC, the team's shared profiles of the signed-in
// cloud account, and the picture pipeline (decode, crop).
#include "probe_await.h"
#include "zarn_tool.h"

#include "core/cloud/cloud_client.h"
#include "core/format/zarn_json.h"
#include "core/profile/avatar_image.h"
#include "core/profile/profile_directory.h"
#include "core/profile/user_profile_repository.h"
#include "core/util/zarn_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

using ZarnJson::str;

// Shows, saves and looks up user profiles and runs the picture decoding and cropping, each as a
// subcommand that returns JSON. The picture commands work on files alone and return before any
// account state is loaded. The others load the cloud client, then the user's own profile into the
// shared ProfileDirectory, and only then act on it. The directory answers through callbacks, which
// ProbeAwait turns into plain return values so that the commands read from top to bottom.
void loadOwn(ProfileDirectory& directory)
{
    ProbeAwait::answer<bool>([&](auto done, auto failed) { directory.loadOwn([done] { done(true); }, failed); });
}

void refresh(ProfileDirectory& directory)
{
    // refresh takes only a completion callback, so the failure handler stays unnamed and this wait
    // has no error of its own to pass on.
    ProbeAwait::answer<bool>([&](auto done, auto) { directory.refresh([done] { done(true); }); });
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // Failing to open throws with Qt's reason, so a caller does not mistake an unreadable file for
    // an empty one.
    if (!file.open(QIODevice::ReadOnly))
        throw ZarnError(QStringLiteral("Die Datei „%1“ lässt sich nicht lesen: %2")
                            .arg(QDir::toNativeSeparators(path), file.errorString()));
    return file.readAll();
}

QImage decodedFile(const QString& path)
{
    // An unreadable file already throws inside readFile, so an empty result here means that the
    // bytes could not be decoded as a picture.
    const std::optional<QImage> image = decodeAvatarSource(readFile(path));
    if (!image)
        throw ZarnError(QStringLiteral("Das Bild „%1“ ist nicht lesbar.").arg(QDir::toNativeSeparators(path)));
    return *image;
}

double number(const ZarnToolArgs& args, const QString& name, double fallback)
{
    const std::optional<QString> text = args.option(name);
    if (!text)
        return fallback;
    bool ok = false;
    const double value = text->toDouble(&ok);
    if (!ok)
        throw ZarnError(QStringLiteral("--%1 braucht eine Zahl, nicht „%2“.").arg(name, *text));
    return value;
}

ordered_json ownJson(const ProfileDirectory& directory)
{
    ordered_json out = ordered_json::object();
    out["profile"] = directory.own().toJson();
    out["label"] = str(directory.own().label());
    out["hasPicture"] = directory.ownAvatar().has_value();
    // The size is read only after the check, since dereferencing an empty optional is undefined;
    // no picture counts as 0 bytes.
    out["pictureBytes"] = directory.ownAvatar() ? directory.ownAvatar()->size() : 0;
    // The hash comes from the repository, not from the directory object. Without one, "synced" is
    // null.
    const std::optional<QString> synced = UserProfileRepository().syncedHash();
    out["synced"] = synced ? str(*synced) : ordered_json();
    return out;
}

ordered_json directoryJson(const ProfileDirectory& directory)
{
    ordered_json out = ownJson(directory);
    ordered_json people = ordered_json::array();
    for (const UserProfile& profile : directory.profiles())
        people.push_back({{"profile", profile.toJson()}, {"hasPicture", directory.hasAvatar(profile.userId)}});
    out["profiles"] = std::move(people);
    ordered_json cache = ordered_json::array();
    const QDir dir(UserProfileRepository().cacheFolder());
    // Sorting by name keeps the list the same from run to run, whatever order the file system
    // returns.
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name))
        cache.push_back(str(name));
    // A missing cache folder gives null and an existing empty one gives [], a difference the file
    // list alone would not show.
    out["cache"] = dir.exists() ? std::move(cache) : ordered_json();
    return out;
}

ordered_json userProfile(const QStringList& arguments)
{
    const ZarnToolArgs args =
        ZarnToolArgs::parse(arguments,
                            {QStringLiteral("picture"), QStringLiteral("user"), QStringLiteral("email"),
                             QStringLiteral("name"), QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("zoom")},
                            {QStringLiteral("remove-picture")});
    const QString command = args.positional(0, QStringLiteral("<show|save|refresh|find|decode|crop>"));
    if (command == QLatin1String("decode")) {
        const QImage image = decodedFile(args.positional(1, QStringLiteral("<Bild>")));
        return {{"width", image.width()}, {"height", image.height()}};
    }
    if (command == QLatin1String("crop")) {
        const QImage image = decodedFile(args.positional(1, QStringLiteral("<Bild>")));
        const QString target = args.positional(2, QStringLiteral("<Ziel.jpg>"));
        // Without options the view is x 0, y 0 and zoom 1. The result is a square given by left,
        // top and side, which is printed below so that the conversion can be checked.
        const AvatarCrop crop =
            AvatarCrop::fromView(image.width(), image.height(), number(args, QStringLiteral("x"), 0),
                                 number(args, QStringLiteral("y"), 0), number(args, QStringLiteral("zoom"), 1));
        const QByteArray jpeg = cropAvatarImage(image, crop);
        QFile out(target);
        // The order matters: opening with WriteOnly truncates the target, so an empty JPEG has to
        // stop the chain first. Comparing the written length catches a short write.
        if (jpeg.isEmpty() || !out.open(QIODevice::WriteOnly) || out.write(jpeg) != jpeg.size())
            throw ZarnError(
                QStringLiteral("Das Profilbild „%1“ ließ sich nicht schreiben.").arg(QDir::toNativeSeparators(target)));
        return {{"left", crop.left}, {"top", crop.top}, {"side", crop.side}, {"bytes", jpeg.size()}};
    }

    CloudClient::instance().load();
    ProfileDirectory& directory = ProfileDirectory::instance();
    loadOwn(directory);
    if (command == QLatin1String("show"))
        return ownJson(directory);
    if (command == QLatin1String("save")) {
        // Broken JSON gives an empty optional and a list such as [1, 2] is no object; both end in
        // the same message.
        const std::optional<ordered_json> json =
            ZarnJson::tryParse(args.positional(1, QStringLiteral("<json>")).toUtf8());
        if (!json || !json->is_object())
            throw ZarnError(QStringLiteral("Das Profil muss ein JSON-Objekt sein."));
        // The given keys over the stored profile.
        ordered_json merged = directory.own().toJson();
        // The merge is shallow: {"a":1,"b":2} with {"b":3} becomes {"a":1,"b":3}. A nested object
        // is replaced whole, and a null overwrites the value without removing the key.
        for (const auto& [key, value] : json->items())
            merged[key] = value;
        // Stays empty without --picture, which is different from a picture of zero bytes. The
        // file's bytes are passed on as read, without decoding here.
        std::optional<QByteArray> picture;
        if (const std::optional<QString> path = args.option(QStringLiteral("picture")))
            picture = readFile(*path);
        // The lambda captures merged, picture and args by reference, so these locals must live
        // until the answer has arrived.
        const std::optional<QString> note = ProbeAwait::answer<std::optional<QString>>([&](auto done, auto failed) {
            directory.saveOwn(UserProfile::fromJson(merged), picture, args.flag(QStringLiteral("remove-picture")), done,
                              failed);
        });
        // Built after the save, so the output shows the profile as the directory now holds it.
        ordered_json out = ownJson(directory);
        out["note"] = note ? str(*note) : ordered_json();
        return out;
    }
    if (command == QLatin1String("refresh")) {
        refresh(directory);
        return directoryJson(directory);
    }
    if (command == QLatin1String("find")) {
        // The search runs on the directory's profiles, so they are refreshed first.
        refresh(directory);
        // Criteria that were not given are passed as empty strings.
        const std::optional<ProfileMatch> found =
            directory.find({.userId = args.option(QStringLiteral("user")).value_or(QString()),
                            .email = args.option(QStringLiteral("email")).value_or(QString()),
                            .name = args.option(QStringLiteral("name")).value_or(QString())});
        // No match gives a null profile and hasPicture false; the check on found also guards the
        // access to its avatar.
        return {{"profile", found ? found->profile.toJson() : ordered_json()},
                {"hasPicture", found && found->avatar.has_value()}};
    }
    throw ZarnError(QStringLiteral("Unbekannter Befehl: user-profile %1").arg(command));
}

} // namespace

QList<ZarnToolCommand> probeUserProfileCommands()
{
    return {
        {QStringLiteral("user-profile"),
         QStringLiteral("user-profile show | save <json> [--picture <jpg>] [--remove-picture] | refresh | "
                        "find [--user <U>] [--email <E>] [--name <N>] | decode <Bild> | "
                        "crop <Bild> --x <X> --y <Y> --zoom <Z> <Ziel.jpg>"),
         QStringLiteral("das eigene Profil mit Bild auf diesem PC (save gibt den Hinweis zum Teilen als note), die "
                        "geteilten Profile des Teams in der Cloud mit ihrem Bilder-Zwischenspeicher, die Suche einer "
                        "Person wie die Avatare sie stellen, und das Profilbild: lesen (aufrecht, höchstens 2048 "
                        "Pixel) und zuschneiden (512 × 512, JPEG)"),
         userProfile},
    };
}
