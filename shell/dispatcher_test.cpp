/*
 * Runs Dispatcher against real worker pools and small command tables to check which thread
 * answers, how many answers arrive, and what becomes of unknown names, bad arguments and throwing
 * bodies. Calls are given a reply made by Answers, which records each result with the thread that
 * delivered it; tests wait on it when a pool does the work. Latches and a promise hold command
 * bodies at known points, so overlap is forced instead of hoped for.
 */
#include "shell/dispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <stdexcept>
#include <thread>

namespace velmo::shell {
namespace {

// The two vectors grow together under the mutex, so index i in both belongs to the same answer.
struct Answers {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<CommandResult> results;
  std::vector<std::thread::id> threads;

  Reply reply() {
    // The callback holds a bare this, so the Answers object must outlive the calls it was handed
    // to.
    return [this](CommandResult result) {
      std::lock_guard lock(mutex);
      results.push_back(std::move(result));
      threads.push_back(std::this_thread::get_id());
      changed.notify_all();
    };
  }
  // The predicate also counts answers that came before the wait began. A lost answer fails after
  // ten seconds instead of hanging the run, and the ASSERT leaves only this helper, not the
  // calling test.
  void wait_for(std::size_t n) {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return results.size() >= n; }));
  }
};

TEST(Dispatcher, MainThreadCommandsAnswerBeforeDispatchReturns) {
  WorkerPool pool(2);
  CommandTable table;
  table.add("is_hidden", CommandThread::main, [](const Json&) { return CommandResult::ok(true); });
  Dispatcher dispatcher(std::move(table), pool, pool);
  Answers answers;
  dispatcher.dispatch("is_hidden", Json::object(), answers.reply());
  // Read without waiting or locking: a main-thread command has already pushed its answer, on this
  // same thread.
  ASSERT_EQ(answers.results.size(), 1u);
  EXPECT_EQ(answers.results[0].value(), true);
  EXPECT_EQ(answers.threads[0], std::this_thread::get_id());
}

TEST(Dispatcher, UnknownNamesFailOnceWithTheName) {
  WorkerPool pool(1);
  Dispatcher dispatcher(CommandTable::with_placeholders(), pool, pool);
  Answers answers;
  dispatcher.dispatch("format_disk", Json::object(), answers.reply());
  ASSERT_EQ(answers.results.size(), 1u);
  EXPECT_NE(answers.results[0].error().find("format_disk"), std::string::npos);
}

TEST(Dispatcher, ArgumentsThatAreNotAnObjectAreRefusedBeforeTheBodyRuns) {
  WorkerPool pool(2);
  CommandTable table;
  std::atomic<int> ran{0};
  std::vector<Json> seen;
  table.add("stop_audio_capture", CommandThread::worker, [&](const Json&) {
    ++ran;
    return CommandResult::ok("Stopped audio capture");
  });
  table.add("set_hidden", CommandThread::main, [&](const Json& args) {
    seen.push_back(args);
    return CommandResult::ok(true);
  });
  Dispatcher dispatcher(std::move(table), pool, pool);
  for (const char* command : {"stop_audio_capture", "set_hidden"}) {
    // Four kinds of value for a worker command and a main-thread one make eight refusals, each of
    // which must name its command.
    for (const Json& args : {Json("mic"), Json::array({"mic"}), Json(5), Json(true)}) {
      Answers answers;
      dispatcher.dispatch(command, args, answers.reply());
      answers.wait_for(1);
      ASSERT_FALSE(answers.results[0]) << command << args;
      EXPECT_NE(answers.results[0].error().find(command), std::string::npos) << answers.results[0].error();
      EXPECT_EQ(answers.results[0].error().back(), '.');
    }
  }
  EXPECT_EQ(ran.load(), 0);
  EXPECT_TRUE(seen.empty());

  // No arguments at all reads as an empty object.
  Answers answers;
  dispatcher.dispatch("set_hidden", Json(), answers.reply());
  ASSERT_TRUE(answers.results.at(0));
  EXPECT_EQ(seen, std::vector<Json>{Json::object()});
}

TEST(Dispatcher, QuickCommandsAreAnsweredWhileSlowBlockingOnesWait) {
  // As many slow device starts as the command pool has threads: none of them may hold up a
  // quick command.
  WorkerPool commands(4);
  // Four bodies block here at the same time, so a pool given 1 has to grow to four threads for the
  // test to get past all_started.
  WorkerPool blocking(1, WorkerPool::Growth::on_demand);
  CommandTable table;
  std::latch all_started(4);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  table.add("start_audio_capture", CommandThread::blocking, [&](const Json&) {
    all_started.count_down();
    released.wait();
    return CommandResult::ok("Recording mic");
  });
  table.add("stop_audio_capture", CommandThread::worker,
            [](const Json&) { return CommandResult::ok("Stopped audio capture"); });
  Dispatcher dispatcher(std::move(table), commands, blocking);
  Answers slow;
  for (int i = 0; i < 4; ++i) dispatcher.dispatch("start_audio_capture", Json::object(), slow.reply());
  // Once this returns, all four slow bodies are running and stuck on the promise, so the quick
  // call below is sent while they wait.
  all_started.wait();

  Answers quick;
  dispatcher.dispatch("stop_audio_capture", Json::object(), quick.reply());
  quick.wait_for(1);
  EXPECT_EQ(quick.results.at(0).value(), "Stopped audio capture");
  {
    std::lock_guard lock(slow.mutex);
    EXPECT_TRUE(slow.results.empty());
  }
  // The slow bodies refer to this test's locals, so they are released and their four answers
  // collected before it ends.
  release.set_value();
  slow.wait_for(4);
}

TEST(Dispatcher, WorkerCommandsRunSideBySideAndEachIsAnsweredOnce) {
  WorkerPool pool(4);
  CommandTable table;
  // Each call blocks until the other one has started: they finish only if they overlap.
  std::latch both_started(2);
  table.add("capture_screen", CommandThread::worker, [&](const Json&) {
    both_started.arrive_and_wait();
    return CommandResult::ok("png");
  });
  table.add("capture_app_window", CommandThread::worker,
            [](const Json&) -> CommandResult { throw std::runtime_error("no display"); });
  Dispatcher dispatcher(std::move(table), pool, pool);
  Answers answers;
  dispatcher.dispatch("capture_screen", Json::object(), answers.reply());
  dispatcher.dispatch("capture_screen", Json::object(), answers.reply());
  dispatcher.dispatch("capture_app_window", Json::object(), answers.reply());
  answers.wait_for(3);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // room for a wrong second answer
  std::lock_guard lock(answers.mutex);
  ASSERT_EQ(answers.results.size(), 3u);
  int ok = 0;
  for (std::size_t i = 0; i < answers.results.size(); ++i) {
    EXPECT_NE(answers.threads[i], std::this_thread::get_id());
    if (answers.results[i]) {
      ++ok;
    } else {
      EXPECT_NE(answers.results[i].error().find("capture_app_window"), std::string::npos);
      EXPECT_NE(answers.results[i].error().find("no display"), std::string::npos);
    }
  }
  // Three answers, two of them ok: the third is the thrown error, turned into a failure that
  // carries its text.
  EXPECT_EQ(ok, 2);
}

}  // namespace
}  // namespace velmo::shell
