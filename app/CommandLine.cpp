/*
 * Reads the command line before any window exists and decides whether the program ends there.
 * HandleCommandLine walks argv once from left to right: --set-used and its value go into the
 * request, --usage and --json are only noted, --help and --version print and end at once, options
 * the toolkit reads itself are stepped over together with their value, and anything else ends with
 * status 2. UsageRequested scans argv again afterwards for the report flags, and CheckDisplay
 * separately tests the display variables it is handed.
 */
#include "CommandLine.h"

#include "Budget.h"

#include <cstring>
#include <string_view>

namespace {

// Printed as it stands by -h or --help; the option list here is written by hand and is not
// generated from the parser below.
constexpr const char* kHelp =
    "Usage: gavelstrand [--help] [--version] [--usage [--json]] [--set-used BYTES]\n"
    "\n"
    "Counts the traffic of a network interface in billing units and shows the\n"
    "charge in won in a small strip above the panel's notification area. Start,\n"
    "pause and stop the measurement from the popup menu of the strip or of the\n"
    "tray icon.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "  -v, --version  show the version and exit\n"
    "  --usage        print the present billing period and exit: bytes down and\n"
    "                 up, units, fee and projected fee, each application with\n"
    "                 about what it cost, and each day; a running copy first\n"
    "                 writes its records, so the figures are current\n"
    "  --json         print that report as one JSON object with the keys\n"
    "                 period_start, period_end (null without a billing day),\n"
    "                 bytes_down, bytes_up, units, fee, projected_fee (null when\n"
    "                 none), apps (name, bytes_down, bytes_up, fee) and days\n"
    "                 (date, bytes_down, bytes_up, fee); dates YYYY-MM-DD, bytes\n"
    "                 as counted on the wire in both directions, fees in won\n"
    "  --set-used BYTES\n"
    "                 make the period's count BYTES, the figure the carrier reports\n"
    "                 (digits; groups may be set apart by commas, dots or blanks);\n"
    "                 the difference is kept as an adjustment of the usage record.\n"
    "                 A running meter takes it at once; otherwise the kept\n"
    "                 measurement is changed. A measurement must be on.\n"
    "\n"
    "Counting needs the packet-capture capability on the program file. The\n"
    "gavelstrand package sets it when it is installed; by hand, for the program\n"
    "in /usr/bin, it is\n"
    "  sudo setcap cap_net_raw,cap_bpf+ep /usr/bin/gavelstrand\n"
    "Messages also go to standard error, so the desktop's journal keeps them.\n"
    "\n"
    "Files:\n"
    "  $XDG_CONFIG_HOME/gavelstrand/settings.ini\n"
    "                 the settings (XDG_CONFIG_HOME is ~/.config when unset)\n"
    "  $XDG_STATE_HOME/gavelstrand/state\n"
    "                 the measurement in progress (XDG_STATE_HOME is\n"
    "                 ~/.local/state when unset)\n"
    "  $XDG_STATE_HOME/gavelstrand/history.tsv\n"
    "                 the closed billing periods and ended measurements\n"
    "  $XDG_STATE_HOME/gavelstrand/usage.tsv\n"
    "                 the traffic per hour, for the usage window\n"
    "  $XDG_STATE_HOME/gavelstrand/apps.tsv\n"
    "                 the traffic per day and application\n";

// Options the toolkit reads itself; the second field says whether a value follows.
struct ToolkitOption
{
    const char* name;
    bool takesValue;
};
// Looked up by exact name once the dashes are stripped; takesValue decides whether the next argv
// entry is consumed, so for "-platform xcb" the word "xcb" is never seen as an argument of its
// own.
constexpr ToolkitOption kToolkitOptions[] = {
    {"platform", true},        {"platformpluginpath", true},
    {"platformtheme", true},   {"plugin", true},
    {"qwindowgeometry", true}, {"qwindowicon", true},
    {"qwindowtitle", true},    {"display", true},
    {"session", true},         {"style", true},
    {"stylesheet", true},      {"name", true},
    {"title", true},           {"reverse", false},
    {"sync", false},           {"nograb", false},
    {"dograb", false},         {"widgetcount", false},
};

// The toolkit option an argument names ("-platform", "--platform", "-style=x"),
// or nullptr.
const ToolkitOption* FindToolkitOption(std::string_view arg, bool& valueAttached)
{
    // A lone "-" or any word without a leading dash is no option.
    if (arg.size() < 2 || arg[0] != '-')
        return nullptr;
    // One or two leading dashes are accepted alike, so "-style" and "--style" both give "style".
    arg.remove_prefix(arg[1] == '-' ? 2 : 1);
    const size_t eq = arg.find('=');
    // For "-style=fusion" eq is 5, the name becomes "style" and valueAttached tells the caller
    // that no further argument is needed; without '=' substr(0, npos) keeps the whole word.
    valueAttached = eq != std::string_view::npos;
    const std::string_view name = arg.substr(0, eq);
    for (const ToolkitOption& option : kToolkitOptions)
        if (name == option.name)
            return &option;
    return nullptr;
}

} // namespace

