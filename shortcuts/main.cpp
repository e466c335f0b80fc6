// quillbeam-shortcuts: the user's shortcuts are the executable files directly in
// $XDG_CONFIG_HOME/quillbeam/shortcuts (else ~/.config/quillbeam/shortcuts).
//   quillbeam-shortcuts list        the names, one per line
//   quillbeam-shortcuts run NAME    replaces itself with that file, so its standard error and
//                                   exit status are the shortcut's own
// A name never leaves the folder: "/", ".", ".." and hidden names are refused, and so is any
// name that would not read as itself in a list (see ShortcutName). No shell.
#include "core/ShortcutName.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string folder()
{
    const char *config = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    if (config && config[0] == '/') {
        base = config;
    } else {
        const char *home = std::getenv("HOME");
        base = std::string(home ? home : "") + "/.config";
    }
    return base + "/quillbeam/shortcuts";
}

// A regular file (links followed) that this user may run.
bool isRunnable(const std::string &path)
{
    struct stat info
    {
    };
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

int list()
{
    const std::string dir = folder();
    DIR *stream = ::opendir(dir.c_str());
    if (!stream)
        return 0; // no folder: no shortcuts
    std::vector<std::string> names;
    while (const dirent *entry = ::readdir(stream)) {
        const std::string name = entry->d_name;
        // Hidden files are left out without a word, as a file manager does.
        if (name.empty() || name[0] == '.' || !isRunnable(dir + "/" + name))
            continue;
        if (const auto problem = ShortcutName::problem(name)) {
            std::fprintf(stderr, "quillbeam-shortcuts: \"%s\" is not listed: %s.\n",
                ShortcutName::escaped(name).c_str(), problem->c_str());
            continue;
        }
        names.push_back(name);
    }
    ::closedir(stream);
    std::sort(names.begin(), names.end());
    for (const std::string &name : names)
        std::printf("%s\n", name.c_str());
    return 0;
}

int run(const std::string &name)
{
    const std::string path = folder() + "/" + name;
    if (!ShortcutName::isValid(name) || !isRunnable(path)) {
        std::fprintf(stderr, "Error: There is no shortcut named %s.\n", name.c_str());
        return 1;
    }
    std::fflush(nullptr);
    char *const argv[] = {const_cast<char *>(path.c_str()), nullptr};
    ::execv(path.c_str(), argv);
    std::fprintf(stderr, "Error: %s could not be started: %s\n", name.c_str(), std::strerror(errno));
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 2 && std::strcmp(argv[1], "list") == 0)
        return list();
    if (argc == 3 && std::strcmp(argv[1], "run") == 0)
        return run(argv[2]);
    std::fprintf(stderr, "usage: quillbeam-shortcuts list\n       quillbeam-shortcuts run NAME\n");
    return 64;
}
