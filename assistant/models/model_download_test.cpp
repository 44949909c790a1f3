#include "assistant/models/model_download.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <thread>

#include "assistant/models/stand_in_hub.h"

namespace velmo::assistant {
namespace {

namespace fs = std::filesystem;
using testing::AllOf;
using testing::ElementsAre;
using testing::EndsWith;
using testing::HasSubstr;
using testing::StartsWith;

constexpr auto kWait = std::chrono::seconds(30);
const std::string kRepo = "openai/whisper-base";
const std::string kRevision = "0123456789abcdef0123456789abcdef01234567";

std::string bytes_of(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (auto& byte : bytes) byte = static_cast<char>(random() & 0xFF);
  return bytes;
}

std::string sha256_of(const std::string& bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  char hex[sizeof digest * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}

std::string read_all(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void write_all(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

fs::path part_of(const fs::path& file) { return fs::path(file).concat(".part"); }

// Polls `what` until it holds or the wait ends; for states between the start and the end.
bool eventually(const std::function<bool()>& what) {
  const auto deadline = std::chrono::steady_clock::now() + kWait;
  while (!what()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

class ModelDownloadTest : public testing::Test {
 public:
  ModelDownloadTest() {
    char pattern[] = "/tmp/velmo-models-XXXXXX";
    root_ = mkdtemp(pattern);
    endpoint_ = hub_.endpoint();
    add_file("model.bin", bytes_of(300'000, 1));
    add_file("onnx/config.json", bytes_of(700, 2));
  }
  ~ModelDownloadTest() override {
    downloads_.reset();
    fs::remove_all(root_);
  }

  void add_file(const std::string& path, std::string bytes) {
    spec_.files.push_back({path, sha256_of(bytes), bytes.size()});
    hub_.put(kRepo, kRevision, path, bytes);
    contents_[path] = std::move(bytes);
  }

  ModelDownloads& downloads() {
    if (!downloads_) downloads_ = std::make_unique<ModelDownloads>(models_dir(), endpoint_, tuning_);
    return *downloads_;
  }
  ModelProgress start_and_wait() {
    downloads().start(spec_);
    return wait_for(downloads(), spec_, kWait);
  }
  fs::path models_dir() const { return root_ / "models"; }
  fs::path file(const std::string& path) { return downloads().file_path(spec_, path); }
  fs::path model_folder() { return file("model.bin").parent_path(); }

  void expect_all_in_place() {
    for (const auto& [path, bytes] : contents_) {
      EXPECT_EQ(read_all(file(path)), bytes) << path;
      EXPECT_FALSE(fs::exists(part_of(file(path)))) << path;
    }
  }

  fs::path root_;
  StandInHub hub_;
  std::string endpoint_;
  ModelDownloadTuning tuning_{std::chrono::seconds(5), std::chrono::seconds(60), std::chrono::milliseconds(5)};
  ModelSpec spec_{"speech model", kRepo, kRevision, {}};
  std::map<std::string, std::string> contents_;
  std::unique_ptr<ModelDownloads> downloads_;
};

class ModelDownloadPathTest : public ModelDownloadTest, public testing::WithParamInterface<bool> {};

// 135314 of 300700 bytes is 44.9997 %: shown as 44, never rounded up.
TEST_P(ModelDownloadPathTest, ShowsProgressAndPutsTheFilesInPlace) {
  if (GetParam()) hub_.redirect_files();
  hub_.hold_after(135'314);
  EXPECT_EQ(downloads().sentence(spec_), "The speech model has not been downloaded yet.");
  EXPECT_EQ(fs::status(models_dir()).permissions() & fs::perms::all, fs::perms::owner_all);

  downloads().start(spec_);
  ASSERT_TRUE(eventually([&] { return downloads().progress(spec_).done_bytes == 135'314; }));
  const ModelProgress midway = downloads().progress(spec_);
  EXPECT_EQ(midway.state, ModelState::Downloading);
  EXPECT_EQ(midway.total_bytes, 300'700u);
  EXPECT_EQ(downloads().sentence(spec_), "Downloading the speech model: 44 %");
  EXPECT_FALSE(downloads().ready(spec_));
  EXPECT_FALSE(fs::exists(file("model.bin")));  // nothing half written under the final name

  hub_.release();
  const ModelProgress done = wait_for(downloads(), spec_, kWait);
  EXPECT_EQ(done.state, ModelState::Ready) << done.error;
  EXPECT_EQ(done.percent(), 100);
  EXPECT_EQ(done.done_bytes, 300'700u);
  EXPECT_TRUE(downloads().ready(spec_));
  EXPECT_EQ(downloads().sentence(spec_), "");
  EXPECT_EQ(file("model.bin"), models_dir() / "openai--whisper-base" / kRevision / "model.bin");
  expect_all_in_place();
  EXPECT_THAT(hub_.ranges(), ElementsAre("", ""));
}

INSTANTIATE_TEST_SUITE_P(DirectOrRedirected, ModelDownloadPathTest, testing::Bool());

struct ResumeCase {
  std::string name;
  std::function<void(ModelDownloadTest&)> arrange;
  std::vector<std::string> ranges;           // of the requests for model.bin
  std::optional<std::uint64_t> bytes_sent;  // for model.bin, when the hub's answers fix it
};

class ModelResumeTest : public ModelDownloadTest, public testing::WithParamInterface<ResumeCase> {};

fs::path part(ModelDownloadTest& test) { return part_of(test.file("model.bin")); }

TEST_P(ModelResumeTest, EndsWithTheRightFile) {
  spec_.files.pop_back();  // model.bin alone, so every request is for it
  contents_.erase("onnx/config.json");
  GetParam().arrange(*this);
  const ModelProgress done = start_and_wait();
  EXPECT_EQ(done.state, ModelState::Ready) << done.error;
  expect_all_in_place();
  EXPECT_EQ(hub_.ranges(), GetParam().ranges);
  if (GetParam().bytes_sent) {
    EXPECT_EQ(hub_.bytes_sent(), *GetParam().bytes_sent);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ModelResumeTest,
    testing::Values(
        ResumeCase{"ConnectionCut", [](ModelDownloadTest& t) { t.hub_.cut_after(100'000); },
                   {"", "bytes=100000-"}, 300'000},
        ResumeCase{"ConnectionStalled",
                   [](ModelDownloadTest& t) {
                     t.tuning_.stall_time = std::chrono::seconds(1);
                     t.hub_.hold_after(100'000);  // and never released
                   },
                   {"", "bytes=100000-"}, 300'000},
        ResumeCase{"PartFromAnEarlierRun",
                   [](ModelDownloadTest& t) { write_all(part(t), t.contents_["model.bin"].substr(0, 120'000)); },
                   {"bytes=120000-"}, 180'000},
        ResumeCase{"HubIgnoresTheRange",
                   [](ModelDownloadTest& t) {
                     write_all(part(t), t.contents_["model.bin"].substr(0, 120'000));
                     t.hub_.ignore_ranges();
                   },
                   {"bytes=120000-", ""}, std::nullopt},
        ResumeCase{"PartLongerThanTheFile",
                   [](ModelDownloadTest& t) { write_all(part(t), bytes_of(300'010, 3)); }, {""}, 300'000}),
    [](const auto& info) { return info.param.name; });

struct FailureCase {
  std::string name;
  std::function<void(ModelDownloadTest&)> arrange;
  std::function<testing::Matcher<std::string>(ModelDownloadTest&)> sentence;
  int requests;
};

class ModelFailureTest : public ModelDownloadTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(ModelFailureTest, FailsWithItsSentenceAndLeavesNothingBehind) {
  GetParam().arrange(*this);
  const ModelProgress failed = start_and_wait();
  EXPECT_EQ(failed.state, ModelState::Failed);
  EXPECT_THAT(failed.error, GetParam().sentence(*this));
  EXPECT_EQ(downloads().sentence(spec_), failed.error);
  EXPECT_LT(failed.percent(), 100);
  EXPECT_FALSE(fs::exists(file("model.bin")));
  EXPECT_FALSE(fs::exists(part_of(file("model.bin"))));
  EXPECT_EQ(hub_.requests(), GetParam().requests);
}

const std::string kDamaged =
    "The speech model could not be downloaded: file model.bin of openai/whisper-base arrived damaged. "
    "velmo-assistant tries again when it is restarted or when it needs the model.";

INSTANTIATE_TEST_SUITE_P(
    Cases, ModelFailureTest,
    testing::Values(
        FailureCase{"NotFound", [](ModelDownloadTest& t) { t.hub_.answer_status(404); },
                    [](ModelDownloadTest& t) {
                      return testing::Eq(
                          "The speech model could not be downloaded: the Hugging Face hub answered 404 for file "
                          "model.bin of openai/whisper-base. Check the internet connection or put the model's "
                          "files into " +
                          t.model_folder().string() + " by hand (README, \"The speech model\").");
                    },
                    1},
        FailureCase{"WrongBytes",
                    [](ModelDownloadTest& t) {
                      std::string damaged = t.contents_["model.bin"];
                      damaged[150'000] ^= 1;
                      t.hub_.put(kRepo, kRevision, "model.bin", damaged);
                    },
                    [](ModelDownloadTest&) { return testing::Eq(kDamaged); }, 1},
        FailureCase{"MoreBytesThanTheFileHas",
                    [](ModelDownloadTest& t) { t.hub_.put(kRepo, kRevision, "model.bin", bytes_of(400'000, 1)); },
                    [](ModelDownloadTest&) { return testing::Eq(kDamaged); }, 1},
        FailureCase{"ConnectionKeepsBreaking",  // nothing arrives: the first try and three more
                    [](ModelDownloadTest& t) { t.hub_.cut_after(0, 100); },
                    [](ModelDownloadTest&) {
                      return AllOf(StartsWith("The speech model could not be downloaded: the connection to the "
                                              "Hugging Face hub kept breaking off while fetching file model.bin "
                                              "of openai/whisper-base ("),
                                   EndsWith("Check the internet connection; velmo-assistant continues where it "
                                            "stopped when it needs the model."));
                    },
                    4},
        FailureCase{"HubUnreachable",
                    [](ModelDownloadTest& t) {
                      t.endpoint_ = StandInHub().endpoint();  // its port is closed again
                    },
                    [](ModelDownloadTest& t) {
                      return AllOf(StartsWith("The speech model could not be downloaded: velmo-assistant could not "
                                              "reach the Hugging Face hub at " +
                                              t.endpoint_ + " ("),
                                   EndsWith("). Check the internet connection; velmo-assistant tries again when "
                                            "it needs the model."));
                    },
                    0},
        FailureCase{"NoRoom",  // larger than any disk: found before anything is fetched
                    [](ModelDownloadTest& t) { t.spec_.files[0].size = std::uint64_t{1} << 62; },
                    [](ModelDownloadTest& t) {
                      return AllOf(StartsWith("There is no room for the speech model in " +
                                              t.model_folder().string() + ": it needs "),
                                   EndsWith(" MB more. Free some space and restart velmo-assistant."));
                    },
                    0},
        FailureCase{"FileOutsideTheModelsFolder",
                    [](ModelDownloadTest& t) { t.spec_.files[1].path = "../../escaped.json"; },
                    [](ModelDownloadTest&) {
                      return StartsWith("The speech model could not be downloaded: velmo-assistant describes it "
                                        "wrongly (the file name \"../../escaped.json\"");
                    },
                    0}),
    [](const auto& info) { return info.param.name; });

TEST_F(ModelDownloadTest, FailedModelDownloadsAgainOnTheNextStart) {
  hub_.answer_status(404);
  ASSERT_EQ(start_and_wait().state, ModelState::Failed);
  hub_.answer_status(0);
  const ModelProgress done = start_and_wait();
  EXPECT_EQ(done.state, ModelState::Ready) << done.error;
  expect_all_in_place();
}

TEST_F(ModelDownloadTest, StartWhileDownloadingOrReadyFetchesNothingMore) {
  hub_.hold_after(50'000);
  downloads().start(spec_);
  ASSERT_TRUE(eventually([&] { return downloads().progress(spec_).done_bytes == 50'000; }));
  downloads().start(spec_);
  downloads().start(spec_);
  hub_.release();
  ASSERT_EQ(wait_for(downloads(), spec_, kWait).state, ModelState::Ready);
  downloads().start(spec_);
  EXPECT_EQ(wait_for(downloads(), spec_, kWait).state, ModelState::Ready);
  EXPECT_EQ(hub_.requests(), 2);  // one for each file
}

TEST_F(ModelDownloadTest, KeepsRightFilesInPlaceAndReplacesWrongOnes) {
  write_all(file("model.bin"), contents_["model.bin"]);
  write_all(file("onnx/config.json"), bytes_of(700, 9));
  const ModelProgress done = start_and_wait();
  EXPECT_EQ(done.state, ModelState::Ready) << done.error;
  expect_all_in_place();
  EXPECT_EQ(hub_.requests(), 1);  // config.json only

  downloads_.reset();  // the next run finds both right
  EXPECT_EQ(start_and_wait().state, ModelState::Ready);
  EXPECT_EQ(hub_.requests(), 1);
}

TEST_F(ModelDownloadTest, ClosingStopsTheDownloadAndTheNextRunResumesIt) {
  hub_.hold_after(100'000);  // and never released: only cancelling ends this answer
  downloads().start(spec_);
  ASSERT_TRUE(eventually([&] { return downloads().progress(spec_).done_bytes == 100'000; }));
  downloads_.reset();
  EXPECT_EQ(fs::file_size(part_of(file("model.bin"))), 100'000u);
  EXPECT_FALSE(fs::exists(file("model.bin")));

  EXPECT_EQ(start_and_wait().state, ModelState::Ready);
  expect_all_in_place();
  EXPECT_THAT(hub_.ranges(), ElementsAre("", "bytes=100000-", ""));
}

TEST(ModelProgressTest, PercentIsRoundedDownAndFullOnlyWhenReady) {
  struct Case {
    ModelState state;
    std::uint64_t done, total;
    int percent;
  };
  for (const Case c : {Case{ModelState::Missing, 0, 0, 0}, Case{ModelState::Downloading, 999, 1000, 99},
                       Case{ModelState::Downloading, 1000, 1000, 99}, Case{ModelState::Ready, 0, 0, 100},
                       Case{ModelState::Failed, 500, 1000, 50}}) {
    ModelProgress progress{c.state, c.done, c.total, ""};
    EXPECT_EQ(progress.percent(), c.percent) << c.done << "/" << c.total;
  }
}

TEST(HubEndpointTest, ComesFromHfEndpointWithoutTrailingSlash) {
  const char* before = std::getenv("HF_ENDPOINT");
  const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
  const std::pair<std::optional<std::string>, std::string> cases[] = {
      {std::nullopt, "https://huggingface.co"},
      {"", "https://huggingface.co"},
      {"https://hf-mirror.example/", "https://hf-mirror.example"},
      {"http://10.0.0.2:8080", "http://10.0.0.2:8080"},
  };
  for (const auto& [value, endpoint] : cases) {
    if (value) {
      setenv("HF_ENDPOINT", value->c_str(), 1);
    } else {
      unsetenv("HF_ENDPOINT");
    }
    EXPECT_EQ(hub_endpoint_from_environment(), endpoint) << value.value_or("(unset)");
  }
  if (saved) {
    setenv("HF_ENDPOINT", saved->c_str(), 1);
  } else {
    unsetenv("HF_ENDPOINT");
  }
}

}  // namespace
}  // namespace velmo::assistant
