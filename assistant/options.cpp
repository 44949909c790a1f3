/*
 * Turns the command line into Options in one pass from left to right, stopping at the first
 * mistake with a sentence for the user. A repeated single-valued option keeps its last value, and
 * the data and models folders get their defaults only after the pass, when it is known what was
 * given. The other functions serve the start and restart of the service: they find the web files
 * relative to the program, rebuild the arguments with --lan on or off, and create the data folder.
 */
#include "assistant/options.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <filesystem>

#include "common/url.h"
#include "common/version.h"

#ifndef VELMO_ASSISTANT_WEB_ROOT
#define VELMO_ASSISTANT_WEB_ROOT ""
#endif
#ifndef VELMO_ASSISTANT_INSTALLED_WEB_ROOT
// Relative on purpose: installed_or joins it to the program's folder. The build may define another
// path.
#define VELMO_ASSISTANT_INSTALLED_WEB_ROOT "../share/velmo/web"
#endif
#ifndef VELMO_ASSISTANT_GUIDE_MEDIA
#define VELMO_ASSISTANT_GUIDE_MEDIA ""
#endif
#ifndef VELMO_ASSISTANT_INSTALLED_GUIDE_MEDIA
#define VELMO_ASSISTANT_INSTALLED_GUIDE_MEDIA "../share/velmo/guide-media"
#endif

