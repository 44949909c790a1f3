#pragma once
// A stand-in for the Hugging Face hub on 127.0.0.1, for the download tests: it serves
// /{repo}/resolve/{revision}/{path} from memory, honours "Range: bytes=N-", and can be told to
// misbehave the ways a real connection does.
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

namespace velmo::assistant {

class StandInHub {
 public:
  StandInHub();
  ~StandInHub();
  StandInHub(const StandInHub&) = delete;
  StandInHub& operator=(const StandInHub&) = delete;

  std::string endpoint() const;  // "http://127.0.0.1:<port>"
  void put(const std::string& repo, const std::string& revision, const std::string& path, std::string bytes);

  // The next `times` answers break the connection off after `bytes` bytes of their body.
  void cut_after(std::size_t bytes, int times = 1);
  // The next answer stops after `bytes` bytes of its body until release().
  void hold_after(std::size_t bytes);
  void release();
  // Every answer is this status, without a body; 0 serves the files again.
  void answer_status(int status);
  // Answers a range with the whole file and 200, as some servers do.
  void ignore_ranges();
  // Sends every file through a redirect to /cdn/..., as the hub does for large files.
  void redirect_files();

  int requests() const;                     // answers for a file, redirects not counted
  std::vector<std::string> ranges() const;  // each of those requests' Range header, "" when none
  std::uint64_t bytes_sent() const;         // body bytes written, over all of them

 private:
  void serve(const httplib::Request& request, httplib::Response& response, const std::string& key);
  // Writes bytes [from, to) of `body` in small pieces; false when the connection is gone.
  bool send(httplib::DataSink& sink, const std::string& body, std::size_t from, std::size_t to);

  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable released_;
  std::map<std::string, std::string> files_;
  bool stopping_ = false, held_ = false, redirect_ = false, ignore_ranges_ = false;
  std::size_t cut_at_ = 0, hold_at_ = 0;
  int cuts_left_ = 0, status_ = 0;
  bool hold_next_ = false;
  std::vector<std::string> ranges_;
  std::uint64_t bytes_sent_ = 0;
};

}  // namespace velmo::assistant
