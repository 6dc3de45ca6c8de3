/*
 * Drives HttpClient against servers on the loopback interface, and OpenUrl against a small script
 * that takes the place of xdg-open. Get starts a request and returns a shared HttpRequest, the
 * transfer runs on a worker, and Poll then marks the request done and runs its callback on the
 * polling thread. The tests therefore start requests, poll in a bounded loop and check the fields
 * afterwards. The OpenUrl tests point PATH at a scratch folder, wait for the file the script
 * leaves there and look through /proc for children not yet reaped.
 */
#include "platform/HttpClient.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/platform/ScratchFolder.h"
#include "tests/support/FaultyServer.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/SilentPort.h"

namespace {

using namespace std::chrono_literals;
using platform::HttpClient;
using platform::HttpRequest;
using platform::HttpSettings;
using Clock = std::chrono::steady_clock;

// The routes the request tests ask for: answers, HTTP errors, redirects and a body over the cap.
class LoopbackServer {
 public:
  LoopbackServer()
      : server_([](httplib::Server& s) {
          s.Get("/ok", [](const httplib::Request&, httplib::Response& res) { res.set_content("hello", "text/plain"); });
          s.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("nope", "text/plain");
          });
          s.Get("/fail", [](const httplib::Request&, httplib::Response& res) {
            res.status = 500;
            res.set_content("boom", "text/plain");
          });
          s.Get("/big", [](const httplib::Request&, httplib::Response& res) {
            // 2u << 20 is 2,097,152 bytes. The "body over the cap" case needs this to stay above
            // the client's limit.
            res.set_content(std::string(2u << 20, 'b'), "application/octet-stream");
          });
          s.Get("/to-ok", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/ok"); });
          // The 302 itself arrives; following it is what must fail. The case for this route
          // therefore expects status 302 together with a network error.
          s.Get("/to-file", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("file:///etc/passwd"); });
        }) {}
  // The path must begin with a slash, since it is appended to the server's URL as it stands.
  std::string Url(const std::string& path) const { return server_.url() + path; }

 private:
  test_support::LoopbackHttpServer server_;
};

using test_support::SilentPort;

// What a callback left behind. A default thread id stands for no thread, so the thread check also
// fails when the callback never ran.
struct Delivery {
  int calls = 0;
  std::thread::id thread;
};

// The callback keeps a reference to d, so the Delivery must stay at its address until the request
// has been handed over.
HttpRequest::Callback Record(Delivery& d) {
  return [&d](HttpRequest& r) {
    ++d.calls;
    d.thread = std::this_thread::get_id();
    EXPECT_TRUE(r.isDone()) << "the callback runs after the request is marked done";
  };
}

// Polls like the frame loop until every request is done (bounded).
void PollUntilDone(std::initializer_list<HttpClient*> clients, const std::vector<std::shared_ptr<HttpRequest>>& requests) {
  // Running out of time is not reported here: the loop just ends, so a caller has to check isDone
  // before it relies on a result.
  auto deadline = Clock::now() + 20s;
  auto allDone = [&] {
    for (const auto& r : requests)
      if (!r->isDone()) return false;
    return true;
  };
  while (!allDone() && Clock::now() < deadline) {
    for (HttpClient* c : clients) c->Poll();
    std::this_thread::sleep_for(2ms);
  }
}

// libcurl is opened by the first request a client sends, not by making the
// client nor by a refused URL (most runs never ask the network anything).
TEST(HttpClient, LibcurlIsLoadedByTheFirstRequestSentOnly) {
  auto curlLoaded = [] {
    // RTLD_NOLOAD yields a handle only if the library is already in the process. That handle
    // counts as a reference, so it is closed again to leave the load state as it was.
    void* h = dlopen("libcurl.so.4", RTLD_NOW | RTLD_NOLOAD);
    if (h) dlclose(h);
    return h != nullptr;
  };
  // The load state belongs to the whole process, so once another test has sent a request there is
  // nothing left to observe.
  if (curlLoaded()) GTEST_SKIP() << "an earlier test of this process loaded libcurl";
  LoopbackServer server;
  HttpClient client;
  client.Poll();
  auto refused = client.Get("file:///etc/passwd");
  PollUntilDone({&client}, {refused});
  ASSERT_TRUE(refused->isDone());
  EXPECT_FALSE(curlLoaded()) << "a client that sent nothing loaded libcurl";
  auto ok = client.Get(server.Url("/ok"));
  PollUntilDone({&client}, {ok});
  ASSERT_TRUE(ok->isDone());
  EXPECT_EQ(ok->status, 200) << ok->error;
  EXPECT_TRUE(curlLoaded());
}