namespace velmo::assistant {
namespace {

std::string default_data_dir(const char* (*environment)(const char*)) {
  const char* xdg = environment("XDG_DATA_HOME");
  // A variable set to nothing counts as unset. Without HOME the folder ends up under the working
  // directory, as ./.local/share/velmo-assistant.
  if (xdg && *xdg) return std::string(xdg) + "/velmo-assistant";
  const char* home = environment("HOME");
  return std::string(home && *home ? home : ".") + "/.local/share/velmo-assistant";
}

bool parse_int(const std::string& text, int min, int max, int& out) {
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text has to be the number: "80x" stops at the x and is refused, as are "+80", " 80"
  // and a value too large for int. Both bounds are allowed, and `out` keeps its default on
  // failure.
  if (error != std::errc() || end != text.data() + text.size() || value < min || value > max) return false;
  out = value;
  return true;
}

}  // namespace

std::string usage() {
  // Kept in step by hand: the defaults 8765, 15, 4 and "local" repeat those in Options. --read-pdf
  // is left out because the service runs it for itself.
  return "Usage: velmo-assistant [options]\n"
         "Velmo's local assistant service: accounts, sessions, transcription, answers and documents.\n\n"
         "  --host ADDRESS         address to listen on (default 127.0.0.1, loopback only)\n"
         "  --port PORT            port to listen on (default 8765)\n"
         "  --data-dir DIR         where the database lives (default $XDG_DATA_HOME/velmo-assistant,\n"
         "                         else ~/.local/share/velmo-assistant)\n"
         "  --web-root DIR         the built web app to serve (default: the one installed with\n"
         "                         velmo-assistant, else the source tree's web/dist)\n"
         "  --guide-media DIR      the guide's videos and pictures (default: the ones installed with\n"
         "                         velmo-assistant, else the build's guide-media, made by\n"
         "                         make guide-media)\n"
         "  --access-minutes N     lifetime of an access token in minutes (default 15)\n"
         "  --allow-origin ORIGIN  another web origin that may use the service, such as the dev\n"
         "                         server's http://localhost:3000 (repeatable)\n"
         "  --lan                  also listen on this computer's network address, so a phone on the\n"
         "                         same network can open the web app (sign-in, your interviews)\n"
         "  --lan-address ADDRESS  the network address --lan listens on (default: the one found)\n"
         "  --lan-switch           let the app turn --lan on and off, restarting the service\n"
         "  --add-user EMAIL       add an account; its password is read from standard input\n"
         "  --import-cv FILE       import a CV (text, Markdown, PDF or Word) as the primary CV of\n"
         "                         the demo account, or of --user EMAIL\n"
         "  --list-reports         print the problem reports and save their pictures\n"
         "  --models-dir DIR       where the speech model is kept (default: $VELMO_MODELS_DIR, else\n"
         "                         models in the data folder)\n"
         "  --download-models      download the speech model into the models folder and end\n"
         "  --llm-url URL          ask a language model you run for answers: an OpenAI-compatible\n"
         "                         chat endpoint over http, such as http://127.0.0.1:8080/v1\n"
         "                         (llama.cpp) or http://127.0.0.1:11434/v1 (Ollama); off by default\n"
         "  --llm-model NAME       the model to ask for (default local)\n"
         "  --llm-seconds N        how long to wait for it before answering alone (default 4)\n"
         "  --version              show the version\n"
         "  --help                 show this text\n";
}

std::string version_line() {
  return "velmo-assistant " + std::string(kProductVersion) + " (" + std::string(kProductName) + ")";
}

Result<Options> parse_options(const std::vector<std::string>& args, const char* (*environment)(const char*)) {
  Options options;
  auto fail = [](const std::string& message) {
    return Result<Options>::fail(message + " Run velmo-assistant --help to see the options.");
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Takes the next argument and moves `i` past it, so the loop does not read the value as an
    // option. A missing or empty value is refused, which lets an empty field mean "not given"
    // further down. The text itself is not looked at: after --host, even "--lan" is taken as the
    // address.
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size() || args[i + 1].empty()) return false;
      out = args[++i];
      return true;
    };
    std::string text;
    if (arg == "--help" || arg == "-h") {
      // Does not end the parsing: a bad option further on still fails, and a later option that
      // sets an action replaces this one.
      options.action = Action::Help;
    } else if (arg == "--version") {
      options.action = Action::Version;
    } else if (arg == "--host") {
      if (!value(options.host)) return fail("--host needs an address.");
    } else if (arg == "--port") {
      // 0 is let through too, the number with which a socket asks the system for any free port.
      if (!value(text) || !parse_int(text, 0, 65535, options.port))
        return fail("--port needs a number from 0 to 65535.");
    } else if (arg == "--data-dir") {
      if (!value(options.data_dir)) return fail("--data-dir needs a folder.");
    } else if (arg == "--models-dir") {
      if (!value(options.models_dir)) return fail("--models-dir needs a folder.");
    } else if (arg == "--download-models") {
      options.action = Action::DownloadModels;
    } else if (arg == "--web-root") {
      if (!value(options.web_root)) return fail("--web-root needs a folder.");
    } else if (arg == "--guide-media") {
      if (!value(options.guide_media)) return fail("--guide-media needs a folder.");
    } else if (arg == "--access-minutes") {
      if (!value(text) || !parse_int(text, 1, 24 * 60, options.access_minutes)) {
        return fail("--access-minutes needs a number of minutes from 1 to 1440.");
      }
    } else if (arg == "--allow-origin") {
      if (!value(text)) return fail("--allow-origin needs an origin such as https://velmo.example.");
      // Adds to the list where other options overwrite, so each use allows one more origin.
      options.allowed_origins.push_back(text);
    } else if (arg == "--lan") {
      options.lan = true;
    } else if (arg == "--lan-address") {
      if (!value(options.lan_address)) return fail("--lan-address needs an address such as 192.168.1.20.");
    } else if (arg == "--lan-switch") {
      options.lan_switch = true;
    } else if (arg == "--add-user") {
      // Shares its field with --user, so the last address given counts; --user leaves the action
      // alone.
      if (!value(options.email)) return fail("--add-user needs an e-mail address.");
      options.action = Action::AddUser;
    } else if (arg == "--user") {
      if (!value(options.email)) return fail("--user needs an e-mail address.");
    } else if (arg == "--import-cv") {
      if (!value(options.cv_file)) return fail("--import-cv needs a file.");
      options.action = Action::ImportCv;
    } else if (arg == "--llm-url") {
      // parse_url only checks the address here; the text is kept as typed. A missing value becomes
      // nullopt and so gets the same message as a malformed address, an https one or one with user
      // info.
      const auto url = value(options.llm_url) ? parse_url(options.llm_url) : std::nullopt;
      if (!url || url->scheme != "http" || url->host.empty() || url->has_user_info) {
        return fail(
            "--llm-url needs an http address of an OpenAI-compatible chat endpoint, such as "
            "http://127.0.0.1:8080/v1.");
      }
    } else if (arg == "--llm-model") {
      if (!value(options.llm_model)) return fail("--llm-model needs the name of a model.");
    } else if (arg == "--llm-seconds") {
      if (!value(text) || !parse_int(text, 1, 60, options.llm_seconds))
        return fail("--llm-seconds needs a number of seconds from 1 to 60.");
    } else if (arg == "--list-reports") {
      options.action = Action::ListReports;
    } else if (arg == "--read-pdf") {
      if (!value(options.pdf_file)) return fail("--read-pdf needs a file.");
      options.action = Action::ReadPdf;
    } else {
      return fail("Unknown option " + arg + ".");
    }
  }
  // Has to come before the models folder, which may be built from it. With "--data-dir /srv/velmo"
  // and no other setting, models go to /srv/velmo/models; VELMO_MODELS_DIR overrides that, and
  // --models-dir overrides both.
  if (options.data_dir.empty()) options.data_dir = default_data_dir(environment);
  if (options.models_dir.empty()) {
    const char* shared = environment("VELMO_MODELS_DIR");
    options.models_dir = shared && *shared ? std::string(shared) : options.data_dir + "/models";
  }
  return Result<Options>::ok(options);
}

