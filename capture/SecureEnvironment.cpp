#include "SecureEnvironment.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

// Variables that name code to load, a folder or file to load it from, or a
// choice among the installed plugins (a plugin the user picks may read further
// variables of its own). Debug switches (QT_DEBUG_PLUGINS, QT_LOGGING_RULES)
// load nothing and stay.
const char* const kCodeLoadingVariables[] = {
    "QT_PLUGIN_PATH",
    "QT_QPA_PLATFORM_PLUGIN_PATH",
    "QT_QPA_GENERIC_PLUGINS",
    "QT_QPA_PLATFORMTHEME",
    "QT_QPA_EGLFS_INTEGRATION",
    "QT_XCB_GL_INTEGRATION",
    "QT_STYLE_OVERRIDE",
    "QT_IM_MODULE",
    "QT_IM_MODULES",
    "QT_QUICK_BACKEND",
    "QT_WAYLAND_SHELL_INTEGRATION",
    "QT_WAYLAND_CLIENT_BUFFER_INTEGRATION",
    "QT_WAYLAND_DECORATION",
    "QML_IMPORT_PATH",
    "QML2_IMPORT_PATH",
    // A GTK platform theme loads GTK, which loads modules of its own, named
    // here or listed in the files named here.
    "GTK_MODULES",
    "GTK3_MODULES",
    "GTK_PATH",
    "GTK_EXE_PREFIX",
    "GTK_IM_MODULE_FILE",
    "GDK_PIXBUF_MODULE_FILE",
    "GDK_PIXBUF_MODULEDIR",
    "GIO_EXTRA_MODULES",
    "GIO_MODULE_DIR",
    // The X11 platform plugin may load the OpenGL libraries, which pick their
    // drivers by these (a process with the same real and effective user
    // counts as unprivileged to them).
    "__GLX_VENDOR_LIBRARY_NAME",
    "__EGL_VENDOR_LIBRARY_DIRS",
    "__EGL_VENDOR_LIBRARY_FILENAMES",
    "LIBGL_DRIVERS_PATH",
    "MESA_LOADER_DRIVER_OVERRIDE",
    "GBM_BACKENDS_PATH",
    nullptr,
};

namespace {

// The toolkit's command-line option that names a folder of platform plugins
// ("-platformpluginpath dir", also with "--" or "=dir").
constexpr const char* kPluginPathOption = "platformpluginpath";

// True when arg is the plugin path option; joined tells whether its value is
// in the same argument.
bool IsPluginPathOption(const char* arg, bool& joined)
{
    if (arg[0] != '-')
        return false;
    const char* name = arg + (arg[1] == '-' ? 2 : 1);
    const std::size_t n = std::strlen(kPluginPathOption);
    if (std::strncmp(name, kPluginPathOption, n) != 0)
        return false;
    if (name[n] == '\0') {
        joined = false;
        return true;
    }
    joined = name[n] == '=';
    return joined;
}

} // namespace

bool IsSecureExecution()
{
    return getauxval(AT_SECURE) != 0;
}

std::string ProgramFolderOpenToUsers()
{
    char exe[PATH_MAX + 1] = {};
    const ssize_t n = readlink("/proc/self/exe", exe, PATH_MAX);
    if (n <= 0 || exe[0] != '/')
        return "/proc/self/exe";
    std::string folder(exe, std::size_t(n));
    folder.erase(folder.rfind('/'));
    // Every folder on the way counts: whoever may rename one may put another
    // folder in its place. Above the program's own folder a sticky one (like
    // /tmp) is fine: nobody may rename root's entries in it.
    for (bool own = true;; own = false) {
        const std::string path = folder.empty() ? "/" : folder;
        struct stat st
        {
        };
        if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != 0)
            return path;
        if ((st.st_mode & (S_IWGRP | S_IWOTH)) && (own || !(st.st_mode & S_ISVTX)))
            return path;
        if (folder.empty())
            return {};
        folder.erase(folder.rfind('/'));
    }
}

bool ScrubSecureExecution(int& argc, char** argv)
{
    if (!IsSecureExecution())
        return true;
    for (const char* const* name = kCodeLoadingVariables; *name; ++name) {
        if (!std::getenv(*name))
            continue;
        unsetenv(*name);
        std::fprintf(stderr,
                     "gavelstrand: ignoring %s: the program runs with the capture privilege "
                     "and loads no code named by the environment\n",
                     *name);
    }

    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        bool joined = false;
        if (!IsPluginPathOption(argv[i], joined)) {
            argv[kept++] = argv[i];
            continue;
        }
        std::fprintf(stderr,
                     "gavelstrand: ignoring %s: the program runs with the capture privilege "
                     "and loads no plugins from a folder given on the command line\n",
                     argv[i]);
        if (!joined && i + 1 < argc)
            ++i; // its folder
    }
    if (argc > 0) {
        argc = kept;
        argv[argc] = nullptr;
    }

    const std::string open = ProgramFolderOpenToUsers();
    if (open.empty())
        return true;
    std::fprintf(stderr,
                 "gavelstrand: %s can be changed by users other than root, and plugins placed "
                 "there would share the capture socket; not capturing. Install the program in "
                 "a folder only root can change.\n",
                 open.c_str());
    return false;
}