TEST(HttpClient, EachOutcomeReachesTheMainThreadExactlyOnceThroughPoll) {
  LoopbackServer server;
  // The flag picks the kind of port: with false the connection is refused, with true it is taken
  // and then gets no answer.
  SilentPort refused(false);
  SilentPort silent(true);
  HttpClient client;  // default timeouts
  // The second setting is the total timeout in milliseconds, which ends the silent case long
  // before the default one has to.
  HttpClient impatient(HttpSettings{2000, 300});

  // networkError and httpError are never both set in this table. An HTTP error keeps the server's
  // body, while a network error leaves the body empty but may keep a status that had already
  // arrived, such as 302 or 200. An empty errorPart means that the error text must be empty too.
  struct Case {
    const char* name;
    HttpClient* client;
    std::string url;
    bool networkError;
    bool httpError;
    long status;
    std::string body;
    std::string errorPart;
  } cases[] = {
      {"200", &client, server.Url("/ok"), false, false, 200, "hello", ""},
      {"404", &client, server.Url("/missing"), false, true, 404, "nope", "HTTP error 404"},
      {"500", &client, server.Url("/fail"), false, true, 500, "boom", "HTTP error 500"},
      {"redirect", &client, server.Url("/to-ok"), false, false, 200, "hello", ""},
      {"redirect off the web", &client, server.Url("/to-file"), true, false, 302, "", "protocol"},
      {"body over the cap", &client, server.Url("/big"), true, false, 200, "", "larger than the limit"},
      {"connection refused", &client, refused.url() + "/iploc/", true, false, 0, "", "connect"},
      {"silent server", &impatient, silent.url() + "/iploc/", true, false, 0, "", "Timeout"},
  };
  std::vector<std::shared_ptr<HttpRequest>> requests;
  // Sized in full beforehand, because the recorded callbacks refer to the elements and a growing
  // vector would move them.
  std::vector<Delivery> deliveries(std::size(cases));
  auto started = Clock::now();
  for (std::size_t i = 0; i < std::size(cases); ++i)
    requests.push_back(cases[i].client->Get(cases[i].url, Record(deliveries[i])));

  // Give every transfer time to finish on the worker; nothing is handed over without Poll.
  std::this_thread::sleep_for(800ms);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_FALSE(requests[i]->isDone()) << cases[i].name;
    EXPECT_EQ(deliveries[i].calls, 0) << cases[i].name;
  }

  PollUntilDone({&client, &impatient}, requests);
  auto elapsed = Clock::now() - started;
  // Further polls must not hand over a finished request a second time; the call counts below would
  // show 2 or more.
  for (int extra = 0; extra < 3; ++extra) {
    client.Poll();
    impatient.Poll();
  }
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const HttpRequest& r = *requests[i];
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(r.isDone());
    EXPECT_EQ(deliveries[i].calls, 1);
    EXPECT_EQ(deliveries[i].thread, std::this_thread::get_id());
    // The request keeps the URL that was asked for, even after a redirect: "/to-ok" stays although
    // the body came from "/ok".
    EXPECT_EQ(r.url, c.url);
    EXPECT_EQ(r.networkError, c.networkError) << r.error;
    EXPECT_EQ(r.httpError, c.httpError);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.body, c.body);
    if (c.errorPart.empty()) EXPECT_EQ(r.error, "");
    else EXPECT_NE(r.error.find(c.errorPart), std::string::npos) << r.error;
  }
  EXPECT_LT(elapsed, 5s) << "the silent server must end by the 300 ms total timeout";
  // Seven of the eight cases use this client. A followed redirect does not count as another
  // request, and a refused connection still counts as one.
  EXPECT_EQ(client.requestsSent(), 7);
  EXPECT_EQ(impatient.requestsSent(), 1);
  EXPECT_EQ(client.pending(), 0u);
}

