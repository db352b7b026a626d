// --publish: where the site may go, and the run that makes it.
#include "program/Publish.h"

#include "program/CommandLine.h"
#include "program/Offscreen.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace skarnel {

namespace {

// The path once every link and dot is resolved; for a folder that does not exist yet, its parent's
// resolved path and its own name.
QString Resolved(const QString& path) {
    const QFileInfo info(path);
    if (info.exists()) return info.canonicalFilePath();
    const QString parent = QFileInfo(info.absolutePath()).canonicalFilePath();
    return parent.isEmpty() ? QString() : parent + u'/' + info.fileName();
}

bool Inside(const QString& path, const QString& folder) {
    return path == folder || path.startsWith(folder.endsWith(u'/') ? folder : folder + u'/');
}

} // namespace

std::optional<QString> PublishFolderRefusal(const QString& folder, const QString& worldFolder) {
    const QFileInfo info(folder);
    if (info.isSymLink())
        return QStringLiteral("will not publish into %1: it is a symbolic link, which is not followed")
            .arg(folder);
    const QString resolved = Resolved(folder);
    if (resolved.isEmpty())
        return QStringLiteral("cannot publish into %1: its folder does not exist").arg(folder);
    const QString world =
        QFileInfo(worldFolder.isEmpty() ? QStringLiteral(".") : worldFolder).canonicalFilePath();
    if (Inside(resolved, world))
        return QStringLiteral("will not publish into %1: it is in the world folder %2").arg(folder, world);
    if (Inside(world, resolved))
        return QStringLiteral("will not publish into %1: it holds the world folder %2").arg(folder, world);
    if (!info.exists()) return std::nullopt;
    if (!info.isDir()) return QStringLiteral("will not publish into %1: it is not a folder").arg(folder);
    const QDir dir(folder);
    if (dir.isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        return std::nullopt;
    const QFileInfo manifest(dir, QLatin1String(SiteManifestName));
    if (manifest.isFile() && !manifest.isSymLink()) return std::nullopt;
    return QStringLiteral("will not publish into %1: it is not empty and holds no published site")
        .arg(folder);
}

int RunPublish(TQtArguments& arguments, const TCommandLine& commandLine) {
    (void)commandLine;
    return RunOnWorldOffscreen(arguments,
                               [](TMainForm&) { return QStringList{QStringLiteral("Cannot publish yet")}; });
}

} // namespace skarnel