namespace {

// What is installed beside `program` (`relative` to its folder, so a package may put its prefix
// anywhere) when `marker` is there, else the build tree's own copy.
std::string installed_or(const std::filesystem::path& program, const char* relative, const char* marker,
                         const char* build_tree) {
  // /usr/bin/velmo-assistant with "../share/velmo/web" gives /usr/share/velmo/web. The ".." is
  // resolved in the text alone, without following symbolic links.
  const auto installed = (program.parent_path() / relative).lexically_normal();
  std::error_code error;
  // An empty `program` is ruled out because the relative path would then start from the working
  // directory. Looking for the marker rather than the folder passes over an empty installation,
  // and the error_code form makes a folder that cannot be read count as absent instead of
  // throwing.
  if (!program.empty() && std::filesystem::exists(installed / marker, error)) return installed.string();
  return build_tree;
}

}  // namespace

std::string default_web_root(const std::filesystem::path& program) {
  return installed_or(program, VELMO_ASSISTANT_INSTALLED_WEB_ROOT, "index.html", VELMO_ASSISTANT_WEB_ROOT);
}

std::string default_guide_media(const std::filesystem::path& program) {
  // The marker may be a folder, as here, since only its existence is tested.
  return installed_or(program, VELMO_ASSISTANT_INSTALLED_GUIDE_MEDIA, "velmo/videos",
                      VELMO_ASSISTANT_GUIDE_MEDIA);
}

std::vector<std::string> with_lan(const std::vector<std::string>& args, bool lan) {
  // The options whose next argument is copied along unread. A new option that takes a value
  // belongs here as well; otherwise a value that reads "--lan" would be dropped as if it were the
  // switch.
  static const std::vector<std::string> kTakeValues = {
      "--host",       "--port",           "--data-dir",     "--web-root",    "--guide-media",
      "--models-dir", "--access-minutes", "--allow-origin", "--add-user",    "--user",
      "--import-cv",  "--llm-url",        "--llm-model",    "--llm-seconds", "--lan-address"};
  std::vector<std::string> out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // Drops each --lan, and a single one is added at the end if wanted, so repeated restarts do
    // not pile them up: "--lan --port 9000" becomes "--port 9000 --lan" or just "--port 9000".
    if (args[i] == "--lan") continue;
    out.push_back(args[i]);
    bool takes_value = std::find(kTakeValues.begin(), kTakeValues.end(), args[i]) != kTakeValues.end();
    // A last option without its value is copied alone, leaving parse_options to report it.
    if (takes_value && i + 1 < args.size()) out.push_back(args[++i]);
  }
  if (lan) out.emplace_back("--lan");
  return out;
}

Status make_data_dir(const std::string& dir) {
  // The database holds accounts and documents: nothing written from here on is for others.
  ::umask(077);
  std::error_code error;
  std::filesystem::create_directories(dir, error);  // new folders get 0700 under this mask
  // A folder that already exists is no error to create_directories, so later starts with the same
  // folder pass.
  if (error || !std::filesystem::is_directory(dir)) {
    return Status::fail("Could not create the data directory " + dir + " (" + error.message() +
                        "). Choose another one with --data-dir.");
  }
  return ok_status();
}

}  // namespace velmo::assistant