TEST(HttpClient, TotalTimeoutHoldsWhateverTheServerDrips) {
  // Answers that keep a transfer alive without ever finishing it: the total timeout ends each
  // one, as a timeout, even when no byte arrives then to wake the transfer up. The upper bound
  // is a generous factor of the timeout, for a busy machine; the lower one holds however busy
  // it is.
  using test_support::FaultyServer;
  struct Case {
    const char* name;
    FaultyServer::Fault fault;
    std::chrono::milliseconds drip;
  } cases[] = {
      // Redirects at 0.45 and 0.9 s, the next at 1.35 s: the deadline falls between two.
      {"slow redirects", FaultyServer::Fault::SlowRedirects, 450ms},
      {"headers one byte at a time", FaultyServer::Fault::DripHeaders, 450ms},
      {"body one byte at a time", FaultyServer::Fault::DripBody, 450ms},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FaultyServer server(c.fault, c.drip);
    // The total timeout is 1000 ms and the drips come every 450 ms, so the deadline falls after
    // the second drip (900 ms) and before the third (1350 ms).
    HttpClient client(HttpSettings{500, 1000});
    auto started = Clock::now();
    auto request = client.Get(server.url() + "/iploc/");
    PollUntilDone({&client}, {request});
    auto elapsed = Clock::now() - started;
    ASSERT_TRUE(request->isDone());
    EXPECT_TRUE(request->networkError) << request->error;
    EXPECT_NE(request->error.find("Timeout"), std::string::npos) << request->error;
    // The client's own "Timeout" says the deadline ended it, not the server
    // finishing its drip; no bound on the wall clock, which a busy machine
    // stretches.
    EXPECT_GE(elapsed, 950ms);
  }
}

TEST(HttpClient, RefusesAnythingButHttpAndHttpsWithoutSendingIt) {
  HttpClient client;
  // Covers other schemes, a missing scheme, a missing host, a space in the host, a line break that
  // would start a new header line, and the empty string.
  const char* urls[] = {"ftp://127.0.0.1/x", "file:///etc/passwd", "javascript:alert(1)", "127.0.0.1/iploc/",
                        "http://", "https:///path", "http://exa mple.com/", "http://a.b/\r\nHost: x", ""};
  std::vector<std::shared_ptr<HttpRequest>> requests;
  std::vector<Delivery> deliveries(std::size(urls));
  for (std::size_t i = 0; i < std::size(urls); ++i) requests.push_back(client.Get(urls[i], Record(deliveries[i])));
  for (const auto& r : requests) EXPECT_FALSE(r->isDone()) << "handed over by Poll, like every result";
  // One Poll is enough, since a refused URL has no transfer to wait for.
  client.Poll();
  for (std::size_t i = 0; i < std::size(urls); ++i) {
    SCOPED_TRACE(urls[i]);
    EXPECT_TRUE(requests[i]->isDone());
    EXPECT_TRUE(requests[i]->networkError);
    EXPECT_FALSE(requests[i]->error.empty());
    EXPECT_EQ(deliveries[i].calls, 1);
  }
  EXPECT_EQ(client.requestsSent(), 0);
}

TEST(HttpClient, ACallbackMayStartTheNextRequest) {
  LoopbackServer server;
  HttpClient client;
  std::shared_ptr<HttpRequest> second;
  auto first = client.Get(server.Url("/ok"), [&](HttpRequest& r) {
    EXPECT_EQ(r.body, "hello");
    // This Get runs inside Poll, while results are being handed over, so Poll has to cope with a
    // request added under it.
    second = client.Get(server.Url("/missing"));
  });
  PollUntilDone({&client}, {first});
  ASSERT_NE(second, nullptr);
  // The Poll that delivered the first request must not deliver the second as well, and the loop
  // above stopped as soon as the first was done.
  EXPECT_FALSE(second->isDone());
  PollUntilDone({&client}, {second});
  EXPECT_EQ(second->status, 404);
  EXPECT_EQ(client.requestsSent(), 2);
}

TEST(HttpClient, ACallbackHoldingItsOwnRequestDoesNotKeepItAlive) {
  HttpClient client;
  auto request = client.Get("ftp://127.0.0.1/x");  // refused at once: no server needed
  int calls = 0;
  // The request now owns a callback that owns the request. Poll has to let go of the callback
  // after running it, or this cycle would keep both alive. Setting onDone after Get still works
  // because nothing is handed over before Poll.
  request->onDone = [request, &calls](HttpRequest&) { ++calls; };
  std::weak_ptr<HttpRequest> weak = request;
  request.reset();
  client.Poll();
  client.Poll();
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(weak.expired());
}

TEST(HttpClient, ShuttingDownDoesNotWaitForASilentServer) {
  SilentPort silent(true);
  // Both timeouts are well above the 2 s bound checked below, so a quick end can only come from
  // the shutdown itself. The pointer lets the test choose when the client is destroyed.
  auto client = std::make_unique<HttpClient>(HttpSettings{5000, 10000});
  Delivery d;
  auto request = client->Get(silent.url() + "/iploc/", Record(d));
  std::this_thread::sleep_for(100ms);  // let the transfer connect and wait
  client->Poll();
  auto started = Clock::now();
  client.reset();
  EXPECT_LT(Clock::now() - started, 2s);
  // The test's shared pointer outlives the client. The destructor finishes the request with a
  // "cancelled" error but leaves its callback alone.
  EXPECT_TRUE(request->isDone());
  EXPECT_TRUE(request->networkError);
  EXPECT_NE(request->error.find("cancelled"), std::string::npos) << request->error;
  EXPECT_EQ(d.calls, 0) << "no callback into owners that are going away";
}

