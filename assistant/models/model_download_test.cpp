/*
 * Runs ModelDownloads against a test hub that can hold, cut or redirect its answers, then checks
 * the reported progress, the files on disk and the ranges asked for. A test arranges hub_, spec_
 * and tuning_ first, starts the download, and waits for a byte count or a final state before it
 * looks at anything. Resetting downloads_ plays the end of the program, so what a later run finds
 * must come from the disk. Two small tests at the end need no hub: the percentage and the endpoint
 * from the environment.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <optional>

#include "assistant/models/model_test_fixture.h"

namespace velmo::assistant {
namespace {

using testing::ElementsAre;

// The parameter says whether the hub redirects file requests; both ways have to look the same from
// outside.
class ModelDownloadPathTest : public ModelDownloadTest, public testing::WithParamInterface<bool> {};

// 135314 of 300700 bytes is 44.9997 %: shown as 44, never rounded up.
TEST_P(ModelDownloadPathTest, ShowsProgressAndPutsTheFilesInPlace) {
  if (GetParam()) hub_.redirect_files();
  // One byte short of 45 %, which would be 135315 of 300700 bytes, so rounding to the nearest
  // number would show 45.
  hub_.hold_after(135'314);
  EXPECT_EQ(downloads().sentence(spec_), "The speech model has not been downloaded yet.");
  // Making the ModelDownloads is enough to create the folder: nothing has been started yet.
  // Masking with perms::all and comparing for equality also fails if group or others have a right.
  EXPECT_EQ(fs::status(models_dir()).permissions() & fs::perms::all, fs::perms::owner_all);

  downloads().start(spec_);
  // The hub sends nothing past the held byte, so the count stays at 135314 and the checks below
  // can't race with the transfer.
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
  // One request for each file, both without a Range because no part was there to continue.
  EXPECT_THAT(hub_.ranges(), ElementsAre("", ""));
}

INSTANTIATE_TEST_SUITE_P(DirectOrRedirected, ModelDownloadPathTest, testing::Bool());

// One way for a download to be disturbed, and the requests that must follow from it.
struct ResumeCase {
  std::string name;
  // Runs before the download starts, so it can change the hub and the tuning or leave a part on
  // disk.
  std::function<void(ModelDownloadTest&)> arrange;
  std::vector<std::string> ranges;          // of the requests for model.bin
  // Not set where the hub may send an unknown amount before the client hangs up.
  std::optional<std::uint64_t> bytes_sent;  // for model.bin, when the hub's answers fix it
};

class ModelResumeTest : public ModelDownloadTest, public testing::WithParamInterface<ResumeCase> {};

fs::path part(ModelDownloadTest& test) { return part_of(test.file("model.bin")); }

TEST_P(ModelResumeTest, EndsWithTheRightFile) {
  spec_.files.pop_back();  // model.bin alone, so every request is for it
  // The expected contents have to shrink with the spec, since config.json is no longer fetched.
  contents_.erase("onnx/config.json");
  GetParam().arrange(*this);
  const ModelProgress done = start_and_wait();
  EXPECT_EQ(done.state, ModelState::Ready) << done.error;
  expect_all_in_place();
  // Compares the whole list in order, so one retry too many fails as well as a wrong offset.
  EXPECT_EQ(hub_.ranges(), GetParam().ranges);
  if (GetParam().bytes_sent) {
    EXPECT_EQ(hub_.bytes_sent(), *GetParam().bytes_sent);
  }
}

// The sums show that no byte is fetched twice: after a cut at 100000 the second request brings the
// other 200000, 300000 in all. The leftover of 300010 bytes is longer than the file's 300000, so
// it can't be continued and the file is asked for from its start.
INSTANTIATE_TEST_SUITE_P(
    Cases, ModelResumeTest,
    testing::Values(ResumeCase{"ConnectionCut",
                               [](ModelDownloadTest& t) { t.hub_.cut_after(100'000); },
                               {"", "bytes=100000-"},
                               300'000},
                    ResumeCase{"ConnectionCutBehindRedirect",
                               [](ModelDownloadTest& t) {
                                 // The Range must still be sent when the request is led on to
                                 // another address.
                                 t.hub_.redirect_files();
                                 t.hub_.cut_after(100'000);
                               },
                               {"", "bytes=100000-"},
                               300'000},
                    ResumeCase{"ConnectionStalled",
                               [](ModelDownloadTest& t) {
                                 // Replaces the default of 60 seconds, so the silent connection is
                                 // given up quickly and the retry can continue from byte 100000.
                                 t.tuning_.stall_time = std::chrono::seconds(1);
                                 t.hub_.hold_after(100'000);  // and never released
                               },
                               {"", "bytes=100000-"},
                               300'000},
                    ResumeCase{"LeftoverFromAnEarlierRun",
                               [](ModelDownloadTest& t) {
                                 // With 120000 bytes already there, 300000 - 120000 = 180000
                                 // remain to be sent.
                                 write_all(part(t), t.contents_["model.bin"].substr(0, 120'000));
                               },
                               {"bytes=120000-"},
                               180'000},
                    ResumeCase{"HubIgnoresTheRange",
                               [](ModelDownloadTest& t) {
                                 // The answer to the range is the whole file, which can't be
                                 // appended to these bytes. fetch_into_part empties the part and
                                 // reports Restart, and the second request goes out without a
                                 // Range.
                                 write_all(part(t), t.contents_["model.bin"].substr(0, 120'000));
                                 t.hub_.ignore_ranges();
                               },
                               {"bytes=120000-", ""},
                               std::nullopt},
                    ResumeCase{"LeftoverLongerThanTheFile",
                               [](ModelDownloadTest& t) { write_all(part(t), bytes_of(300'010, 3)); },
                               {""},
                               300'000}),
    [](const auto& info) { return info.param.name; });

TEST_F(ModelDownloadTest, StartWhileDownloadingOrReadyFetchesNothingMore) {
  // Keeps the first file unfinished, so the next two calls of start() surely meet a running
  // download.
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
  // The right length, 300700 - 300000 = 700 bytes, but other content, so the size alone can't give
  // it away.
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
  // The destructor waits for the download's thread, so it runs on a thread of its own; otherwise a
  // cancel that didn't work would hang the test here.
  auto closing = std::async(std::launch::async, [&] { downloads_.reset(); });
  const bool closed = closing.wait_for(kWait) == std::future_status::ready;
  // Has to come before the assertion: leaving the test destroys the future from std::async, and
  // that waits for the closing thread.
  if (!closed) hub_.release();  // lets the test end
  ASSERT_TRUE(closed) << "closing waited for the held answer instead of stopping the download";
  EXPECT_EQ(fs::file_size(part_of(file("model.bin"))), 100'000u);
  EXPECT_FALSE(fs::exists(file("model.bin")));

  EXPECT_EQ(start_and_wait().state, ModelState::Ready);
  expect_all_in_place();
  // First model.bin from its start, then its rest after the restart, then config.json whole.
  EXPECT_THAT(hub_.ranges(), ElementsAre("", "bytes=100000-", ""));
}

TEST(ModelProgressTest, PercentIsRoundedDownAndFullOnlyWhenReady) {
  struct Case {
    ModelState state;
    std::uint64_t done, total;
    int percent;
  };
  // 999 of 1000 is 99.9 % and gives 99. All bytes there but still Downloading also gives 99,
  // because the file is not yet checked and in place. A total of 0 must not be divided by: it
  // gives 0 when Missing and 100 when Ready.
  for (const Case c : {Case{ModelState::Missing, 0, 0, 0}, Case{ModelState::Downloading, 999, 1000, 99},
                       Case{ModelState::Downloading, 1000, 1000, 99}, Case{ModelState::Ready, 0, 0, 100},
                       Case{ModelState::Failed, 500, 1000, 50}}) {
    ModelProgress progress{c.state, c.done, c.total, ""};
    EXPECT_EQ(progress.percent(), c.percent) << c.done << "/" << c.total;
  }
}

TEST(HubEndpointTest, ComesFromHfEndpointWithoutTrailingSlash) {
  const char* before = std::getenv("HF_ENDPOINT");
  // Copied into a string, since the pointer from getenv may no longer hold after setenv or
  // unsetenv.
  const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
  const std::pair<std::optional<std::string>, std::string> cases[] = {
      {std::nullopt, "https://huggingface.co"},
      {"", "https://huggingface.co"},
      {"https://hf-mirror.example/", "https://hf-mirror.example"},
      {"http://10.0.0.2:8080", "http://10.0.0.2:8080"},
  };
  // An unset variable and one set to nothing are separate cases with the same result.
  for (const auto& [value, endpoint] : cases) {
    if (value) {
      setenv("HF_ENDPOINT", value->c_str(), 1);
    } else {
      unsetenv("HF_ENDPOINT");
    }
    EXPECT_EQ(hub_endpoint_from_environment(), endpoint) << value.value_or("(unset)");
  }
  // Puts the environment back for tests that run later in this process.
  if (saved) {
    setenv("HF_ENDPOINT", saved->c_str(), 1);
  } else {
    unsetenv("HF_ENDPOINT");
  }
}

}  // namespace
}  // namespace velmo::assistant
