// How a model download fails: each way with its sentence, and nothing half done left behind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "assistant/models/model_test_fixture.h"

namespace velmo::assistant {
namespace {

using testing::AllOf;
using testing::EndsWith;
using testing::StartsWith;

// One cause of failure, with the sentence the user must read and the number of requests it may
// cost.
struct FailureCase {
  std::string name;
  std::function<void(ModelDownloadTest&)> arrange;
  // A function of the running test, because some sentences name its folder or its endpoint, which
  // aren't known when the cases are listed.
  std::function<testing::Matcher<std::string>(ModelDownloadTest&)> sentence;
  // The model has two files, so 1 means that the run ended at model.bin, without a retry and
  // without asking for config.json.
  int requests;
};

// Uses the plain two-file model; each case spoils one thing before the download starts.
class ModelFailureTest : public ModelDownloadTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(ModelFailureTest, FailsWithItsSentenceAndLeavesNothingBehind) {
  GetParam().arrange(*this);
  const ModelProgress failed = start_and_wait();
  EXPECT_EQ(failed.state, ModelState::Failed);
  EXPECT_THAT(failed.error, GetParam().sentence(*this));
  // The sentence for a failed model is the stored error itself, with nothing added.
  EXPECT_EQ(downloads().sentence(spec_), failed.error);
  EXPECT_LT(failed.percent(), 100);
  EXPECT_FALSE(fs::exists(file("model.bin")));
  // fetch_into_part creates the part before it sends the request, so even a 404 or a connection
  // without a single byte would leave an empty one unless it is removed.
  EXPECT_FALSE(fs::exists(part_of(file("model.bin"))));
  EXPECT_EQ(hub_.requests(), GetParam().requests);
}

// Shared by two cases: wrong bytes and too many bytes read the same to the user.
const std::string kDamaged =
    "The speech model could not be downloaded: file model.bin of openai/whisper-base arrived damaged. "
    "velmo-assistant tries again when it is restarted or when it needs the model.";

// Sentences known to the last letter are compared with Eq. Where curl's message or a number from
// the machine stands in the middle, the beginning and the end are compared instead.
INSTANTIATE_TEST_SUITE_P(
    Cases, ModelFailureTest,
    testing::Values(
        FailureCase{
            "NotFound", [](ModelDownloadTest& t) { t.hub_.answer_status(404); },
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
                      // Changes a copy, so contents_ keeps the right bytes.
                      std::string damaged = t.contents_["model.bin"];
                      // One flipped bit leaves the size at 300000, so the hash has to find it.
                      damaged[150'000] ^= 1;
                      t.hub_.put(kRepo, kRevision, "model.bin", damaged);
                    },
                    [](ModelDownloadTest&) { return testing::Eq(kDamaged); }, 1},
        FailureCase{
            "MoreBytesThanTheFileHas",
            [](ModelDownloadTest& t) { t.hub_.put(kRepo, kRevision, "model.bin", bytes_of(400'000, 1)); },
            [](ModelDownloadTest&) { return testing::Eq(kDamaged); }, 1},
        FailureCase{"ConnectionKeepsBreaking",  // nothing arrives: the first try and three more
                    [](ModelDownloadTest& t) { t.hub_.cut_after(0, 100); },
                    [](ModelDownloadTest&) {
                      // The text between the brackets is curl's own and may differ between its
                      // versions.
                      return AllOf(
                          StartsWith("The speech model could not be downloaded: the connection to the "
                                     "Hugging Face hub kept breaking off while fetching file model.bin "
                                     "of openai/whisper-base ("),
                          EndsWith("Check the internet connection; velmo-assistant continues where it "
                                   "stopped when it needs the model."));
                    },
                    4},
        FailureCase{"HubUnreachable",
                    [](ModelDownloadTest& t) {
                      // The temporary hub is gone at the end of this statement, which leaves an
                      // address where nobody listens. The request count is taken from hub_, which
                      // is never contacted, hence 0.
                      t.endpoint_ = StandInHub().endpoint();  // its port is closed again
                    },
                    [](ModelDownloadTest& t) {
                      // Names the endpoint that was tried, so a wrong setting can be seen from the
                      // message.
                      return AllOf(
                          StartsWith("The speech model could not be downloaded: velmo-assistant could not "
                                     "reach the Hugging Face hub at " +
                                     t.endpoint_ + " ("),
                          EndsWith("). Check the internet connection; velmo-assistant tries again when "
                                   "it needs the model."));
                    },
                    0},
        FailureCase{"NoRoom",  // larger than any disk: found before anything is fetched
                    [](ModelDownloadTest& t) { t.spec_.files[0].size = std::uint64_t{1} << 62; },
                    [](ModelDownloadTest& t) {
                      // The amount depends on the free space of the machine that runs the test, so
                      // it is left out of the comparison.
                      return AllOf(StartsWith("There is no room for the speech model in " +
                                              t.model_folder().string() + ": it needs "),
                                   EndsWith(" MB more. Free some space and restart velmo-assistant."));
                    },
                    0},
        FailureCase{"FileOutsideTheModelsFolder",
                    [](ModelDownloadTest& t) { t.spec_.files[1].path = "../../escaped.json"; },
                    [](ModelDownloadTest&) {
                      // The bad path belongs to the second file, yet no request is made: the whole
                      // description is checked before the first file is fetched.
                      return StartsWith(
                          "The speech model could not be downloaded: velmo-assistant describes it "
                          "wrongly (the file name \"../../escaped.json\"");
                    },
                    0}),
    [](const auto& info) { return info.param.name; });

// Failed is not final: start() on a failed model begins a new attempt, without a new
// ModelDownloads in between.
TEST_F(ModelDownloadTest, FailedModelDownloadsAgainOnTheNextStart) {
  hub_.answer_status(404);
  ASSERT_EQ(start_and_wait().state, ModelState::Failed);
  // Takes the 404 back, so the hub answers with the files again.
  hub_.answer_status(0);
  const ModelProgress done = start_and_wait();
  EXPECT_EQ(done.state, ModelState::Ready) << done.error;
  expect_all_in_place();
}

}  // namespace
}  // namespace velmo::assistant