const char* ProgramVersionText()
{
    // GAVEL_VERSION must expand to a string literal, since it is joined to the prefix at compile
    // time.
    return "gavelstrand " GAVEL_VERSION;
}

std::optional<int> HandleCommandLine(int argc, const char* const* argv, std::FILE* out,
                                     std::FILE* err, CommandLineRequest* request)
{
    // The first argument that decides the outcome wins: "--bogus --help" exits with 2 before help
    // is seen, while "--set-used 5 --help" parses the count and then prints help with 0.
    bool usage = false, json = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Without a request object the option is not matched here and falls through to the
        // unknown-argument branch, since "set-used" is not a toolkit option.
        if (request && (arg == "--set-used" || arg.rfind("--set-used=", 0) == 0)) {
            std::string_view value;
            // "--set-used" is ten characters, so index 10 is '=' only in the attached form:
            // "--set-used=1,000" gives the value "1,000"; otherwise the next argv entry is taken
            // and the loop steps past it.
            if (arg.size() > 10 && arg[10] == '=')
                value = arg.substr(11);
            else if (i + 1 < argc)
                value = argv[++i];
            else {
                std::fprintf(err, "gavelstrand: --set-used needs the byte count the carrier "
                                  "reports\n");
                return 2;
            }
            const std::optional<int64_t> bytes = ParseByteCount(value);
            if (!bytes) {
                std::fprintf(err,
                             "gavelstrand: --set-used: '%.*s' is not a byte count (digits, "
                             "0 or more, at most 4611686018427387904)\n",
                             int(value.size()), value.data());
                return 2;
            }
            // A repeated --set-used overwrites the earlier count, so the last one given is kept.
            request->setUsedBytes = bytes;
            continue;
        }
        // Only noted here; the pairing rule is checked after the loop, so --json may come before
        // --usage.
        if (arg == "--usage" || arg == "--json") {
            (arg == "--usage" ? usage : json) = true;
            continue;
        }
        if (arg == "-h" || arg == "--help") {
            std::fputs(kHelp, out);
            return 0;
        }
        if (arg == "-v" || arg == "--version") {
            std::fprintf(out, "%s\n", ProgramVersionText());
            return 0;
        }
        bool valueAttached = false;
        if (const ToolkitOption* option = FindToolkitOption(arg, valueAttached)) {
            // An option with its value attached, or a flag option, consumes only its own entry; a
            // trailing "-platform" with nothing after it ends with status 2.
            if (option->takesValue && !valueAttached) {
                if (i + 1 >= argc) {
                    std::fprintf(err, "gavelstrand: option '%s' needs a value\n", argv[i]);
                    return 2;
                }
                ++i;
            }
            continue;
        }
        std::fprintf(err,
                     "gavelstrand: unknown argument '%s' (it takes no arguments; see "
                     "'gavelstrand --help')\n",
                     argv[i]);
        return 2;
    }
    if (json && !usage) {
        std::fputs("gavelstrand: --json goes with --usage (see 'gavelstrand --help')\n", err);
        return 2;
    }
    return std::nullopt;
}

bool UsageRequested(int argc, const char* const* argv, bool& json)
{
    bool usage = false;
    json = false;
    for (int i = 1; i < argc; ++i) {
        // Position does not matter here, and each entry is compared whole, so "--usage=x" does not
        // count.
        usage = usage || std::string_view(argv[i]) == "--usage";
        json = json || std::string_view(argv[i]) == "--json";
    }
    return usage;
}

std::optional<int> CheckDisplay(const char* display, const char* waylandDisplay,
                                const char* qpaPlatform, std::FILE* err)
{
    // An empty variable counts as unset, so DISPLAY="" with nothing else set still returns 1.
    auto set = [](const char* value) { return value && *value; };
    if (set(display) || set(waylandDisplay) || set(qpaPlatform))
        return std::nullopt;
    std::fputs("gavelstrand: no display to show the meter on (DISPLAY and WAYLAND_DISPLAY are "
               "unset); start it from a desktop session\n",
               err);
    return 1;
}
