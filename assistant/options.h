#pragma once
// velmo-assistant's command line.
#include <filesystem>
#include <string>
#include <vector>

#include "common/result.h"

namespace velmo::assistant {

enum class Action { Serve, AddUser, ImportCv, ListReports, ReadPdf, DownloadModels, Help, Version };

struct Options {
  Action action = Action::Serve;
  std::string host = "127.0.0.1";
  int port = 8765;
  std::string data_dir;     // filled with the default when not given
  std::string models_dir;   // filled with data_dir/models when not given
  std::string web_root;     // empty when not given: see default_web_root
  std::string guide_media;  // empty when not given: see default_guide_media
  int access_minutes = 15;
  std::vector<std::string> allowed_origins;
  // --lan: also listen on the network address (lan_address, else the one found) for phones.
  bool lan = false;
  std::string lan_address;
  // --lan-switch: the app started the service, so a user at this computer may turn --lan on
  // and off from the app, which restarts the service with the new setting.
  bool lan_switch = false;
  std::string email;     // --add-user EMAIL, or --user EMAIL for --import-cv
  std::string cv_file;   // --import-cv FILE
  std::string pdf_file;  // --read-pdf FILE: the service's own helper process, not for people
  // A language model the user runs, asked for answers (off when empty).
  std::string llm_url;
  std::string llm_model = "local";
  int llm_seconds = 4;
};

// `environment` reads a variable (getenv in the program, a table in tests).
Result<Options> parse_options(const std::vector<std::string>& args, const char* (*environment)(const char*));

std::string usage();

// The same command line with --lan turned on or off, for a restart with the other setting.
std::vector<std::string> with_lan(const std::vector<std::string>& args, bool lan);

// Creates the data folder when missing, private to its owner (as are the folders it creates
// on the way); an existing folder keeps its mode. Everything the service writes from then on is
// private to its owner (the process's file mode mask is set so).
Status make_data_dir(const std::string& dir);
// The built web app to serve when --web-root is not given: the one installed beside `program`
// (share/velmo/web of its prefix) when there is one, else the build tree's.
std::string default_web_root(const std::filesystem::path& program);
// The guide's videos and pictures when --guide-media is not given: the ones installed beside
// `program` (share/velmo/guide-media of its prefix) when there are any, else the build's
// guide-media folder, where `make guide-media` puts them.
std::string default_guide_media(const std::filesystem::path& program);

// "velmo-assistant 1.5.3 (Velmo Interview AI)"
std::string version_line();

}  // namespace velmo::assistant
