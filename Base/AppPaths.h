#pragma once

#include <QString>
#include <QStringList>

// Where the console's files lie on disk: the transcript page, the incoming sound, the
// translation catalogues (ours and the toolkit's own), the toolkit's plug-ins and the file log.
// Every lookup goes through here.
//
// The build tree (and a copy of it, or a bundle) keeps the files beside and above the
// executable, and those places are tried first. An installed console keeps them in the
// prefix's data folder ("share/vantorell" beside "bin"), found relative to the executable, so
// that a prefix moved elsewhere works as well as the one it was installed to.
class AppPaths
{
public:
    // The transcript page "VisitorChat.html": beside the executable, else in the data folder.
    static QString transcriptPage();
    // The incoming-message sound "Incoming.wav", found the same way.
    static QString incomingSound();

    // The translation folders in the order they are tried: "./Languages" (the working
    // directory), "Languages" one, two and three levels above the executable's folder, then
    // the data folder's "Languages".
    static QStringList languageDirectories();
    // Where the toolkit's own catalogue ("qt_" and the code) is loaded from: the chosen
    // translation folder when it holds one, else the toolkit's own translations.
    static QString toolkitCatalogueDirectory(const QString& chosen, const QString& code);

    // The toolkit's plug-in search path: "../PlugIns" beside the executable when that folder
    // exists, else the toolkit's own plug-ins (an installed console brings none of its own).
    static QStringList pluginDirectories();

    // The file log "vantorell.log", or with number 1 to 9 one of its older files. Run from the
    // build tree it lies in the working directory ("./vantorell.log"); an installed console,
    // which a desktop's menu starts in the home folder, keeps it in the user's state folder
    // ($XDG_STATE_HOME/vantorell, by default ~/.local/state/vantorell), made or closed to
    // mode 0700; when that folder is another's, in a private folder made for the run in the
    // temporary folder.
    static QString logFile(int number = 0);
    // The folder of the file log; empty for the working directory.
    static QString logFolder();

    // The user's state folder of the console: $XDG_STATE_HOME/vantorell (by default
    // ~/.local/state/vantorell), where an installed console keeps its log. Not made here.
    static QString stateFolder();

    // A folder of the user's that nobody else may enter or write into: an absolute path, no
    // link, owned by the user, mode 0700.
    static bool isPrivateFolder(const QString& path);
    // Makes path such a folder: made with mode 0700 when missing (its parents as well), the
    // user's own wider one closed to 0700. Whether it is one now.
    static bool makePrivateFolder(const QString& path);
};