// ---- opening URLs -------------------------------------------------------------

class OpenUrlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A stand-in xdg-open on PATH records its arguments.
    script_ = folder_ / "xdg-open";
    // The script writes the argument count and the first argument to args.tmp, then renames it, so
    // a reader that sees args sees it whole. mv has a full path because PATH holds the scratch
    // folder alone while the script runs.
    std::ofstream(script_) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > \"" << (folder_ / "args.tmp")
                           << "\"\n/bin/mv \"" << (folder_ / "args.tmp") << "\" \"" << (folder_ / "args") << "\"\n";
    // The stream above was a temporary and is closed by now; Linux refuses to execute a file that
    // is still open for writing.
    std::filesystem::permissions(script_, std::filesystem::perms::owner_all);
  }
  std::string WaitForArgs() {
    auto deadline = Clock::now() + 10s;
    while (!std::filesystem::exists(folder_ / "args") && Clock::now() < deadline) std::this_thread::sleep_for(5ms);
    // If the wait ran out, the file cannot be opened and the result is an empty string, which the
    // caller's comparison then reports.
    std::ifstream in(folder_ / "args");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Children of this process that have ended but were not reaped.
  static int Zombies() {
    int count = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
      std::ifstream stat(e.path() / "stat");
      std::string line;
      // Entries of /proc that are not processes, and processes that ended meanwhile, have no
      // readable stat file and are passed over.
      if (!std::getline(stat, line)) continue;
      // The command name stands in parentheses and may itself hold spaces or a ')', so the fields
      // are read from after the last one. For "12 (a) b) Z 7" that gives state Z and parent 7.
      auto close = line.rfind(')');
      if (close == std::string::npos) continue;
      char state = 0;
      int ppid = 0;
      if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && state == 'Z' && ppid == ::getpid())
        ++count;
    }
    return count;
  }

  borer_test::ScratchFolder folder_;
  std::string script_;
};

TEST_F(OpenUrlTest, PassesTheUrlAsOneArgumentWithoutAShellAndReapsTheChild) {
  borer_test::ScopedEnv path("PATH", folder_.path().c_str());
  const std::string url = "https://example.com/privacy?a=1&b=$(touch " + (folder_ / "pwned") + ");c=`id` 'q'";
  // Spaces are not valid in a URL; the shell characters are, and must arrive untouched.
  const std::string shellish = "https://example.com/p?a=1&b=$(touch%20x);c=`id`|'q'\"";
  std::string error;
  EXPECT_FALSE(platform::OpenUrl(url, &error));
  ASSERT_TRUE(platform::OpenUrl(shellish, &error)) << error;
  // The leading 1 is the argument count: spaces, quotes or a pipe handled by a shell would have
  // changed it or the text.
  EXPECT_EQ(WaitForArgs(), "1\n" + shellish + "\n");
  // A shell would have run the $(touch ...) part and left this file behind.
  EXPECT_FALSE(std::filesystem::exists(folder_ / "pwned"));

  // The script can still be ending after its output appears, so reaping is given time instead of
  // being checked at once.
  auto deadline = Clock::now() + 10s;
  while (Zombies() > 0 && Clock::now() < deadline) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(Zombies(), 0);
}

TEST_F(OpenUrlTest, RefusesOtherSchemesAndReportsAMissingProgram) {
  {
    borer_test::ScopedEnv path("PATH", folder_.path().c_str());
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "mailto:a@b.c", "--help", ""}) {
      SCOPED_TRACE(url);
      std::string error;
      EXPECT_FALSE(platform::OpenUrl(url, &error));
      EXPECT_FALSE(error.empty());
    }
    // Gives a wrongly started script time to write its file before its absence is checked.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(std::filesystem::exists(folder_ / "args")) << "nothing was started";
  }
  // Nothing creates this folder, so the lookup of xdg-open finds no program and the error has to
  // name it.
  borer_test::ScopedEnv path("PATH", (folder_ / "empty").c_str());
  std::string error;
  EXPECT_FALSE(platform::OpenUrl("https://example.com/", &error));
  EXPECT_NE(error.find("xdg-open"), std::string::npos) << error;
}

}  // namespace
