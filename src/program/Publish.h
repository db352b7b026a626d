// --publish: the world as a static web site (every level in tiles, the places, the page), written
// without a display.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace skarnel {

class TMainForm;
class TQtArguments;
struct TCommandLine;
struct TSitePages;

// The file that makes a folder a site this program published: what it was made from and every
// tile's content hash. A folder holding it may be published into again.
inline constexpr const char* SiteManifestName = "skarnel-site.json";

// Why `folder` (absolute) cannot take the site of the world in `worldFolder` (empty: the working
// directory), as the text of the error line after "skarnel: "; nothing when it can. It can when it
// does not exist (its parent does), is an empty folder, or holds a site's manifest; never when it
// is a symbolic link or something other than a folder, nor when it is the world folder, inside it,
// or holds it. Read before the world is opened.
std::optional<QString> PublishFolderRefusal(const QString& folder, const QString& worldFolder);

// The site of the world the started window shows, into `folder` (absolute; a folder that
// PublishFolderRefusal accepts): every level reached by the window's zoom command and cut into
// tiles through its level view, the places as the window has them, the page and its library from
// `pages`. Made beside `folder` and put in its place in one step; a failure or a terminating signal
// removes what was made and leaves an earlier site as it was. Ends with a line on standard output
// of the tiles written and the site's size. Returns what went wrong, as the error box would show
// it; nothing when the site is in place.
QStringList PublishSite(TMainForm& form, const QString& folder, const QString& title,
                        const TSitePages& pages);

// The whole publish in the working directory (the world folder), on the offscreen platform, as
// RunExport. Returns the exit code: 0, or ExitExportFailed when the site was not put in place (an
// earlier site then stays as it was).
int RunPublish(TQtArguments& arguments, const TCommandLine& commandLine);

} // namespace skarnel
